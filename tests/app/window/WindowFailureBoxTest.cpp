// The failure box of a lookup: "自動取得不能！" with one line of cause and next step under it,
// transient for the window, wide enough for its title.
#include <QFontMetrics>

#include "BoxCloser.h"
#include "WindowFixture.h"
#include "lookup/DestinationLookup.h"

namespace morvane::test {
namespace {

class WindowFailureBoxTest : public WindowTest {
protected:
    // Looks up through a lookup that fails with `failure`; the box that came.
    SeenBox FailWith(const LookupFailure& failure) {
        Create(std::make_unique<TfrmMorvaneMain>(
            [failure](HttpClient&, std::string_view) -> std::string { throw failure; }));
        Edit("e1")->setText(QStringLiteral("http://aff.example/"));
        BoxCloser closer(Edit("e2"));
        Click("bAuto");
        return closer.seen;
    }
};

struct CauseCase {
    int line;
    LookupFailure failure;
    QString informative;  // the whole line, or where `contains` is set, a part of it
    bool contains = false;
};

TEST_F(WindowFailureBoxTest, TheBoxSaysWhyUnderItsText) {
    const CauseCase cases[] = {
        {__LINE__, LookupFailure("https is not allowed", FailureCause::HttpsOff),
         QStringLiteral(
             "httpsのアドレスです。「自動取得」を右クリックして「HTTPSのアドレスも追う」を選ぶと追えます。")},
        {__LINE__, LookupFailure("the server answered \"HTTP/1.1 404 Not Found\"", FailureCause::Status, 404),
         QStringLiteral("サーバーが 404 を返しました。アドレスが正しいか確かめてください。")},
        {__LINE__, LookupFailure("the server answered \"HTTP/1.1 503\"", FailureCause::Status, 503),
         QStringLiteral("サーバーが 503 を返しました。しばらくしてから試してください。")},
        {__LINE__, LookupFailure("the server answered \"HTTP/1.1 4x\"", FailureCause::Status),
         QStringLiteral("サーバーがエラーを返しました。"), true},
        {__LINE__,
         LookupFailure("TLS with shop.example:443 failed: certificate refused: certificate has expired",
                       FailureCause::Tls),
         QStringLiteral("安全な接続ができません（TLS with shop.example:443 failed: certificate refused: certificate "
                        "has expired）。")},
        {__LINE__, LookupFailure("no progress", FailureCause::TimeLimit), QStringLiteral("時間内に応答しません"), true},
        {__LINE__, LookupFailure("cannot resolve x", FailureCause::NameNotFound), QStringLiteral("見つかりません"),
         true},
        {__LINE__, LookupFailure("refused", FailureCause::Connection), QStringLiteral("接続できない"), true},
        {__LINE__, LookupFailure("too many redirects", FailureCause::TooManyRedirects),
         QStringLiteral("転送が多すぎます（上限15回）"), true},
        {__LINE__, LookupFailure("a control byte in the address", FailureCause::Address),
         QStringLiteral("取得できないアドレスです"), true},
        {__LINE__,
         LookupFailure("the proxy cannot be reached: cannot connect to 127.0.0.1:3128: Connection refused",
                       FailureCause::ProxyConnection, std::nullopt, "127.0.0.1:3128"),
         QStringLiteral("プロキシ 127.0.0.1:3128 に接続できません。プロキシの設定とネットワークの接続を確かめてください。")},
        {__LINE__,
         LookupFailure("the proxy [::1]:8080 asks for a user name and password", FailureCause::ProxyAuth, 407,
                       "[::1]:8080"),
         QStringLiteral("プロキシ [::1]:8080 がユーザー名とパスワードを求めています。プロキシの設定を確かめてください。")},
        {__LINE__,
         LookupFailure("the proxy p.test:3128 refused the tunnel: \"HTTP/1.1 403 Forbidden\"", FailureCause::ProxyRefused,
                       403, "p.test:3128"),
         QStringLiteral("プロキシ p.test:3128 が接続を断りました（403）。")},
        {__LINE__,
         LookupFailure("the desktop names a kind of proxy that lookups cannot use (only HTTP proxies)",
                       FailureCause::ProxySetting),
         QStringLiteral("プロキシの設定を使えません（the desktop names a kind of proxy that lookups cannot use (only "
                        "HTTP proxies)）。")},
        {__LINE__, LookupFailure("no progress", FailureCause::TimeLimit, std::nullopt, "127.0.0.1:3128"),
         QStringLiteral("サーバーかプロキシ 127.0.0.1:3128 が時間内に応答しません。しばらくしてから試してください。")},
        // A server's bytes in the reason stay text, never markup.
        {__LINE__, LookupFailure("a broken response: <b>bold</b>"),
         QStringLiteral("サーバーの応答を読み取れません（a broken response: <b>bold</b>）。")},
    };
    for (const CauseCase& c : cases) {
        SCOPED_TRACE(c.line);
        const SeenBox seen = FailWith(c.failure);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.text, QStringLiteral("自動取得不能！"));
        if (c.contains) {
            EXPECT_TRUE(seen.informative.contains(c.informative)) << seen.informative.toStdString();
        } else {
            EXPECT_EQ(seen.informative, c.informative);
        }
        EXPECT_FALSE(seen.informative.contains(QLatin1Char('\n')));
        EXPECT_EQ(seen.informativeFormat, Qt::PlainText);
        EXPECT_EQ(seen.parent, m_window.get());
    }
}

// The cause fits in one row or wraps between phrases (behind a full stop, a comma, a closing
// bracket or a particle, before an opening bracket), never leaving a character or two alone on
// the last row.
TEST_F(WindowFailureBoxTest, TheCauseWrapsAtPhrases) {
    const CauseCase cases[] = {
        {__LINE__, LookupFailure("404", FailureCause::Status, 404), {}},
        {__LINE__, LookupFailure("503", FailureCause::Status, 503), {}},
        {__LINE__, LookupFailure("https is not allowed", FailureCause::HttpsOff), {}},
        {__LINE__, LookupFailure("no such host", FailureCause::NameNotFound), {}},
        {__LINE__, LookupFailure("timed out", FailureCause::TimeLimit), {}},
    };
    for (const CauseCase& c : cases) {
        SCOPED_TRACE(c.line);
        const SeenBox seen = FailWith(c.failure);
        ASSERT_FALSE(seen.informativeLines.isEmpty());
        EXPECT_EQ(seen.informativeLines.join(QString()), seen.informative);
        for (qsizetype i = 0; i + 1 < seen.informativeLines.size(); ++i) {
            const QChar last = seen.informativeLines[i].back(), next = seen.informativeLines[i + 1].front();
            EXPECT_TRUE(QStringLiteral("。、」）はがをにでとのもへ").contains(last) || last.isSpace() ||
                        next == u'「' || next == u'（')
                << seen.informativeLines.join(QLatin1Char('|')).toStdString();
        }
        EXPECT_GT(seen.informativeLines.back().size(), 2) << seen.informativeLines.join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(WindowFailureBoxTest, AVeryLongReasonIsCutToALine) {
    const SeenBox seen = FailWith(LookupFailure("TLS with " + std::string(5000, 'h') + " failed", FailureCause::Tls));
    EXPECT_LT(seen.informative.size(), 200);
    EXPECT_TRUE(seen.informative.endsWith(QStringLiteral("…）。"))) << seen.informative.toStdString();
}

// Qt leaves 50 pixels beside a box's title, too little for a title bar's icon and buttons: the title
// ended in "…". The default handler's boxes, with a short message, keep it whole too.
TEST_F(WindowFailureBoxTest, AnErrorBoxWithAShortMessageShowsItsTitleWhole) {
    Create(std::make_unique<TfrmMorvaneMain>(
        [](HttpClient&, std::string_view) -> std::string { throw AddressTextError("x"); }));
    BoxCloser closer(Edit("e2"));
    Click("bAuto");
    ASSERT_TRUE(closer.seen.shown);
    EXPECT_TRUE(closer.seen.informative.isEmpty());
    QFont bold = m_window->font();
    bold.setBold(true);
    EXPECT_GE(closer.seen.width, QFontMetrics(bold).horizontalAdvance(closer.seen.title) + 120);
}

}  // namespace
}  // namespace morvane::test
