// Looks for a refresh in any page and checks what the client relies on: an address comes back
// only with a content that reads as one, and it is never empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lookup/http/MetaRefresh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (const auto refresh = morvane::FindMetaRefresh(input); refresh && refresh->Address.empty()) std::abort();
    if (const auto address = morvane::ParseRefreshContent(input); address && address->empty()) std::abort();
    return 0;
}
