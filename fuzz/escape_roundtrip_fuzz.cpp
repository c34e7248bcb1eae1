// Escaping then unescaping any bytes must give them back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "link/HtmlEscape.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (morvane::dec_esc(morvane::enc_esc(text)) != text) std::abort();
    (void)morvane::dec_esc(text);  // any bytes decode without fault
    return 0;
}
