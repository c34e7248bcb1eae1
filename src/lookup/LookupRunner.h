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
    bool Https = false;        // HttpClient::SetHttpsAllowed for every client
    bool MetaRefresh = false;  // HttpClient::SetMetaRefresh for every client
    HttpLimits Limits;         // per lookup, as HttpClient::SetLimits
    int Jobs = 1;              // lookups at once, 1 to 64
    // Every client the run makes is handed here once, before its first lookup (a trace, a proxy).
    std::function<void(HttpClient&)> Configure;
};

// One address's lookup as the run reports it.
struct LookupOutcome {
    std::size_t Index = 0;                   // the address's place in the input, from 0
    std::string Address;                     // as given
    std::optional<std::string> Destination;  // what LookUpDestination returned; none on failure
    std::exception_ptr Failure;              // LookupFailure or AddressTextError; null on success
    std::vector<Hop> Hops;                   // in order, as the client reported them
};

// Runs the lookups of a stream of addresses. An address with "scheme://" and the addresses without
// one that follow it form a group, looked up in order by one client, so that each relative address
// resolves against the lookup before it. With Jobs == 1 one client serves the whole run (its
// cookies and HSTS notes carry over from group to group).
//
//   runner.Run(next, deliver) calls deliver({0, "http://a/", "http://b/", ...}) when a redirects to b
class LookupRunner {
public:
    explicit LookupRunner(RunnerOptions options);

    // Takes addresses from `next` until it returns none and hands each outcome to `deliver`, in
    // input order, on the calling thread. Returns when every outcome is delivered.
    void Run(const std::function<std::optional<std::string>()>& next,
             const std::function<void(LookupOutcome&&)>& deliver);

private:
    RunnerOptions m_options;
};

}  // namespace morvane
