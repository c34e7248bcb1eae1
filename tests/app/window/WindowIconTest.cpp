// The program's icon, read on a side thread while the window is built or on the spot, and the
// copy glyph compiled into the program.
#include <gtest/gtest.h>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QPushButton>
#include <QSize>
#include <algorithm>

#include "WindowFixture.h"
#include "app/window/ProgramIcon.h"

namespace morvane::test {
namespace {

QList<QSize> SortedSizes(const QIcon& icon) {
    QList<QSize> sizes = icon.availableSizes();
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    return sizes;
}

TEST(WindowIcon, HasTheFourSizesWhetherReadAheadOrOnTheSpot) {
    struct Case {
        int line;
        bool readAhead;
    };
    const Case cases[] = {{__LINE__, true}, {__LINE__, false}, {__LINE__, true}};
    const QList<QSize> expected = {QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(64, 64)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        if (c.readAhead) StartReadingProgramIcon();
        const QIcon icon = ProgramIcon();
        EXPECT_EQ(SortedSizes(icon), expected);
        // The picture itself: the 16-pixel image's clear corner and yellow middle.
        const QImage small = icon.pixmap(16, 16).toImage();
        EXPECT_EQ(small.pixelColor(0, 0).alpha(), 0);
        EXPECT_EQ(small.pixelColor(8, 8), QColor(255, 255, 0));
    }
}

TEST_F(WindowTest, IconsOfTheWindowAndTheCopyButtonAreSet) {
    EXPECT_EQ(SortedSizes(m_window->windowIcon()).size(), 4);
    const QImage glyph = Find<QPushButton>("bClipbord")->icon().pixmap(16, 16).toImage();
    ASSERT_EQ(glyph.size(), QSize(16, 16));
    // The XPM's black corner and its clear ("None") top right.
    EXPECT_EQ(glyph.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(glyph.pixelColor(15, 0).alpha(), 0);
}

}  // namespace
}  // namespace morvane::test
