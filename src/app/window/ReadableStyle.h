#pragma once

#include <QColor>
#include <QProxyStyle>
#include <QRect>
#include <QSize>
#include <QStyleOption>
#include <initializer_list>
#include <optional>

namespace morvane {

// The contrast ratio of WCAG 2 between two colours, from 1 (the same) to 21 (black on white).
[[nodiscard]] double ContrastRatio(const QColor& a, const QColor& b);

// The colour nearest `wanted` on the way from it to black or to white (whichever stands further
// from the first background) that has at least `ratio` against every one of `backgrounds`:
// `wanted` itself when it already has; the far end when nothing on the way reaches it.
//
//   ReadableAgainst(Qt::red, {QColor(53, 53, 53)}, 4.5) == QColor(255, 110, 110)   // a light red
[[nodiscard]] QColor ReadableAgainst(const QColor& wanted, std::initializer_list<QColor> backgrounds, double ratio);

// The style in use, drawn readable in every palette (WCAG 2.1): a button's caption colour keeps
// its hue but is shaded to 4.5:1 against the button's background (1.4.3), and a radio button's
// indicator gets a ring of 3:1 against what is drawn behind it (its parent's own painting, the
// palette's window) and the indicator's inside (1.4.11), centred on the indicator, in the
// highlight's hue while it shows the keyboard focus. Both are
// worked out from the palette at each paint, so a palette changed while the window is open is
// followed. Given to the widgets that need it, not to the application.
//
//   auto* style = new ReadableStyle(); style->setParent(window); bMake->setStyle(style);
class ReadableStyle final : public QProxyStyle {
    Q_OBJECT

public:
    // A fresh instance of the application's style underneath (widgets must not share the
    // application's own, which a proxy would take over).
    ReadableStyle();
    Q_DISABLE_COPY_MOVE(ReadableStyle)

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

private:
    struct Face {
        QColor darkest, lightest;
    };
    struct FaceKey {
        QRgb button, window;
        int state;
        QSize size;
        bool operator==(const FaceKey&) const = default;
    };
    struct IndicatorKey {
        QRgb window;
        const QWidget* parent;
        QRect area;
        QSize parentSize;
        bool operator==(const IndicatorKey&) const = default;
    };
    Face FaceBehindCaption(const QStyleOptionButton& button, const QWidget* widget) const;
    Face FaceBehindIndicator(const QStyleOption& option, const QWidget* widget) const;
    QRectF PaintedIndicator(const QStyleOption& option, const QWidget* widget) const;

    // The face of the last look measured: a button is painted far more often than its look changes.
    mutable FaceKey m_faceKey{};
    mutable std::optional<Face> m_face;
    // Likewise what stands behind the last radio indicator measured.
    mutable IndicatorKey m_behindKey{};
    mutable std::optional<Face> m_behind;
};

}  // namespace morvane
