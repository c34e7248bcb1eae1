#pragma once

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
    std::string Query;      // from the first "?", or where there is none the first "=", to the end
    std::string Fragment;   // what follows "#", without the "#"

    bool operator==(const Address&) const = default;
};

// Splits an address text into its parts, without resolving anything. A backslash counts as "/"
// (the text is UTF-8, where no backslash byte stands inside a multi-byte character). The fragment
// begins at the first "#"; the query is then found in what precedes it. Without "://" there is no
// scheme, user information, host or port: the whole rest is the path.
//
//   SplitAddress("http://u:p@h:81/a/b.html?x#f") -> {http, u, p, h, 81, /a/, b.html, ?x, f}
[[nodiscard]] Address SplitAddress(std::string_view text);

// Resolves `text` against `current`, the address of the last prepared request:
//  - with "://" (looked for as SplitAddress does: after backslashes became "/", before the query
//    and the fragment, so "/out?to=http://x/" is relative) the text brings its own scheme, user information, host and
//    port; without it, it keeps the host of `current` (an empty text too);
//  - the scheme becomes "http" when the text gives none - except that with `keepHttps` a text
//    without "://" keeps a current scheme of "https" (any case, spelled as it was), so that a
//    relative redirect on a secure page stays secure;
//  - the port is the one the text gives; otherwise "80" for http, "443" for https (compared
//    without regard to case), empty for any other scheme (the caller fails such an address) -
//    except that when the text names no host and the current port is a number other than 0, 80
//    and 443, the current port remains;
//  - a directory that begins with "/" replaces the current one (an absolute address with no path
//    has the directory "/"); any other is merged into the current directory by the published
//    rules for relative references, dot segments included;
//  - document, query and fragment are those of the text, also when empty.
// Never fails: checking scheme and port is the client's job.
//
//   ResolveAddress({http,,,h,8080,/a/,x,,}, "b/c?q") -> {http,,,h,8080,/a/b/,c,?q,}
[[nodiscard]] Address ResolveAddress(const Address& current, std::string_view text, bool keepHttps = false);

// Scheme, "://", host, ":" and the port when it is not empty, directory, document and query.
// User name, password and fragment are left out.
[[nodiscard]] std::string AddressText(const Address& address);

// The text of `address` as a lookup's result: AddressText, less the port "443" of an https
// address, with every ":80" removed anywhere in it.
//
//   DestinationText({http,,,h,80,/a/,b,?c=:80,}) == "http://h/a/b?c="
[[nodiscard]] std::string DestinationText(const Address& address);

}  // namespace morvane
