#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lookup/HttpClient.h"

namespace morvane {

// How a run of many lookups goes.
struct RunnerOptions {
    static constexpr int kMaxJobs = 64;

    bool Https = false;        // HttpClient::SetHttpsAllowed for every client
    bool MetaRefresh = false;  // HttpClient::SetMetaRefresh for every client
    HttpLimits Limits;         // per lookup, as HttpClient::SetLimits
    int Jobs = 1;              // groups looked up at once, 1 to kMaxJobs (clamped)
    // Every client the run makes is handed here once, before its first lookup (a trace, a proxy).
    // With Jobs > 1 it is called on the worker thread that will use the client, so it must be
    // thread-safe, and so must whatever it installs on the client.
    std::function<void(HttpClient&)> Configure;
};

// One address's lookup as the run reports it.
struct LookupOutcome {
    std::size_t Index = 0;                   // the address's place in the input, from 0
    std::string Address;                     // as given
    std::optional<std::string> Destination;  // what LookUpDestination returned; none on failure
    // LookupFailure or AddressTextError from the lookup, or the refusal the input came with;
    // null on success
    std::exception_ptr Failure;
    std::vector<Hop> Hops;  // in order, as the client reported them
};

// One item of input for RunInputs: an address, or a place in the input that cannot be one (a line
// too long to hold, say). A refused item is never looked up: it is reported in its place with
// `Refusal` as its failure, and it ends the group before it.
struct RunnerInput {
    std::string Address;
    std::exception_ptr Refusal;
};

// Runs the lookups of a stream of addresses. An address with "scheme://" (IsAbsoluteAddress) and
// the addresses without one that follow it form a group, looked up in order by one client, so
// that each relative address resolves against the lookup before it; relative addresses before
// the first absolute one form a group too.
//
// Jobs == 1: one client serves the whole run, one lookup after another; its cookies, HSTS notes
// and current address carry over from group to group, as in the window.
// Jobs == K > 1: K worker threads, each with a client of its own, take groups in input order;
// each group starts as a new visitor (HttpClient::ForgetVisitor), so that no result depends on
// which worker ran the group before. The clients share one connection pool (K idle connections
// per host, 4 K in all, or the client's own limits where those are more), one name cache and one
// TLS context (trust set-up and sessions). At most K groups run at once, and at most 4 K addresses are
// taken from the input and not yet delivered: `next` is not called while that window is full.
// `next` is then called on a reader thread of the run's own, one call at a time.
//
// Outcomes reach `deliver` on the calling thread, in input order, each as soon as every earlier
// one has been delivered. When `next` or `deliver` throws, or a lookup throws anything but its
// failure, no more input is read, the lookups under way are let finish (the limits bound them),
// the outcomes before the failure of `next` are delivered, and Run rethrows once every thread has
// ended (so a `next` that never returns holds Run too).
//
//   runner.Run(next, deliver) calls deliver({0, "http://a/", "http://b/", ...}) when a redirects to b
class LookupRunner {
public:
    explicit LookupRunner(RunnerOptions options);

    // Takes addresses from `next` until it returns none and hands each outcome to `deliver`.
    // Returns when every outcome is delivered.
    void Run(const std::function<std::optional<std::string>()>& next,
             const std::function<void(LookupOutcome&&)>& deliver);

    // As Run, with refused items among the addresses.
    void RunInputs(const std::function<std::optional<RunnerInput>()>& next,
                   const std::function<void(LookupOutcome&&)>& deliver);

private:
    void RunInTurn(const std::function<std::optional<RunnerInput>()>& next,
                   const std::function<void(LookupOutcome&&)>& deliver);
    void RunAtOnce(const std::function<std::optional<RunnerInput>()>& next,
                   const std::function<void(LookupOutcome&&)>& deliver);

    RunnerOptions m_options;
};

}  // namespace morvane
