#pragma once

#include <optional>
#include <string_view>

#include "lookup/HttpClient.h"

namespace morvane::cli {

// The value of a run of decimal digits, leading zeros and all; none for anything else or a value
// of more than ten digits.
[[nodiscard]] std::optional<long> WholeNumber(std::string_view text);

// --timeout SECONDS as the whole lookup's limit; the idle limit stays as it is unless that is
// longer; 0 turns both off. Throws UsageError outside 0 to one day.
[[nodiscard]] HttpLimits ParseTimeout(std::string_view text);

}  // namespace morvane::cli
