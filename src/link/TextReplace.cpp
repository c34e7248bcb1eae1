/*
 * Replaces text in one forward pass, copying the stretch before each match and then the
 * replacement.
 */
#include "link/TextReplace.h"

namespace morvane {

std::string StringAllReplace(std::string_view source, std::string_view search, std::string_view replacement) {
    // An empty search matches without moving `from` on, so the loop below would never end.
    if (search.empty()) return std::string(source);
    std::string result;
    result.reserve(source.size());
    std::size_t from = 0;
    for (std::size_t at = source.find(search); at != std::string_view::npos; at = source.find(search, from)) {
        result.append(source, from, at - from);
        result.append(replacement);
        from = at + search.size();
    }
    result.append(source, from);
    return result;
}

}  // namespace morvane
