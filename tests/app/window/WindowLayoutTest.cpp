// The window as created: its frame, the controls of the layout tables and the Tab chain.
#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QUrl>
#include <string_view>

#include "WindowFixture.h"
#include "app/window/DeferredWebView.h"
#include "app/window/InfoPage.h"

namespace morvane::test {
namespace {

TEST_F(WindowTest, StartsEmptyWithR1CheckedAndFocusInE1) {
    for (const char* field : {"e1", "e2", "e3"}) EXPECT_TRUE(Edit(field)->text().isEmpty()) << field;
    EXPECT_TRUE(Memo()->toPlainText().isEmpty());
    EXPECT_TRUE(Find<QRadioButton>("r1")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>("r2")->isChecked());
    // With no active window focusWidget() is null, so the test stops here instead of dereferencing
    // it on the next line.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("e1"));
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("モルヴェーン"));
}

TEST_F(WindowTest, IsFixedCentredAndCannotBeMaximised) {
    EXPECT_EQ(m_window->size(), QSize(403, 551));
    // Equal minimum and maximum sizes are what keep the user from resizing the window; the size
    // alone would pass for a resizable one.
    EXPECT_EQ(m_window->minimumSize(), QSize(403, 551));
    EXPECT_EQ(m_window->maximumSize(), QSize(403, 551));
    const Qt::WindowFlags flags = m_window->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    // Centres are whole pixels, so halving an odd width or height may round either way. A
    // Manhattan distance of 2 allows one pixel on each axis.
    EXPECT_LE((m_window->geometry().center() - screen.center()).manhattanLength(), 2);
    EXPECT_FALSE(m_window->windowIcon().isNull());
}

TEST_F(WindowTest, InfoPanelIsSentToTheInfoPageOnce) {
    const auto* web = Find<TDeferredWebView>("webInfo");
    // The address asked for is compared, not a loaded page, so the check needs no browser.
    EXPECT_EQ(web->RequestedAddress(), QUrl(QString::fromUtf8(InfoPageAddress)));
    EXPECT_EQ(web->parentWidget()->objectName(), QStringLiteral("Panel1"));
}

struct Placement {
    // The row's own __LINE__, so that a failure inside the loop points at the row and not only at
    // the shared check.
    int line;
    const char* name;
    const char* parent;
    // Relative to the parent, as QWidget::geometry() is: e1 at (13, 30) in GroupBox1, itself at
    // (16, 4), stands at (29, 34) in the window. Moving a group box therefore leaves the rows of
    // its children as they are.
    QRect geometry;
    const char* text;  // caption or stored text; nullptr where the control has none to compare
};

TEST_F(WindowTest, ControlsStandWhereTheLayoutPutsThem) {
    const Placement cases[] = {
        {__LINE__, "bMake", "TfrmMorvaneMain", {16, 249, 372, 41}, "●　生成開始"},
        {__LINE__, "bClipbord", "TfrmMorvaneMain", {16, 433, 91, 20}, "ｺﾋﾟｰ"},
        {__LINE__, "SpeedButton1", "TfrmMorvaneMain", {112, 433, 91, 20}, "クリア"},
        {__LINE__, "Memo1", "TfrmMorvaneMain", {16, 295, 372, 138}, nullptr},
        {__LINE__, "GroupBox1", "TfrmMorvaneMain", {16, 4, 372, 239}, ""},
        {__LINE__, "Panel10", "TfrmMorvaneMain", {0, 456, 403, 95}, nullptr},
        {__LINE__, "Label1", "GroupBox1", {10, 16, 89, 12}, "アフィリエイトURL"},
        {__LINE__, "Label2", "GroupBox1", {11, 65, 114, 12}, "ステータスバー表示用"},
        {__LINE__, "Label3", "GroupBox1", {17, 183, 104, 12}, "文章または画像URL"},
        {__LINE__, "bAuto", "GroupBox1", {296, 81, 66, 21}, "自動取得"},
        {__LINE__, "e1", "GroupBox1", {13, 30, 282, 20}, ""},
        {__LINE__, "e2", "GroupBox1", {13, 81, 282, 20}, ""},
        {__LINE__, "GroupBox2", "GroupBox1", {13, 117, 162, 54}, "生成リンクタイプ"},
        {__LINE__, "e3", "GroupBox1", {13, 197, 345, 20}, ""},
        {__LINE__, "r1", "GroupBox2", {16, 22, 113, 17}, "文章"},
        {__LINE__, "r2", "GroupBox2", {83, 22, 66, 17}, "画像"},
        {__LINE__, "Panel1", "Panel10", {16, 8, 300, 80}, nullptr},
        {__LINE__, "webInfo", "Panel1", {0, 0, 300, 80}, nullptr},
    };
    for (const Placement& c : cases) {
        SCOPED_TRACE(c.line);
        const QWidget* w = Find(c.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(c.parent));
        EXPECT_EQ(w->geometry(), c.geometry);
        // nullptr skips the comparison, while "" demands an empty caption or field.
        if (c.text == nullptr) continue;
        QString text;
        // The four classes are unrelated, so at most one cast succeeds and sets the text. For
        // another kind of widget it stays empty and would equal "", so such a row needs nullptr.
        if (const auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
        if (const auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
        if (const auto* g = qobject_cast<const QGroupBox*>(w)) text = g->title();
        if (const auto* e = qobject_cast<const QLineEdit*>(w)) text = e->text();
        EXPECT_EQ(text, QString::fromUtf8(c.text));
    }
}

TEST_F(WindowTest, R2LiesAboveTheOverlapOfR1) {
    // The box of r1 reaches under r2; a click there must land on r2, which was created later.
    QWidget* group = Find("GroupBox2");
    // r1 covers x 16 to 128 and r2 x 83 to 148, both y 22 to 38, so (100, 30) lies in both.
    // childAt() returns the topmost, and siblings stack in the order of creation unless raised or
    // lowered.
    EXPECT_EQ(group->childAt(100, 30), Find("r2"));
    // The same point in r2's own coordinates: 100 - 83 = 17 and 30 - 22 = 8.
    QTest::mouseClick(group->childAt(100, 30), Qt::LeftButton, {}, QPoint(17, 8));
    EXPECT_TRUE(Find<QRadioButton>("r2")->isChecked());
    EXPECT_FALSE(Find<QRadioButton>("r1")->isChecked());
}

TEST_F(WindowTest, FontsAndButtonsFollowTheLayout) {
    // pixelSize() is -1 for a font set in points, so this also holds the font to a size in pixels.
    EXPECT_EQ(m_window->font().pixelSize(), 12);
    // families() gives the names asked for, not the font found, so this passes on a machine
    // without the font.
    EXPECT_EQ(m_window->font().families().value(0), QStringLiteral("ＭＳ Ｐゴシック"));
    const QFont make = Find("bMake")->font();
    EXPECT_EQ(make.pixelSize(), 15);
    EXPECT_TRUE(make.bold());
    EXPECT_EQ(Find("bMake")->palette().color(QPalette::ButtonText), QColor(Qt::red));
    EXPECT_TRUE(Find("bClipbord")->font().bold());
    EXPECT_FALSE(Find<QPushButton>("bClipbord")->icon().isNull());
    EXPECT_FALSE(Find("SpeedButton1")->font().bold());
    for (const char* button : {"bMake", "bAuto", "bClipbord", "SpeedButton1"}) {
        // Without focus a clicked button leaves the caret in its field, and the buttons stay out
        // of the Tab chain that TabWalk follows.
        EXPECT_EQ(Find(button)->focusPolicy(), Qt::NoFocus) << button;
        EXPECT_FALSE(Find<QPushButton>(button)->isFlat()) << button;
    }
    // With the horizontal bar off, wrapping at the widget's width keeps long lines readable.
    EXPECT_EQ(Memo()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(Memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(Memo()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(WindowTest, StoredPropertiesOfTheEditFields) {
    for (const char* field : {"e1", "e2", "e3"}) {
        SCOPED_TRACE(field);
        const QWidget* e = Find(field);
        EXPECT_TRUE(e->inherits("TCBEditEx"));
        // property() gives an invalid value for an unknown name, which reads as false; renaming
        // one of these three properties fails here.
        EXPECT_TRUE(e->property("UseUp").toBool());
        EXPECT_TRUE(e->property("UseDown").toBool());
        EXPECT_TRUE(e->property("UseEnter").toBool());
        EXPECT_FALSE(e->property("NumOnly").toBool());
        EXPECT_EQ(e->property("RelayGroup").toInt(), 0);
    }
}

// The names that Tab visits from e1 until it comes back to e1 (or after 12 steps).
QStringList TabWalk(QWidget* start, bool backwards) {
    start->setFocus(Qt::TabFocusReason);
    // The start is listed first and, when the chain closes, last as well: five stops give six
    // names.
    QStringList visited{QApplication::focusWidget()->objectName()};
    // The bound ends the walk when the chain never returns to the start; the list then holds 13
    // names and the comparison fails.
    for (int i = 0; i < 12; ++i) {
        // keyClick() delivers to the widget it is given, so the focus widget is looked up anew at
        // each step. Qt takes Tab with Shift as a step backwards.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        visited << QApplication::focusWidget()->objectName();
        if (QApplication::focusWidget() == start) break;
    }
    return visited;
}

TEST_F(WindowTest, TabVisitsTheCheckedRadioButtonOnly) {
    // No web engine runs on the offscreen platform, so the panel holds no tab stop here.
    EXPECT_EQ(TabWalk(Edit("e1"), false), QStringList({"e1", "e2", "r1", "e3", "Memo1", "e1"}));
    EXPECT_EQ(TabWalk(Edit("e1"), true), QStringList({"e1", "Memo1", "e3", "r1", "e2", "e1"}));
    // Checking r2 unchecks r1, and the group's single tab stop moves with the check, so r2 takes
    // r1's place in the walk.
    Find<QRadioButton>("r2")->setChecked(true);
    EXPECT_FALSE(Find<QRadioButton>("r1")->isChecked());
    EXPECT_EQ(TabWalk(Edit("e1"), false), QStringList({"e1", "e2", "r2", "e3", "Memo1", "e1"}));
}

TEST_F(WindowTest, TabLeavesTheMemoInsteadOfTypingATab) {
    Memo()->setFocus(Qt::TabFocusReason);
    // The letters show that the memo accepts typing, so unchanged text after Tab means that the
    // Tab moved the focus and was not merely refused.
    QTest::keyClicks(Memo(), "ab");
    QTest::keyClick(Memo(), Qt::Key_Tab);
    EXPECT_EQ(Memo()->toPlainText(), QStringLiteral("ab"));
    // Memo1 is the last stop, so the chain wraps round to e1.
    EXPECT_EQ(QApplication::focusWidget(), Edit("e1"));
}

}  // namespace
}  // namespace morvane::test
