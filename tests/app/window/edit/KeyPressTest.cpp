/*
 * Feeds keys and input method text to TCBEditEx fields and compares the characters OnKeyPress sees
 * with the text left in the field and, for some keys, the place of the focus. A character the
 * digit filter refuses is still announced, as 0. Both key signals pass their value by reference,
 * so a handler can change or cancel it. The table-driven tests set up the field again for each
 * case, because their cases share one form.
 */
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include "app/window/CBEditEx.h"
#include "app/window/edit/FormTest.h"

namespace {

// Records the characters that reach OnKeyPress; an optional rewrite changes them there.
class KeyPressLog {
public:
    explicit KeyPressLog(TCBEditEx* field, std::function<void(char32_t&)> rewrite = {}) {
        QObject::connect(field, &TCBEditEx::OnKeyPress, &m_context, [this, rewrite](char32_t& key) {
            // Logged before the rewrite, so Keys() holds what the field passed in and not what the
            // handler made of it.
            m_keys.push_back(key);
            if (rewrite) rewrite(key);
        });
    }
    [[nodiscard]] const std::u32string& Keys() const { return m_keys; }

private:
    // As the connection's context object it ends the connection when the log goes, so a log made
    // in a loop hears only its own round.
    QObject m_context;
    std::u32string m_keys;
};

// Notes the keys that reach a widget, also those its children passed on to it.
class KeyWatch final : public QObject {
public:
    explicit KeyWatch(QWidget* w) { w->installEventFilter(this); }
    [[nodiscard]] bool Saw(int key) const { return m_keys.contains(key); }
    // Qt offers a key press that a child ignores to the parent, where this filter sees it; one the
    // child accepts does not get here.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) m_keys.append(static_cast<QKeyEvent*>(e)->key());
        // False lets the event go on, so watching does not change who handles the key.
        return false;
    }

private:
    QList<int> m_keys;
};

struct Typed {
    int line;
    bool numOnly;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    QString text;      // what the key types
    char32_t seen;     // what OnKeyPress sees
    const char* want;  // the field's text afterwards, starting from "12"
};

// With NumOnly on, ASCII digits, Backspace (8) and Enter (13) reach OnKeyPress unchanged, and the
// other characters tried arrive as 0. Ctrl+V counts as the character 0x16: refused, it pastes
// nothing and "12" stays, while the same key without the filter gives "12xy".
const Typed kTyped[] = {
    {__LINE__, true, Qt::Key_7, Qt::NoModifier, QStringLiteral("7"), U'7', "127"},
    {__LINE__, true, Qt::Key_0, Qt::NoModifier, QStringLiteral("0"), U'0', "120"},
    {__LINE__, true, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"), 8, "1"},
    {__LINE__, true, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), 0, "12"},
    {__LINE__, true, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), 0, "12"},
    {__LINE__, true, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"), 0, "12"},
    {__LINE__, true, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), 13, "12"},
    {__LINE__, true, Qt::Key_9, Qt::KeypadModifier, QStringLiteral("9"), U'9', "129"},
    {__LINE__, true, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\u00b2"), 0, "12"},  // superscript two
    {__LINE__, true, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\uff11"), 0, "12"},  // full-width one
    {__LINE__, false, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), U'a', "12a"},
    {__LINE__, false, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), U' ', "12 "},
    {__LINE__, false, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"), 0x16, "12xy"},
    {__LINE__, false, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), 13, "12"},
    {__LINE__, false, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\u3042"), U'\u3042', "12\u3042"},
    {__LINE__, false, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("\U0001F600"), U'\U0001F600', "12\U0001F600"},
};

TEST_F(FormTest, TypedCharactersPassThroughOnKeyPressAndTheDigitFilter) {
    QApplication::clipboard()->setText(QStringLiteral("xy"));
    for (const Typed& c : kTyped) {
        SCOPED_TRACE(c.line);
        TCBEditEx* field = m_form->e2;
        field->setProperty("NumOnly", c.numOnly);
        // With UseEnter on, the Return rows would move the focus on and fail the check that it is
        // still in e2.
        field->setProperty("UseEnter", false);
        field->setText(QStringLiteral("12"));
        field->setFocus();
        const KeyPressLog log(field);
        Click(c.key, c.mods, c.text);
        // Expects exactly one character per key. U+1F600 takes two UTF-16 units in the QString but
        // arrives as one char32_t, and a refused key must log a single 0, not nothing.
        EXPECT_EQ(log.Keys(), std::u32string(1, c.seen));
        EXPECT_EQ(field->text(), QString::fromUtf8(c.want));
        EXPECT_EQ(Focused(), "e2");
    }
}

TEST_F(FormTest, TextSetByTheProgramIsNotFiltered) {
    m_form->e1->setProperty("NumOnly", true);
    m_form->e1->setText(QStringLiteral("ab 1"));
    EXPECT_EQ(m_form->e1->text(), QString::fromUtf8("ab 1"));
    // setText leaves the cursor at the end, so the inserted c lands after the 1.
    m_form->e1->insert(QStringLiteral("c"));
    EXPECT_EQ(m_form->e1->text(), QString::fromUtf8("ab 1c"));
}

TEST_F(FormTest, EnterIsWithheldAfterOnKeyPressWhateverTheFlags) {
    for (const bool useEnter : {true, false}) {
        for (const bool numOnly : {true, false}) {
            SCOPED_TRACE(testing::Message() << "UseEnter " << useEnter << " NumOnly " << numOnly);
            m_form->e1->setProperty("UseEnter", useEnter);
            m_form->e1->setProperty("NumOnly", numOnly);
            m_form->e1->setText(QStringLiteral("5"));
            // Needed in every round, since Enter moves the focus to e2 when UseEnter is on.
            m_form->e1->setFocus();
            const KeyPressLog log(m_form->e1);
            QSignalSpy returnPressed(m_form->e1, &QLineEdit::returnPressed);
            const KeyWatch reachedParent(m_form->GroupBox1);
            Click(Qt::Key_Return);
            // Enter is announced once even with NumOnly on; it is withheld from the line edit only
            // after the handlers have run.
            EXPECT_EQ(log.Keys(), U"\r");
            EXPECT_EQ(returnPressed.count(), 0) << "the line edit never sees Enter";
            EXPECT_FALSE(reachedParent.Saw(Qt::Key_Return)) << "nor does a dialog around it";
            EXPECT_EQ(m_form->e1->text(), QString::fromUtf8("5"));
            EXPECT_EQ(Focused(), useEnter ? "e2" : "e1");
        }
    }
}

TEST_F(FormTest, OnKeyPressMayChangeTheCharacter) {
    struct Case {
        int line;
        QString text;
        char32_t to;
        const char* want;
    };
    // The character the handler leaves decides, not the key pressed: x turned into 13 is withheld
    // like Enter, while Enter turned into z is typed and gives "az".
    const Case cases[] = {
        {__LINE__, QStringLiteral("x"), U'y', "ay"},
        {__LINE__, QStringLiteral("x"), 13, "a"},  // turned into Enter: withheld
        {__LINE__, QStringLiteral("x"), 0, "a"},
        {__LINE__, QStringLiteral("\r"), U'z', "az"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        m_form->e1->setProperty("UseEnter", false);
        m_form->e1->setText(QStringLiteral("a"));
        m_form->e1->setFocus();
        const KeyPressLog log(m_form->e1, [&c](char32_t& key) { key = c.to; });
        Click(c.text == QStringLiteral("\r") ? Qt::Key_Return : Qt::Key_X, Qt::NoModifier, c.text);
        EXPECT_EQ(m_form->e1->text(), QString::fromUtf8(c.want));
    }
}

// A handler that clears the key keeps it from the edit's own handling; the character still counts.
TEST_F(FormTest, OnKeyDownMayKeepAKeyFromTheEdit) {
    m_form->e1->setText(QStringLiteral("abc"));
    m_form->e1->setCursorPosition(3);
    QObject context;
    QObject::connect(m_form->e1, &TCBEditEx::OnKeyDown, &context, [](int& key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Left || key == Qt::Key_X) key = 0;
    });
    Click(Qt::Key_Left);
    // The cursor would be at 2 if the edit had handled Left.
    EXPECT_EQ(m_form->e1->cursorPosition(), 3);
    Click(Qt::Key_X);
    // Clearing X in OnKeyDown does not stop its character, which goes through OnKeyPress on its
    // own.
    EXPECT_EQ(m_form->e1->text(), QString::fromUtf8("abcx"));
    // Home is not cleared by the handler, so the edit must still act on it.
    Click(Qt::Key_Home);
    EXPECT_EQ(m_form->e1->cursorPosition(), 0);
}

TEST_F(FormTest, InputMethodTextPassesTheDigitFilter) {
    struct Case {
        int line;
        bool numOnly;
        QString commit;
        const char* want;
    };
    // A commit is filtered one character at a time and not refused as a whole: of three characters
    // only the middle one is dropped, leaving "12".
    const Case cases[] = {
        {__LINE__, true,
         QStringLiteral("1\u3042"
                        "2"),
         "12"},
        {__LINE__, true, QStringLiteral("\u3042"), ""},
        {__LINE__, false, QStringLiteral("1\u3042"), "1\u3042"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        m_form->e1->setProperty("NumOnly", c.numOnly);
        m_form->e1->clear();
        const KeyPressLog log(m_form->e1);
        QInputMethodEvent commit;
        commit.setCommitString(c.commit);
        QApplication::sendEvent(m_form->e1, &commit);
        EXPECT_EQ(m_form->e1->text(), QString::fromUtf8(c.want));
        // Counts code points, the refused ones included: the first case logs three characters
        // though two reach the field.
        EXPECT_EQ(log.Keys().size(), static_cast<std::size_t>(c.commit.toUcs4().size()));
    }
}

TEST(Properties, StartAsTheFieldDeclaresAndAreReadAndWrittenByName) {
    TCBEditEx field;
    EXPECT_EQ(field.property("UseUp"), QVariant(true));
    EXPECT_EQ(field.property("UseDown"), QVariant(true));
    EXPECT_EQ(field.property("UseEnter"), QVariant(true));
    EXPECT_EQ(field.property("NumOnly"), QVariant(false));
    EXPECT_EQ(field.property("RelayGroup"), QVariant(0));
    EXPECT_TRUE(field.setProperty("RelayGroup", -7));
    // The group number is signed and a negative one is kept as given.
    EXPECT_EQ(field.property("RelayGroup"), QVariant(-7));
    EXPECT_TRUE(field.focusPolicy() & Qt::TabFocus);
    for (const char* name : {"UseUp", "UseDown", "UseEnter", "NumOnly", "RelayGroup"}) {
        SCOPED_TRACE(name);
        // An unknown name gives index -1 and an invalid property whose flags all read false, so a
        // missing property fails the checks below.
        const QMetaProperty p = field.metaObject()->property(field.metaObject()->indexOfProperty(name));
        EXPECT_TRUE(p.isStored());
        EXPECT_TRUE(p.isDesignable());
        EXPECT_TRUE(p.isWritable());
    }
}

}  // namespace
