#include "lookup/net/NameCache.h"

#include <algorithm>
#include <asio/post.hpp>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "lookup/FetchError.h"
#include "lookup/HttpText.h"
#include "lookup/net/NameResolver.h"

namespace morvane {
namespace {

using tcp = asio::ip::tcp;

std::atomic<std::size_t> g_abandoned{0};

struct Kept {
    std::vector<tcp::endpoint> found;
    NameCache::Clock::time_point expires;
};

struct Asker {
    std::uint64_t id;
    asio::io_context* io;
    NameCache::Handler done;
};

}  // namespace

// One resolution under way; abandoned while it has no askers.
struct NameCache::Flight {
    std::vector<Asker> askers;
};

struct NameCache::State {
    std::function<Clock::time_point()> now;
    std::mutex mutex;
    std::map<std::string, Kept> kept;                        // by lower-case name
    std::map<std::string, std::shared_ptr<Flight>> running;  // by lower-case name
    std::uint64_t nextId = 1;

    void Keep(const std::string& key, std::vector<tcp::endpoint> found) {
        const Clock::time_point at = now();
        std::erase_if(kept, [&](const auto& entry) { return entry.second.expires <= at; });
        if (kept.size() >= kCapacity) {
            kept.erase(std::ranges::min_element(kept, {}, [](const auto& e) { return e.second.expires; }));
        }
        kept[key] = {std::move(found), at + kKeepTime};
    }
};

// An asker of a running resolution; leaving makes the resolution abandoned when it was the last.
class NameCache::Waiting final : public NameCache::Ticket {
public:
    Waiting(std::shared_ptr<State> state, std::string key, std::shared_ptr<Flight> flight, std::uint64_t id)
        : m_state(std::move(state)), m_key(std::move(key)), m_flight(std::move(flight)), m_id(id) {}
    ~Waiting() override {
        std::lock_guard lock(m_state->mutex);
        auto& askers = m_flight->askers;
        const auto before = askers.size();
        std::erase_if(askers, [&](const Asker& a) { return a.id == m_id; });
        const auto found = m_state->running.find(m_key);
        const bool running = found != m_state->running.end() && found->second == m_flight;
        if (running && before > 0 && askers.empty()) ++g_abandoned;
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

private:
    std::shared_ptr<State> m_state;
    std::string m_key;
    std::shared_ptr<Flight> m_flight;
    std::uint64_t m_id;
};

NameCache::NameCache(std::function<Clock::time_point()> now) : m_state(std::make_shared<State>()) {
    m_state->now = std::move(now);
}

NameCache::~NameCache() = default;

std::unique_ptr<NameCache::Ticket> NameCache::Ask(asio::io_context& io, const std::string& name, Handler done) {
    const std::string key = LowerCase(name);
    std::lock_guard lock(m_state->mutex);
    const auto kept = m_state->kept.find(key);
    if (kept != m_state->kept.end() && kept->second.expires > m_state->now()) {
        asio::post(io, [done = std::move(done), found = kept->second.found] { done({}, found); });
        return std::make_unique<Ticket>();
    }
    const std::uint64_t id = m_state->nextId++;
    auto& flight = m_state->running[key];
    if (flight) {
        if (flight->askers.empty()) --g_abandoned;  // taken up again
        flight->askers.push_back({id, &io, std::move(done)});
        return std::make_unique<Waiting>(m_state, key, flight, id);
    }
    if (g_abandoned.load() >= kAbandonedLimit) {
        m_state->running.erase(key);
        throw FetchError("name lookups are not answering", FailureCause::NameNotFound);
    }
    flight = std::make_shared<Flight>();
    flight->askers.push_back({id, &io, std::move(done)});
    try {
        NameResolver::Start(name, [state = m_state, key, flight](std::error_code error, auto found) {
            Finish(state, key, flight, error, std::move(found));
        });
    } catch (...) {
        m_state->running.erase(key);
        throw;
    }
    return std::make_unique<Waiting>(m_state, key, flight, id);
}

// On the resolution's thread: keeps a success and tells every asker still waiting.
void NameCache::Finish(const std::shared_ptr<State>& state, const std::string& key,
                       const std::shared_ptr<Flight>& flight, std::error_code error, std::vector<tcp::endpoint> found) {
    std::lock_guard lock(state->mutex);
    const auto running = state->running.find(key);
    if (running != state->running.end() && running->second == flight) state->running.erase(running);
    if (!error && !found.empty()) state->Keep(key, found);
    if (flight->askers.empty()) --g_abandoned;
    for (Asker& asker : std::exchange(flight->askers, {})) {
        asio::post(*asker.io, [done = std::move(asker.done), error, found] { done(error, found); });
    }
}

std::size_t NameCache::AbandonedCount() { return g_abandoned.load(); }

}  // namespace morvane
