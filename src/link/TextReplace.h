#pragma once

#include <string>
#include <string_view>

namespace morvane {

// Replaces every occurrence of `search` in `source` by `replacement` and returns the new text.
//
// Bytes are compared exactly (case-sensitive, with no regard to multi-byte characters).
// Occurrences are found left to right and never overlap; the replacement is never searched
// again. An empty `search` returns `source` unchanged; an empty `replacement` deletes.
// Runs in time linear in the sizes of source and result.
//
//   StringAllReplace("x:80/y:80", ":80", "") == "x/y"
//   StringAllReplace("aaa", "aa", "b") == "ba"
[[nodiscard]] std::string StringAllReplace(std::string_view source, std::string_view search,
                                           std::string_view replacement);

}  // namespace morvane
