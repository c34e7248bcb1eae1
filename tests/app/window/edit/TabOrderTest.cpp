/*
 * Checks the functions behind the window's tab order, on the test form and on a small tree built
 * by hand. The list of controls depends on the widget tree and the stored orders alone. Whether
 * the focus may land on a listed control is a separate question, answered by its tab stop and by
 * whether it and its containers are visible and enabled.
 */
#include <QDialog>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

#include "app/window/CBEditEx.h"
#include "app/window/TabOrder.h"
#include "app/window/edit/FormTest.h"

namespace {

std::vector<std::string> Names(const QList<QWidget*>& list) {
    std::vector<std::string> names;
    for (const QWidget* w : list) names.push_back(w->objectName().toStdString());
    return names;
}

const std::vector<std::string> kWindowOrder = {"GroupBox1", "e1",    "e2",      "GroupBox2", "r1",     "r2",
                                               "e3",        "Memo1", "Panel10", "Panel1",    "webInfo"};

// Labels, focus-less buttons and the widgets inside the memo and the web view stay out; stored
// order wins over creation order (Memo1 is created first).
TEST_F(FormTest, TheListHoldsTheWindowsControlsDepthFirstInStoredOrder) {
    EXPECT_EQ(Names(taborder::GetTabOrderList(m_form.get())), kWindowOrder);
}

TEST_F(FormTest, TheListIsBuiltAnewAndIgnoresVisibilityAndFlags) {
    m_form->GroupBox2->hide();
    m_form->e2->setEnabled(false);
    m_form->Memo1->setProperty("TabStop", false);
    EXPECT_EQ(Names(taborder::GetTabOrderList(m_form.get())), kWindowOrder);

    // Orders compare among siblings: at the top GroupBox1 has 0, Panel10 has 2 and Memo1 now has
    // 5, so Memo1 goes last. With -1, e3 goes ahead of e1 but stays inside GroupBox1; a negative
    // stored value still counts as an order.
    m_form->Memo1->setProperty("TabOrder", 5);
    m_form->e3->setProperty("TabOrder", -1);
    const std::vector<std::string> reordered = {"GroupBox1", "e3",      "e1",     "e2",      "GroupBox2", "r1",
                                                "r2",        "Panel10", "Panel1", "webInfo", "Memo1"};
    EXPECT_EQ(Names(taborder::GetTabOrderList(m_form.get())), reordered);
}

// A widget without a stored order is looked through, so a plain wrapper does not hide controls.
TEST(TabOrderList, LooksThroughWidgetsWithoutAStoredOrder) {
    QWidget form;
    auto* wrapper = new QWidget(&form);
    // Created before outer but given the higher order, so its place behind outer shows that the
    // creation order does not decide for controls inside the wrapper either.
    auto* inner = new TCBEditEx(wrapper);
    inner->setObjectName(QStringLiteral("inner"));
    inner->setProperty("TabOrder", 1);
    auto* outer = new TCBEditEx(&form);
    outer->setObjectName(QStringLiteral("outer"));
    outer->setProperty("TabOrder", 0);
    // The dialog is a child of form and has a stored order, yet neither it nor its field may
    // appear in form's list.
    auto* dialog = new QDialog(&form);
    auto* onDialog = new TCBEditEx(dialog);
    dialog->setProperty("TabOrder", 2);
    onDialog->setProperty("TabOrder", 0);
    EXPECT_EQ(Names(taborder::GetTabOrderList(&form)), (std::vector<std::string>{"outer", "inner"}))
        << "a dialog the window owns is a window of its own";
    EXPECT_EQ(taborder::GetParentForm(onDialog), dialog);
    EXPECT_TRUE(taborder::GetTabOrderList(nullptr).isEmpty());
}

TEST_F(FormTest, GetParentFormIsTheTopWindowOrNone) {
    EXPECT_EQ(taborder::GetParentForm(m_form->webInfo), m_form.get());
    EXPECT_EQ(taborder::GetParentForm(m_form->GroupBox1), m_form.get());
    EXPECT_EQ(taborder::GetParentForm(m_form.get()), nullptr);
    EXPECT_EQ(taborder::GetParentForm(nullptr), nullptr);
    // A widget without a parent is a window itself, so it has no parent form, and CanFocus says no
    // for it.
    TCBEditEx alone;
    EXPECT_EQ(taborder::GetParentForm(&alone), nullptr);
    EXPECT_FALSE(taborder::CanFocus(&alone));
}

TEST_F(FormTest, TabStopFollowsTheStoredFlagTheFocusPolicyAndTheCheckedRadio) {
    EXPECT_TRUE(taborder::TabStop(m_form->e1));
    EXPECT_TRUE(taborder::TabStop(m_form->Memo1));
    EXPECT_FALSE(taborder::TabStop(m_form->GroupBox1));
    EXPECT_FALSE(taborder::TabStop(m_form->Panel10));
    EXPECT_TRUE(taborder::TabStop(m_form->r1));
    EXPECT_FALSE(taborder::TabStop(m_form->r2));

    // Focusing r1 makes Qt strip the Tab bit from r2's focus policy; checking r2 must still count.
    m_form->r1->setFocus();
    m_form->r2->setChecked(true);
    EXPECT_FALSE(taborder::TabStop(m_form->r1));
    EXPECT_TRUE(taborder::TabStop(m_form->r2));
    // A stored flag that is off outweighs the checked state.
    m_form->r2->setProperty("TabStop", false);
    EXPECT_FALSE(taborder::TabStop(m_form->r2));

    m_form->e1->setProperty("TabStop", false);
    EXPECT_FALSE(taborder::TabStop(m_form->e1));
    // A stored true makes a stop of a container that was none without it.
    m_form->GroupBox1->setProperty("TabStop", true);
    EXPECT_TRUE(taborder::TabStop(m_form->GroupBox1));
    EXPECT_EQ(m_form->webInfo->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(taborder::TabStop(m_form->webInfo)) << "its focus proxy takes Tab focus";
    m_form->SetWebInfoTabStop(false);
    EXPECT_FALSE(taborder::TabStop(m_form->webInfo));
    // The Tab bit alone is enough; StrongFocus carries the click bit as well.
    m_form->webInfo->focusProxy()->setFocusPolicy(Qt::TabFocus);
    EXPECT_TRUE(taborder::TabStop(m_form->webInfo));
}

// CanFocus looks at the control and its containers below the window; Showing at the window too.
TEST_F(FormTest, CanFocusAndShowingDifferOnlyInTheWindowsOwnState) {
    EXPECT_TRUE(taborder::CanFocus(m_form->r1));
    EXPECT_TRUE(taborder::Showing(m_form->r1));
    // Hiding the window does not mark its children as hidden themselves, so only Showing turns
    // false.
    m_form->hide();
    EXPECT_TRUE(taborder::CanFocus(m_form->r1));
    EXPECT_FALSE(taborder::Showing(m_form->r1));
    m_form->show();
    m_form->GroupBox1->setEnabled(false);
    EXPECT_FALSE(taborder::CanFocus(m_form->r1));
    // Enabled again so that the hidden GroupBox2 is the only cause of the results below.
    m_form->GroupBox1->setEnabled(true);
    m_form->GroupBox2->hide();
    EXPECT_FALSE(taborder::CanFocus(m_form->r1));
    EXPECT_FALSE(taborder::Showing(m_form->r1));
}

}  // namespace
