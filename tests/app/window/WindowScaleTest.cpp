// The window's frames at whatever scale the test runs (CTest runs it at 1, 1.25 and 1.5).
#include <QImage>
#include <QPixmap>

#include "WindowFixture.h"
#include "app/window/ReadableStyle.h"

namespace morvane::test {
namespace {

// Whether a line of `image` from `from`, `depth` pixels inward along `step`, holds a pixel that
// stands apart from `inside`: a frame line, not the text area's colour running to the edge.
bool HasFrameLine(const QImage& image, QPoint from, QPoint step, int depth, const QColor& inside) {
    for (int i = 0; i < depth; ++i, from += step) {
        if (ContrastRatio(image.pixelColor(from), inside) >= 1.2) return true;
    }
    return false;
}

TEST_F(WindowTest, TheMemoShowsItsFrameOnEverySide) {
    QWidget* memo = Memo();
    const QImage image = m_window->grab(memo->geometry()).toImage();
    const QColor inside = memo->palette().color(QPalette::Base);
    const int w = image.width(), h = image.height(), depth = 3;
    struct Side {
        const char* name;
        QPoint from, step;
    };
    const Side sides[] = {
        {"left", {0, h / 2}, {1, 0}},
        {"right", {w - 1, h / 2}, {-1, 0}},
        {"top", {w / 2, 0}, {0, 1}},
        {"bottom", {w / 2, h - 1}, {0, -1}},
    };
    for (const Side& side : sides) {
        EXPECT_TRUE(HasFrameLine(image, side.from, side.step, depth, inside))
            << side.name << " at a device pixel ratio of " << image.devicePixelRatio();
    }
}

}  // namespace
}  // namespace morvane::test
