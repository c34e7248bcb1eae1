/*
 * Drives the main window with simulated key and mouse events and checks where the focus lands and
 * what link text comes out. The fixture shows and activates a fresh window for each test, and the
 * tests reach its controls by object name. Stored values and the tab-order list come first, then
 * single key moves from a table, then one full round of typing whose result must equal what the
 * composer gives for the same input.
 */
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/window/CBEditEx.h"
#include "app/window/MorvaneMain.h"
#include "app/window/TabOrder.h"
#include "app/window/edit/FormTest.h"
#include "link/LinkComposer.h"

namespace {

// The real main window, shown and active. Whether webInfo is a tab stop depends on the web
// engine, which loads after the first paint and may not run here; a stand-in page widget as its
// focus proxy makes it one, as the loaded browser does.
class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        m_window = std::make_unique<TfrmMorvaneMain>();
        m_window->show();
        m_window->activateWindow();
        // No widget holds the application's focus until its window is active, so a window that
        // never activates ends the test here and the body does not run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }

    // Searches the whole tree below the window by name and type, so a control of another type
    // counts as missing. A miss is a nonfatal failure and yields null.
    template <typename W = QWidget>
    W* Find(const char* name) {
        auto* w = m_window->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    void SetWebInfoTabStop(bool on) {
        auto* webInfo = Find("webInfo");
        if (m_page == nullptr) {
            m_page = new QWidget(webInfo);
            m_page->setGeometry(webInfo->rect());
            m_page->show();
        }
        m_page->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
        webInfo->setFocusProxy(m_page);
    }

    std::unique_ptr<TfrmMorvaneMain> m_window;
    QWidget* m_page = nullptr;
};

std::vector<std::string> Names(const QList<QWidget*>& list) {
    std::vector<std::string> names;
    for (const QWidget* w : list) names.push_back(w->objectName().toStdString());
    return names;
}

TEST_F(MainWindowTest, TheFieldsAreNavigatingFieldsWithTheirStoredValues) {
    for (const char* name : {"e1", "e2", "e3"}) {
        SCOPED_TRACE(name);
        const auto* field = Find<TCBEditEx>(name);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->property("UseUp"), QVariant(true));
        EXPECT_EQ(field->property("UseDown"), QVariant(true));
        EXPECT_EQ(field->property("UseEnter"), QVariant(true));
        EXPECT_EQ(field->property("NumOnly"), QVariant(false));
        EXPECT_EQ(field->property("RelayGroup"), QVariant(0));
        EXPECT_TRUE(taborder::TabStop(field));
    }
    // Containers stand in front of their children, and orders count among siblings: r1 and r2
    // follow GroupBox2 and still come before e3.
    const std::vector<std::string> order = {"GroupBox1", "e1",    "e2",      "GroupBox2", "r1",     "r2",
                                            "e3",        "Memo1", "Panel10", "Panel1",    "webInfo"};
    EXPECT_EQ(Names(taborder::GetTabOrderList(m_window.get())), order);
}

TEST_F(MainWindowTest, EnterUpAndDownLandWhereTheWindowsTabOrderSays) {
    struct Case {
        int line;
        const char* from;
        Qt::Key key;
        bool r2Checked;
        bool webInfoTabStop;
        const char* want;
    };
    // Up from e1 meets GroupBox1, which is no stop, and wraps to the end of the order: to webInfo
    // if it is a tab stop, otherwise back over Panel1 and Panel10 to Memo1.
    const Case cases[] = {
        {__LINE__, "e1", Qt::Key_Return, false, true, "e2"},  {__LINE__, "e1", Qt::Key_Down, true, false, "e2"},
        {__LINE__, "e1", Qt::Key_Up, false, true, "webInfo"}, {__LINE__, "e1", Qt::Key_Up, true, false, "Memo1"},
        {__LINE__, "e2", Qt::Key_Return, false, true, "r1"},  {__LINE__, "e2", Qt::Key_Down, true, true, "r2"},
        {__LINE__, "e2", Qt::Key_Up, true, false, "e1"},      {__LINE__, "e3", Qt::Key_Return, false, false, "Memo1"},
        {__LINE__, "e3", Qt::Key_Down, true, true, "Memo1"},  {__LINE__, "e3", Qt::Key_Up, false, true, "r1"},
        {__LINE__, "e3", Qt::Key_Up, true, false, "r2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The rows share one window. Checking one radio unchecks the other, and only the checked
        // one is a stop, so this picks the group's landing place.
        Find<QRadioButton>(c.r2Checked ? "r2" : "r1")->setChecked(true);
        SetWebInfoTabStop(c.webInfoTabStop);
        Find(c.from)->setFocus();
        ASSERT_EQ(FormTest::Focused(), c.from);
        FormTest::Click(c.key);
        EXPECT_EQ(FormTest::Focused(), c.want);
    }
}

// A new user's round: address, Enter, status text, Enter (now on the checked link kind), Tab,
// link text, generate.
TEST_F(MainWindowTest, TypingThroughTheFieldsWithEnterBuildsTheLink) {
    Find("e1")->setFocus();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("http://aff.example/?id=7"));
    FormTest::Click(Qt::Key_Return);
    EXPECT_EQ(FormTest::Focused(), "e2");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("http://shop.example/"));
    // Cleared so that the check below passes only if the second Enter sets it again.
    m_window->setAttribute(Qt::WA_KeyboardFocusChange, false);
    FormTest::Click(Qt::Key_Return);
    EXPECT_EQ(FormTest::Focused(), "r1");
    EXPECT_TRUE(m_window->testAttribute(Qt::WA_KeyboardFocusChange)) << "r1 shows its focus cue";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(FormTest::Focused(), "e3");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Shop"));
    QTest::mouseClick(Find<QPushButton>("bMake"), Qt::LeftButton);

    // The expected text comes from the composer itself, so the test checks that each field reaches
    // its part of the request, not the markup.
    morvane::LinkRequest request;
    request.AffiliateAddress = "http://aff.example/?id=7";
    request.StatusText = "http://shop.example/";
    request.Kind = morvane::LinkType::Text;
    request.Content = "Shop";
    EXPECT_EQ(Find<QPlainTextEdit>("Memo1")->toPlainText().toStdString(), morvane::ComposeLink(request));
    EXPECT_EQ(Find<QLineEdit>("e1")->text(), QStringLiteral("http://aff.example/?id=7")) << "no Enter in the text";
}

}  // namespace
