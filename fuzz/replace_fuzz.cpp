// StringAllReplace against a plain reading of its rules: scan left to right, replace at each
// match, resume behind it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "link/TextReplace.h"

namespace {

std::string NaiveReplace(std::string_view source, std::string_view search, std::string_view replacement) {
    if (search.empty()) return std::string(source);
    std::string out;
    std::size_t i = 0;
    while (i < source.size()) {
        if (source.substr(i, search.size()) == search) {
            out += replacement;
            i += search.size();
        } else {
            out += source[i++];
        }
    }
    return out;
}

}  // namespace

// Input layout: two length bytes, then the search string, the replacement, and the source.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t searchLength = std::min<std::size_t>(data[0] % 8, rest.size());
    const std::size_t replacementLength = std::min<std::size_t>(data[1] % 8, rest.size() - searchLength);
    const std::string_view search = rest.substr(0, searchLength);
    const std::string_view replacement = rest.substr(searchLength, replacementLength);
    const std::string_view source = rest.substr(searchLength + replacementLength);
    if (morvane::StringAllReplace(source, search, replacement) != NaiveReplace(source, search, replacement)) {
        std::abort();
    }
    return 0;
}
