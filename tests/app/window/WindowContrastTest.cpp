// Readable in every palette: ●　生成開始's red against its button (4.5:1, WCAG 1.4.3) and the radio
// indicators against the window (3:1, WCAG 1.4.11), measured on the window as drawn.
#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "WindowFixture.h"
#include "app/window/ReadableStyle.h"

namespace morvane::test {
namespace {

struct RatioCase {
    int line;
    QColor a, b;
    double want;
};

TEST(ContrastRatio, FollowsWcagsDefinition) {
    const RatioCase cases[] = {
        {__LINE__, Qt::black, Qt::white, 21.0},
        {__LINE__, Qt::white, Qt::black, 21.0},
        {__LINE__, QColor(53, 53, 53), QColor(53, 53, 53), 1.0},
        {__LINE__, Qt::red, Qt::white, 4.0},
        {__LINE__, Qt::red, Qt::black, 5.25},
        {__LINE__, QColor(118, 118, 118), Qt::white, 4.54},  // the lightest grey that reads on white
    };
    for (const RatioCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_NEAR(ContrastRatio(c.a, c.b), c.want, 0.01);
    }
}

struct ShadeCase {
    int line;
    QColor wanted, background;
    double ratio;
};

// The shade reads, keeps the hue of red (only toward black or white), and is the nearest that
// reads: one step less would not.
TEST(ReadableAgainst, GivesTheNearestShadeThatReads) {
    const ShadeCase cases[] = {
        {__LINE__, Qt::red, Qt::black, 4.5},              // already reads: unchanged
        {__LINE__, Qt::red, QColor(239, 239, 239), 4.5},  // a light button: a darker red
        {__LINE__, Qt::red, QColor(53, 53, 53), 4.5},     // a dark button: a lighter red
        {__LINE__, Qt::red, QColor(128, 128, 128), 4.5},  // mid grey
        {__LINE__, QColor(37, 37, 37), QColor(53, 53, 53), 3.0},
    };
    for (const ShadeCase& c : cases) {
        SCOPED_TRACE(c.line);
        const QColor got = ReadableAgainst(c.wanted, {c.background}, c.ratio);
        EXPECT_GE(ContrastRatio(got, c.background), c.ratio) << got.name().toStdString();
        if (c.wanted == QColor(Qt::red)) {
            EXPECT_TRUE(got.red() == 255 || (got.green() == 0 && got.blue() == 0)) << got.name().toStdString();
            EXPECT_EQ(got.green(), got.blue());
        }
        if (got == c.wanted) continue;
        const QColor lighter = got.lightness() > c.wanted.lightness() ? got.darker(102) : got.lighter(102);
        EXPECT_LT(ContrastRatio(lighter, c.background), c.ratio) << "a nearer shade reads too";
    }
    EXPECT_EQ(ReadableAgainst(Qt::red, {QColor(53, 53, 53)}, 4.5), QColor(255, 110, 110));
    // Nothing reaches 21:1 against grey: the far end is the best there is.
    EXPECT_EQ(ReadableAgainst(Qt::red, {QColor(128, 128, 128)}, 21.0), QColor(Qt::black));
}

QPalette Dark(const QColor& window, const QColor& button) {
    QPalette p(Qt::white, window);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Base, window.darker(125));
    p.setColor(QPalette::Text, Qt::white);
    return p;
}

// The strongest contrast between a pixel of `image` within `area` and the colour of its row at
// `backgroundX`: the core of a glyph or a ring against what surrounds it (edges only blend less).
double StrongestContrast(const QImage& image, const QRect& area, int backgroundX) {
    double strongest = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QColor background = image.pixelColor(backgroundX, y);
        for (int x = area.left(); x <= area.right(); ++x) {
            strongest = std::max(strongest, ContrastRatio(image.pixelColor(x, y), background));
        }
    }
    return strongest;
}

class WindowContrastTest : public WindowTest {
protected:
    void TearDown() override {
        WindowTest::TearDown();
        QApplication::setPalette(m_before);
    }
    const QPalette m_before = QApplication::palette();
};

struct PaletteCase {
    int line;
    QPalette palette;
};

// The palette changes while the window is open, as when the desktop's theme is switched: what is
// drawn next follows it.
TEST_F(WindowContrastTest, TheRedCaptionAndTheRadioIndicatorsReadInEveryPalette) {
    const PaletteCase cases[] = {
        {__LINE__, m_before},
        {__LINE__, Dark(QColor(53, 53, 53), QColor(53, 53, 53))},  // Fusion's usual dark palette
        {__LINE__, Dark(QColor(36, 31, 49), QColor(80, 80, 96))},  // a lighter button on a dark window
        {__LINE__, Dark(QColor(0, 0, 0), QColor(0, 0, 0))},        // black: pure red reads and stays
        {__LINE__, QPalette(Qt::black, QColor(250, 250, 250))},    // nearly white
    };
    for (const PaletteCase& c : cases) {
        SCOPED_TRACE(c.line);
        QApplication::setPalette(c.palette);
        QCoreApplication::processEvents();  // widgets learn of it through posted events
        QWidget* make = Find("bMake");
        const QImage caption = make->grab().toImage();
        // Inside the button's frame; each row's background taken left of the caption.
        EXPECT_GE(StrongestContrast(caption, caption.rect().adjusted(12, 6, -12, -6), 6), 4.5);
        // Where the button is drawn black (a style may draw its own face instead of the palette's).
        if (caption.pixelColor(6, caption.height() / 2) == QColor(Qt::black)) {
            EXPECT_TRUE(caption.pixelColor(caption.rect().center()) == QColor(Qt::red) ||
                        StrongestContrast(caption, caption.rect().adjusted(12, 6, -12, -6), 6) >= 5.2);
        }
        for (const char* name : {"r1", "r2"}) {
            SCOPED_TRACE(name);
            const QImage radio = Find(name)->grab().toImage();
            // The indicator at the left; the row's background at the right end, past the caption.
            EXPECT_GE(StrongestContrast(radio, QRect(0, 0, 16, radio.height()), radio.width() - 1), 3.0);
        }
        // As the window shows it: over the group box's own painting, and with the keyboard focus.
        for (const bool focused : {false, true}) {
            SCOPED_TRACE(focused);
            QWidget* r1 = Find("r1");
            if (focused) {
                m_window->setAttribute(Qt::WA_KeyboardFocusChange);
                Find<QRadioButton>("r1")->setChecked(true);
                r1->setFocus(Qt::TabFocusReason);
            }
            const qreal dpr = m_window->devicePixelRatioF();
            const QImage whole = m_window->grab().toImage();
            const QRect radio(r1->mapTo(m_window.get(), QPoint(0, 0)), r1->size());
            const auto device = [dpr](int v) { return static_cast<int>(v * dpr); };
            const QRect indicator(device(radio.left()), device(radio.top()), device(16), device(radio.height()));
            EXPECT_GE(StrongestContrast(whole, indicator, device(radio.right())), 3.0);
            Edit("e1")->setFocus();
        }
    }
}

// The pixels of `image` within `columns` that stand out from `background`, as a mask.
std::vector<std::vector<bool>> Drawn(const QImage& image, int left, int right, const QColor& background) {
    std::vector<std::vector<bool>> mask(image.height(), std::vector<bool>(right - left + 1));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = left; x <= right; ++x) mask[y][x - left] = ContrastRatio(image.pixelColor(x, y), background) > 1.5;
    }
    return mask;
}

// The share of drawn pixels whose mirror image across the middle of the drawing is not drawn:
// near 0 for a ring around its own circle, high for a ring beside the circle it should surround.
double Lopsided(const std::vector<std::vector<bool>>& mask, int top, int bottom, int left, int right) {
    int drawn = 0, unmatched = 0;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            if (!mask[y][x]) continue;
            ++drawn;
            if (!mask[top + bottom - y][x] || !mask[y][left + right - x]) ++unmatched;
        }
    }
    return drawn == 0 ? 1.0 : static_cast<double>(unmatched) / drawn;
}

// The ring lies on the indicator that the style draws: whole inside the button, not cut by the
// form's row, and round about the indicator's middle; also in a style whose indicator is taller
// than the row or drawn off its rectangle's centre (Adwaita), and at fractional scales.
TEST_F(WindowTest, TheRadioRingSitsWholeAndCentredOnTheIndicator) {
    Edit("e1")->setFocus();
    for (const char* name : {"r1", "r2"}) {
        SCOPED_TRACE(name);
        auto* radio = Find<QRadioButton>(name);
        const QImage image = radio->grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        QStyleOptionButton option;
        option.initFrom(radio);
        const QRect indicator = radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
        const int left = std::max(0, static_cast<int>((indicator.left() - 2) * dpr));
        const int right = std::min(image.width() - 1, static_cast<int>((indicator.right() + 3) * dpr));
        const auto mask = Drawn(image, left, right, image.pixelColor(image.width() - 1, 0));
        int top = image.height(), bottom = -1, first = right - left, last = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x <= right - left; ++x) {
                if (!mask[y][x]) continue;
                top = std::min(top, y), bottom = std::max(bottom, y);
                first = std::min(first, x), last = std::max(last, x);
            }
        }
        ASSERT_GE(bottom, 0) << "no indicator drawn";
        EXPECT_GT(top, 0) << "cut at the top";
        EXPECT_LT(bottom, image.height() - 1) << "cut at the bottom";
        EXPECT_LT(Lopsided(mask, top, bottom, first, last), 0.2);
    }
}

}  // namespace
}  // namespace morvane::test
