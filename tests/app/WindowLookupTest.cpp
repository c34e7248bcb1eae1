// The lookup through the window: against a loopback server, and with a lookup that fails in a
// way that is not a lookup failure.
#include <QMessageBox>
#include <QTimer>
#include <stdexcept>

#include "WindowFixture.h"
#include "lookup/DestinationLookup.h"
#include "support/LoopbackHttpServer.h"

namespace morvane::test {
namespace {

// What a modal box showed, captured and closed with its OK button as soon as it opens.
struct SeenBox {
    bool shown = false;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QString e2WhileOpen;
};

// Arms a poll that closes the next message box; the handler under test blocks in its exec().
void CloseNextBox(SeenBox& seen, QLineEdit* e2) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &seen, e2] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        seen = {true, box->windowTitle(), box->text(), box->icon(), static_cast<int>(box->buttons().size()), e2->text()};
        box->button(QMessageBox::Ok)->click();
        poll->deleteLater();
    });
    poll->start(10);
}

TEST_F(WindowTest, LookupPutsTheDestinationIntoE2AndLeavesTheRest) {
    LoopbackHttpServer server([](const ReceivedRequest&, int index) {
        return index == 0 ? RedirectReply("/landing?x=1") : OkReply("welcome");
    });
    Edit("e1")->setText(QString::fromStdString(server.Url("/aff")));
    Edit("e2")->setText(QStringLiteral("old status"));
    Edit("e3")->setText(QStringLiteral("text"));
    Click("bMake");
    const QString line = Memo()->toPlainText();
    Click("bAuto");
    EXPECT_EQ(Edit("e2")->text().toStdString(), server.Url("/landing?x=1"));
    EXPECT_EQ(Memo()->toPlainText(), line);  // not rebuilt from the new e2
    EXPECT_EQ(Edit("e1")->text().toStdString(), server.Url("/aff"));
    EXPECT_EQ(Edit("e3")->text(), QStringLiteral("text"));
    EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(WindowTest, FailedLookupShowsTheBoxThenEmptiesE2) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) { return HttpReply{"HTTP/1.1 404 Not Found\r\n"
                                                                                 "Content-Length: 0\r\n\r\n"}; });
    Edit("e1")->setText(QString::fromStdString(server.Url("/gone")));
    Edit("e2")->setText(QStringLiteral("kept until the box closes"));
    SeenBox seen;
    CloseNextBox(seen, Edit("e2"));
    Click("bAuto");
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, QStringLiteral("自動取得不能！"));
    EXPECT_EQ(seen.title, QStringLiteral("モルヴェーン"));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_EQ(seen.e2WhileOpen, QStringLiteral("kept until the box closes"));
    EXPECT_TRUE(Edit("e2")->text().isEmpty());
}

TEST_F(WindowTest, OtherLookupErrorsReachTheDefaultHandlerAndKeepE2) {
    Create(std::make_unique<TfrmMorvaneMain>([](HttpClient&, std::string_view) -> std::string {
        throw AddressTextError("Host field is empty");
    }));
    Edit("e1")->setText(QStringLiteral("http://x/"));
    Edit("e2")->setText(QStringLiteral("status text"));
    SeenBox seen;
    CloseNextBox(seen, Edit("e2"));
    Click("bAuto");
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, QStringLiteral("Host field is empty"));
    EXPECT_EQ(seen.title, QStringLiteral("モルヴェーン"));
    EXPECT_EQ(Edit("e2")->text(), QStringLiteral("status text"));
    // The window goes on working after the error.
    Click("bMake");
    EXPECT_FALSE(Memo()->toPlainText().isEmpty());
}

TEST_F(WindowTest, LookupOfAnEmptyAddressIsPassedOnAndFails) {
    std::string seenAddress = "not called";
    Create(std::make_unique<TfrmMorvaneMain>([&seenAddress](HttpClient&, std::string_view address) -> std::string {
        seenAddress = address;
        throw LookupFailure("refused");
    }));
    Edit("e2")->setText(QStringLiteral("x"));
    SeenBox seen;
    CloseNextBox(seen, Edit("e2"));
    Click("bAuto");
    EXPECT_EQ(seenAddress, "");
    EXPECT_TRUE(seen.shown);
    EXPECT_TRUE(Edit("e2")->text().isEmpty());
}

}  // namespace
}  // namespace morvane::test
