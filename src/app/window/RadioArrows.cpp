/*
 * Filters a radio button's key events, replacing Up and Down with Left and Right.
 */
#include "app/window/RadioArrows.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QRadioButton>

namespace {

class ArrowsAsSideways final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) return false;
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        QKeyEvent sideways(key->type(), key->key() == Qt::Key_Up ? Qt::Key_Left : Qt::Key_Right, key->modifiers(),
                           key->nativeScanCode(), key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                           key->isAutoRepeat());
        // The new event passes through this filter too, but its key is Left or Right, so it is let
        // through and does not loop.
        QCoreApplication::sendEvent(watched, &sideways);
        // Hands the button's answer back, so a key it ignored can still go on to its parent.
        event->setAccepted(sideways.isAccepted());
        return true;
    }
};

}  // namespace

// The button owns the filter, which is deleted with it.
void MoveWithEveryArrow(QRadioButton* button) { button->installEventFilter(new ArrowsAsSideways(button)); }
