#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lookup/HttpClient.h"

namespace morvane::cli {

// One lookup as `lookup --json` reports it.
struct LookupReport {
    std::string Address;                     // as given
    std::optional<std::string> Destination;  // the line lookup prints; none on failure
    std::optional<std::string> Error;        // the cause standard error names; none on success
    std::vector<Hop> Hops;                   // in order, as the client reported them
};

// The report as one line of JSON, without its line feed:
//
//   {"address":"http://a/","destination":"http://b/","error":null,
//    "hops":[{"address":"http://a/","status":302,"kind":"redirect"},...]}   (all on one line)
//
// Kinds: "redirect", "meta refresh", "hsts", "end", "failed". A status is null where no response
// came. Every byte that is not part of well-formed UTF-8 is written as "%XX", so the line is
// always valid JSON; control characters are escaped by JSON's own rules.
[[nodiscard]] std::string ReportAsJson(const LookupReport& report);

}  // namespace morvane::cli
