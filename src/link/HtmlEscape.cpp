#include "link/HtmlEscape.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvane {
namespace {

struct Row {
    std::string_view plain;
    std::string_view entity;
};

constexpr std::array<Row, 7> kTable{{
    {"<", "&lt;"},
    {">", "&gt;"},
    {"&", "&amp;"},
    {"'", "&apos;"},
    {"\"", "&quot;"},
    {"A*", "&Aring;"},
    {"a*", "&aring;"},
}};

// The bytes at which an escape can happen: the five one-byte sequences, and the asterisk that
// ends "A*" or "a*".
constexpr bool IsTrigger(char c) {
    return c == '<' || c == '>' || c == '&' || c == '\'' || c == '"' || c == '*';
}

// Position of the first trigger byte at or after `from`, or text.size(). Plain text is the
// common case, so it is skipped sixteen bytes at a time where the processor allows.
std::size_t FindTrigger(std::string_view text, std::size_t from) {
    const char* data = text.data();
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), amp = _mm_set1_epi8('&');
    const __m128i apos = _mm_set1_epi8('\''), quot = _mm_set1_epi8('"'), star = _mm_set1_epi8('*');
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, apos))),
            _mm_or_si128(_mm_cmpeq_epi8(v, quot), _mm_cmpeq_epi8(v, star)));
        if (const int mask = _mm_movemask_epi8(hit)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
#endif
    while (i < text.size() && !IsTrigger(data[i])) ++i;
    return i;
}

std::string_view EntityForByte(char c) {
    for (const Row& row : kTable) {
        if (row.plain.size() == 1 && row.plain[0] == c) return row.entity;
    }
    return {};
}

}  // namespace

std::string enc_esc(std::string_view plain) {
    std::string out;
    out.reserve(plain.size() + plain.size() / 8);
    std::size_t copied = 0;  // everything before this has gone into `out`
    for (std::size_t at = FindTrigger(plain, 0); at < plain.size(); at = FindTrigger(plain, at + 1)) {
        const char c = plain[at];
        if (c != '*') {
            out.append(plain, copied, at - copied).append(EntityForByte(c));
            copied = at + 1;
        } else if (at > copied && (plain[at - 1] == 'A' || plain[at - 1] == 'a')) {
            // An asterisk alone is plain text; only behind "A" or "a" does it end a sequence.
            out.append(plain, copied, at - 1 - copied).append(plain[at - 1] == 'A' ? kTable[5].entity : kTable[6].entity);
            copied = at + 1;
        }
    }
    out.append(plain, copied);
    return out;
}

std::string dec_esc(std::string_view escaped) {
    std::string out;
    out.reserve(escaped.size());
    std::size_t copied = 0;
    for (std::size_t at = escaped.find('&'); at != std::string_view::npos; at = escaped.find('&', at + 1)) {
        const std::string_view rest = escaped.substr(at);
        for (const Row& row : kTable) {
            if (rest.starts_with(row.entity)) {
                out.append(escaped, copied, at - copied).append(row.plain);
                copied = at + row.entity.size();
                at = copied - 1;
                break;
            }
        }
    }
    out.append(escaped, copied);
    return out;
}

}  // namespace morvane
