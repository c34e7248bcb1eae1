#include <QApplication>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include "app/window/CBEditEx.h"
#include "app/window/edit/FormTest.h"

namespace {

const Qt::Key kKeys[] = {Qt::Key_Return, Qt::Key_Up, Qt::Key_Down};

// A field the window's list does not hold (it carries no stored tab order) starts the walk from
// the ends of the list.
TEST_F(FormTest, AFieldMissingFromTheListStartsFromTheEnds) {
    auto* extra = new TCBEditEx(m_form.get());
    extra->setObjectName(QStringLiteral("extra"));
    extra->setGeometry(16, 240, 100, 20);
    extra->show();
    struct Case {
        int line;
        Qt::Key key;
        bool webInfoTabStop;
        const char* want;
    };
    const Case cases[] = {
        {__LINE__, Qt::Key_Return, true, "e1"},
        {__LINE__, Qt::Key_Down, true, "e1"},
        {__LINE__, Qt::Key_Up, true, "webInfo"},
        {__LINE__, Qt::Key_Up, false, "Memo1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        m_form->SetWebInfoTabStop(c.webInfoTabStop);
        extra->setFocus();
        ASSERT_EQ(Focused(), "extra");
        Click(c.key);
        EXPECT_EQ(Focused(), c.want);
    }
}

TEST_F(FormTest, TheOnlyAcceptedControlKeepsTheFocus) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_form->e1, m_form->e3, m_form->Memo1, m_form->r1}) {
        w->setProperty("TabStop", false);
    }
    m_form->SetWebInfoTabStop(false);
    m_form->e2->setFocus();
    m_form->e2->setText(QStringLiteral("abc"));
    m_form->e2->setCursorPosition(1);
    for (const Qt::Key key : kKeys) {
        SCOPED_TRACE(key);
        Click(key);
        EXPECT_EQ(Focused(), "e2");
        EXPECT_EQ(m_form->e2->text(), QString::fromUtf8("abc"));
    }
    // The same walk reaches another control as soon as it is a tab stop again.
    m_form->Memo1->setProperty("TabStop", true);
    Click(Qt::Key_Up);
    EXPECT_EQ(Focused(), "Memo1");
}

TEST_F(FormTest, WhenNothingIsAcceptedTheFocusStays) {
    // The field's own tab stop is off too, and the one remaining tab stop is disabled.
    for (QWidget* w : std::initializer_list<QWidget*>{m_form->e1, m_form->e2, m_form->e3, m_form->r1}) {
        w->setProperty("TabStop", false);
    }
    m_form->SetWebInfoTabStop(false);
    m_form->Memo1->setEnabled(false);
    m_form->e1->setFocus();
    for (const Qt::Key key : kKeys) {
        SCOPED_TRACE(key);
        Click(key);
        EXPECT_EQ(Focused(), "e1");
    }
}

// With the window hidden the accepted control is not showing: the focus stays and the walk does
// not go on to later entries.
TEST_F(FormTest, AnAcceptedControlThatIsNotShowingEndsTheWalk) {
    m_form->hide();
    m_form->e2->setFocus();
    ASSERT_EQ(m_form->focusWidget(), m_form->e2) << "a hidden window still records its focus widget";
    m_form->e1->setFocus();
    ASSERT_EQ(m_form->focusWidget(), m_form->e1);
    for (const Qt::Key key : kKeys) {
        SCOPED_TRACE(key);
        ClickOn(m_form->e1, key);
        EXPECT_EQ(m_form->focusWidget(), m_form->e1);
    }
}

TEST(NoWindow, AFieldOnNoWindowIgnoresEnterUpAndDown) {
    TCBEditEx alone;
    alone.setText(QStringLiteral("abc"));
    alone.show();
    alone.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&alone));
    alone.setFocus();
    const KeyDownLog log(&alone);
    for (const Qt::Key key : kKeys) {
        SCOPED_TRACE(key);
        QTest::sendKeyEvent(QTest::Click, &alone, key, key == Qt::Key_Return ? QStringLiteral("\r") : QString(),
                            Qt::NoModifier);
        EXPECT_EQ(QApplication::focusWidget(), &alone);
        EXPECT_EQ(alone.text(), QString::fromUtf8("abc"));
    }
    EXPECT_TRUE(log.Keys().isEmpty());
}

// A parentless container is a window of its own, so a field inside it walks that window.
TEST(NoWindow, AFieldInAParentlessContainerWalksThatContainer) {
    QWidget container;
    auto* a = new TCBEditEx(&container);
    auto* b = new TCBEditEx(&container);
    a->setProperty("TabOrder", 0);
    b->setProperty("TabOrder", 1);
    container.show();
    container.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&container));
    a->setFocus();
    QTest::sendKeyEvent(QTest::Click, a, Qt::Key_Down, QString(), Qt::NoModifier);
    EXPECT_EQ(QApplication::focusWidget(), b);
}

}  // namespace
