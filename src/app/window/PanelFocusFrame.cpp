/*
 * Moves a single QFocusFrame onto or off the panel at each focus change in the application.
 */
#include "app/window/PanelFocusFrame.h"

#include <QApplication>
#include <QFocusFrame>
#include <QWidget>

namespace morvane {

void ShowFocusFrameAround(QWidget* panel, QWidget* content) {
    auto* frame = new QFocusFrame(panel->parentWidget());
    frame->setObjectName(QStringLiteral("panelFocusFrame"));
    frame->hide();
    QObject::connect(qApp, &QApplication::focusChanged, frame, [frame, panel, content](QWidget*, QWidget* now) {
        // `now` is null when no widget of the program has the focus, which hides the frame as
        // well.
        const bool inside = now != nullptr && (now == content || content->isAncestorOf(now));
        frame->setWidget(inside ? panel : nullptr);
        frame->setVisible(inside);
    });
}

}  // namespace morvane
