#include "lookup/address/RelativePath.h"

#include <algorithm>

namespace morvane {
namespace {

// RFC 3986 section 5.2.4, step 2C: the last segment of the output goes with its preceding "/".
void RemoveLastSegment(std::string& output) {
    const std::size_t slash = output.rfind('/');
    output.erase(slash == std::string::npos ? 0 : slash);
}

}  // namespace

std::string MergePaths(std::string_view basePath, std::string_view referencePath) {
    const std::size_t slash = basePath.rfind('/');
    std::string merged = slash == std::string_view::npos ? "/" : std::string(basePath.substr(0, slash + 1));
    return merged.append(referencePath);
}

std::string RemoveDotSegments(std::string_view input) {
    std::string output;
    output.reserve(input.size());
    while (!input.empty()) {
        if (input.starts_with("../")) {  // 2A
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {  // 2B
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {  // 2C
            input.remove_prefix(3);
            RemoveLastSegment(output);
        } else if (input == "/..") {
            input = "/";
            RemoveLastSegment(output);
        } else if (input == "." || input == "..") {  // 2D
            input = {};
        } else {  // 2E: the first segment, with its leading "/", up to the next "/"
            const std::size_t end = std::min(input.find('/', 1), input.size());
            output.append(input.substr(0, end));
            input.remove_prefix(end);
        }
    }
    return output;
}

}  // namespace morvane
