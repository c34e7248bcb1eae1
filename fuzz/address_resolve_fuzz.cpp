// Splits the input at its first NUL into a current address and an address to resolve against
// it, resolves twice in a row, and checks what the request and the result text rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lookup/address/Address.h"
#include "lookup/http/HttpRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view first = input.substr(0, nul);
    const std::string_view second = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
    morvane::Address current = morvane::ResolveAddress({}, first);
    current = morvane::ResolveAddress(current, second);
    if (current.Scheme.empty()) std::abort();
    if (!current.Directory.starts_with('/') || !current.Directory.ends_with('/')) std::abort();
    if (current.Document.find('/') != std::string_view::npos) std::abort();
    if (current.Directory.find('\\') != std::string_view::npos) std::abort();
    try {
        morvane::CheckRequestable(current);
        (void)morvane::BuildRequest(current, "");
    } catch (const std::exception&) {
    }
    (void)morvane::AddressText(current);
    return 0;
}
