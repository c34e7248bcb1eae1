#pragma once

#include <string>
#include <string_view>

namespace morvane {

// RFC 3986 section 5.2.3: the path of a relative reference merged with `basePath`, the path of
// the current address: everything of the base up to and including its last "/", then the
// reference. The current address always counts as having an authority, so an empty base path
// merges as "/".
//
//   MergePaths("/a/b/c", "g") == "/a/b/g"
[[nodiscard]] std::string MergePaths(std::string_view basePath, std::string_view referencePath);

// RFC 3986 section 5.2.4: removes "." and ".." segments; ".." never climbs above the root and
// empty segments stay.
//
//   RemoveDotSegments("/a/b/c/./../../g") == "/a/g"
[[nodiscard]] std::string RemoveDotSegments(std::string_view path);

}  // namespace morvane
