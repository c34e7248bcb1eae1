#pragma once

#include <string>
#include <string_view>

namespace morvane {

// Merges a relative directory (one that does not begin with "/") into `base`, the current
// directory, and removes "." and ".." segments as the published rules for relative references
// do. A document of "." or ".." is a directory step: it moves into the directory and `document`
// becomes empty. The result begins and ends with "/"; ".." never climbs above the root.
//
//   MergeDirectory("/a/b/", "../c/", doc = "x") == "/a/c/"
//   MergeDirectory("/a/b/", "", doc = "..") == "/a/", doc == ""
[[nodiscard]] std::string MergeDirectory(std::string_view base, std::string_view relative, std::string& document);

}  // namespace morvane
