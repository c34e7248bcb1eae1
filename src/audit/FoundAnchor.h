#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace morvane::audit {

// Which kind of anchor: the classic line (status text in window.status handlers), today's line
// (rel containing "sponsored", status text in title), or any other http/https link.
enum class AnchorForm { Classic, Today, Link };

// A run of bytes in the file as it was read: where a field's escaped text lies.
struct ByteSpan {
    std::size_t Offset = 0;
    std::size_t Length = 0;
};

// One anchor as the page holds it.
struct FoundAnchor {
    std::size_t Line = 1;    // of the start tag's "<", from 1
    std::size_t Column = 1;  // in bytes from 1, a byte order mark not counted
    std::size_t Offset = 0;  // of the start tag's "<" in the input
    AnchorForm Form = AnchorForm::Link;
    std::string Address;  // href, its character references read back
    std::string Status;   // the status text read back; empty for Link
    // Where the status text's escaped bytes lie, when they stand in the composer's quoting (a
    // double-quoted attribute, an apostrophe-quoted script string), so that they can be replaced
    // in place with the composer's escape; none otherwise.
    std::optional<ByteSpan> StatusBytes;
    std::string StatusRaw;  // the bytes at StatusBytes, as written
};

}  // namespace morvane::audit
