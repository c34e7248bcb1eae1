#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/FailureKind.h"
#include "lookup/HttpClient.h"

namespace morvane::cli {

// One lookup as `lookup --json` reports it.
struct LookupReport {
    std::string Address;                     // as given
    std::optional<std::string> Destination;  // the line lookup prints; none on failure
    std::optional<std::string> Error;        // the cause standard error names; none on success
    std::optional<FailureKind> Kind;         // the failure's kind; none on success
    std::vector<Hop> Hops;                   // in order, as the client reported them
};

// The report as one line of JSON, without its line feed:
//
//   {"address":"http://a/","destination":"http://b/","error":null,"code":null,"exit":0,
//    "redirects":1,"hops":[{"address":"http://a/","status":302,"kind":"redirect"},...]}
//                                                                          (all on one line)
//
// "code" and "exit" are the failure's kind (null and 0 on success); "redirects" counts the hops
// that were followed to another address (redirects and meta refreshes). Hop kinds: "redirect",
// "meta-refresh", "hsts", "end", "failed". A status is null where no response came. Every byte
// that is not part of well-formed UTF-8 is written as "%XX", so the line is always valid JSON;
// control characters are escaped by JSON's own rules.
[[nodiscard]] std::string ReportAsJson(const LookupReport& report);

}  // namespace morvane::cli
