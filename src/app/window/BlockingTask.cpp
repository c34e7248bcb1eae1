/*
 * Keeps the calling thread in a local event loop while a worker runs, then passes on the worker's
 * exception, if there was one.
 */
#include "app/window/BlockingTask.h"

#include <QApplication>
#include <QEventLoop>
#include <atomic>
#include <exception>
#include <thread>

#include "app/window/HeldInput.h"

namespace morvane {
namespace {

class BusyCursor final {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    Q_DISABLE_COPY_MOVE(BusyCursor)
};

}  // namespace

void RunAndWait(const std::function<void()>& work) {
    std::exception_ptr error;
    std::atomic<bool> done{false};
    QEventLoop loop;
    {
        // Destruction runs in reverse: the worker is joined first, then the input hold and cursor
        // end, so `error` is read only after the join.
        const BusyCursor busy;
        const UserInputHold hold;
        const std::jthread worker([&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
            // Queued, so a quit posted just before exec() starts is still delivered inside it.
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        // exec() answers -1 at once while the application is quitting; the worker is then
        // simply waited for.
        while (!done && loop.exec() == 0) {
        }
    }
    if (error) std::rethrow_exception(error);
}

}  // namespace morvane
