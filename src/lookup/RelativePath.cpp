/*
 * Joins base and relative directory into one absolute path, turns a dot document into a further
 * directory step, and only then resolves the dot segments over the whole, so a ".." in one part
 * can cancel a segment from another.
 */
#include "lookup/RelativePath.h"

#include <vector>

namespace morvane {
namespace {

// `path` begins and ends with "/".
std::string RemoveDotSegments(std::string_view path) {
    // These views point into `path`, whose text must outlive the loop below. Empty segments are
    // kept: "/a//b/" stays as it is.
    std::vector<std::string_view> kept;
    std::size_t from = 1;
    for (std::size_t slash = path.find('/', from); slash != std::string_view::npos; slash = path.find('/', from)) {
        const std::string_view segment = path.substr(from, slash - from);
        from = slash + 1;
        if (segment == ".") continue;
        if (segment == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(segment);
    }
    std::string result = "/";
    for (const std::string_view segment : kept) {
        result.append(segment);
        result += '/';
    }
    return result;
}

}  // namespace

std::string MergeDirectory(std::string_view base, std::string_view relative, std::string& document) {
    std::string merged(base.empty() ? "/" : base);
    if (!merged.starts_with('/')) merged.insert(0, "/");
    if (!merged.ends_with('/')) merged += '/';
    merged.append(relative);
    if (document == "." || document == "..") {
        // The added slash matters: the scan sees only segments that a slash closes.
        merged += document + '/';
        document.clear();
    }
    return RemoveDotSegments(merged);
}

}  // namespace morvane
