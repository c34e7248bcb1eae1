#pragma once

#include <string>

#include "lookup/DestinationLookup.h"

namespace morvane::cli {

// Why a lookup failed, in one line of English for the user, naming the option that is the next
// step where there is one. Standard error shows it after "自動取得不能！", and lookup --json as
// its "error". Control bytes of the technical detail are shown as \xNN.
//
//   DescribeFailure(LookupFailure("https is not allowed", FailureCause::HttpsOff))
//       == "an https address, and https is off: run again with --https to follow it"
[[nodiscard]] std::string DescribeFailure(const LookupFailure& failure);

}  // namespace morvane::cli
