#include "link/NonUtf8Bytes.h"

#include <cstddef>

namespace morvane {
namespace {

bool InRange(unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; }

// The allowed range of the second byte after a lead byte; the bytes after it are 80..BF.
struct Lead {
    std::size_t length;
    unsigned char low, high;
};

Lead LeadOf(unsigned char c) {
    if (c < 0x80) return {1, 0, 0};
    if (InRange(c, 0xC2, 0xDF)) return {2, 0x80, 0xBF};
    if (c == 0xE0) return {3, 0xA0, 0xBF};  // no overlong forms
    if (c == 0xED) return {3, 0x80, 0x9F};  // no surrogates
    if (InRange(c, 0xE1, 0xEF)) return {3, 0x80, 0xBF};
    if (c == 0xF0) return {4, 0x90, 0xBF};
    if (c == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
    if (InRange(c, 0xF1, 0xF3)) return {4, 0x80, 0xBF};
    return {0, 0, 0};
}

// The length of the well-formed sequence that starts `rest`, or 0 when none does.
std::size_t SequenceLength(std::string_view rest) {
    const Lead lead = LeadOf(static_cast<unsigned char>(rest[0]));
    if (lead.length <= 1) return lead.length;
    if (rest.size() < lead.length || !InRange(static_cast<unsigned char>(rest[1]), lead.low, lead.high)) return 0;
    for (std::size_t i = 2; i < lead.length; ++i) {
        if (!InRange(static_cast<unsigned char>(rest[i]), 0x80, 0xBF)) return 0;
    }
    return lead.length;
}

}  // namespace

std::string EscapeNonUtf8Bytes(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t n = SequenceLength(bytes.substr(i));
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
            continue;
        }
        const auto c = static_cast<unsigned char>(bytes[i++]);
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    }
    return out;
}

}  // namespace morvane
