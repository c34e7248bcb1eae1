#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lookup/LookupRunner.h"

namespace morvane {

// What LookupRunner's threads share when several groups run at once: the groups waiting for a
// worker, and the window of addresses taken from the input whose outcomes are not yet delivered.
// One reader adds input, workers take groups and finish their addresses, one deliverer takes the
// outcomes in input order. Every wait ends when Stop() is called.
//
//   reader:    while (q.WaitForRoom()) q.Add(...);  q.EndInput(failure);
//   worker:    while (auto g = q.TakeGroup()) while (auto a = q.NextOf(*g)) q.Finish(Look(*a));
//   deliverer: while (auto o = q.NextOutcome()) { deliver(*o); q.Delivered(); }
class LookupQueue {
public:
    struct Item {
        std::size_t index;
        std::string address;
    };
    struct Group;

    explicit LookupQueue(std::size_t window) : m_window(window) {}

    // Reader. Waits until fewer than `window` items are taken and undelivered; false on Stop().
    bool WaitForRoom();
    // Takes the next input item: an absolute address starts a group, a relative one joins the
    // last (or starts the first), a refused one ends the last and waits for delivery as it is.
    void Add(RunnerInput input, bool absolute);
    // No more input; `failure` (may be null) is what ended it, handed out by InputFailure().
    void EndInput(std::exception_ptr failure);

    // Worker. The next group in input order; null once the input has ended and every group is
    // taken, or on Stop().
    std::shared_ptr<Group> TakeGroup();
    // The group's next address; none once the group is complete and done, or on Stop().
    std::optional<Item> NextOf(Group& group);
    void Finish(LookupOutcome outcome);

    // Deliverer. The next outcome in input order; none when all are delivered (or on Stop()).
    std::optional<LookupOutcome> NextOutcome();
    // The outcome NextOutcome gave has been handed on: its place in the window is free.
    void Delivered();

    // Ends every wait; later calls wait no more.
    void Stop();
    [[nodiscard]] std::exception_ptr InputFailure();

private:
    void CloseOpenGroup();
    [[nodiscard]] bool FrontReady() const;

    const std::size_t m_window;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_taken = 0;      // items added so far
    std::size_t m_delivered = 0;  // items whose outcome was handed on
    std::deque<std::optional<LookupOutcome>> m_outcomes;  // item m_delivered + i
    std::deque<std::shared_ptr<Group>> m_waiting;         // not yet taken by a worker
    std::shared_ptr<Group> m_open;                         // the group a relative address joins
    bool m_inputEnded = false;
    bool m_stopped = false;
    std::exception_ptr m_inputFailure;
};

}  // namespace morvane
