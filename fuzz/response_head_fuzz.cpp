// Feeds arbitrary bytes, split at LF like the client's line reader, to the response head parser,
// then to the chunk-size reader, and checks what the client relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lookup/http/ResponseHead.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    morvane::ResponseHeadParser parser;
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        if (line.ends_with('\r')) line.remove_suffix(1);
        (void)morvane::ParseChunkSize(line);
        if (parser.Feed(line) == morvane::ResponseHeadParser::Status::Complete) break;
        rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    }
    const morvane::ResponseHead& head = parser.Head();
    if (head.SetCookies.size() > morvane::ResponseHeadParser::kMaxSetCookies) std::abort();
    if (head.Status && *head.Status < 0) std::abort();
    (void)morvane::Classify(head);
    (void)morvane::HasBody(head);
    return 0;
}
