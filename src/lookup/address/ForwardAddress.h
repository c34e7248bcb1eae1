#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// What a server names as the next address (a redirect's Location, a refresh's address or a page's
// base), as browsers first read it: without its leading and trailing C0 control bytes and spaces,
// and without any TAB, LF or CR inside (as the WHATWG URL parser reads an address). Other control
// bytes stay, so that the request check refuses them.
//
//   CleanForwardAddress(" \t/a\n/b\r\n") == "/a/b"
[[nodiscard]] std::string CleanForwardAddress(std::string_view text);

// Whether a cleaned address names nothing to go to: empty, or a fragment alone (RFC 3986 makes
// both the current page itself).
[[nodiscard]] bool NamesNoAddress(std::string_view cleaned);

// The scheme (SchemeLength) that a cleaned address begins with, where it is neither http nor https
// (any case): such an address cannot be fetched. None otherwise.
//
//   ForeignScheme("mailto:x@y") == "mailto";  ForeignScheme("HTTP://h/") == std::nullopt
[[nodiscard]] std::optional<std::string> ForeignScheme(std::string_view cleaned);

// Checks a redirect's cleaned Location and returns it: throws FetchError (FailureCause::Address)
// for a ForeignScheme ("the redirect leads to a mailto: address"), and FetchError
// (FailureCause::Other) where it NamesNoAddress ("the redirect names no address").
//
//   CheckRedirectAddress("/a:b") == "/a:b";  CheckRedirectAddress("data:,x") throws
[[nodiscard]] std::string CheckRedirectAddress(std::string cleaned);

}  // namespace morvane
