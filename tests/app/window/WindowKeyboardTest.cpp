// The whole job by keyboard and for screen readers: the input method off in e1 only, the names
// a screen reader hears, shortcuts that work wherever the focus is and take no key of the fields,
// the focus frame around the information panel and the note after a copy.
#include <QAccessible>
#include <QFocusFrame>
#include <QInputMethodQueryEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <vector>

#include "WindowFixture.h"
#include "WindowSystemInput.h"
#include "app/window/DeferredWebView.h"

namespace morvane::test {
namespace {

TEST_F(WindowTest, TheInputMethodIsToldThatOnlyE1TakesNoInput) {
    struct Case {
        int line;
        const char* control;
        bool enabled;
    };
    const Case cases[] = {
        {__LINE__, "e1", false}, {__LINE__, "e2", true}, {__LINE__, "e3", true}, {__LINE__, "Memo1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        QInputMethodQueryEvent query(Qt::ImEnabled);
        QCoreApplication::sendEvent(Find(c.control), &query);
        EXPECT_EQ(query.value(Qt::ImEnabled).toBool(), c.enabled);
    }
    // What the input method asks about the focused control when the focus moves.
    Edit("e2")->setFocus();
    EXPECT_TRUE(QGuiApplication::inputMethod()->queryFocusObject(Qt::ImEnabled, {}).toBool());
    Edit("e1")->setFocus();
    EXPECT_FALSE(QGuiApplication::inputMethod()->queryFocusObject(Qt::ImEnabled, {}).toBool());
}

TEST_F(WindowTest, ScreenReadersHearEachControlsName) {
    struct Case {
        int line;
        const char* control;
        QString name;
        QAccessible::Role role;
    };
    const Case cases[] = {
        {__LINE__, "e1", QStringLiteral("アフィリエイトURL"), QAccessible::EditableText},
        {__LINE__, "e2", QStringLiteral("ステータスバー表示用"), QAccessible::EditableText},
        {__LINE__, "e3", QStringLiteral("文章または画像URL"), QAccessible::EditableText},
        {__LINE__, "Memo1", QStringLiteral("生成されたHTML"), QAccessible::EditableText},
        {__LINE__, "webInfo", QStringLiteral("案内"), QAccessible::Client},
        {__LINE__, "bMake", QStringLiteral("生成開始"), QAccessible::Button},
        {__LINE__, "bAuto", QStringLiteral("自動取得"), QAccessible::Button},
        {__LINE__, "bClipbord", QStringLiteral("コピー"), QAccessible::Button},
        {__LINE__, "SpeedButton1", QStringLiteral("クリア"), QAccessible::Button},
        {__LINE__, "r1", QStringLiteral("文章"), QAccessible::RadioButton},
        // The panel's frames are a group, not a frame (a window's role to screen readers).
        {__LINE__, "Panel10", QStringLiteral("案内"), QAccessible::Grouping},
        {__LINE__, "Panel1", QStringLiteral("案内"), QAccessible::Grouping},
        {__LINE__, "copyNote", QStringLiteral("コピーしました"), QAccessible::Notification},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(Find(c.control));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->text(QAccessible::Name), c.name);
        EXPECT_EQ(control->role(), c.role);
    }
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(m_window.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("モルヴェーン"));
    EXPECT_GT(window->childCount(), 0);
}

class KeyboardTest : public WindowTest {
protected:
    // Presses `key` as the keyboard does while the focus is in `control`.
    void Press(const char* control, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        // Offscreen, nothing gives the activation back to the window when a menu closes.
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        Find(control)->setFocus();
        TypeAsTheKeyboardDoes(m_window->windowHandle(), key, QString(), modifiers);
        QCoreApplication::processEvents();
    }

    // The right-click menu that `press` opens, read and closed while it is open; empty when none.
    QStringList MenuOpenedBy(const std::function<void()>& press) {
        QStringList items;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) return;
            for (const QAction* a : menu->actions()) items.append(a->text());
            menu->close();
        });
        poll.start(10);
        press();
        QTest::qWait(100);
        return items;
    }
};

TEST_F(KeyboardTest, EachCommandKeyClicksItsButtonWhereverTheFocusIs) {
    struct Case {
        int line;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* button;
    };
    const Case cases[] = {
        {__LINE__, Qt::Key_G, Qt::ControlModifier, "bMake"},
        {__LINE__, Qt::Key_L, Qt::ControlModifier, "bAuto"},
        {__LINE__, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, "bClipbord"},
        {__LINE__, Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, "SpeedButton1"},
    };
    // bAuto's lookup of an empty address fails at once; its box is closed as it opens.
    QTimer closeBoxes;
    QObject::connect(&closeBoxes, &QTimer::timeout, &closeBoxes, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    closeBoxes.start(20);
    for (const Case& c : cases) {
        for (const char* focus : {"e1", "e2", "e3", "Memo1", "r1"}) {
            SCOPED_TRACE(testing::Message() << c.line << " focus in " << focus);
            QSignalSpy clicked(Find<QPushButton>(c.button), &QPushButton::clicked);
            Press(focus, c.key, c.modifiers);
            // bAuto's failure box holds the input typed meanwhile (the key's release) a moment longer.
            EXPECT_TRUE(QTest::qWaitFor([&] { return clicked.count() == 1; }, 2000));
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == Find(focus); }, 2000))
                << "the key moved the focus";
            QTest::qWait(50);
            EXPECT_EQ(clicked.count(), 1);
        }
    }
}

TEST_F(KeyboardTest, TheFieldsKeepTheirOwnKeys) {
    struct Case {
        int line;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {__LINE__, Qt::Key_C, Qt::ControlModifier}, {__LINE__, Qt::Key_V, Qt::ControlModifier},
        {__LINE__, Qt::Key_X, Qt::ControlModifier}, {__LINE__, Qt::Key_A, Qt::ControlModifier},
        {__LINE__, Qt::Key_Z, Qt::ControlModifier}, {__LINE__, Qt::Key_Return, Qt::ControlModifier},
        {__LINE__, Qt::Key_Return, Qt::NoModifier}, {__LINE__, Qt::Key_Down, Qt::ShiftModifier},
        {__LINE__, Qt::Key_F10, Qt::ShiftModifier}, {__LINE__, Qt::Key_Menu, Qt::NoModifier},
        {__LINE__, Qt::Key_G, Qt::NoModifier},      {__LINE__, Qt::Key_L, Qt::ShiftModifier},
    };
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    for (const char* button : {"bMake", "bAuto", "bClipbord", "SpeedButton1"}) {
        clicks.push_back(std::make_unique<QSignalSpy>(Find<QPushButton>(button), &QPushButton::clicked));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Press("e3", c.key, c.modifiers);
        for (const auto& spy : clicks) EXPECT_EQ(spy->count(), 0);
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }
    // And a field still claims its own: Ctrl+Z reaches e3's undo, not a command.
    QKeyEvent undo(QEvent::ShortcutOverride, Qt::Key_Z, Qt::ControlModifier);
    undo.ignore();
    QCoreApplication::sendEvent(Edit("e3"), &undo);
    EXPECT_TRUE(undo.isAccepted());
}

TEST_F(KeyboardTest, MenuKeysOpenEachButtonsRightClickMenu) {
    const QStringList autoMenu = MenuOpenedBy([&] { Press("e1", Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier); });
    EXPECT_EQ(autoMenu, (QStringList{QStringLiteral("HTTPSのアドレスも追う"), QStringLiteral("metaタグの自動転送も追う")}));
    const QStringList makeMenu =
        MenuOpenedBy([&] { Press("Memo1", Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier); });
    EXPECT_EQ(makeMenu, QStringList{QStringLiteral("今のブラウザ向けに生成（title・rel=sponsored）")});
}

TEST_F(WindowTest, EachButtonsToolTipNamesItsKeys) {
    struct Case {
        int line;
        const char* button;
        QStringList keys;
    };
    const Case cases[] = {
        {__LINE__, "bMake", {QStringLiteral("Ctrl+G"), QStringLiteral("Ctrl+Shift+G")}},
        {__LINE__, "bAuto", {QStringLiteral("Ctrl+L"), QStringLiteral("Ctrl+Shift+L")}},
        {__LINE__, "bClipbord", {QStringLiteral("Ctrl+Shift+C")}},
        {__LINE__, "SpeedButton1", {QStringLiteral("Ctrl+Shift+X")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const QString tip = Find(c.button)->toolTip();
        for (const QString& key : c.keys) EXPECT_TRUE(tip.contains(key)) << tip.toStdString();
    }
}

TEST_F(WindowTest, AFrameShowsTheFocusInsideTheInformationPanel) {
    // The browser is not loaded in these tests; a focusable child stands in for it.
    auto* page = new QLineEdit(Find("webInfo"));
    page->show();
    auto* frame = Find<QFocusFrame>("panelFocusFrame");
    EXPECT_FALSE(frame->isVisible());
    page->setFocus();
    EXPECT_TRUE(frame->isVisible());
    const QWidget* panel = Find("Panel1");
    EXPECT_EQ(frame->widget(), panel);
    EXPECT_TRUE(frame->geometry().contains(panel->geometry()));
    EXPECT_NE(frame->geometry(), panel->geometry());
    Edit("e1")->setFocus();
    EXPECT_FALSE(frame->isVisible());
}

// The browser's widgets, the one that takes the focus among them, are named as the panel is, also
// those that join with the page later.
TEST_F(WindowTest, TheBrowsersWidgetsTakeThePanelsName) {
    auto* browser = new QWidget(Find("webInfo"));
    auto* early = new QLineEdit(browser);
    emit Find<TDeferredWebView>("webInfo")->BrowserReady(browser);
    auto* late = new QLineEdit(browser);
    browser->show();
    QCoreApplication::processEvents();
    for (QWidget* w : {browser, static_cast<QWidget*>(early), static_cast<QWidget*>(late)}) {
        QAccessibleInterface* part = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->text(QAccessible::Name), QStringLiteral("案内"));
    }
}

// Counts the times a widget is shown: each time, Qt tells screen readers (ObjectShow), which
// speak a notification that shows.
class ShowCounter final : public QObject {
public:
    explicit ShowCounter(QWidget* watched) { watched->installEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shown;
        return false;
    }
};

// The note is a notification named by its text, and each copy shows it anew, also while it shows.
TEST_F(WindowTest, EachCopyIsAnnouncedToScreenReaders) {
    auto* note = Find<QLabel>("copyNote");
    const ShowCounter counter(note);
    Memo()->setPlainText(QStringLiteral("line"));
    Click("bClipbord");
    EXPECT_EQ(counter.shown, 1);
    Click("bClipbord");
    EXPECT_EQ(counter.shown, 2) << "a second copy while the note shows";
    QAccessibleInterface* notification = QAccessible::queryAccessibleInterface(note);
    ASSERT_NE(notification, nullptr);
    EXPECT_EQ(notification->role(), QAccessible::Notification);
    EXPECT_EQ(notification->text(QAccessible::Name), QStringLiteral("コピーしました"));
}

// In the radio group every arrow moves and checks, Up and Down as Left and Right do.
TEST_F(WindowTest, EveryArrowKeyMovesWithinTheRadioGroup) {
    struct Case {
        int line;
        const char* from;
        Qt::Key key;
        const char* to;
    };
    const Case cases[] = {
        {__LINE__, "r1", Qt::Key_Down, "r2"},
        {__LINE__, "r2", Qt::Key_Up, "r1"},
        {__LINE__, "r1", Qt::Key_Right, "r2"},
        {__LINE__, "r2", Qt::Key_Left, "r1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto* from = Find<QRadioButton>(c.from);
        from->setChecked(true);
        from->setFocus();
        QTest::keyClick(from, c.key);
        EXPECT_EQ(QApplication::focusWidget(), Find(c.to));
        EXPECT_TRUE(Find<QRadioButton>(c.to)->isChecked());
    }
    // Enter on a radio button stays as it is: it neither moves nor checks the other.
    Find<QRadioButton>("r1")->setChecked(true);
    Find("r1")->setFocus();
    QTest::keyClick(Find("r1"), Qt::Key_Return);
    EXPECT_TRUE(Find<QRadioButton>("r1")->isChecked());
}

TEST_F(WindowTest, ACopyIsConfirmedForAboutASecondWithoutMovingTheFocus) {
    Memo()->setPlainText(QStringLiteral("line"));
    Edit("e3")->setFocus();
    auto* note = Find<QLabel>("copyNote");
    EXPECT_FALSE(note->isVisible());
    Click("bClipbord");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("コピーしました"));
    EXPECT_EQ(QApplication::focusWidget(), Edit("e3"));
    // It stands in the empty space right of クリア, over no other control.
    EXPECT_TRUE(m_window->rect().contains(note->geometry()));
    for (const char* other : {"bClipbord", "SpeedButton1", "Memo1", "Panel10"}) {
        EXPECT_FALSE(note->geometry().intersects(Find(other)->geometry())) << other;
    }
    QTest::qWait(500);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !note->isVisible(); }, 3000));
}

}  // namespace
}  // namespace morvane::test
