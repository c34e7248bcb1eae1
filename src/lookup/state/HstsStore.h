#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// A Strict-Transport-Security header's directives (RFC 6797 section 6.1).
struct HstsPolicy {
    std::chrono::seconds MaxAge{0};
    bool IncludeSubDomains = false;
};

// Reads a Strict-Transport-Security value: directives separated by ";", names in any case, values
// as tokens or quoted strings; unknown directives are ignored. None where max-age is missing or
// not a number, or a directive appears twice (RFC 6797 section 6.1, rule 2). A huge max-age is
// capped at about a hundred years.
//
//   ParseHstsPolicy("max-age=\"31536000\"; includeSubDomains") -> {31536000 s, true}
[[nodiscard]] std::optional<HstsPolicy> ParseHstsPolicy(std::string_view value);

// The hosts that asked, over https, to be reached only over https (RFC 6797 section 8), in memory
// for the client's life. At most kMaxHosts are held: when full, the one that expires first goes.
class HstsStore {
public:
    static constexpr std::size_t kMaxHosts = 1000;

    // Section 8.1: notes the header `value` received from `host` (its ASCII form) over https. An
    // IP address is never noted; a max-age of 0 forgets the host. Here and in Applies, one final
    // dot of `host` is dropped: "a.example." is "a.example".
    void Note(std::string_view host, std::string_view value, std::chrono::sys_seconds now);

    // Section 8.2: whether a request to `host` must go over https: the host itself was noted, or
    // a domain above it with includeSubDomains, and that has not expired.
    [[nodiscard]] bool Applies(std::string_view host, std::chrono::sys_seconds now) const;

private:
    struct Entry {
        std::string host;  // lower case
        std::chrono::sys_seconds expires;
        bool includeSubDomains;
    };
    std::vector<Entry> m_entries;
};

}  // namespace morvane
