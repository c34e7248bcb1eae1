// Reads arbitrary bytes as a page, as the audit reads pages people published; checks that every
// anchor found points into the page: its start tag's offset, line and column, and the span of its
// status text, whose bytes are those recorded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "audit/AuditError.h"
#include "audit/HtmlAnchors.h"

namespace {

void CheckPlace(const morvane::audit::FoundAnchor& anchor, std::string_view page) {
    if (anchor.Offset >= page.size() || page[anchor.Offset] != '<') std::abort();
    std::size_t line = 1;
    for (std::size_t i = 0; i < anchor.Offset; ++i) line += page[i] == '\n' ? 1 : 0;
    if (anchor.Line != line || anchor.Column == 0) std::abort();
    if (anchor.StatusBytes) {
        const auto [offset, length] = *anchor.StatusBytes;
        if (offset > page.size() || length > page.size() - offset) std::abort();
        if (page.substr(offset, length) != anchor.StatusRaw) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    for (const bool allLinks : {false, true}) {
        try {
            for (const auto& anchor : morvane::audit::FindAnchors(page, allLinks).Anchors) CheckPlace(anchor, page);
        } catch (const morvane::audit::AuditError&) {
        }
    }
    return 0;
}
