/*
 * Parses digit strings strictly, without sign, blank or unit, and builds the time limits of a
 * lookup from them.
 */
#include "cli/TimeoutOption.h"

#include <algorithm>
#include <string>

#include "cli/Args.h"

namespace morvane::cli {
namespace {

constexpr long kMaxTimeoutSeconds = 24L * 60 * 60;

}  // namespace

std::optional<long> WholeNumber(std::string_view text) {
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    // For "000" the search finds nothing and min() takes the whole length, leaving an empty text
    // that counts as 0 below.
    text.remove_prefix(std::min(text.find_first_not_of('0'), text.size()));
    if (text.size() > 10) return std::nullopt;
    return text.empty() ? 0 : std::stol(std::string(text));
}

HttpLimits ParseTimeout(std::string_view text) {
    const long seconds = WholeNumber(text).value_or(-1);
    if (seconds < 0 || seconds > kMaxTimeoutSeconds) {
        throw UsageError("--timeout takes a whole number of seconds from 0 to " + std::to_string(kMaxTimeoutSeconds));
    }
    if (seconds == 0) return {std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
    HttpLimits limits;
    limits.Overall = std::chrono::seconds(seconds);
    // If Idle starts at 30 s, a timeout of 10 lowers it to 10 s, while 60 leaves it at 30 s.
    limits.Idle = std::min(limits.Idle, limits.Overall);
    return limits;
}

}  // namespace morvane::cli
