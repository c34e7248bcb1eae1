#pragma once

#include <qpa/qwindowsysteminterface.h>

#include <QPoint>
#include <QString>
#include <QWidget>
#include <QWindow>

namespace morvane::test {

// Input as the window system delivers it: queued, and handled by Qt's whole path from the
// platform on (shortcuts, blocking by a modal box), as a real keyboard's key or mouse click is.
using Queued = QWindowSystemInterface::AsynchronousDelivery;

inline void TypeAsTheKeyboardDoes(QWindow* window, Qt::Key key, const QString& text,
                                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWindowSystemInterface::handleKeyEvent<Queued>(window, QEvent::KeyPress, key, modifiers, text);
    QWindowSystemInterface::handleKeyEvent<Queued>(window, QEvent::KeyRelease, key, modifiers, text);
}

// A left click in the middle of `widget`.
inline void ClickAsTheMouseDoes(QWidget* widget) {
    QWindow* window = widget->window()->windowHandle();
    const QPointF at = widget->mapTo(widget->window(), widget->rect().center());
    const QPointF global = window->mapToGlobal(at.toPoint());
    QWindowSystemInterface::handleMouseEvent<Queued>(window, at, global, Qt::LeftButton, Qt::LeftButton,
                                                     QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<Queued>(window, at, global, Qt::NoButton, Qt::LeftButton,
                                                     QEvent::MouseButtonRelease);
}

// The mouse moved over the middle of `widget`, no button held.
inline void MoveAsTheMouseDoes(QWidget* widget) {
    QWindow* window = widget->window()->windowHandle();
    const QPointF at = widget->mapTo(widget->window(), widget->rect().center());
    QWindowSystemInterface::handleMouseEvent<Queued>(window, at, window->mapToGlobal(at.toPoint()), Qt::NoButton,
                                                     Qt::NoButton, QEvent::MouseMove);
}

}  // namespace morvane::test
