#pragma once

#include <cstddef>
#include <string_view>

// The client's fixed settings. Nothing lets a user change them.
namespace morvane::http {

inline constexpr bool kHandleRedirects = true;
inline constexpr int kRedirectMaximum = 15;  // requests in one lookup, the first one included
inline constexpr bool kAllowCookies = true;
inline constexpr std::string_view kProtocolVersion = "1.1";
// Reading a response has no time limit; a server that never answers holds the client until
// the connection breaks.
inline constexpr int kReadTimeout = 0;
inline constexpr std::size_t kMaxLineLength = 16384;  // longest status or header line, in bytes
inline constexpr std::string_view kAccept = "text/html, */*";
inline constexpr std::string_view kContentType = "text/html";
inline constexpr std::string_view kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";

}  // namespace morvane::http
