// Parses arbitrary Set-cookie values (one per LF-separated line) into a store and asks it for
// Cookie headers; checks that nothing unsendable ever reaches a header and that no cookie is
// shared under a public suffix.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lookup/state/CookieDate.h"
#include "lookup/state/CookieStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace std::chrono;
    const sys_seconds now = sys_days(2026y / December / 15);
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    morvane::CookieStore store;
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        const std::string_view line = rest.substr(0, lf);
        (void)morvane::ParseCookieDate(line);
        if (auto cookie = morvane::ParseSetCookie(line, "www.example.test", "/a/b/", now)) {
            if (cookie->Name.empty()) std::abort();
            // No cookie is shared under a public suffix.
            if (!cookie->HostOnly && morvane::IsPublicSuffix(cookie->Domain).PublicSuffix) std::abort();
            store.Store(std::move(*cookie), now);
        }
        rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    }
    store.DropExpired(now);
    for (const std::string_view host : {"www.example.test", "example.test", "other.test"}) {
        const std::string header = store.HeaderFor(host, "/a/b/");
        for (const char c : header) {
            if (c == '\r' || c == '\n' || c == '\0') std::abort();
        }
    }
    return 0;
}
