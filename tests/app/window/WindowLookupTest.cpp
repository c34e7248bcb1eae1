// The lookup through the window: against a loopback server, and with a lookup that fails in a
// way that is not a lookup failure.
#include <QFontMetrics>
#include <stdexcept>

#include "BoxCloser.h"
#include "WindowFixture.h"
#include "lookup/DestinationLookup.h"
#include "support/LoopbackHttpServer.h"

namespace morvane::test {
namespace {

// The server redirects the request with index 0 and answers every later one with a page, so
// following the redirect takes exactly two requests and ends at /landing?x=1.
TEST_F(WindowTest, LookupPutsTheDestinationIntoE2AndLeavesTheRest) {
    LoopbackHttpServer server([](const ReceivedRequest&, int index) {
        return index == 0 ? RedirectReply("/landing?x=1") : OkReply("welcome");
    });
    Edit("e1")->setText(QString::fromStdString(server.Url("/aff")));
    Edit("e2")->setText(QStringLiteral("old status"));
    Edit("e3")->setText(QStringLiteral("text"));
    Click("bMake");
    const QString line = Memo()->toPlainText();
    // Set up before the click, because a box would open while the click is still being handled and
    // closer.seen is read straight after it.
    BoxCloser closer(Edit("e2"));
    Click("bAuto");
    EXPECT_FALSE(closer.seen.shown) << closer.seen.text.toStdString();
    EXPECT_EQ(Edit("e2")->text().toStdString(), server.Url("/landing?x=1"));
    EXPECT_EQ(Memo()->toPlainText(), line);  // not rebuilt from the new e2
    EXPECT_EQ(Edit("e1")->text().toStdString(), server.Url("/aff"));
    EXPECT_EQ(Edit("e3")->text(), QStringLiteral("text"));
    EXPECT_EQ(server.Requests().size(), 2u);
}

// Two readings of e2 prove the order: the one taken while the box is open still has the old text,
// and the one after the click is empty.
TEST_F(WindowTest, FailedLookupShowsTheBoxThenEmptiesE2) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) {
        return HttpReply{
            "HTTP/1.1 404 Not Found\r\n"
            "Content-Length: 0\r\n\r\n"};
    });
    Edit("e1")->setText(QString::fromStdString(server.Url("/gone")));
    Edit("e2")->setText(QStringLiteral("kept until the box closes"));
    BoxCloser closer(Edit("e2"));
    Click("bAuto");
    const SeenBox& seen = closer.seen;
    // An assertion and not an expectation, since the other values in seen describe a box only if
    // one was shown.
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, QStringLiteral("自動取得不能！"));
    EXPECT_EQ(seen.title, QStringLiteral("モルヴェーン"));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_EQ(seen.e2WhileOpen, QStringLiteral("kept until the box closes"));
    EXPECT_TRUE(Edit("e2")->text().isEmpty());
    // Why, under the text; the box belongs to the window, with room for its whole title.
    EXPECT_EQ(seen.informative, QStringLiteral("サーバーが 404 を返しました。アドレスが正しいか確かめてください。"));
    EXPECT_EQ(seen.parent, m_window.get());
    QFont bold = m_window->font();
    bold.setBold(true);
    // The title is measured in bold and 120 pixels are added: a title 90 pixels wide needs a box
    // at least 210 wide.
    EXPECT_GE(seen.width, QFontMetrics(bold).horizontalAdvance(seen.title) + 120);
}

// The lookup throws AddressTextError and not LookupFailure. The exception's own message becomes
// the box's text, and e2 is not emptied as it is after a failed lookup.
TEST_F(WindowTest, OtherLookupErrorsReachTheDefaultHandlerAndKeepE2) {
    Create(std::make_unique<TfrmMorvaneMain>(
        [](HttpClient&, std::string_view) -> std::string { throw AddressTextError("Host field is empty"); }));
    Edit("e1")->setText(QStringLiteral("http://x/"));
    Edit("e2")->setText(QStringLiteral("status text"));
    BoxCloser closer(Edit("e2"));
    Click("bAuto");
    const SeenBox& seen = closer.seen;
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, QStringLiteral("Host field is empty"));
    EXPECT_EQ(seen.title, QStringLiteral("モルヴェーン"));
    EXPECT_EQ(Edit("e2")->text(), QStringLiteral("status text"));
    // The window goes on working after the error.
    Click("bMake");
    EXPECT_FALSE(Memo()->toPlainText().isEmpty());
}

TEST_F(WindowTest, LookupOfAnEmptyAddressIsPassedOnAndFails) {
    // Starts with a text no lookup would receive, so an empty value afterwards proves the lookup
    // was called with an empty address and not skipped.
    std::string seenAddress = "not called";
    Create(std::make_unique<TfrmMorvaneMain>([&seenAddress](HttpClient&, std::string_view address) -> std::string {
        seenAddress = address;
        throw LookupFailure("refused");
    }));
    Edit("e2")->setText(QStringLiteral("x"));
    BoxCloser closer(Edit("e2"));
    Click("bAuto");
    const SeenBox& seen = closer.seen;
    EXPECT_EQ(seenAddress, "");
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(Edit("e2")->text().isEmpty());
}

// The same through a real lookup: a server's Location in Latin-1 and Shift_JIS.
TEST_F(WindowTest, LookupOfALocationThatIsNotUtf8GivesPercentHexInE2) {
    LoopbackHttpServer server([](const ReceivedRequest&, int index) {
        // \203 is octal for the byte 0x83. An octal escape ends after three digits, whereas a
        // hexadecimal one would take the A that follows as one more digit.
        return index == 0 ? RedirectReply("/caf\xE9?q=\203A") : OkReply("welcome");
    });
    Edit("e1")->setText(QString::fromStdString(server.Url("/aff")));
    BoxCloser closer(Edit("e2"));
    Click("bAuto");
    EXPECT_FALSE(closer.seen.shown) << closer.seen.text.toStdString();
    EXPECT_EQ(Edit("e2")->text().toStdString(), server.Url("/caf%E9?q=%83A"));
}

struct DestinationCase {
    int line;
    std::string destination;
    QString e2;
};

// A Location in Latin-1 or Shift_JIS reaches e2 as the %XX a browser would send, and so the line.
TEST_F(WindowTest, LookupPutsBytesThatAreNotUtf8IntoE2AsPercentHex) {
    // Only bytes that do not form valid UTF-8 change. E6 97 A5 is a whole character and stays 日,
    // the written %41 is not decoded to A, and E6 97, cut off before its third byte, becomes
    // %E6%97.
    const DestinationCase cases[] = {
        {__LINE__, "http://shop.example/caf\xE9?q=\203A", QStringLiteral("http://shop.example/caf%E9?q=%83A")},
        {__LINE__, "http://shop.example/\xE6\x97\xA5?q=%41\xC2\xA0",
         QStringLiteral("http://shop.example/日?q=%41\u00A0")},
        {__LINE__, "http://shop.example/\xE6\x97", QStringLiteral("http://shop.example/%E6%97")},
    };
    // The lookup captures this string by reference, so one window serves all the cases: assigning
    // it before the click sets what the next lookup returns.
    std::string destination;
    Create(std::make_unique<TfrmMorvaneMain>([&destination](HttpClient&, std::string_view) { return destination; }));
    Edit("e1")->setText(QStringLiteral("http://aff.example/"));
    for (const DestinationCase& c : cases) {
        SCOPED_TRACE(c.line);
        destination = c.destination;
        Click("bAuto");
        EXPECT_EQ(Edit("e2")->text().toStdString(), c.e2.toStdString());
        Click("bMake");
        // The raw text keeps the no-break space of the second case, which toPlainText would turn
        // into an ordinary space, and the search for e2's text would then fail.
        const std::string line = Memo()->document()->toRawText().toStdString();
        // EF BF BD is U+FFFD in UTF-8, the character a decoder puts in place of bytes it cannot
        // read.
        EXPECT_EQ(line.find("\xEF\xBF\xBD"), std::string::npos) << line;
        EXPECT_NE(line.find(c.e2.toStdString()), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace morvane::test
