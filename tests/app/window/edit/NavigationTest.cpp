/*
 * Presses keys in the fields of the test form and checks which control has the focus afterwards.
 * Enter and Down move forward through the tab order, Up moves back, and both directions wrap and
 * pass over controls that cannot take the focus. Further tests switch the per-key flags off,
 * record which keys reach OnKeyDown, and set the field against window shortcuts on the same keys.
 */
#include <QApplication>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "app/window/CBEditEx.h"
#include "app/window/edit/FormTest.h"

namespace {

using Setup = std::function<void(TestForm&)>;

TCBEditEx* Field(TestForm& form, const char* name) { return form.findChild<TCBEditEx*>(QString::fromLatin1(name)); }

struct Destination {
    int line;
    const char* from;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool r2Checked;
    bool webInfoTabStop;
    const char* want;
};

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;

// Enter from e2 with r2 checked passes GroupBox2, which is no tab stop, and the unchecked r1, and
// lands on r2; with r1 checked it ends at r1.
const Destination kDestinations[] = {
    {__LINE__, "e1", Qt::Key_Return, kNone, false, true, "e2"},
    {__LINE__, "e1", Qt::Key_Down, kNone, false, true, "e2"},
    {__LINE__, "e1", Qt::Key_Up, kNone, false, true, "webInfo"},
    {__LINE__, "e1", Qt::Key_Up, kNone, false, false, "Memo1"},
    {__LINE__, "e1", Qt::Key_Up, kNone, true, false, "Memo1"},
    {__LINE__, "e2", Qt::Key_Return, kNone, false, true, "r1"},
    {__LINE__, "e2", Qt::Key_Return, kNone, true, true, "r2"},
    {__LINE__, "e2", Qt::Key_Down, kNone, false, false, "r1"},
    {__LINE__, "e2", Qt::Key_Down, kNone, true, false, "r2"},
    {__LINE__, "e2", Qt::Key_Up, kNone, true, true, "e1"},
    {__LINE__, "e3", Qt::Key_Return, kNone, false, true, "Memo1"},
    {__LINE__, "e3", Qt::Key_Down, kNone, true, false, "Memo1"},
    {__LINE__, "e3", Qt::Key_Up, kNone, false, true, "r1"},
    {__LINE__, "e3", Qt::Key_Up, kNone, true, true, "r2"},
    // Modifiers are not consulted; the keypad's Enter is Enter.
    {__LINE__, "e1", Qt::Key_Return, Qt::ShiftModifier, false, true, "e2"},
    {__LINE__, "e1", Qt::Key_Return, Qt::ControlModifier, false, true, "e2"},
    {__LINE__, "e2", Qt::Key_Enter, Qt::KeypadModifier, true, true, "r2"},
    {__LINE__, "e1", Qt::Key_Up, Qt::ControlModifier, false, true, "webInfo"},
    {__LINE__, "e1", Qt::Key_Up, Qt::ShiftModifier, false, false, "Memo1"},
    {__LINE__, "e3", Qt::Key_Up, Qt::AltModifier, true, true, "r2"},
    {__LINE__, "e3", Qt::Key_Down, Qt::ShiftModifier | Qt::ControlModifier, false, true, "Memo1"},
    {__LINE__, "e2", Qt::Key_Down, Qt::AltModifier, false, true, "r1"},
};

TEST_F(FormTest, EnterUpAndDownFollowTheWindowsTabOrder) {
    for (const Destination& c : kDestinations) {
        SCOPED_TRACE(c.line);
        (c.r2Checked ? m_form->r2 : m_form->r1)->setChecked(true);
        // All rows share one form, so the checked radio and the web view's tab stop are both set
        // afresh for each.
        m_form->SetWebInfoTabStop(c.webInfoTabStop);
        Field(*m_form, c.from)->setFocus();
        ASSERT_EQ(Focused(), c.from);
        Click(c.key, c.mods);
        EXPECT_EQ(Focused(), c.want);
    }
}

struct PassOver {
    int line;
    const char* what;
    Setup setup;
    const char* from;
    Qt::Key key;
    const char* want;
};

void NoTabStop(QWidget* w) { w->setProperty("TabStop", false); }

// Hiding the checked r1 leaves its group without a stop, since r2 is unchecked, so Down from e2
// reaches e3. With Memo1 and webInfo both off, Down from e3 runs off the end of the order, passes
// GroupBox1 and lands on e1.
const PassOver kPassOver[] = {
    {__LINE__, "disabled container", [](TestForm& f) { f.GroupBox2->setEnabled(false); }, "e2", Qt::Key_Return, "e3"},
    {__LINE__, "hidden checked radio", [](TestForm& f) { f.r1->hide(); }, "e2", Qt::Key_Down, "e3"},
    {__LINE__, "hidden container", [](TestForm& f) { f.Panel1->hide(); }, "e1", Qt::Key_Up, "Memo1"},
    {__LINE__, "disabled outer container", [](TestForm& f) { f.Panel10->setEnabled(false); }, "e1", Qt::Key_Up,
     "Memo1"},
    {__LINE__, "stored tab stop off", [](TestForm& f) { NoTabStop(f.e2); }, "e1", Qt::Key_Return, "r1"},
    {__LINE__, "stored tab stop off", [](TestForm& f) { NoTabStop(f.Memo1); }, "e3", Qt::Key_Down, "webInfo"},
    {__LINE__, "wraps forward", [](TestForm& f) { NoTabStop(f.Memo1), f.SetWebInfoTabStop(false); }, "e3", Qt::Key_Down,
     "e1"},
    {__LINE__, "disabled field", [](TestForm& f) { f.e3->setEnabled(false); }, "e2", Qt::Key_Up, "e1"},
    {__LINE__, "disabled field", [](TestForm& f) { f.e1->setEnabled(false); }, "e2", Qt::Key_Up, "webInfo"},
};

TEST_F(FormTest, TheWalkPassesOverControlsThatCannotTakeTheFocus) {
    for (const PassOver& c : kPassOver) {
        SCOPED_TRACE(c.line);
        SCOPED_TRACE(c.what);
        // The setups are never undone, so each row gets a new form, which has to be shown and
        // activated before it can take the focus.
        m_form = std::make_unique<TestForm>();
        m_form->show();
        m_form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
        c.setup(*m_form);
        // Focused after the setup, because Qt may move the focus when a widget is hidden or
        // disabled.
        Field(*m_form, c.from)->setFocus();
        ASSERT_EQ(Focused(), c.from);
        Click(c.key);
        EXPECT_EQ(Focused(), c.want);
    }
}

// With its flag off, a key does not move the focus, raise OnKeyDown or change the text. The second
// press, with the flag on again and nothing else changed, shows that only the flag held the move
// back.
TEST_F(FormTest, AFlagTurnedOffLeavesItsKeyWithTheEdit) {
    struct Case {
        int line;
        const char* flag;
        Qt::Key key;
    };
    const Case cases[] = {
        {__LINE__, "UseEnter", Qt::Key_Return},
        {__LINE__, "UseEnter", Qt::Key_Enter},
        {__LINE__, "UseUp", Qt::Key_Up},
        {__LINE__, "UseDown", Qt::Key_Down},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        m_form->e2->setProperty(c.flag, false);
        m_form->e2->setText(QStringLiteral("ab"));
        m_form->e2->setFocus();
        const KeyDownLog keyDowns(m_form->e2);
        Click(c.key);
        EXPECT_EQ(Focused(), "e2");
        EXPECT_TRUE(keyDowns.Keys().isEmpty());
        EXPECT_EQ(m_form->e2->text(), QString::fromUtf8("ab"));
        m_form->e2->setProperty(c.flag, true);
        Click(c.key);
        EXPECT_NE(Focused(), "e2") << "the flag is read again at the next key";
    }
}

TEST_F(FormTest, OnKeyDownIsRaisedForEveryKeyButEnterUpAndDown) {
    const KeyDownLog log(m_form->e1);
    // This has to be a live view of the log: it is read while empty and again after seven more
    // keys.
    const auto& seen = log.Keys();
    for (const bool on : {true, false}) {
        for (const char* flag : {"UseEnter", "UseUp", "UseDown"}) m_form->e1->setProperty(flag, on);
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Up, Qt::Key_Down}) {
            // While the flags are on, each of these keys moves the focus away, so e1 is focused
            // anew before every press.
            m_form->e1->setFocus();
            Click(key, Qt::ShiftModifier);
        }
    }
    EXPECT_TRUE(seen.isEmpty());

    m_form->e1->setFocus();
    const std::pair<int, Qt::KeyboardModifiers> others[] = {
        {Qt::Key_A, Qt::NoModifier},         {Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_Delete, Qt::NoModifier},
        {Qt::Key_Escape, Qt::NoModifier},    {Qt::Key_F2, Qt::AltModifier},     {Qt::Key_V, Qt::ControlModifier},
        {Qt::Key_Backspace, Qt::NoModifier},
    };
    for (const auto& [key, mods] : others) Click(static_cast<Qt::Key>(key), mods);
    // Checked with ASSERT because the loop below indexes seen by the positions in others.
    ASSERT_EQ(seen.size(), std::size(others));
    for (std::size_t i = 0; i < std::size(others); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[static_cast<qsizetype>(i)].first, others[i].first);
        EXPECT_EQ(seen[static_cast<qsizetype>(i)].second, others[i].second);
    }
    EXPECT_EQ(Focused(), "e1");
}

// A window shortcut on a key shows who gets the key first: the field claims Up and Down while
// their flag is on and never claims Enter.
TEST_F(FormTest, UpAndDownAreClaimedFromWindowShortcutsWhileTheirFlagIsOn) {
    // Qt first offers a shortcut key to the focus widget; if the widget accepts the offer, the key
    // arrives as an ordinary press, otherwise the shortcut takes it. So Up with UseUp on moves
    // from e1 to webInfo, and with it off fires the shortcut and leaves e1 focused. Return fires
    // the shortcut even with UseEnter on.
    struct Case {
        int line;
        Qt::Key key;
        const char* flag;
        bool on;
        bool shortcutFires;
        const char* want;
    };
    const Case cases[] = {
        {__LINE__, Qt::Key_Up, "UseUp", true, false, "webInfo"},
        {__LINE__, Qt::Key_Up, "UseUp", false, true, "e1"},
        {__LINE__, Qt::Key_Down, "UseDown", true, false, "e2"},
        {__LINE__, Qt::Key_Down, "UseDown", false, true, "e1"},
        {__LINE__, Qt::Key_Return, "UseEnter", true, true, "e1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Lives for one row only: a second live shortcut on the same key would make Qt report the
        // key as ambiguous instead of activating one of them.
        QShortcut shortcut(QKeySequence(c.key), m_form.get());
        QSignalSpy fired(&shortcut, &QShortcut::activated);
        m_form->e1->setProperty(c.flag, c.on);
        m_form->e1->setFocus();
        Click(c.key);
        EXPECT_EQ(fired.count(), c.shortcutFires ? 1 : 0);
        EXPECT_EQ(Focused(), c.want);
        // Puts the flag back so that the next row starts with all flags on.
        m_form->e1->setProperty(c.flag, true);
    }
}

}  // namespace
