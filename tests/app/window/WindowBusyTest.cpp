// The window while a lookup waits for a slow server: it keeps painting, shows the busy cursor,
// and holds the user's input until the lookup has ended.
#include <QCursor>
#include <QTimer>
#include <chrono>
#include <thread>

#include "BoxCloser.h"
#include "WindowFixture.h"
#include "WindowSystemInput.h"
#include "lookup/DestinationLookup.h"
#include "support/LoopbackHttpServer.h"

namespace morvane::test {
namespace {

using namespace std::chrono_literals;

// A server that thinks for 2 seconds before it redirects to /landing, which it then serves.
HttpReply SlowRedirect(const ReceivedRequest&, int index) {
    if (index > 0) return OkReply("landed");
    std::this_thread::sleep_for(2s);
    return RedirectReply("/landing");
}

// What the window did while the lookup ran, seen from a timer that fires during it.
struct DuringLookup {
    int paintsBefore = -1, paintsAfter = -1;
    bool busyCursor = false;
    QString e3WhenE2Set = QStringLiteral("e2 not set");
};

class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST_F(WindowTest, DuringALookupTheWindowPaintsAndAKeyTypedLandsAfterIt) {
    LoopbackHttpServer server(SlowRedirect);
    Edit("e1")->setText(QString::fromStdString(server.Url("/aff")));
    Edit("e3")->setFocus();
    PaintCounter counter;
    m_window->installEventFilter(&counter);
    DuringLookup seen;
    QObject::connect(Edit("e2"), &QLineEdit::textChanged, m_window.get(),
                     [&] { seen.e3WhenE2Set = Edit("e3")->text(); });
    QTimer during;  // bound to this test: it stops with it
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, m_window.get(), [&] {
        seen.busyCursor =
            QApplication::overrideCursor() != nullptr && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        TypeAsTheKeyboardDoes(m_window->windowHandle(), Qt::Key_X, QStringLiteral("x"));
        seen.paintsBefore = counter.paints;
        m_window->update();
        QTimer::singleShot(300, m_window.get(), [&] { seen.paintsAfter = counter.paints; });
    });
    during.start(300);

    Click("bAuto");
    ASSERT_FALSE(during.isActive()) << "the lookup ended before the timer fired";
    EXPECT_GT(seen.paintsAfter, seen.paintsBefore) << "no repaint during the lookup";
    EXPECT_TRUE(seen.busyCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Edit("e2")->text().toStdString(), server.Url("/landing"));
    EXPECT_EQ(seen.e3WhenE2Set, QString()) << "the key was handled during the lookup";
    QApplication::processEvents();
    EXPECT_EQ(Edit("e3")->text(), QStringLiteral("x")) << "the key typed during the lookup was lost";
}

TEST_F(WindowTest, AWindowClosedDuringALookupClosesAfterIt) {
    LoopbackHttpServer server(SlowRedirect);
    Edit("e1")->setText(QString::fromStdString(server.Url("/aff")));
    bool shownDuring = false;
    QTimer during;
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, m_window.get(), [&] {
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            m_window->windowHandle());
        QTimer::singleShot(300, m_window.get(), [&] { shownDuring = m_window->isVisible(); });
    });
    during.start(300);

    Click("bAuto");
    EXPECT_TRUE(shownDuring);
    EXPECT_EQ(Edit("e2")->text().toStdString(), server.Url("/landing"));
    EXPECT_TRUE(m_window->isVisible());
    QApplication::processEvents();
    EXPECT_FALSE(m_window->isVisible()) << "the close asked for during the lookup was dropped";
}

// A server that takes the request and never answers no longer holds the window: the lookup's
// limit ends it in the failure box (the limit shortened here from its 30 seconds).
TEST_F(WindowTest, ASilentServerEndsInTheFailureBox) {
    LoopbackHttpServer server(
        [](const ReceivedRequest&, int) { return HttpReply{.then = HttpReply::Then::Stall, .stallFor = 20s}; });
    Create(std::make_unique<TfrmMorvaneMain>([](HttpClient& client, std::string_view address) {
        client.SetLimits({.Idle = 300ms, .Overall = 5s});
        return LookUpDestination(client, address);
    }));
    Edit("e1")->setText(QString::fromStdString(server.Url("/aff")));
    Edit("e2")->setText(QStringLiteral("before"));
    BoxCloser closer(Edit("e2"));
    Click("bAuto");
    EXPECT_EQ(closer.seen.text, QStringLiteral("自動取得不能！"));
    EXPECT_TRUE(Edit("e2")->text().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace morvane::test
