#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace morvane {

// Parses the date of a cookie's "Expires" attribute by the published cookie rules' lenient
// algorithm: the text is split at delimiters into tokens, and the first time (h:m:s), day of
// month, month name (first three letters, any case) and year (two digits meaning 1970-2069) that
// appear are taken, in any order. Fails on a missing part or an impossible date.
//
//   ParseCookieDate("Wed, 09 Jun 2021 10:18:14 GMT") -> 2021-06-09 10:18:14 UTC
[[nodiscard]] std::optional<std::chrono::sys_seconds> ParseCookieDate(std::string_view text);

}  // namespace morvane
