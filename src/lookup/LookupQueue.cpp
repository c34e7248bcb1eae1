/*
 * Passes addresses from one reader to the workers, and their outcomes in input order to one
 * deliverer. Add gives an address a slot in m_outcomes and, unless it is refused, a place in a
 * group; Finish fills the slot, and NextOutcome waits for the front one. One mutex guards all of
 * this, and one condition variable serves waits for different things, hence notify_all. m_outcomes
 * holds m_taken - m_delivered slots, which ties an index to its slot.
 */
#include "lookup/LookupQueue.h"

#include <utility>

namespace morvane {

// Shared by the reader, which may still append, and the worker that took it; both fields need the
// queue's m_mutex.
struct LookupQueue::Group {
    std::deque<Item> items;
    bool complete = false;  // no more items will join
};

bool LookupQueue::WaitForRoom() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopped || m_taken - m_delivered < m_window; });
    return !m_stopped;
}

void LookupQueue::Add(RunnerInput input, bool absolute) {
    std::lock_guard lock(m_mutex);
    const std::size_t index = m_taken++;
    if (input.Refusal) {
        CloseOpenGroup();
        m_outcomes.emplace_back(LookupOutcome{index, std::move(input.Address), {}, input.Refusal, {}});
    } else {
        if (absolute || !m_open) {
            CloseOpenGroup();
            m_open = std::make_shared<Group>();
            // Queued while still open, so a worker can start before later addresses join.
            m_waiting.push_back(m_open);
        }
        m_open->items.push_back(Item{index, std::move(input.Address)});
        // The empty slot is made under the same lock as the item, so Finish finds it in place.
        m_outcomes.emplace_back();
    }
    m_changed.notify_all();
}

void LookupQueue::EndInput(std::exception_ptr failure) {
    std::lock_guard lock(m_mutex);
    m_inputEnded = true;
    m_inputFailure = std::move(failure);
    CloseOpenGroup();
    m_changed.notify_all();
}

// Call with m_mutex held and notify afterwards, as a worker in NextOf may be waiting for complete.
void LookupQueue::CloseOpenGroup() {
    if (m_open) m_open->complete = true;
    m_open.reset();
}

std::shared_ptr<LookupQueue::Group> LookupQueue::TakeGroup() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopped || !m_waiting.empty() || m_inputEnded; });
    if (m_stopped || m_waiting.empty()) return nullptr;
    std::shared_ptr<Group> group = std::move(m_waiting.front());
    m_waiting.pop_front();
    return group;
}

std::optional<LookupQueue::Item> LookupQueue::NextOf(Group& group) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_stopped || !group.items.empty() || group.complete; });
    if (m_stopped || group.items.empty()) return std::nullopt;
    Item item = std::move(group.items.front());
    group.items.pop_front();
    return item;
}

void LookupQueue::Finish(LookupOutcome outcome) {
    std::lock_guard lock(m_mutex);
    // With 5 delivered, index 7 belongs in slot 2.
    const std::size_t at = outcome.Index - m_delivered;
    m_outcomes[at] = std::move(outcome);
    if (at == 0) m_changed.notify_all();
}

bool LookupQueue::FrontReady() const { return !m_outcomes.empty() && m_outcomes.front().has_value(); }

std::optional<LookupOutcome> LookupQueue::NextOutcome() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopped || FrontReady() || (m_inputEnded && m_outcomes.empty()); });
    if (m_stopped || !FrontReady()) return std::nullopt;
    std::optional<LookupOutcome> outcome = std::move(m_outcomes.front());
    // A moved-from optional still has a value, so FrontReady would stay true without this.
    m_outcomes.front().reset();  // still holds its place in the window until Delivered()
    return outcome;
}

void LookupQueue::Delivered() {
    std::lock_guard lock(m_mutex);
    m_outcomes.pop_front();
    ++m_delivered;
    m_changed.notify_all();
}

void LookupQueue::Stop() {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_changed.notify_all();
}

std::exception_ptr LookupQueue::InputFailure() {
    std::lock_guard lock(m_mutex);
    return m_inputFailure;
}

}  // namespace morvane
