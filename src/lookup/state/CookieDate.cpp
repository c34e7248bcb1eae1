/*
 * Turns free-form date text into UTC seconds in one pass from left to right. ParseCookieDate cuts
 * the text at delimiters and gives the tokens to ReadToken, which fills the first part of
 * DateParts that is still empty and accepts the token. Ranges are checked only at the end, so a
 * part filled with a bad value is not replaced by a later token.
 */
#include "lookup/state/CookieDate.h"

#include <array>
#include <charconv>

#include "lookup/HttpText.h"

namespace morvane {
namespace {

struct DateParts {
    std::optional<std::array<int, 3>> time;
    std::optional<int> day, month, year;
};

// The colon (0x3A) lies between two of the ranges, so "10:18:14" stays one token.
[[nodiscard]] bool IsDelimiter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == 0x09 || (u >= 0x20 && u <= 0x2F) || (u >= 0x3B && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
           (u >= 0x7B && u <= 0x7E);
}

[[nodiscard]] bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 1 to `maxDigits` digits at the front of `token`, followed by anything but a digit.
[[nodiscard]] std::optional<int> Digits(std::string_view& token, std::size_t minDigits, std::size_t maxDigits) {
    std::size_t n = 0;
    while (n < token.size() && IsDigit(token[n])) ++n;
    // The whole run of digits is counted first, so "2021" is refused as a day rather than read as
    // 20, and a refused token is left unchanged.
    if (n < minDigits || n > maxDigits) return std::nullopt;
    int value = 0;
    std::from_chars(token.data(), token.data() + n, value);
    token.remove_prefix(n);
    return value;
}

[[nodiscard]] std::optional<std::array<int, 3>> TimeToken(std::string_view token) {
    std::array<int, 3> hms{};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto value = Digits(token, 1, 2);
        if (!value) return std::nullopt;
        hms[i] = *value;
        if (i < 2) {
            if (!token.starts_with(':')) return std::nullopt;
            token.remove_prefix(1);
        }
    }
    return hms;
}

[[nodiscard]] std::optional<int> MonthToken(std::string_view token) {
    static constexpr std::array<std::string_view, 12> kMonths{"jan", "feb", "mar", "apr", "may", "jun",
                                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (token.size() >= 3 && EqualsIgnoringCase(token.substr(0, 3), kMonths[i])) return static_cast<int>(i) + 1;
    }
    return std::nullopt;
}

// The order of the tries decides what a bare number means: in "09 Jun 21" the first number becomes
// the day and, with the day taken, 21 becomes the year. A token that fits no empty part, such as
// "Wed" or "GMT", is dropped.
void ReadToken(std::string_view token, DateParts& parts) {
    if (!parts.time) {
        if ((parts.time = TimeToken(token))) return;
    }
    std::string_view rest = token;
    if (!parts.day) {
        if ((parts.day = Digits(rest, 1, 2))) return;
        rest = token;
    }
    if (!parts.month) {
        if ((parts.month = MonthToken(token))) return;
    }
    if (!parts.year) parts.year = Digits(rest, 2, 4);
}

}  // namespace

std::optional<std::chrono::sys_seconds> ParseCookieDate(std::string_view text) {
    DateParts parts;
    std::size_t from = 0;
    while (from < text.size()) {
        while (from < text.size() && IsDelimiter(text[from])) ++from;
        std::size_t end = from;
        while (end < text.size() && !IsDelimiter(text[end])) ++end;
        if (end > from) ReadToken(text.substr(from, end - from), parts);
        from = end;
    }
    if (!parts.time || !parts.day || !parts.month || !parts.year) return std::nullopt;
    int year = *parts.year;
    // 94 becomes 1994 and 21 becomes 2021; a year such as 121 stays as it is and fails the 1601
    // limit below.
    if (year >= 70 && year <= 99) year += 1900;
    if (year >= 0 && year <= 69) year += 2000;
    const auto [h, m, s] = *parts.time;
    if (year < 1601 || h > 23 || m > 59 || s > 59) return std::nullopt;
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(*parts.month)),
                              std::chrono::day(static_cast<unsigned>(*parts.day))};
    // Catches days the month does not have, such as 31 Jun or day 0.
    if (!date.ok()) return std::nullopt;
    return sys_days(date) + hours(h) + minutes(m) + seconds(s);
}

}  // namespace morvane
