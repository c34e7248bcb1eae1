// The stored choices of the two right-click menus beside https: today's form of the line (bMake)
// and following meta refresh pages (bAuto), all in the one setting file.
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>

#include "BoxCloser.h"
#include "SettingFile.h"
#include "WindowFixture.h"

namespace morvane::test {
namespace {

class WindowChoicesTest : public WindowTest {
protected:
    void SetUp() override { QFile::remove(SettingFile()); }
    void TearDown() override {
        WindowTest::TearDown();
        QFile::remove(SettingFile());
    }

    QAction* Choice(const char* name) const { return Find<QAction>(name); }

    // The line that bMake builds now for a fixed set of inputs.
    QString Generate(bool image) {
        Edit("e1")->setText(QStringLiteral("http://aff.example/?a=1&b=2"));
        Edit("e2")->setText(QStringLiteral("http://shop.example/"));
        Edit("e3")->setText(image ? QStringLiteral("i.png") : QStringLiteral("買う"));
        Find<QRadioButton>(image ? "r2" : "r1")->setChecked(true);
        Click("bMake");
        return Memo()->toPlainText();
    }
};

TEST_F(WindowChoicesTest, TodaysFormSwitchesAtOnceIsStoredAndReadByTheNextWindow) {
    Create(std::make_unique<TfrmMorvaneMain>());
    QAction* today = Choice("actTodayForm");
    EXPECT_EQ(today->text(), QStringLiteral("今のブラウザ向けに生成（title・rel=sponsored）"));
    EXPECT_TRUE(today->isCheckable());
    EXPECT_FALSE(today->isChecked());
    EXPECT_TRUE(Generate(false).startsWith(QStringLiteral("<A href=")));

    today->trigger();
    EXPECT_TRUE(ReadSettingFile().contains("[link]\nform=today")) << ReadSettingFile().toStdString();
    EXPECT_EQ(Generate(false), QStringLiteral("<a href=\"http://aff.example/?a=1&amp;b=2\" target=\"_blank\" "
                                              "rel=\"sponsored noopener\" title=\"http://shop.example/\">買う</a>"));
    EXPECT_EQ(Generate(true), QStringLiteral("<a href=\"http://aff.example/?a=1&amp;b=2\" target=\"_blank\" "
                                             "rel=\"sponsored noopener\" title=\"http://shop.example/\">"
                                             "<img src=\"i.png\" alt=\"http://shop.example/\"></a>"));

    Create(std::make_unique<TfrmMorvaneMain>());
    EXPECT_TRUE(Choice("actTodayForm")->isChecked());
    EXPECT_TRUE(Generate(false).startsWith(QStringLiteral("<a href=")));

    Choice("actTodayForm")->trigger();
    EXPECT_TRUE(ReadSettingFile().contains("[link]\nform=classic")) << ReadSettingFile().toStdString();
    EXPECT_TRUE(Generate(false).startsWith(QStringLiteral("<A href=")));
}

TEST_F(WindowChoicesTest, MetaRefreshIsStoredAndReadByTheNextWindow) {
    Create(std::make_unique<TfrmMorvaneMain>());
    QAction* meta = Choice("actFollowMetaRefresh");
    EXPECT_EQ(meta->text(), QStringLiteral("metaタグの自動転送も追う"));
    EXPECT_TRUE(meta->isCheckable());
    EXPECT_FALSE(meta->isChecked());
    meta->trigger();
    EXPECT_TRUE(ReadSettingFile().contains("[lookup]\nmeta_refresh=true")) << ReadSettingFile().toStdString();
    Create(std::make_unique<TfrmMorvaneMain>());
    EXPECT_TRUE(Choice("actFollowMetaRefresh")->isChecked());
    EXPECT_FALSE(Choice("actFollowHttps")->isChecked());  // each key on its own
}

struct ReadCase {
    int line;
    QByteArray file;
    bool https, metaRefresh, today;
};

TEST_F(WindowChoicesTest, EachChoiceIsReadFromItsOwnKey) {
    const ReadCase cases[] = {
        {__LINE__, "[lookup]\nhttps=true\nmeta_refresh=true\n[link]\nform=today\n", true, true, true},
        {__LINE__, "[link]\nform = Today \n", false, false, true},
        {__LINE__, "[link]\nform=classic\n[lookup]\nmeta_refresh=TRUE\n", false, true, false},
        {__LINE__, "[link]\nform=modern\n[lookup]\nmeta_refresh=1\n", false, false, false},
        {__LINE__, "[lookup]\nform=today\n[link]\nmeta_refresh=true\n", false, false, false},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.line);
        WriteSettingFile(c.file);
        Create(std::make_unique<TfrmMorvaneMain>());
        EXPECT_EQ(Choice("actFollowHttps")->isChecked(), c.https);
        EXPECT_EQ(Choice("actFollowMetaRefresh")->isChecked(), c.metaRefresh);
        EXPECT_EQ(Choice("actTodayForm")->isChecked(), c.today);
    }
}

// Storing one choice keeps the others, also over a file that did not parse; that file is written,
// so no error box may say otherwise.
TEST_F(WindowChoicesTest, StoringKeepsTheOtherKeysAndReportsOnlyARealFailure) {
    WriteSettingFile("[lookup]\nhttps=true\n[other]\nkept=1\n");
    Create(std::make_unique<TfrmMorvaneMain>());
    Choice("actTodayForm")->trigger();
    Choice("actFollowMetaRefresh")->trigger();
    const QByteArray stored = ReadSettingFile();
    for (const char* want : {"https=true", "meta_refresh=true", "[link]\nform=today", "[other]\nkept=1"}) {
        EXPECT_TRUE(stored.contains(want)) << want << " in " << stored.toStdString();
    }

    const char unparsable[] =
        "\xff\xfe[link\0\n=\n\x01"
        "form=today\n[[";
    WriteSettingFile(QByteArray(unparsable, sizeof unparsable - 1));
    Create(std::make_unique<TfrmMorvaneMain>());
    EXPECT_FALSE(Choice("actTodayForm")->isChecked());
    BoxCloser closer(Edit("e2"));
    Choice("actTodayForm")->trigger();
    QTest::qWait(50);  // a box would open within the trigger; give the poll a turn all the same
    EXPECT_FALSE(closer.seen.shown) << closer.seen.text.toStdString();
    Create(std::make_unique<TfrmMorvaneMain>());
    EXPECT_TRUE(Choice("actTodayForm")->isChecked());
}

// A file where the folder should be makes the file unwritable, even for root. The form chosen
// holds for this window all the same, and the box says it was not stored.
TEST_F(WindowChoicesTest, AFormThatCannotBeStoredHoldsForTheWindowAndSaysSo) {
    QDir(ConfigFolder()).removeRecursively();
    {
        QFile blocker(ConfigFolder());
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    Create(std::make_unique<TfrmMorvaneMain>());
    BoxCloser closer(Edit("e2"));
    Choice("actTodayForm")->trigger();
    EXPECT_TRUE(closer.seen.text.startsWith(QStringLiteral("設定を保存できません"))) << closer.seen.text.toStdString();
    EXPECT_TRUE(Choice("actTodayForm")->isChecked());
    EXPECT_TRUE(Generate(false).startsWith(QStringLiteral("<a href=")));
    QFile::remove(ConfigFolder());
}

// Both menus are built by the window so that each item's tooltip, which says what it does, shows.
TEST_F(WindowChoicesTest, TheRightClickMenusShowTheItemsWithTheirTooltips) {
    Create(std::make_unique<TfrmMorvaneMain>());
    for (const auto& [button, items] : {std::pair{"bAuto", QStringList{"actFollowHttps", "actFollowMetaRefresh"}},
                                        std::pair{"bMake", QStringList{"actTodayForm"}}}) {
        SCOPED_TRACE(button);
        QPushButton* b = Find<QPushButton>(button);
        QStringList shown;
        bool tooltipsVisible = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) return;
            tooltipsVisible = menu->toolTipsVisible();
            for (QAction* a : menu->actions()) {
                if (!a->toolTip().isEmpty() && a->toolTip() != a->text()) shown << a->objectName();
            }
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), b->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(b, &event);
        EXPECT_TRUE(tooltipsVisible);
        EXPECT_EQ(shown, items);
    }
}

}  // namespace
}  // namespace morvane::test
