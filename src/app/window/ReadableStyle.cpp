#include "app/window/ReadableStyle.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace morvane {
namespace {

constexpr double kTextRatio = 4.5;     // WCAG 1.4.3, text
constexpr double kNonTextRatio = 3.0;  // WCAG 1.4.11, the parts that identify a control

// WCAG 2: the relative luminance of an sRGB colour.
double Luminance(const QColor& c) {
    const auto linear = [](int channel) {
        const double v = channel / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

QColor Mix(const QColor& from, const QColor& to, int step, int steps) {
    const auto channel = [&](int a, int b) { return a + ((b - a) * step + steps / 2) / steps; };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

QStyle* CopyOfApplicationStyle() {
    const QStyle* style = QApplication::style();
    return style != nullptr ? QStyleFactory::create(style->name()) : nullptr;
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableAgainst(const QColor& wanted, std::initializer_list<QColor> backgrounds, double ratio) {
    const QColor first = backgrounds.size() > 0 ? *backgrounds.begin() : QColor(Qt::white);
    const QColor end = ContrastRatio(Qt::black, first) >= ContrastRatio(Qt::white, first) ? Qt::black : Qt::white;
    const auto readable = [&](const QColor& c) {
        return std::all_of(backgrounds.begin(), backgrounds.end(),
                           [&](const QColor& b) { return ContrastRatio(c, b) >= ratio; });
    };
    // Steps of one in 255: fine enough that no shade between two steps is missed by more than one
    // unit of a channel. The contrast need not grow steadily on the way (it may first fall when
    // `wanted` stands on the other side of the background), so the first step that reads wins.
    constexpr int kSteps = 255;
    for (int step = 0; step <= kSteps; ++step) {
        const QColor c = Mix(wanted, end, step, kSteps);
        if (readable(c)) return c;
    }
    return end;
}

ReadableStyle::ReadableStyle() : QProxyStyle(CopyOfApplicationStyle()) {}

// Styles draw a button's face in shades of the palette's button colour (Fusion lightens a dark
// one by a third and lays a gradient over it), so the caption is measured against the face as
// drawn: the bevel is drawn aside once for each look, and its darkest and lightest pixels behind
// the caption's line are kept.
ReadableStyle::Face ReadableStyle::FaceBehindCaption(const QStyleOptionButton& button, const QWidget* widget) const {
    const FaceKey key{button.palette.color(QPalette::Button).rgba(), button.palette.color(QPalette::Window).rgba(),
                      static_cast<int>(button.state), button.rect.size()};
    if (m_face && m_faceKey == key) return *m_face;
    QStyleOptionButton aside(button);
    aside.rect = QRect(QPoint(0, 0), button.rect.size());
    QImage image(aside.rect.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(button.palette.color(QPalette::Window));
    {
        QPainter painter(&image);
        baseStyle()->drawControl(CE_PushButtonBevel, &aside, &painter, widget);
    }
    // Only what stands behind the caption (centred in the contents, icon and text): the face's
    // edges are drawn lighter or darker and stand behind no letter.
    const QRect contents = baseStyle()->subElementRect(SE_PushButtonContents, &aside, widget);
    const QSize text = button.fontMetrics.size(Qt::TextShowMnemonic, button.text);
    const int icon = button.icon.isNull() ? 0 : button.iconSize.width() + 4;
    QRect caption(QPoint(0, 0), QSize(text.width() + icon, text.height()));
    caption.moveCenter(contents.center());
    caption &= contents & image.rect();
    Face face{button.palette.color(QPalette::Button), button.palette.color(QPalette::Button)};
    double darkest = 2.0, lightest = -1.0;
    for (int y = caption.top(); y <= caption.bottom(); ++y) {
        for (int x = caption.left(); x <= caption.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const double l = Luminance(c);
            if (l < darkest) darkest = l, face.darkest = c;
            if (l > lightest) lightest = l, face.lightest = c;
        }
    }
    m_faceKey = key;
    m_face = face;
    return face;
}

void ReadableStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButtonLabel || button == nullptr) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const Face face = FaceBehindCaption(*button, widget);
    // The palette's colour first: it decides whether the caption goes darker or lighter.
    const QColor text =
        ReadableAgainst(button->palette.color(QPalette::ButtonText),
                        {button->palette.color(QPalette::Button), face.darkest, face.lightest}, kTextRatio);
    QStyleOptionButton shaded(*button);
    shaded.palette.setColor(QPalette::ButtonText, text);
    QProxyStyle::drawControl(element, &shaded, painter, widget);
}

// What stands behind a radio button's indicator is its parent's own painting (the group box's
// frame and fill, which may differ from the palette's window colour): drawn aside, without the
// children, and its darkest and lightest pixels kept.
ReadableStyle::Face ReadableStyle::FaceBehindIndicator(const QStyleOption& option, const QWidget* widget) const {
    const QColor window = option.palette.color(QPalette::Window);
    const QWidget* parent = widget != nullptr ? widget->parentWidget() : nullptr;
    if (parent == nullptr) return {window, window};
    const QRect area(widget->mapTo(parent, option.rect.topLeft()), option.rect.size());
    const IndicatorKey key{window.rgba(), parent, area, parent->size()};
    if (m_behind && m_behindKey == key) return *m_behind;
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(window);
    {
        QPainter painter(&image);
        const_cast<QWidget*>(parent)->render(&painter, QPoint(), QRegion(area), QWidget::DrawWindowBackground);
    }
    Face face{window, window};
    double darkest = 2.0, lightest = -1.0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const double l = Luminance(c);
            if (l < darkest) darkest = l, face.darkest = c;
            if (l > lightest) lightest = l, face.lightest = c;
        }
    }
    m_behindKey = key;
    m_behind = face;
    return face;
}

// Where the style painted the indicator: drawn aside on a clear image, the box of its painted
// pixels. Styles may draw it smaller than its rectangle, or off its centre (Adwaita).
QRectF ReadableStyle::PaintedIndicator(const QStyleOption& option, const QWidget* widget) const {
    const qreal dpr = widget != nullptr ? widget->devicePixelRatioF() : 1.0;
    QImage image((QSizeF(option.rect.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.translate(-option.rect.topLeft());
        QProxyStyle::drawPrimitive(PE_IndicatorRadioButton, &option, &painter, widget);
    }
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return QRectF(option.rect);
    return QRectF(left / dpr, top / dpr, (right - left + 1) / dpr, (bottom - top + 1) / dpr)
        .translated(option.rect.topLeft());
}

void ReadableStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorRadioButton) return;
    const QPalette& palette = option->palette;
    const Face behind = FaceBehindIndicator(*option, widget);
    // With the keyboard focus the ring takes the highlight's hue, so the focus still shows.
    const bool focusShown = (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
    const QColor wanted = focusShown ? palette.color(QPalette::Highlight) : palette.color(QPalette::Window).darker(140);
    const QColor ring = ReadableAgainst(
        wanted, {palette.color(QPalette::Window), behind.darkest, behind.lightest, palette.color(QPalette::Base)},
        kNonTextRatio);
    // Wide enough that, smoothed, some of its pixels still show the ring's colour in full.
    constexpr qreal kPen = 2.0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(ring, kPen));
    painter->setBrush(Qt::NoBrush);
    // On the indicator's own edge, which some styles draw wider than high.
    const QRectF painted = PaintedIndicator(*option, widget);
    const qreal side = std::min(painted.width(), painted.height()) - kPen;
    QRectF circle(QPointF(0, 0), QSizeF(side, side));
    circle.moveCenter(painted.center());
    painter->drawEllipse(circle);
    painter->restore();
}

}  // namespace morvane
