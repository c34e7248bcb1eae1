#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// The most a page may ask to wait before its refresh, in seconds; a longer wait is no forward.
inline constexpr int kMaxMetaRefreshDelay = 10;
// How much of a page's body is looked at to find its refresh.
inline constexpr std::size_t kMetaRefreshScanBytes = 64 * 1024;

// The address that a refresh's content value names, read as browsers read it: blanks, a whole
// number of seconds (a fraction after "." is ignored), then ";" or "," or a blank, then the
// address, with an optional "url=" (any case, blanks around "=") and optional quotes around it.
// None where the value is malformed, waits more than kMaxMetaRefreshDelay seconds, or names no
// address (a refresh of the page itself, which would only loop).
//
//   ParseRefreshContent("0; URL='/next?a=1'") == "/next?a=1"
[[nodiscard]] std::optional<std::string> ParseRefreshContent(std::string_view content);

// The address of the first <meta http-equiv="refresh" content="..."> in the head of `html`
// whose content ParseRefreshContent accepts. Names and the http-equiv value are compared without
// regard to case; values may be quoted with " or ', or not at all; &amp; &quot; &apos; &#39;
// &lt; &gt; in a value are decoded. The head ends at "</head>", "<body" or any other tag that
// cannot stand in a head; comments and the text of script, style, title, noscript and template
// are skipped. None when no such element is found.
//
//   FindMetaRefresh("<head><META HTTP-EQUIV=Refresh CONTENT=\"0;url=/x\"></head>") == "/x"
[[nodiscard]] std::optional<std::string> FindMetaRefresh(std::string_view html);

}  // namespace morvane
