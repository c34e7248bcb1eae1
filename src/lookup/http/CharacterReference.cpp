#include "lookup/http/CharacterReference.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace morvane {
namespace {

struct NamedReference {
    std::string_view name;  // without the "&", with ";" where the standard wants one
    std::string_view text;  // UTF-8
};

// The HTML standard's names that an address may hold, each as the standard lists it.
constexpr auto kNamed = std::to_array<NamedReference>({
    {"amp;", "&"},        {"amp", "&"},         {"AMP;", "&"},         {"AMP", "&"},         {"lt;", "<"},
    {"lt", "<"},          {"LT;", "<"},         {"LT", "<"},           {"gt;", ">"},         {"gt", ">"},
    {"GT;", ">"},         {"GT", ">"},          {"quot;", "\""},       {"quot", "\""},       {"QUOT;", "\""},
    {"QUOT", "\""},       {"apos;", "'"},       {"nbsp;", "\xC2\xA0"}, {"nbsp", "\xC2\xA0"}, {"copy;", "\xC2\xA9"},
    {"copy", "\xC2\xA9"}, {"reg;", "\xC2\xAE"}, {"reg", "\xC2\xAE"},   {"sol;", "/"},        {"quest;", "?"},
    {"equals;", "="},     {"num;", "#"},        {"percnt;", "%"},      {"colon;", ":"},      {"period;", "."},
    {"lowbar;", "_"},     {"commat;", "@"},     {"plus;", "+"},        {"comma;", ","},      {"semi;", ";"},
    {"excl;", "!"},       {"dollar;", "$"},     {"ast;", "*"},         {"lpar;", "("},       {"rpar;", ")"},
    {"Tab;", "\t"},       {"NewLine;", "\n"},
});

// The standard's replacements for the numbers 0x80 to 0x9F (windows-1252); 0 where none.
constexpr std::array<std::uint16_t, 32> kC1{0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

[[nodiscard]] bool IsDigit(char c) { return c >= '0' && c <= '9'; }
[[nodiscard]] bool IsAlphanumeric(char c) { return IsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

[[nodiscard]] int DigitValue(char c, bool hex) {
    if (IsDigit(c)) return c - '0';
    const char lower = static_cast<char>(c | 0x20);
    if (hex && lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The numeric character reference reference end state's replacements.
[[nodiscard]] std::uint32_t NumericCharacter(std::uint32_t code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0xFFFD;
    if (code >= 0x80 && code <= 0x9F && kC1[code - 0x80] != 0) return kC1[code - 0x80];
    return code;
}

// Reads "#..." after an "&" at the front of `text`; the bytes it takes, 0 where it is none.
[[nodiscard]] std::size_t ReadNumeric(std::string_view text, std::string& out) {
    const bool hex = text.size() > 1 && (text[1] == 'x' || text[1] == 'X');
    std::size_t at = hex ? 2 : 1;
    const std::size_t first = at;
    std::uint32_t code = 0;
    for (; at < text.size() && DigitValue(text[at], hex) >= 0; ++at) {
        code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + DigitValue(text[at], hex), 0x110000);
    }
    if (at == first) return 0;
    if (at < text.size() && text[at] == ';') ++at;
    AppendUtf8(out, NumericCharacter(code));
    return at;
}

// Reads a named reference after an "&" at the front of `text`; the bytes it takes, 0 where none.
[[nodiscard]] std::size_t ReadNamed(std::string_view text, std::string& out) {
    const NamedReference* best = nullptr;
    for (const NamedReference& r : kNamed) {
        if (text.starts_with(r.name) && (!best || r.name.size() > best->name.size())) best = &r;
    }
    if (!best) return 0;
    const std::size_t end = best->name.size();
    // In an attribute a name without ";" stays text where "=" or an alphanumeric follows it.
    if (!best->name.ends_with(';') && end < text.size() && (text[end] == '=' || IsAlphanumeric(text[end]))) return 0;
    out += best->text;
    return end;
}

}  // namespace

std::string DecodeAttributeValue(std::string_view value) {
    std::string decoded;
    decoded.reserve(value.size());
    while (!value.empty()) {
        const std::size_t amp = std::min(value.find('&'), value.size());
        decoded.append(value.substr(0, amp));
        if (amp == value.size()) break;
        const std::string_view rest = value.substr(amp + 1);
        const std::size_t taken = rest.starts_with('#') ? ReadNumeric(rest, decoded) : ReadNamed(rest, decoded);
        if (taken == 0) decoded += '&';
        value = rest.substr(taken);
    }
    return decoded;
}

}  // namespace morvane
