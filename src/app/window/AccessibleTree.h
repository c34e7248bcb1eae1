#pragma once

#include <QAccessibleObject>
#include <QAccessibleWidget>

namespace morvane {

// The application as screen readers see it: its shown top-level windows only. Qt lists every
// top-level window, also those never shown, such as the render window that the web panel keeps
// off screen ("Offscreen"), which a screen reader would offer as one more window of the program.
class TShownWindowsApplication final : public QAccessibleApplication {
public:
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* child(int index) const override;
};

// A widget that reports the focus only while it is the focus widget itself. Qt also reports it
// for a widget whose focus proxy has the focus (a text box's viewport, a panel whose page has
// it), so that two or three objects would claim the one focus.
class TFocusWhereItIs final : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;
    QAccessible::State state() const override;
};

}  // namespace morvane
