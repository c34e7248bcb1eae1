// Whether the window's lookups follow https addresses: read from the user's setting file when the
// window is made, switched and stored at once by an item of bAuto's right-click menu.
#include <sys/stat.h>

#include <QAction>
#include <cstdlib>
#include <functional>

#include "BoxCloser.h"
#include "SettingFile.h"
#include "WindowFixture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificates.h"

namespace morvane::test {
namespace {

// An https server that a private authority vouches for, trusted through SSL_CERT_FILE; each test
// makes its window itself, after putting the setting file in place.
class WindowHttpsTest : public WindowTest {
protected:
    void SetUp() override {
        QFile::remove(SettingFile());
        ::setenv("SSL_CERT_FILE", m_authority.WriteCertificateFile().c_str(), 1);
        ::setenv("SSL_CERT_DIR", "/nonexistent", 1);
    }
    void TearDown() override {
        WindowTest::TearDown();
        QFile::remove(SettingFile());
        ::unsetenv("SSL_CERT_FILE");
        ::unsetenv("SSL_CERT_DIR");
    }

    QAction* Choice() const { return Find<QAction>("actFollowHttps"); }

    // Looks up an https address that redirects once; what e2 holds afterwards, and the box.
    std::pair<std::string, SeenBox> LookUpHttps() {
        Edit("e1")->setText(QString::fromStdString(m_server.Url("/aff")));
        Edit("e2")->clear();
        BoxCloser closer(Edit("e2"));
        Click("bAuto");
        return {Edit("e2")->text().toStdString(), closer.seen};
    }

    TestAuthority m_authority;
    LoopbackHttpServer m_server{[](const ReceivedRequest& r, int) {
                                    return r.bytes.starts_with("GET /aff ") ? RedirectReply("/shop")
                                                                            : OkReply("welcome");
                                },
                                {.tls = TlsServerOptions{m_authority.Issue({"localhost"}, {"127.0.0.1"})}}};
};

struct SettingCase {
    int line;
    QByteArray file;  // empty: no file at all
    bool follows;
};

TEST_F(WindowHttpsTest, TheStoredChoiceIsReadWhenTheWindowIsMade) {
    const SettingCase cases[] = {
        {__LINE__, "", false},
        {__LINE__, "[lookup]\nhttps=true\n", true},
        {__LINE__, "[lookup]\nhttps = TRUE \n", true},
        {__LINE__, "[lookup]\nhttps=false\n", false},
        {__LINE__, "[lookup]\nhttps=yes\n", false},  // only the word the window writes counts
        {__LINE__, "[other]\nhttps=true\n", false},
        {__LINE__, QByteArray("\xff\xfe[lookup\0\n=\n\x01https=true\n[[", 24), false},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(c.line);
        QFile::remove(SettingFile());
        if (!c.file.isEmpty()) WriteSettingFile(c.file);
        Create(std::make_unique<TfrmMorvaneMain>());
        EXPECT_EQ(Choice()->isChecked(), c.follows);
        const auto [e2, box] = LookUpHttps();
        if (c.follows) {
            EXPECT_EQ(e2, m_server.Url("/shop"));
            EXPECT_FALSE(box.shown) << box.text.toStdString();
        } else {
            EXPECT_EQ(e2, "");
            EXPECT_EQ(box.text, QStringLiteral("自動取得不能！"));
            EXPECT_EQ(box.informative, QStringLiteral("httpsのアドレスです。「自動取得」を右クリックして"
                                                      "「HTTPSのアドレスも追う」を選ぶと追えます。"));
        }
    }
}

TEST_F(WindowHttpsTest, TheMenuItemSwitchesAtOnceAndStoresTheChoice) {
    Create(std::make_unique<TfrmMorvaneMain>());
    QPushButton* bAuto = Find<QPushButton>("bAuto");
    EXPECT_EQ(bAuto->contextMenuPolicy(), Qt::CustomContextMenu);
    ASSERT_EQ(bAuto->actions().size(), 2);
    EXPECT_EQ(bAuto->actions().front(), Choice());
    EXPECT_EQ(Choice()->text(), QStringLiteral("HTTPSのアドレスも追う"));
    EXPECT_TRUE(Choice()->isCheckable());

    Choice()->trigger();
    EXPECT_TRUE(ReadSettingFile().contains("[lookup]\nhttps=true")) << ReadSettingFile().toStdString();
    EXPECT_EQ(LookUpHttps().first, m_server.Url("/shop"));

    Choice()->trigger();
    EXPECT_TRUE(ReadSettingFile().contains("[lookup]\nhttps=false")) << ReadSettingFile().toStdString();
    EXPECT_EQ(LookUpHttps().second.text, QStringLiteral("自動取得不能！"));

    Choice()->trigger();
    Create(std::make_unique<TfrmMorvaneMain>());  // the next start reads it
    EXPECT_TRUE(Choice()->isChecked());
}

TEST_F(WindowHttpsTest, AChoiceThatCannotBeStoredHoldsForTheWindowAndSaysSo) {
    QDir(ConfigFolder()).removeRecursively();
    WriteSettingFile("");  // makes the folder; a file in its place makes it unwritable, even for root
    QDir(ConfigFolder()).removeRecursively();
    {
        QFile blocker(ConfigFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    Create(std::make_unique<TfrmMorvaneMain>());
    BoxCloser closer(Edit("e2"));
    Choice()->trigger();
    EXPECT_TRUE(closer.seen.shown);
    EXPECT_TRUE(closer.seen.text.startsWith(QStringLiteral("設定を保存できません"))) << closer.seen.text.toStdString();
    EXPECT_TRUE(Choice()->isChecked());
    EXPECT_EQ(LookUpHttps().first, m_server.Url("/shop"));
    QFile::remove(ConfigFolder());
}

// What stands at the file's place is read whole by the settings reader: a FIFO would hang the
// window, a device or a huge file would fill memory. Each reads as off and is left alone.
TEST_F(WindowHttpsTest, ASettingFileThatIsNoSmallRegularFileReadsAsOffAndIsLeftAlone) {
    QDir().mkpath(ConfigFolder());
    const QByteArray path = SettingFile().toLocal8Bit();
    const auto makeFifo = [&] { ASSERT_EQ(::mkfifo(path.constData(), 0600), 0); };
    const auto linkToZero = [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), SettingFile())); };
    const auto writeHuge = [&] { WriteSettingFile("[lookup]\nhttps=true\n" + QByteArray(70 * 1024, ';')); };
    for (const auto& make :
         {std::function<void()>(makeFifo), std::function<void()>(linkToZero), std::function<void()>(writeHuge)}) {
        QFile::remove(SettingFile());
        make();
        Create(std::make_unique<TfrmMorvaneMain>());
        EXPECT_FALSE(Choice()->isChecked());
        BoxCloser closer(Edit("e2"));
        Choice()->trigger();
        EXPECT_TRUE(closer.seen.text.startsWith(QStringLiteral("設定を保存できません")));
        EXPECT_TRUE(Choice()->isChecked());  // for this window all the same
    }
    QFile::remove(SettingFile());
}

}  // namespace
}  // namespace morvane::test
