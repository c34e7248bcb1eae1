#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// What the client keeps of a response's status line and headers; every other header is dropped
// as it is read, so a header section of any length costs a bounded amount of memory.
struct ResponseHead {
    std::string StatusLine;
    std::optional<int> Status;                           // the decimal number after the first blank, if any
    std::optional<std::string> Location;                 // the value of the first "Location" header
    std::optional<std::string> ContentType;              // the value of the first "Content-Type" header
    std::optional<std::string> StrictTransportSecurity;  // the first one, as RFC 6797 section 8.1 reads it
    std::optional<std::string> Refresh;                  // the value of the first "Refresh" header
    bool ConnectionClose = false;                        // a "Connection" header lists "close"
    bool KeepAlive = false;                              // a "Connection" header lists "keep-alive"
    bool Http10 = false;                                 // the status line begins with "HTTP/1.0"
    bool Chunked = false;                                // the last transfer coding is "chunked"
    bool OtherTransferCoding = false;                    // a transfer coding that ends in anything else
    std::optional<std::uint64_t> ContentLength;
    bool BadContentLength = false;        // unparsable, or several that disagree
    std::vector<std::string> SetCookies;  // values of "Set-cookie" and "Set-cookie2", capped
};

// How a response is treated.
enum class ResponseKind { Interim, Redirect, Success, Failure };

// By the status alone, as both browser engines treat it: 301, 302, 303, 307 and 308 redirect (the
// client then needs a Location that names an address); any 2xx succeeds, with or without a
// Location; every 1xx except 101 is interim (skipped, its headers ignored); everything else fails:
// 101, 300, 304, 305, 306 and any other 3xx, 4xx, 5xx, a status line without a number.
[[nodiscard]] ResponseKind Classify(const ResponseHead& head);

// Whether the response's media type is "text/html" (any case; parameters such as charset aside).
[[nodiscard]] bool IsHtml(const ResponseHead& head);

// Whether the response carries a body at all (not for 1xx, 204 and 304).
[[nodiscard]] bool HasBody(const ResponseHead& head);

// The size on a chunk-size line of a chunked body: hex digits, then optional blanks and
// ";"-extensions. None for anything else or a size that does not fit in 60 bits.
[[nodiscard]] std::optional<std::uint64_t> ParseChunkSize(std::string_view line);

// Reads a response head one line at a time, lines given without their CR LF / LF ending.
// The first line is the status line; header lines follow up to the first empty line.
// Header names are compared without regard to case, values lose surrounding blanks and tabs.
// Continuation lines (starting with a blank) and lines without ":" are ignored.
// At most kMaxSetCookies cookie headers of at most kMaxSetCookieBytes each are kept: room for a
// cookie of the largest size browsers keep (4096 bytes of name and value) with its attributes.
//
//   parser.Feed("HTTP/1.1 302 Found"); parser.Feed("Location: /x"); parser.Feed("") == Complete
class ResponseHeadParser {
public:
    static constexpr std::size_t kMaxSetCookies = 180;
    static constexpr std::size_t kMaxSetCookieBytes = 8192;

    enum class Status { Incomplete, Complete };

    Status Feed(std::string_view line);
    [[nodiscard]] const ResponseHead& Head() const { return m_head; }
    [[nodiscard]] ResponseHead TakeHead() { return std::move(m_head); }

private:
    void ReadStatusLine(std::string_view line);
    void ReadHeader(std::string_view name, std::string_view value);
    void ReadContentLength(std::string_view value);
    void ReadTransferEncoding(std::string_view value);

    ResponseHead m_head;
    bool m_haveStatusLine = false;
    bool m_complete = false;
};

}  // namespace morvane
