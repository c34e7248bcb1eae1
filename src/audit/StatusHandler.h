#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace morvane::audit {

// The script string assigned to window.status in a mouse-over handler, as it stands in the
// attribute's raw bytes.
struct StatusString {
    std::size_t Offset = 0;  // of the string's body (after its opening quote) in the handler
    std::size_t Length = 0;  // of the body, escapes and references as written
    char Quote = '\'';       // the quote around it: ' or "
};

// Finds "window.status", optional spaces, "=", optional spaces and a quoted script string in a
// handler's raw attribute value (character references still in it, so offsets are those of the
// file). The string ends at the first quote of its kind that no backslash escapes; a quote
// written as a character reference (&quot;) does not end it. None when there is no such
// assignment of a string, or the string does not end. Only the first assignment counts.
//
//   FindStatusString("window.status='a\\'b'; return true") == {15, 4, '\''}
[[nodiscard]] std::optional<StatusString> FindStatusString(std::string_view handler);

}  // namespace morvane::audit
