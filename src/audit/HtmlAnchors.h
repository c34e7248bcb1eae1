#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "audit/FoundAnchor.h"

namespace morvane::audit {

// What one page holds.
struct PageAnchors {
    std::vector<FoundAnchor> Anchors;  // in the order of their start tags in the input
    std::size_t OtherLinks = 0;        // a elements with href that are in neither form, nor reported as Link
};

// Parses `html` as an HTML5 parser does (any bytes: not UTF-8, NUL and broken markup included)
// and finds every a element that carries href:
//   Classic: an onmouseover attribute that assigns a string to window.status; the string, read
//            back as a browser would (UnescapeScriptString), is the status text;
//   Today:   otherwise a rel attribute with the token "sponsored" (any case); its title, read
//            back, is the status text (empty without one);
//   Link:    otherwise, when `allLinks` is set and href begins with "http:" or "https:" (any case);
//   every other a element with href counts in OtherLinks.
// Anchors that the parser copies to mend broken nesting are counted once, where they were
// written. Offsets and spans refer to `html`'s own bytes, never to decoded text. Throws
// AuditError for a page nested deeper than kMaxNesting (NestingDepth.h).
//
//   FindAnchors("<a href=x rel=sponsored title=t>y</a>", false).Anchors[0].Status == "t"
[[nodiscard]] PageAnchors FindAnchors(std::string_view html, bool allLinks);

}  // namespace morvane::audit
