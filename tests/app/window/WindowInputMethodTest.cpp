// Input held during a lookup meets the input method as live input does: the composition is
// committed when the lookup starts, held keys reach the input method of what has the focus when
// they are handed on (and the field only when it does not take them), a menu that a held key
// opens gets the keys after it, and a window that the user has left is not made active again.
// The input method is the tests' own (inputmethod/TestKanaInputMethod.cpp), which answers a
// moment later as IBus does; keys are typed as the X11 platform hands them on: to the input
// method first, to the window when it does not take them.
#include <private/qguiapplication_p.h>
#include <qpa/qplatforminputcontext.h>
#include <qpa/qplatformintegration.h>

#include <QAction>
#include <QMenu>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

#include "WindowFixture.h"
#include "WindowSystemInput.h"
#include "lookup/DestinationLookup.h"

namespace morvane::test {
namespace {

using namespace std::chrono_literals;

constexpr char kDestination[] = "http://dest.example/done";

QPlatformInputContext* InputMethod() { return QGuiApplicationPrivate::platformIntegration()->inputContext(); }

// The tests' input method switched to composing kana for one test.
class Composing {
public:
    Composing() { InputMethod()->setProperty("composing", true); }
    ~Composing() {
        InputMethod()->reset();
        InputMethod()->setProperty("composing", false);
    }
    Q_DISABLE_COPY_MOVE(Composing)
};

// A key as the X11 platform hands it on; each key has a scan code of its own.
void TypeThroughTheInputMethod(QWindow* window, Qt::Key key, const QString& text,
                               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The platform handles its events in order: what came before (a click) is handled first.
    QWindowSystemInterface::flushWindowSystemEvents();
    const auto scanCode = static_cast<quint32>(key & 0xffff) + 8;
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, modifiers, scanCode, static_cast<quint32>(key), 0, text);
        if (InputMethod() != nullptr && InputMethod()->filterEvent(&event)) continue;
        QWindowSystemInterface::handleExtendedKeyEvent(window, type, key, modifiers, scanCode,
                                                       static_cast<quint32>(key), 0, text);
    }
}

void TypeLetters(QWindow* window, const char* letters) {
    for (const char* c = letters; *c != '\0'; ++c) {
        TypeThroughTheInputMethod(window, static_cast<Qt::Key>(Qt::Key_A + (*c - 'a')), QString(QLatin1Char(*c)));
    }
}

class InputMethodTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_NE(InputMethod(), nullptr) << "the tests' input method was not loaded";
        Create(std::make_unique<TfrmMorvaneMain>([](HttpClient&, std::string_view) -> std::string {
            std::this_thread::sleep_for(1200ms);
            return kDestination;
        }));
        Edit("e1")->setText(QStringLiteral("http://aff.example/"));
    }
    // Runs `during` 300 ms into a lookup, or without one, and lets the input be handed on.
    void Run(bool duringALookup, const std::function<void()>& during) {
        if (!duringALookup) {
            during();
            QTest::qWait(100);
            return;
        }
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, during);
        timer.start(300);
        Click("bAuto");
        EXPECT_FALSE(timer.isActive()) << "the lookup ended before the input was made";
    }
    QWindow* Window() const { return m_window->windowHandle(); }
};

TEST_F(InputMethodTest, HeldKeysReachTheInputMethodOfTheFieldClickedBeforeThem) {
    struct Case {
        int line;
        bool duringALookup;
    };
    for (const Case c : {Case{__LINE__, true}, Case{__LINE__, false}}) {
        SCOPED_TRACE(c.line);
        const Composing kana;
        Edit("e3")->clear();
        Edit("e1")->setFocus();
        Run(c.duringALookup, [&] {
            ClickAsTheMouseDoes(Find("e3"));
            TypeLetters(Window(), "osusume");
            TypeThroughTheInputMethod(Window(), Qt::Key_Return, QStringLiteral("\r"));
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return Edit("e3")->text() == QStringLiteral("おすすめ"); }, 5000))
            << Edit("e3")->text().toStdString();
        QTest::qWait(100);
        EXPECT_EQ(QApplication::focusWidget(), Find("e3")) << "the input method's Enter walked on";
        EXPECT_EQ(Edit("e1")->text(), QStringLiteral("http://aff.example/"));
    }
}

// What was composed before the lookup belongs to its field; what is composed during it to the
// field that has the focus when it is handed on.
TEST_F(InputMethodTest, ACompositionIsCommittedWhenTheLookupStartsAndHeldTextGoesWhereTheFocusIs) {
    const Composing kana;
    Edit("e2")->setFocus();
    TypeLetters(Window(), "nihon");
    QTest::qWait(100);
    ASSERT_EQ(Edit("e2")->text(), QString()) << "composed text is not the field's until committed";
    QStringList e2Texts;
    QObject::connect(Edit("e2"), &QLineEdit::textChanged, m_window.get(),
                     [&](const QString& text) { e2Texts.append(text); });
    Run(true, [&] {
        ClickAsTheMouseDoes(Find("e3"));
        TypeLetters(Window(), "go");
        TypeThroughTheInputMethod(Window(), Qt::Key_Return, QStringLiteral("\r"));
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return Edit("e3")->text() == QStringLiteral("ご"); }, 5000))
        << Edit("e3")->text().toStdString();
    EXPECT_EQ(Edit("e2")->text(), QString::fromLatin1(kDestination));
    // Committed when the lookup started, then replaced by its result; nothing added after it.
    EXPECT_EQ(e2Texts, (QStringList{QStringLiteral("にほん"), QString::fromLatin1(kDestination)}))
        << e2Texts.join(QLatin1Char('|')).toStdString();
}

// Ctrl+Shift+L opens 自動取得's menu; the held Down and Return after it choose in that menu.
TEST_F(InputMethodTest, KeysAfterAHeldMenuKeyGoToTheMenu) {
    auto* https = m_window->findChild<QAction*>(QStringLiteral("actFollowHttps"));
    ASSERT_NE(https, nullptr);
    const bool before = https->isChecked();
    Edit("e3")->setFocus();
    Run(true, [&] {
        TypeThroughTheInputMethod(Window(), Qt::Key_L, QStringLiteral("\x0c"), Qt::ControlModifier | Qt::ShiftModifier);
        TypeThroughTheInputMethod(Window(), Qt::Key_Down, QString());
        TypeThroughTheInputMethod(Window(), Qt::Key_Return, QStringLiteral("\r"));
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return https->isChecked() != before; }, 5000)) << "the choice was not toggled";
    QTest::qWait(100);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(m_window->focusWidget(), Find("e3")) << "the held keys walked the fields";
    https->trigger();  // the stored choice as it was
    EXPECT_EQ(https->isChecked(), before);
}

// The user went to another program during the lookup: the window is not made active when the
// lookup ends, and what was typed before leaving waits until the user comes back.
TEST_F(InputMethodTest, InputWaitsForTheUserToComeBackAndTheWindowDoesNotTakeTheFocus) {
    Edit("e3")->setFocus();
    Run(true, [&] {
        TypeThroughTheInputMethod(Window(), Qt::Key_X, QStringLiteral("x"));
        QWindowSystemInterface::handleWindowActivated(nullptr);
    });
    QTest::qWait(300);
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr) << "the window took the focus back";
    EXPECT_EQ(Edit("e3")->text(), QString()) << "handed on while another program was active";
    QWindowSystemInterface::handleWindowActivated(Window());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Edit("e3")->text() == QStringLiteral("x"); }, 5000));
}

}  // namespace
}  // namespace morvane::test
