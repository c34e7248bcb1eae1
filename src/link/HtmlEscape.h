#pragma once

#include <string>
#include <string_view>

namespace morvane {

// The escape table, in its fixed order. "A*" and "a*" are two-byte sequences (a Latin letter
// followed by an asterisk), not the letters with a ring.
//
//   <  -> &lt;     >  -> &gt;     &  -> &amp;    '  -> &apos;
//   "  -> &quot;   A* -> &Aring;  a* -> &aring;
//
// No two plain sequences begin with the same byte and no entity is a prefix of another, so
// one left-to-right pass gives the same result whatever the order of the rows.

// Escapes `plain` for use as HTML element content, in one pass. What one row produced is never
// looked at again: "&lt;" becomes "&amp;lt;". A match may begin at the second byte of a
// double-byte character ("ア*", bytes 83 41 2A, becomes 83 followed by "&Aring;").
//
//   enc_esc("1<2 & A*") == "1&lt;2 &amp; &Aring;"
[[nodiscard]] std::string enc_esc(std::string_view plain);

// Turns the seven entity references of the table back into their plain sequences, in one pass
// and one level only ("&amp;lt;" becomes "&lt;"). Matching is exact, case included; any other
// reference, or one of the seven without its ";", stays as it is.
// dec_esc(enc_esc(t)) == t for every t.
[[nodiscard]] std::string dec_esc(std::string_view escaped);

}  // namespace morvane
