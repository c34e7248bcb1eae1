#include "app/guard/TerminalText.h"

#include <cstddef>

namespace morvane {
namespace {

// Length of the UTF-8 sequence that starts `bytes` (shortest form, no surrogates, at most
// U+10FFFF), or 0 when it does not start one.
std::size_t Utf8Length(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    // The sequence's length and the range of its second byte, by its first byte.
    struct Form {
        unsigned char first, last, length, low, high;
    };
    static constexpr Form kForms[] = {
        {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
        {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
        {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
    };
    for (const Form& f : kForms) {
        if (lead < f.first || lead > f.last) continue;
        if (bytes.size() < f.length || byte(1) < f.low || byte(1) > f.high) return 0;
        for (std::size_t i = 2; i < f.length; ++i) {
            if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
        }
        return f.length;
    }
    return 0;
}

}  // namespace

std::string ForTerminal(std::string_view bytes) {
    std::string shown;
    while (!bytes.empty()) {
        const auto lead = static_cast<unsigned char>(bytes.front());
        std::size_t n = lead >= 0x20 && lead < 0x7F ? 1 : lead >= 0x80 ? Utf8Length(bytes) : 0;
        // U+0080 to U+009F are controls to a terminal, as the bytes below 0x20 are.
        if (lead == 0xC2 && n == 2 && static_cast<unsigned char>(bytes[1]) < 0xA0) n = 0;
        if (n > 0) {
            shown.append(bytes.substr(0, n));
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            shown += {'\\', 'x', kHex[lead >> 4], kHex[lead & 0xF]};
            n = 1;
        }
        bytes.remove_prefix(n);
    }
    return shown;
}

}  // namespace morvane
