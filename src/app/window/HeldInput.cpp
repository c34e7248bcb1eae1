#include "app/window/HeldInput.h"

#include <private/qguiapplication_p.h>
#include <qpa/qplatforminputcontext.h>
#include <qpa/qplatformintegration.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QInputEvent>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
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
#include <optional>

namespace morvane {
namespace {

constexpr std::chrono::milliseconds kRetry(20);
// How long a held key that the input method has taken may keep the rest waiting: an input method
// answers over D-Bus and hands back, a moment later, a key that it does not use; a key that it
// uses without showing anything gives no sign at all.
constexpr std::chrono::milliseconds kInputMethodVerdict(300);
// After the input method has shown or committed text for a key, the time left for it to hand
// the key back after all.
constexpr std::chrono::milliseconds kInputMethodSettle(30);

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

// `delivered` names the event while it is handed on, so the line lets it pass.
void DeliverPointer(QObject* target, const QEvent& held, const Place& at, const QEvent*& delivered) {
    if (held.type() == QEvent::Wheel) {
        const auto& wheel = static_cast<const QWheelEvent&>(held);
        const QWheelEvent now(at.local, at.global, wheel.pixelDelta(), wheel.angleDelta(), wheel.buttons(),
                              wheel.modifiers(), wheel.phase(), wheel.inverted(), Qt::MouseEventNotSynthesized,
                              wheel.pointingDevice());
        Restored<QWheelEvent> event(wheel, now);
        delivered = &event;
        QCoreApplication::instance()->notify(target, &event);
        return;
    }
    const auto& mouse = static_cast<const QMouseEvent&>(held);
    const QMouseEvent now(mouse.type(), at.local, at.scene, at.global, mouse.button(), mouse.buttons(),
                          mouse.modifiers(), mouse.pointingDevice());
    Restored<QMouseEvent> event(mouse, now);
    delivered = &event;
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

// A held key that the input method has been given and not yet answered for.
struct KeyAtInputMethod {
    QEvent::Type type;
    quint32 scanCode, virtualKey;
};

bool IsKey(QEvent::Type type) { return type == QEvent::KeyPress || type == QEvent::KeyRelease; }

// The platform's input method (IBus, Fcitx, compose), or none.
QPlatformInputContext* PlatformInputMethod() {
    const QPlatformIntegration* platform = QGuiApplicationPrivate::platformIntegration();
    return platform != nullptr ? platform->inputContext() : nullptr;
}

// The line of held input, one for the program; it filters the application's events while it
// holds or has input to hand on.
class InputLine final : public QObject {
public:
    static InputLine& Instance() {
        static auto* line = new InputLine(QCoreApplication::instance());
        return *line;
    }

    void Begin();
    void End() {
        if (--m_depth == 0) Schedule();
        SyncInputMethod();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit InputLine(QObject* parent);

    // Live input waits behind the line while anything waits.
    [[nodiscard]] bool Holding() const { return m_depth > 0 || !m_line.empty() || m_atInputMethod.has_value(); }
    // While input is held rather than handed on, no field takes the input method: its keys reach
    // the window as they are and are held, to be offered to it when they are handed on.
    [[nodiscard]] bool InputMethodOff() const { return m_depth > 0 || (!m_line.empty() && !m_replaying); }
    void Watch(bool on);
    void SyncInputMethod();
    bool AnswerInputMethodQuery(QObject* watched, QEvent* event);
    bool FilterInputMethodVerdict(QObject* watched, const QEvent* event);
    void Hold(QObject* target, const QEvent* event);
    void Schedule();
    void HandOn();
    void Finish();
    [[nodiscard]] bool ReadyToReplay();
    void FocusWindowChanged(QWindow* window);
    void Deliver(HeldItem& item);
    void DeliverKey(HeldItem& item);
    [[nodiscard]] bool OfferToInputMethod(QKeyEvent& key);
    void InputMethodAnswered();

    int m_depth = 0;
    bool m_watching = false;
    bool m_replaying = false;
    bool m_scheduled = false;
    bool m_imOff = false;
    bool m_answeringQuery = false;
    // Events being handed on now, and what Qt makes of them, pass the filter.
    int m_delivering = 0;
    const QEvent* m_delivered = nullptr;
    // The last of the program's windows that had the focus, whether it was a box, and whether the
    // user has left it for another program (see ReadyToReplay).
    QPointer<QWindow> m_lastFocus;
    bool m_lastFocusWasBox = false;
    bool m_userLeft = false;
    bool m_activationAsked = false;
    std::optional<KeyAtInputMethod> m_atInputMethod;
    QTimer m_verdict;
    std::deque<HeldItem> m_line;
};

InputLine::InputLine(QObject* parent) : QObject(parent) {
    m_verdict.setSingleShot(true);
    connect(&m_verdict, &QTimer::timeout, this, [this] {
        m_atInputMethod.reset();
        Schedule();
    });
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &InputLine::FocusWindowChanged);
}

// The composition in the focused field is committed first, as a click elsewhere commits it: what
// the user composed before asking belongs to that field, before the command reads it.
void InputLine::Begin() {
    if (m_depth++ == 0 && !m_watching) QGuiApplication::inputMethod()->commit();
    m_replaying = false;
    Watch(true);
    SyncInputMethod();
}

void InputLine::Watch(bool on) {
    if (on == m_watching) return;
    m_watching = on;
    if (on) {
        QCoreApplication::instance()->installEventFilter(this);
    } else {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

// Tells the input method when the focused field stops or starts taking it (see InputMethodOff).
void InputLine::SyncInputMethod() {
    if (InputMethodOff() == m_imOff) return;
    m_imOff = InputMethodOff();
    QGuiApplication::inputMethod()->update(Qt::ImEnabled);
}

bool InputLine::AnswerInputMethodQuery(QObject* watched, QEvent* event) {
    auto* query = static_cast<QInputMethodQueryEvent*>(event);
    if (m_answeringQuery || !m_imOff || !(query->queries() & Qt::ImEnabled)) return false;
    m_answeringQuery = true;
    QCoreApplication::sendEvent(watched, event);
    m_answeringQuery = false;
    query->setValue(Qt::ImEnabled, false);
    return true;
}

// The input method answers a key it was given with text (the key is used) or by handing the key
// back to the window (it is not): either lets the line go on; both pass the filter.
bool InputLine::FilterInputMethodVerdict(QObject* watched, const QEvent* event) {
    if (!m_atInputMethod) return false;
    if (event->type() == QEvent::InputMethod) {
        m_verdict.start(kInputMethodSettle);
        return true;
    }
    const QEvent::Type type = event->type();
    if (!IsKey(type) && type != QEvent::ShortcutOverride) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->nativeScanCode() != m_atInputMethod->scanCode || key->nativeVirtualKey() != m_atInputMethod->virtualKey) {
        return false;
    }
    if (type == QEvent::ShortcutOverride && m_atInputMethod->type == QEvent::KeyPress) {
        // The key handed back is tried as a shortcut first; when one takes it, nothing follows.
        m_verdict.start(kInputMethodSettle);
        return true;
    }
    if (type != m_atInputMethod->type || !watched->isWindowType()) return false;
    InputMethodAnswered();
    return true;
}

void InputLine::InputMethodAnswered() {
    m_verdict.stop();
    m_atInputMethod.reset();
    Schedule();
}

bool InputLine::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::InputMethodQuery) return IsInOrdinaryWindow(watched) && AnswerInputMethodQuery(watched, event);
    // The type first: the filter also sees events to objects that are being destroyed.
    const bool relevant = IsWindowInput(type) || IsTouchOrTablet(type) || type == QEvent::ShortcutOverride ||
                          type == QEvent::InputMethod || type == QEvent::Close;
    if (!relevant || !Holding() || event == m_delivered || !IsInOrdinaryWindow(watched)) return false;
    if (FilterInputMethodVerdict(watched, event)) return false;
    // The input method takes no key while input is held, so what it sends meanwhile finishes the
    // composition that the hold committed (IBus answers the commit with the text once more, and
    // with an empty preedit): it belongs to the field that had the composition, at once.
    if (type == QEvent::InputMethod) return false;
    // What Qt makes of a piece being handed on (shortcut checks, the field's own events) is not
    // live input; a live event comes from the window system, spontaneously.
    if (m_delivering > 0 && !event->spontaneous()) return false;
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
    if (!watched->isWindowType()) return false;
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
    SyncInputMethod();
}

void InputLine::Schedule() {
    if (m_scheduled) return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_scheduled = false;
            HandOn();
        },
        Qt::QueuedConnection);
}

// In order, until the line is empty, a hold begins or the input method has a key to answer. The
// next turn is asked for before each piece: a piece that opens a menu or a box runs that one's
// event loop, where the line goes on, so the pieces after it go to that menu or box.
void InputLine::HandOn() {
    if (m_depth > 0 || m_atInputMethod) return;
    if (m_line.empty()) {
        Finish();
        return;
    }
    if (!m_replaying && !ReadyToReplay()) return;
    m_replaying = true;
    SyncInputMethod();
    while (m_depth == 0 && !m_atInputMethod && !m_line.empty()) {
        Schedule();
        HeldItem item = std::move(m_line.front());
        m_line.pop_front();
        Deliver(item);
    }
}

void InputLine::Finish() {
    m_replaying = false;
    m_activationAsked = false;
    SyncInputMethod();
    Watch(false);
}

// Qt drops input to a window that a modal box blocks: the line waits until the box that was open
// when it ended has been answered. Shortcuts act only in the active window, and input belongs to
// this program only while one of its windows is active: while none is, the line waits for it
// (FocusWindowChanged runs it again). When a box of ours was the last to be active and is gone,
// the window below it is asked to become active (offscreen or without a window manager, nothing
// else gives the activation back); a window that the user has left for another program is not.
bool InputLine::ReadyToReplay() {
    if (QGuiApplication::modalWindow() != nullptr) {
        QTimer::singleShot(kRetry, this, &InputLine::Schedule);
        return false;
    }
    if (QGuiApplication::focusWindow() != nullptr) return true;
    QWindow* window = WindowOf(m_line.front().target);
    if (m_lastFocusWasBox && !m_userLeft && !m_activationAsked && window != nullptr) {
        m_activationAsked = true;
        window->requestActivate();
    }
    return false;
}

// The user left when the activation went away from a window that still shows.
void InputLine::FocusWindowChanged(QWindow* window) {
    if (window == nullptr) {
        m_userLeft = m_lastFocus != nullptr && m_lastFocus->isVisible();
        return;
    }
    m_lastFocus = window;
    m_lastFocusWasBox = window->modality() != Qt::NonModal;
    m_userLeft = false;
    if (m_watching && !m_line.empty()) Schedule();
}

void InputLine::Deliver(HeldItem& item) {
    if (item.target == nullptr) return;
    ++m_delivering;
    const QEvent::Type type = item.event == nullptr ? QEvent::Close : item.event->type();
    if (item.event == nullptr) {
        static_cast<QWidget*>(item.target.data())->close();
    } else if (IsKey(type)) {
        DeliverKey(item);
    } else if (IsPointerInput(type)) {
        DeliverPointer(item.target, *item.event, item.place, m_delivered);
    } else {
        m_delivered = item.event.get();
        QCoreApplication::instance()->notify(item.target, item.event.get());
    }
    m_delivered = nullptr;
    --m_delivering;
}

// As the platform hands on a live key: to the input method of what has the focus now, and to the
// window (the focus window now: a menu or box that an earlier piece opened) only when the input
// method does not take it. Sent, not spontaneous: Qt tries the window's shortcuts on such a key
// before the field.
void InputLine::DeliverKey(HeldItem& item) {
    auto& key = static_cast<QKeyEvent&>(*item.event);
    if (OfferToInputMethod(key)) return;
    QWindow* focus = QGuiApplication::focusWindow();
    QCoreApplication::sendEvent(focus != nullptr ? focus : item.target.data(), &key);
}

bool InputLine::OfferToInputMethod(QKeyEvent& key) {
    QPlatformInputContext* inputMethod = PlatformInputMethod();
    if (inputMethod == nullptr || !inputMethod->inputMethodAccepted()) return false;
    m_atInputMethod = KeyAtInputMethod{key.type(), key.nativeScanCode(), key.nativeVirtualKey()};
    if (!inputMethod->filterEvent(&key)) {
        m_atInputMethod.reset();
        return false;
    }
    // Answered already (text shown, or the key handed back) or not yet: wait for a sign or the time.
    if (m_atInputMethod && !m_verdict.isActive()) m_verdict.start(kInputMethodVerdict);
    return true;
}

}  // namespace

UserInputHold::UserInputHold() { InputLine::Instance().Begin(); }

UserInputHold::~UserInputHold() { InputLine::Instance().End(); }

}  // namespace morvane
