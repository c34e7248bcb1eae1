/*
 * Prepares an address that a server names for the next request. The text is cleaned first, and the
 * other functions expect that cleaned form: leading spaces would hide a scheme or a "#" from them.
 * CheckRedirectAddress combines both tests for redirects and turns their answers into errors.
 */
#include "lookup/address/ForwardAddress.h"

#include <algorithm>
#include <iterator>

#include "lookup/FetchError.h"
#include "lookup/HttpText.h"
#include "lookup/address/Address.h"

namespace morvane {
namespace {

// Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and count as
// control bytes.
[[nodiscard]] bool IsControlOrSpace(char c) { return static_cast<unsigned char>(c) <= 0x20; }

[[nodiscard]] bool IsTabOrNewline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string CleanForwardAddress(std::string_view text) {
    const auto first = std::ranges::find_if_not(text, IsControlOrSpace);
    // The reverse iterator's base() is one past the last byte to keep.
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsControlOrSpace).base();
    std::string cleaned;
    // Holds when nothing but control bytes and spaces was given: `first` is then the end and
    // `last` the beginning.
    if (first >= last) return cleaned;
    cleaned.reserve(static_cast<std::size_t>(last - first));
    std::copy_if(first, last, std::back_inserter(cleaned), [](char c) { return !IsTabOrNewline(c); });
    return cleaned;
}

bool NamesNoAddress(std::string_view cleaned) { return cleaned.empty() || cleaned.starts_with('#'); }

std::optional<std::string> ForeignScheme(std::string_view cleaned) {
    const std::string_view scheme = cleaned.substr(0, SchemeLength(cleaned));
    if (scheme.empty() || EqualsIgnoringCase(scheme, "http") || EqualsIgnoringCase(scheme, "https")) {
        return std::nullopt;
    }
    return std::string(scheme);
}

std::string CheckRedirectAddress(std::string cleaned) {
    if (const auto scheme = ForeignScheme(cleaned)) {
        throw FetchError("the redirect leads to a " + *scheme + ": address", FailureCause::Address);
    }
    if (NamesNoAddress(cleaned)) throw FetchError("the redirect names no address");
    return cleaned;
}

}  // namespace morvane
