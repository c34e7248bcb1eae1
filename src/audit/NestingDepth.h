#pragma once

#include <cstddef>
#include <string_view>

namespace morvane::audit {

// The HTML parser's work grows with the square of how deeply elements nest, so a page of a few
// megabytes of "<div>" would hold a run for hours. Pages nested deeper than this are reported
// instead of parsed; real pages stay far below it.
inline constexpr std::size_t kMaxNesting = 10000;

// The deepest nesting of start and end tags in `html`, counted roughly and fast: a start tag of
// an element that has an end tag counts one deeper, an end tag one shallower; void elements and
// those whose end tag may be left out (p, li, td, ...) do not count, nor do comments. An
// estimate of the tree the parser builds, good enough to tell a real page from a crafted one.
//
//   MaxNesting("<div><div></div><span>") == 2
[[nodiscard]] std::size_t MaxNesting(std::string_view html);

}  // namespace morvane::audit
