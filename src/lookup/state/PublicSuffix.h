#pragma once

#include <string_view>

namespace morvane {

// Whether a domain is a public suffix ("com", "co.jp", "github.io"): a name under which anyone may
// register one, so that no cookie may be set for it.
struct SuffixVerdict {
    bool PublicSuffix = false;
    std::string_view ListMissing;  // empty where the list answered; else why it could not be used
};

// By the Public Suffix List, its ICANN and private parts, through libpsl; a top-level name the
// list does not know counts as a suffix, as browsers count it. libpsl is loaded (dlopen
// "libpsl.so.5", the newest of its own list and the system's /usr/share/publicsuffix) on the
// first call only and kept for the process, so lookups that never ask load nothing. Where it
// cannot be loaded, the fallback rule answers (IsPublicSuffixWithoutList) and ListMissing says
// why. `domain`: ASCII, lower case, no leading dot; one final dot counts for nothing ("co.jp.").
//
//   IsPublicSuffix("co.jp").PublicSuffix == true;  IsPublicSuffix("shop.co.jp").PublicSuffix == false
[[nodiscard]] SuffixVerdict IsPublicSuffix(std::string_view domain);

// The fallback rule alone: a domain without an inner dot is a suffix ("com", "localhost", "com.");
// ListMissing says that no list was used.
[[nodiscard]] SuffixVerdict IsPublicSuffixWithoutList(std::string_view domain);

// Either of the two above (tests choose the fallback).
using PublicSuffixCheck = SuffixVerdict (*)(std::string_view domain);

}  // namespace morvane
