#pragma once

#include <string>
#include <string_view>

namespace morvane {

// Bytes from outside (an argument, a note from another process) as they can stand in one line of
// a message on a terminal: printable ASCII and well-formed UTF-8 as they are, any other byte
// (control bytes, the line feed, the C1 controls U+0080 to U+009F in their UTF-8 form, bytes that
// are not UTF-8) as \xNN with upper-case digits.
//
//   ForTerminal("a\x1b\xff") == "a\\x1B\\xFF"
[[nodiscard]] std::string ForTerminal(std::string_view bytes);

}  // namespace morvane
