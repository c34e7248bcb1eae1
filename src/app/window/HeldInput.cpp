#include "app/window/HeldInput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QInputEvent>
#include <QMouseEvent>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <deque>
#include <memory>

namespace morvane {
namespace {

constexpr std::chrono::milliseconds kRetry(20);
constexpr int kActivationChecks = 25;

// Where a mouse or wheel event happened. Qt keeps an event's positions in a point that it shares
// with the device and moves with the device's later input, so a held event keeps its own copy.
struct Place {
    QPointF local, scene, global;
};

// One piece of held input for `target`; without an event it is a request to close that window.
struct HeldItem {
    QPointer<QObject> target;
    std::unique_ptr<QEvent> event;
    Place place{};
};

bool IsPointerInput(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove || type == QEvent::Wheel;
}

// A held pointer event as it is handed on: the held one's kind, buttons, time and spontaneity (a
// spontaneous click gives the focus, as a real one does), with the points of `now`, an event made
// at the held place just now.
template <typename Event>
class Restored final : public Event {
public:
    Restored(const Event& held, const QPointerEvent& now) : Event(held) { this->m_points = now.points(); }
};

void DeliverPointer(QObject* target, const QEvent& held, const Place& at) {
    if (held.type() == QEvent::Wheel) {
        const auto& wheel = static_cast<const QWheelEvent&>(held);
        const QWheelEvent now(at.local, at.global, wheel.pixelDelta(), wheel.angleDelta(), wheel.buttons(),
                              wheel.modifiers(), wheel.phase(), wheel.inverted(), Qt::MouseEventNotSynthesized,
                              wheel.pointingDevice());
        Restored<QWheelEvent> event(wheel, now);
        QCoreApplication::instance()->notify(target, &event);
        return;
    }
    const auto& mouse = static_cast<const QMouseEvent&>(held);
    const QMouseEvent now(mouse.type(), at.local, at.scene, at.global, mouse.button(), mouse.buttons(),
                          mouse.modifiers(), mouse.pointingDevice());
    Restored<QMouseEvent> event(mouse, now);
    QCoreApplication::instance()->notify(target, &event);
}

bool IsWindowInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

bool IsTouchOrTablet(QEvent::Type type) {
    switch (type) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
    }
}

// The program's own windows, as opposed to a modal box, a menu or a tool tip.
bool IsOrdinaryWindow(const QWindow* window) {
    if (window == nullptr || window->modality() != Qt::NonModal) return false;
    const Qt::WindowType type = window->type();
    return type == Qt::Window || type == Qt::Dialog;
}

QWindow* WindowOf(QObject* object) {
    if (object == nullptr) return nullptr;
    if (object->isWindowType()) return static_cast<QWindow*>(object);
    return object->isWidgetType() ? static_cast<QWidget*>(object)->window()->windowHandle() : nullptr;
}

bool IsInOrdinaryWindow(const QObject* object) {
    if (object->isWindowType()) return IsOrdinaryWindow(static_cast<const QWindow*>(object));
    if (!object->isWidgetType()) return false;
    const QWindow* handle = static_cast<const QWidget*>(object)->window()->windowHandle();
    return IsOrdinaryWindow(handle);
}

// The line of held input, one for the program; it filters the application's events while it
// holds or has input to hand on.
class InputLine final : public QObject {
public:
    static InputLine& Instance() {
        static auto* line = new InputLine(QCoreApplication::instance());
        return *line;
    }

    void Begin() {
        ++m_depth;
        Watch(true);
    }
    void End() {
        if (--m_depth == 0) QMetaObject::invokeMethod(this, &InputLine::HandOn, Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;

    [[nodiscard]] bool Holding() const { return m_depth > 0 || (!m_line.empty() && !m_handingOn); }
    void Watch(bool on);
    void Hold(QObject* target, const QEvent* event);
    void HandOn();
    void HandOnLater();
    [[nodiscard]] bool AwaitActivation();
    static void Deliver(HeldItem& item);

    int m_depth = 0;
    bool m_watching = false;
    bool m_handingOn = false;
    int m_activationChecks = 0;
    std::deque<HeldItem> m_line;
};

void InputLine::Watch(bool on) {
    if (on == m_watching) return;
    m_watching = on;
    if (on) {
        QCoreApplication::instance()->installEventFilter(this);
    } else {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

bool InputLine::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The type first: the filter also sees events to objects that are being destroyed.
    const bool relevant = IsWindowInput(type) || IsTouchOrTablet(type) || type == QEvent::ShortcutOverride ||
                          type == QEvent::InputMethod || type == QEvent::Close;
    if (!relevant || !Holding() || !IsInOrdinaryWindow(watched)) return false;
    if (type == QEvent::ShortcutOverride) {
        // Claimed here, so no shortcut acts now; the key itself is held and tried again later.
        event->accept();
        return true;
    }
    if (IsTouchOrTablet(type)) {
        // Left unaccepted, Qt turns it into mouse input, which is held.
        event->ignore();
        return true;
    }
    if (type == QEvent::Close) {
        if (!watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow()) return false;
        Hold(watched, nullptr);
        event->ignore();
        return true;
    }
    if (type != QEvent::InputMethod && !watched->isWindowType()) return false;
    Hold(watched, event);
    return true;
}

void InputLine::Hold(QObject* target, const QEvent* event) {
    HeldItem item{target, event == nullptr ? nullptr : std::unique_ptr<QEvent>(event->clone())};
    if (event != nullptr && IsPointerInput(event->type())) {
        const auto* point = static_cast<const QSinglePointEvent*>(event);
        item.place = {point->position(), point->scenePosition(), point->globalPosition()};
    }
    const auto sameMove = [&](const HeldItem& last) {
        return last.target == target && last.event != nullptr && last.event->type() == QEvent::MouseMove &&
               static_cast<const QMouseEvent*>(last.event.get())->buttons() ==
                   static_cast<const QMouseEvent*>(event)->buttons();
    };
    if (event != nullptr && event->type() == QEvent::MouseMove && !m_line.empty() && sameMove(m_line.back())) {
        m_line.back() = std::move(item);
        return;
    }
    if (m_line.size() >= static_cast<std::size_t>(kHeldInputLimit)) return;
    m_line.push_back(std::move(item));
}

void InputLine::HandOn() {
    if (m_handingOn || m_depth > 0) return;
    // Qt drops input to a window that a modal box blocks; the line waits until the box is gone.
    if (QGuiApplication::modalWindow() != nullptr || !AwaitActivation()) {
        HandOnLater();
        return;
    }
    m_handingOn = true;
    while (m_depth == 0 && !m_line.empty() && QGuiApplication::modalWindow() == nullptr) {
        HeldItem item = std::move(m_line.front());
        m_line.pop_front();
        Deliver(item);
    }
    m_handingOn = false;
    m_activationChecks = 0;
    if (m_depth == 0 && !m_line.empty()) HandOnLater();
    if (m_depth == 0 && m_line.empty()) Watch(false);
}

void InputLine::HandOnLater() { QTimer::singleShot(kRetry, this, &InputLine::HandOn); }

// Shortcuts act only in the active window. After a box has closed, the window manager gives the
// activation back to the window below a moment later (offscreen or without a window manager,
// nothing does): while none of the program's windows is active, the held input's window asks for
// it and is waited for a little, after which the input is handed on all the same.
bool InputLine::AwaitActivation() {
    QWindow* window = m_line.empty() ? nullptr : WindowOf(m_line.front().target);
    if (window == nullptr || QGuiApplication::focusWindow() != nullptr) return true;
    if (m_activationChecks >= kActivationChecks) return true;
    if (m_activationChecks++ == 0) window->requestActivate();
    return false;
}

void InputLine::Deliver(HeldItem& item) {
    if (item.target == nullptr) return;
    if (item.event == nullptr) {
        static_cast<QWidget*>(item.target.data())->close();
        return;
    }
    const QEvent::Type type = item.event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::InputMethod) {
        // Sent, not spontaneous: Qt tries the window's shortcuts on such a key before the field.
        QCoreApplication::sendEvent(item.target, item.event.get());
    } else if (IsPointerInput(type)) {
        DeliverPointer(item.target, *item.event, item.place);
    } else {
        QCoreApplication::instance()->notify(item.target, item.event.get());
    }
}

}  // namespace

UserInputHold::UserInputHold() { InputLine::Instance().Begin(); }

UserInputHold::~UserInputHold() { InputLine::Instance().End(); }

}  // namespace morvane
