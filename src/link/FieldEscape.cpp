/*
 * Escapes field text for two places in a line of markup and reads such text back. Escaping hands a
 * per-byte table to AppendEscaped, which copies the bytes the table has no answer for. Reading
 * walks the text once: at an "&" AppendReference either appends a character and reports how many
 * bytes it took, or reports 0 and leaves the output alone. For a script string the references are
 * resolved first, and ScriptUnescape works on that result. No state is kept between calls.
 */
#include "link/FieldEscape.h"

#include <cstdint>
#include <optional>

namespace morvane {
namespace {

// A double quote becomes a reference and not \", because an HTML parser ends the attribute at a
// bare quote, whatever stands before it.
std::string_view ScriptStringEscape(char c) {
    switch (c) {
        case '\\':
            return "\\\\";
        case '\'':
            return "\\'";
        case '"':
            return "&quot;";
        case '\r':
            return "\\r";
        case '\n':
            return "\\n";
        default:
            return {};
    }
}

std::string_view QuotedAttributeEscape(char c) {
    switch (c) {
        // Without this, a text that already spells a reference would change on reading: "&lt;" is
        // written as "&amp;lt;" and so comes back as "&lt;".
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return "&quot;";
        // An HTML parser turns a bare CR into LF, so it takes a reference to bring a CR through.
        case '\r':
            return "&#13;";
        case '\n':
            return "&#10;";
        default:
            return {};
    }
}

template <typename EscapeFor>
std::string Escaped(std::string_view text, EscapeFor escapeFor) {
    std::string out;
    out.reserve(text.size() + 16);
    AppendEscaped(out, text, escapeFor);
    return out;
}

// NumericReference may pass a value above 0x10FFFF, which ends here as U+FFFD. As an example of
// the branches, 0xE9 takes two bytes, C3 A9.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;  // as browsers do
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int DigitValue(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#39;" or "#x27;" after the "&": the code point, capped so that a long run of digits cannot
// overflow; none without digits or without the ";".
std::optional<std::uint32_t> NumericReference(std::string_view rest, std::size_t& length) {
    std::size_t i = 1;
    int base = 10;
    if (i < rest.size() && (rest[i] == 'x' || rest[i] == 'X')) base = 16, ++i;
    const std::size_t digitsStart = i;
    std::uint32_t value = 0;
    for (int d; i < rest.size() && (d = DigitValue(rest[i], base)) >= 0; ++i) {
        // Once above 0x10FFFF the value stands still, so it can reach at most 0x10FFFF * 16 + 15 =
        // 0x10FFFFFF, which fits 32 bits.
        value = value > 0x10FFFF ? value : value * base + d;
    }
    if (i == digitsStart || i >= rest.size() || rest[i] != ';') return std::nullopt;
    length = i + 1;
    return value;
}

// The reference at the start of `rest` (just after "&"), appended to `out`; returns how many
// bytes after the "&" it took, 0 when it is not one that is read back.
std::size_t AppendReference(std::string& out, std::string_view rest) {
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"quot;", '"'}, {"amp;", '&'}, {"apos;", '\''}, {"lt;", '<'}, {"gt;", '>'}};
    for (const auto& [name, plain] : kNamed) {
        // The names carry their ";", so "&lt" without it does not match.
        if (rest.starts_with(name)) {
            out += plain;
            return name.size();
        }
    }
    std::size_t length = 0;
    if (!rest.starts_with('#')) return 0;
    const std::optional<std::uint32_t> cp = NumericReference(rest, length);
    if (!cp) return 0;
    AppendUtf8(out, *cp);
    return length;
}

// A script escape's meaning, for the byte after the backslash.
char ScriptEscapeByte(char c) {
    switch (c) {
        case 'r':
            return '\r';
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case '0':
            return '\0';
        default:
            return c;
    }
}

// \xHH: the byte, or none when two hex digits do not follow.
std::optional<char> HexEscape(std::string_view text, std::size_t at) {
    if (at + 2 > text.size()) return std::nullopt;
    const int hi = DigitValue(text[at], 16);
    const int lo = DigitValue(text[at + 1], 16);
    if (hi < 0 || lo < 0) return std::nullopt;
    return static_cast<char>(hi * 16 + lo);
}

std::string ScriptUnescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash in the last place has nothing to escape and is kept.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        // Without two hex digits the "x" stands for itself, so "\xZ1" gives "xZ1".
        const std::optional<char> hex = next == 'x' ? HexEscape(text, i + 1) : std::nullopt;
        if (hex) {
            out += *hex;
            i += 2;
        } else {
            out += ScriptEscapeByte(next);
        }
    }
    return out;
}

}  // namespace

std::string EscapeScriptString(std::string_view text) { return Escaped(text, ScriptStringEscape); }

std::string EscapeQuotedAttribute(std::string_view text) { return Escaped(text, QuotedAttributeEscape); }

std::string UnescapeAttribute(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::size_t taken = value[i] == '&' ? AppendReference(out, value.substr(i + 1)) : 0;
        if (taken == 0) out += value[i];
        // This lands on the last byte of the reference and the loop steps past it: for "&lt;" at
        // 0, taken is 3 and reading goes on at 4.
        i += taken;
    }
    return out;
}

// The order matters: "&#92;n" first becomes a backslash and "n", then a line feed. The other way
// round it would end as those two characters.
std::string UnescapeScriptString(std::string_view body) { return ScriptUnescape(UnescapeAttribute(body)); }

}  // namespace morvane
