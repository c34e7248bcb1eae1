#pragma once

#include <string>
#include <string_view>

namespace morvane {

// Case-insensitive ASCII comparison.
[[nodiscard]] bool EqualsIgnoringCase(std::string_view a, std::string_view b);
// Whether the comma-separated list `value` holds `token`, compared without regard to case.
[[nodiscard]] bool ListHasToken(std::string_view value, std::string_view token);
// `text` with the ASCII capitals in lower case; other bytes as they are.
[[nodiscard]] std::string LowerCase(std::string_view text);
// `text` without leading and trailing blanks and tabs.
[[nodiscard]] std::string_view TrimBlanks(std::string_view text);

// `text` with every control byte shown as \xNN, for traces and messages that reach a terminal.
[[nodiscard]] std::string Printable(std::string_view text);

// The WHATWG URL standard's percent-decode: "%" and two hex digits become that byte; any other
// "%" stays as it is.
//
//   PercentDecode("b%C3%BCcher%zz") == "b\xC3\xBCcher%zz"
[[nodiscard]] std::string PercentDecode(std::string_view text);

}  // namespace morvane
