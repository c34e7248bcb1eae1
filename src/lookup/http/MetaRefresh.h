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

// The address that a refresh's content value (of a meta element or a Refresh header) names, read
// as browsers read it: blanks; the delay, whose whole seconds are its leading digits (there may be
// none where a "." follows), and anything after them up to ";", "," or a blank belongs to it
// ("0.5", ".5" and "5s" wait 0, 0 and 5 seconds); then ";" or "," or a blank; then the address,
// with an optional "url=" (any case, blanks around "=") and optional quotes around it. None where
// the value is malformed, waits more than kMaxMetaRefreshDelay seconds, or names no address (a
// refresh of the page itself, which would only loop).
//
//   ParseRefreshContent("0; URL='/next?a=1'") == "/next?a=1"
[[nodiscard]] std::optional<std::string> ParseRefreshContent(std::string_view content);

// A page's refresh: the address it names and the base address it is resolved against.
struct PageRefresh {
    std::string Address;
    std::optional<std::string> Base;  // the href of the head's first <base href> before the refresh
    bool operator==(const PageRefresh&) const = default;
};

// The first <meta http-equiv="refresh" content="..."> in the head of `html` whose content
// ParseRefreshContent accepts, read as the HTML tokenizer reads it (HtmlTag): character
// references in values decoded, the first of two attributes of one name counting, a tag cut off
// by the end of `html` not read. The http-equiv value is compared without regard to case and
// surrounding blanks. Comments end where the tokenizer ends them ("-->", "--!>", and "<!-->" and
// "<!--->" at once), as do "<!...>", "<?...>" and "</" without a letter; the text of script,
// style, title, noscript, noframes and template is skipped up to its end tag. The head ends at
// "</head>" and at any start tag that cannot stand in a head ("<body", "<div", ...). None where
// no such element is found.
//
//   FindMetaRefresh("<head><base href=/b/><META HTTP-EQUIV=Refresh CONTENT=\"0;url=x\">") == {"x", "/b/"}
[[nodiscard]] std::optional<PageRefresh> FindMetaRefresh(std::string_view html);

}  // namespace morvane
