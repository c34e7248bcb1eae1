#include "app/window/BlockingTask.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <exception>
#include <thread>

namespace morvane {
namespace {

class BusyCursor final {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    Q_DISABLE_COPY_MOVE(BusyCursor)
};

// A close request (the window manager's close button) is not user input to Qt, so the local loop
// would carry it out while the work still runs; it waits its turn like the rest of the input.
class HeldCloseRequests final : public QObject {
public:
    HeldCloseRequests() { qApp->installEventFilter(this); }
    ~HeldCloseRequests() override {
        qApp->removeEventFilter(this);
        for (const QPointer<QWidget>& window : m_held) {
            if (window) QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
        }
    }
    Q_DISABLE_COPY_MOVE(HeldCloseRequests)

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close || !watched->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow()) return false;
        if (!m_held.contains(window)) m_held.append(window);
        event->ignore();
        return true;
    }

private:
    QList<QPointer<QWidget>> m_held;
};

}  // namespace

void RunAndWait(const std::function<void()>& work) {
    std::exception_ptr error;
    std::atomic<bool> done{false};
    QEventLoop loop;
    {
        const BusyCursor busy;
        const HeldCloseRequests closes;
        const std::jthread worker([&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        // exec() answers -1 at once while the application is quitting; the worker is then
        // simply waited for.
        while (!done && loop.exec(QEventLoop::ExcludeUserInputEvents) == 0) {
        }
    }
    if (error) std::rethrow_exception(error);
}

}  // namespace morvane
