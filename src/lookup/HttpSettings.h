#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>

// The client's fixed settings. Nothing lets a user change them.
namespace morvane::http {

inline constexpr bool kHandleRedirects = true;
inline constexpr int kRedirectMaximum = 15;  // requests in one lookup, the first one included
inline constexpr bool kAllowCookies = true;
inline constexpr std::string_view kProtocolVersion = "1.1";
// No read has a time limit of its own; the lookup's limits below bound every wait instead.
inline constexpr int kReadTimeout = 0;
// A lookup fails when resolving, connecting or a read makes no progress for kIdleLimit, or when
// the whole lookup (one Get) runs for kOverallLimit, so no server can hold it for ever.
inline constexpr std::chrono::milliseconds kIdleLimit = std::chrono::seconds(30);
inline constexpr std::chrono::milliseconds kOverallLimit = std::chrono::seconds(120);
inline constexpr std::size_t kMaxLineLength = 16384;  // longest status or header line, in bytes
inline constexpr std::string_view kAccept = "text/html, */*";
inline constexpr std::string_view kContentType = "text/html";
inline constexpr std::string_view kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";

}  // namespace morvane::http
