// What the user does while a lookup waits, whether it then succeeds or fails: keys, shortcuts,
// clicks and a close request all take effect after the lookup (and after its failure box, which
// itself answers the keyboard meanwhile), in the order they were made.
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "WindowFixture.h"
#include "WindowSystemInput.h"
#include "app/window/HeldInput.h"
#include "lookup/DestinationLookup.h"

namespace morvane::test {
namespace {

using namespace std::chrono_literals;

constexpr char kDestination[] = "http://dest.example/";

struct Outcome {
    bool fails;
    QString statusAfter;  // e2 once the lookup has ended
};
void PrintTo(const Outcome& o, std::ostream* out) { *out << (o.fails ? "fails" : "succeeds"); }
const Outcome kOutcomes[] = {
    {false, QString::fromLatin1(kDestination)},
    {true, QString()},
};

// A lookup that takes a while and then either finds kDestination or fails.
std::unique_ptr<TfrmMorvaneMain> SlowLookupWindow(bool fails) {
    return std::make_unique<TfrmMorvaneMain>([fails](HttpClient&, std::string_view) -> std::string {
        std::this_thread::sleep_for(1500ms);
        if (fails) throw LookupFailure("refused");
        return kDestination;
    });
}

// What the window looked like while the failure box was open; the box is answered with Enter
// from the keyboard, as a user does.
struct BoxSeen {
    bool shown = false;
    QString e2, e3, memo;
};

class BoxAnsweredByEnter {
public:
    BoxAnsweredByEnter(const QLineEdit* e2, const QLineEdit* e3, const QPlainTextEdit* memo) {
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this, e2, e3, memo] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) return;
            seen = {true, e2->text(), e3->text(), memo->toPlainText()};
            m_poll.stop();
            TypeAsTheKeyboardDoes(box->windowHandle(), Qt::Key_Return, QStringLiteral("\r"));
        });
        m_poll.start(20);
    }
    Q_DISABLE_COPY_MOVE(BoxAnsweredByEnter)

    BoxSeen seen;

private:
    QTimer m_poll;
};

class HeldInputTest : public WindowTest, public ::testing::WithParamInterface<Outcome> {
protected:
    // Runs `during` 300 ms into the lookup and returns once bAuto's handler has returned.
    void ClickAutoAndDuringTheLookup(const std::function<void()>& during) {
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, during);
        timer.start(300);
        Click("bAuto");
        EXPECT_FALSE(timer.isActive()) << "the lookup ended before the input was made";
    }
};

TEST_P(HeldInputTest, KeysShortcutsAndClicksActAfterTheLookupInOrder) {
    const Outcome& c = GetParam();
    Create(SlowLookupWindow(c.fails));
    Edit("e1")->setText(QStringLiteral("http://aff.example/"));
    Edit("e2")->setText(QStringLiteral("before"));
    Memo()->setPlainText(QStringLiteral("memo"));
    Edit("e3")->setFocus();
    QString e3WhenCleared = QStringLiteral("not cleared");
    QObject::connect(Find<QPushButton>("SpeedButton1"), &QPushButton::clicked, m_window.get(),
                     [&] { e3WhenCleared = Edit("e3")->text(); });
    BoxAnsweredByEnter box(Edit("e2"), Edit("e3"), Memo());

    QWindow* window = m_window->windowHandle();
    ClickAutoAndDuringTheLookup([&] {
        TypeAsTheKeyboardDoes(window, Qt::Key_X, QStringLiteral("x"));
        ClickAsTheMouseDoes(Find("SpeedButton1"));
        MoveAsTheMouseDoes(Find("e1"));  // the click still lands where it was made
        TypeAsTheKeyboardDoes(window, Qt::Key_Y, QStringLiteral("y"));
        TypeAsTheKeyboardDoes(window, Qt::Key_G, QStringLiteral("\x07"), Qt::ControlModifier);  // generate
        TypeAsTheKeyboardDoes(window, Qt::Key_Z, QStringLiteral("z"));
    });
    EXPECT_EQ(box.seen.shown, c.fails);
    if (c.fails) {
        EXPECT_EQ(box.seen.e2, QStringLiteral("before")) << "e2 is emptied after the box";
        EXPECT_EQ(box.seen.e3, QString()) << "a key acted before the box was closed";
        EXPECT_EQ(box.seen.memo, QStringLiteral("memo")) << "a click acted before the box was closed";
    }
    EXPECT_EQ(Edit("e3")->text(), QString()) << "the input acted inside the handler";
    EXPECT_TRUE(QTest::qWaitFor([&] { return Edit("e3")->text() == QStringLiteral("xyz"); }, 5000))
        << Edit("e3")->text().toStdString();
    EXPECT_EQ(Edit("e2")->text(), c.statusAfter);
    EXPECT_EQ(e3WhenCleared, QStringLiteral("x"));
    // Generated after the lookup's e2 and after "y", before "z".
    const QString line = Memo()->toPlainText();
    EXPECT_TRUE(line.contains(QStringLiteral(">xy</A>"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("window.status='%1'").arg(c.statusAfter))) << line.toStdString();
}

TEST_P(HeldInputTest, AWindowClosedDuringTheLookupClosesOnceItAndItsBoxAreOver) {
    const Outcome& c = GetParam();
    Create(SlowLookupWindow(c.fails));
    Edit("e1")->setText(QStringLiteral("http://aff.example/"));
    BoxAnsweredByEnter box(Edit("e2"), Edit("e3"), Memo());
    ClickAutoAndDuringTheLookup([&] { QWindowSystemInterface::handleCloseEvent<Queued>(m_window->windowHandle()); });
    EXPECT_EQ(box.seen.shown, c.fails);
    EXPECT_EQ(Edit("e2")->text(), c.statusAfter);
    EXPECT_TRUE(m_window->isVisible()) << "closed inside the handler";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_window->isVisible(); }, 5000))
        << "the close asked for during the lookup was dropped";
}

// A lookup asked for during a lookup runs after it, and what was typed after asking waits for
// the second one too.
TEST_F(WindowTest, ALookupAskedForDuringALookupRunsAfterItAndHoldsTheRest) {
    std::vector<QString> e3AtEachStart, e3AtEachEnd;
    int lookups = 0;
    Create(std::make_unique<TfrmMorvaneMain>([&](HttpClient&, std::string_view) -> std::string {
        std::this_thread::sleep_for(1000ms);
        return kDestination + std::to_string(++lookups);
    }));
    QObject::connect(Find<QPushButton>("bAuto"), &QPushButton::clicked, m_window.get(),
                     [&] { e3AtEachStart.push_back(Edit("e3")->text()); });
    QObject::connect(Edit("e2"), &QLineEdit::textChanged, m_window.get(),
                     [&] { e3AtEachEnd.push_back(Edit("e3")->text()); });
    Edit("e3")->setFocus();
    QWindow* window = m_window->windowHandle();
    QTimer during;
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, m_window.get(), [window] {
        TypeAsTheKeyboardDoes(window, Qt::Key_A, QStringLiteral("a"));
        TypeAsTheKeyboardDoes(window, Qt::Key_L, QStringLiteral("\x0c"), Qt::ControlModifier);  // look up again
        TypeAsTheKeyboardDoes(window, Qt::Key_B, QStringLiteral("b"));
    });
    during.start(300);
    Click("bAuto");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Edit("e3")->text() == QStringLiteral("ab"); }, 10000));
    const std::vector<QString> before{QString(), QStringLiteral("a")};
    EXPECT_EQ(e3AtEachStart, before);
    EXPECT_EQ(e3AtEachEnd, before) << "typed during the second lookup, handled during it";
}

// Input without end during a lookup costs bounded memory: mouse moves in a row are kept as one,
// and pieces beyond the limit are dropped (each key is two: press and release).
TEST_F(WindowTest, HeldInputIsBounded) {
    Create(SlowLookupWindow(false));
    Edit("e3")->setFocus();
    QWindow* window = m_window->windowHandle();
    QTimer during;
    during.setSingleShot(true);
    QObject::connect(&during, &QTimer::timeout, m_window.get(), [window] {
        for (int i = 0; i < 20000; ++i) {
            const QPointF at(10 + i % 300, 10);
            QWindowSystemInterface::handleMouseEvent<Queued>(window, at, window->mapToGlobal(at.toPoint()),
                                                             Qt::NoButton, Qt::NoButton, QEvent::MouseMove);
        }
        for (int i = 0; i < kHeldInputLimit; ++i) TypeAsTheKeyboardDoes(window, Qt::Key_A, QStringLiteral("a"));
    });
    during.start(300);
    Click("bAuto");
    ASSERT_FALSE(during.isActive());
    // The moves take one place; of the keys, the last press fits without its release.
    const qsizetype kept = kHeldInputLimit / 2;
    EXPECT_TRUE(QTest::qWaitFor([&] { return Edit("e3")->text().size() >= kept; }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(Edit("e3")->text().size(), kept);
}

INSTANTIATE_TEST_SUITE_P(BothOutcomes, HeldInputTest, ::testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return info.param.fails ? "Fails" : "Succeeds"; });

}  // namespace
}  // namespace morvane::test
