/*
 * Estimates how deeply a page nests in one pass over its '<' characters, without building a tree.
 * A counted start tag raises a running depth, a counted end tag lowers it, and the highest value
 * reached is the result. End tags are not matched to start tags by name.
 */
#include "audit/NestingDepth.h"

#include <algorithm>
#include <array>
#include <string>

namespace morvane::audit {
namespace {

bool IsNameByte(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; }

// Elements that never hold children or close themselves when a sibling starts.
bool Counted(std::string name) {
    std::ranges::transform(name, name.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c | 0x20 : c; });
    static constexpr std::array<std::string_view, 33> kNotCounted = {
        "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr",
        "param", "keygen", "p", "li", "dt", "dd", "option", "optgroup", "tr", "td", "th", "thead", "tbody",
        "tfoot", "colgroup", "rb", "rt", "rp", "html", "body"};
    return name != "head" && std::ranges::find(kNotCounted, name) == kNotCounted.end();
}

}  // namespace

std::size_t MaxNesting(std::string_view html) {
    std::size_t depth = 0, deepest = 0;
    for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
        if (html.substr(at, 4) == "<!--") {
            // Tags inside a comment are skipped; a comment that is never closed ends the scan.
            at = html.find("-->", at + 4);
            if (at == std::string_view::npos) break;
            continue;
        }
        const bool end = at + 1 < html.size() && html[at + 1] == '/';
        // `end` adds one to step over the slash: in "</div>" at 0 the name runs from 2 to 5.
        std::size_t nameEnd = at + 1 + end;
        while (nameEnd < html.size() && IsNameByte(html[nameEnd])) ++nameEnd;
        // Without a name, as in "<!doctype" or "< 3", nothing is counted.
        if (nameEnd == at + 1 + end || !Counted(std::string(html.substr(at + 1 + end, nameEnd - at - 1 - end)))) continue;
        if (end) {
            // A stray end tag at depth 0 subtracts nothing, since the unsigned depth would wrap
            // round.
            depth -= depth > 0;
        } else {
            deepest = std::max(deepest, ++depth);
        }
    }
    return deepest;
}

}  // namespace morvane::audit
