#include "lookup/LookupRunner.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "lookup/DestinationLookup.h"
#include "lookup/LookupQueue.h"
#include "lookup/address/Address.h"
#include "lookup/net/ConnectionPool.h"
#include "lookup/net/NameCache.h"
#include "lookup/net/TlsContext.h"

namespace morvane {
namespace {

// What the clients of one run share: nothing of a visitor's, only what makes the next request
// cheaper. Made once per run; null members leave a client with its own.
struct SharedByClients {
    std::shared_ptr<ConnectionPool> pool;
    std::shared_ptr<NameCache> names;
    std::shared_ptr<TlsContext> tls;
};

// Jobs workers at once each hold a connection to the same host, and put it back together: the
// pool keeps that many per host (and four times that many in all) where a client alone keeps 6
// and 16, so that a run does not close connections only to open them again.
SharedByClients MakeShared(int jobs) {
    PoolLimits limits;
    limits.PerKey = std::max(limits.PerKey, static_cast<std::size_t>(jobs));
    limits.Total = std::max(limits.Total, 4 * static_cast<std::size_t>(jobs));
    return {std::make_shared<ConnectionPool>(limits), std::make_shared<NameCache>(), std::make_shared<TlsContext>()};
}

// A client as the run's options set it up, sharing `shared`, reporting its hops into `hops`.
std::unique_ptr<HttpClient> MakeClient(const RunnerOptions& options, const SharedByClients& shared,
                                       std::vector<Hop>& hops) {
    auto client = std::make_unique<HttpClient>();
    client->SetHttpsAllowed(options.Https);
    client->SetMetaRefresh(options.MetaRefresh);
    client->SetLimits(options.Limits);
    client->SetHopObserver([&hops](const Hop& hop) { hops.push_back(hop); });
    client->SetConnectionPool(shared.pool);
    client->SetNameCache(shared.names);
    client->SetTlsContext(shared.tls);
    if (options.Configure) options.Configure(*client);
    return client;
}

LookupOutcome LookUp(HttpClient& client, std::vector<Hop>& hops, std::size_t index, std::string address) {
    LookupOutcome outcome{index, std::move(address), {}, {}, {}};
    hops.clear();
    try {
        outcome.Destination = LookUpDestination(client, outcome.Address);
    } catch (const LookupFailure&) {
        outcome.Failure = std::current_exception();
    } catch (const AddressTextError&) {
        outcome.Failure = std::current_exception();
    }
    outcome.Hops = std::move(hops);
    return outcome;
}

// The first failure of any thread of a run, rethrown by Run once all have ended.
class FirstFailure {
public:
    void Keep(std::exception_ptr failure) {
        std::lock_guard lock(m_mutex);
        if (!m_failure) m_failure = std::move(failure);
    }
    void RethrowIfAny() {
        std::lock_guard lock(m_mutex);
        if (m_failure) std::rethrow_exception(m_failure);
    }

private:
    std::mutex m_mutex;
    std::exception_ptr m_failure;
};

void ReadInput(const std::function<std::optional<RunnerInput>()>& next, LookupQueue& queue) {
    while (queue.WaitForRoom()) {
        std::optional<RunnerInput> input;
        try {
            input = next();
        } catch (...) {
            queue.EndInput(std::current_exception());
            return;
        }
        if (!input) break;
        const bool absolute = !input->Refusal && IsAbsoluteAddress(input->Address);
        queue.Add(std::move(*input), absolute);
    }
    queue.EndInput(nullptr);
}

// One worker: a client made when its first group comes, a new visitor for every group.
void Work(const RunnerOptions& options, const SharedByClients& shared, LookupQueue& queue) {
    std::vector<Hop> hops;  // outlives the client that fills it
    std::unique_ptr<HttpClient> client;
    while (std::shared_ptr<LookupQueue::Group> group = queue.TakeGroup()) {
        if (!client) client = MakeClient(options, shared, hops);
        client->ForgetVisitor();
        while (std::optional<LookupQueue::Item> item = queue.NextOf(*group)) {
            queue.Finish(LookUp(*client, hops, item->index, std::move(item->address)));
        }
    }
}

// Runs `body` on a new thread; a failure that leaves it stops the whole run.
std::thread Start(LookupQueue& queue, FirstFailure& failure, std::function<void()> body) {
    return std::thread([&queue, &failure, body = std::move(body)] {
        try {
            body();
        } catch (...) {
            failure.Keep(std::current_exception());
            queue.Stop();
        }
    });
}

}  // namespace

LookupRunner::LookupRunner(RunnerOptions options) : m_options(std::move(options)) {
    m_options.Jobs = std::clamp(m_options.Jobs, 1, RunnerOptions::kMaxJobs);
}

void LookupRunner::Run(const std::function<std::optional<std::string>()>& next,
                       const std::function<void(LookupOutcome&&)>& deliver) {
    RunInputs(
        [&next]() -> std::optional<RunnerInput> {
            std::optional<std::string> address = next();
            if (!address) return std::nullopt;
            return RunnerInput{std::move(*address), nullptr};
        },
        deliver);
}

void LookupRunner::RunInputs(const std::function<std::optional<RunnerInput>()>& next,
                             const std::function<void(LookupOutcome&&)>& deliver) {
    if (m_options.Jobs == 1) {
        RunInTurn(next, deliver);
    } else {
        RunAtOnce(next, deliver);
    }
}

void LookupRunner::RunInTurn(const std::function<std::optional<RunnerInput>()>& next,
                             const std::function<void(LookupOutcome&&)>& deliver) {
    std::vector<Hop> hops;  // outlives the client that fills it
    const std::unique_ptr<HttpClient> client = MakeClient(m_options, {}, hops);
    std::size_t index = 0;
    while (std::optional<RunnerInput> input = next()) {
        if (input->Refusal) {
            deliver(LookupOutcome{index++, std::move(input->Address), {}, input->Refusal, {}});
        } else {
            deliver(LookUp(*client, hops, index++, std::move(input->Address)));
        }
    }
}

void LookupRunner::RunAtOnce(const std::function<std::optional<RunnerInput>()>& next,
                             const std::function<void(LookupOutcome&&)>& deliver) {
    LookupQueue queue(4 * static_cast<std::size_t>(m_options.Jobs));
    const SharedByClients shared = MakeShared(m_options.Jobs);
    FirstFailure failure;
    std::vector<std::thread> threads;
    try {
        threads.push_back(Start(queue, failure, [&] { ReadInput(next, queue); }));
        for (int i = 0; i < m_options.Jobs; ++i) {
            threads.push_back(Start(queue, failure, [&] { Work(m_options, shared, queue); }));
        }
        while (std::optional<LookupOutcome> outcome = queue.NextOutcome()) {
            deliver(std::move(*outcome));
            queue.Delivered();
        }
    } catch (...) {
        failure.Keep(std::current_exception());
        queue.Stop();
    }
    for (std::thread& thread : threads) thread.join();
    failure.RethrowIfAny();
    if (std::exception_ptr inputFailure = queue.InputFailure()) std::rethrow_exception(inputFailure);
}

}  // namespace morvane
