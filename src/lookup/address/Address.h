#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// The parts of an HTTP address as the client holds them. Every part is bytes, empty when absent.
struct Address {
    std::string Scheme;     // what stands before "://"
    std::string UserName;   // user information before "@", up to its first ":"
    std::string Password;   // user information after that ":"
    std::string Host;       // as written, IPv6 literals with their brackets
    std::string Port;       // as text; not checked here
    std::string Directory;  // the path up to and including its last "/"
    std::string Document;   // the rest of the path
    std::string Query;      // from the first "?" to the end, the "?" included
    std::string Fragment;   // what follows "#", without the "#"

    bool operator==(const Address&) const = default;
};

// RFC 3986 section 3.1: the length of the scheme that `text` begins with (a letter, then letters,
// digits, "+", "-" or "."), when a ":" follows it; 0 when it begins with none.
//
//   SchemeLength("mailto:x@y") == 6;  SchemeLength("/a:b") == 0
[[nodiscard]] std::size_t SchemeLength(std::string_view text);

// Splits an address text into its parts, without resolving anything. A backslash counts as "/"
// (the text is UTF-8, where no backslash byte stands inside a multi-byte character). The fragment
// begins at the first "#", the query at the first "?" before it. An address that begins with a
// scheme (a letter, then letters, digits, "+", "-" or "."), ":" and "//", or with "//" alone,
// brings user information, host and port up to the next "/"; any other text is a path.
//
//   SplitAddress("http://u:p@h:81/a/b.html?x#f") -> {http, u, p, h, 81, /a/, b.html, ?x, f}
[[nodiscard]] Address SplitAddress(std::string_view text);

// Resolves `text` against `current`, the address of the last prepared request, by RFC 3986
// section 5.2 in its non-strict form, with these rules of ours:
//  - only "scheme://" makes a text absolute; "scheme:" without "//" is taken off when it equals
//    the current scheme (any case) and is a plain path otherwise ("g:h" is a relative path);
//  - the fragment is dropped first; an empty text (a fragment alone too) asks for the current
//    directory, not the current address;
//  - a relative result (a "//host" one included) gets the scheme "http" - except that with
//    `keepHttps` a current scheme of "https" (any case, spelled as it was) remains;
//  - the port is the one the text gives; otherwise "80" for http, "443" for https (any case),
//    empty for any other scheme (the caller fails such an address) - except that when the text
//    names no host and the current port is a number other than 0, 80 and 443, it remains;
//  - user information stays with the host it came with.
// Never fails: checking scheme and port is the client's job.
//
//   ResolveAddress({http,,,h,8080,/a/,x,?q,}, "b/../c?r") -> {http,,,h,8080,/a/,c,?r,}
[[nodiscard]] Address ResolveAddress(const Address& current, std::string_view text, bool keepHttps = false);

// True when `text` brings its own scheme, "://" and host (a backslash counting as "/"), so that
// ResolveAddress gives the same result whatever the current address; "//host/" and every other
// text depend on it.
//
//   IsAbsoluteAddress("HTTP:\\\\h/") == true, IsAbsoluteAddress("//h/") == false
[[nodiscard]] bool IsAbsoluteAddress(std::string_view text);

// Scheme, "://", host, ":" and the port when it is not empty, directory, document and query.
// User name, password and fragment are left out.
[[nodiscard]] std::string AddressText(const Address& address);

// The text of `address` as a lookup's result: AddressText without the port where its value is
// the default of the scheme (80 for http, 443 for https, any case; ":080" counts). Every other
// byte stays.
//
//   DestinationText({http,,,h,080,/a/,b,?c=:80,}) == "http://h/a/b?c=:80"
[[nodiscard]] std::string DestinationText(const Address& address);

// The value of a port text: decimal digits only, leading zeros allowed ("00080" is 80), from 1 to
// 65535. None for anything else.
[[nodiscard]] std::optional<std::uint16_t> PortValue(std::string_view port);

}  // namespace morvane
