#pragma once

#include <string>
#include <string_view>

namespace morvane {

// Makes bytes that may not all be UTF-8 fit for a text field without losing any of them.
//
// Every byte that is not part of a well-formed UTF-8 sequence (a stray continuation byte, a cut
// sequence, an overlong form, a surrogate, anything above U+10FFFF, bytes F5 to FF) becomes
// "%XX", upper-case hexadecimal, as a browser sends such bytes in an address. Well-formed UTF-8,
// control characters and '%' included, passes unchanged, so valid text is never altered.
//
//   EscapeNonUtf8Bytes("/caf\xE9?q=\x83" "A") == "/caf%E9?q=%83A"
[[nodiscard]] std::string EscapeNonUtf8Bytes(std::string_view bytes);

}  // namespace morvane
