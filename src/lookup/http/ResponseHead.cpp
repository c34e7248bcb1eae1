/*
 * Turns the lines of a response head into a ResponseHead and answers questions about the result.
 * Feed takes the status line first, then passes each line with a colon to ReadHeader, which fills
 * m_head itself or hands the value to ReadContentLength or ReadTransferEncoding, until an empty
 * line ends the head. Classify, IsHtml and HasBody are computed from the head alone and keep no
 * state. ParseChunkSize stands apart and reads one line of a chunked body.
 */
#include "lookup/http/ResponseHead.h"

#include <algorithm>
#include <charconv>

#include "lookup/HttpText.h"

namespace morvane {
namespace {

// The value of the digits at the front of `text`, leading zeros and all. A value of more than nine
// significant digits is capped: it is no status of any class either way, and cannot overflow.
[[nodiscard]] std::optional<int> LeadingNumber(std::string_view text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    std::string_view number = text.substr(0, digits);
    // For "000" the search gives npos, so min limits the cut to the whole text; from_chars then
    // gets no digits and value stays 0.
    number.remove_prefix(std::min(number.find_first_not_of('0'), number.size()));
    if (number.size() > 9) return 999999999;
    int value = 0;
    std::from_chars(number.data(), number.data() + number.size(), value);
    return value;
}

}  // namespace

ResponseKind Classify(const ResponseHead& head) {
    // A missing status becomes -1, which lies in none of the ranges below and so ends as Failure.
    const int status = head.Status.value_or(-1);
    if (status >= 100 && status <= 199 && status != 101) return ResponseKind::Interim;
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
        return ResponseKind::Redirect;
    }
    if (status >= 200 && status <= 299) return ResponseKind::Success;
    return ResponseKind::Failure;
}

bool IsHtml(const ResponseHead& head) {
    if (!head.ContentType) return false;
    const std::string_view type = *head.ContentType;
    // Without a ";" find gives npos and substr keeps the whole value. "Text/HTML ; charset=utf-8"
    // is cut to "Text/HTML ", and trimming takes the blank left before the ";".
    return EqualsIgnoringCase(TrimBlanks(type.substr(0, type.find(';'))), "text/html");
}

bool HasBody(const ResponseHead& head) {
    // With no status, -1 passes all three tests and the response counts as having a body.
    const int status = head.Status.value_or(-1);
    return !(status >= 100 && status <= 199) && status != 204 && status != 304;
}

std::optional<std::uint64_t> ParseChunkSize(std::string_view line) {
    const std::size_t end = line.find_first_of(" \t;");
    const std::string_view digits = line.substr(0, end);
    // Fifteen hex digits are 60 bits, so the conversion below cannot overflow; leading zeros count
    // towards the fifteen.
    if (digits.empty() || digits.size() > 15) return std::nullopt;
    std::uint64_t size = 0;
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
    // from_chars stops at the first character that is no hex digit, so "1g" and "0x10" end early
    // and are refused, while "1a;x=y" gives 26.
    if (error != std::errc() || stop != digits.data() + digits.size()) return std::nullopt;
    return size;
}

ResponseHeadParser::Status ResponseHeadParser::Feed(std::string_view line) {
    if (m_complete) return Status::Complete;
    // This comes before the test for an empty line, so an empty first line is taken as the status
    // line and does not end the head.
    if (!m_haveStatusLine) {
        ReadStatusLine(line);
        return Status::Incomplete;
    }
    if (line.empty()) {
        m_complete = true;
        return Status::Complete;
    }
    // Tested before the colon is looked for, or a continuation line holding a ":" would be read as
    // a header of its own.
    if (line.front() == ' ' || line.front() == '\t') return Status::Incomplete;
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) ReadHeader(line.substr(0, colon), TrimBlanks(line.substr(colon + 1)));
    return Status::Incomplete;
}

void ResponseHeadParser::ReadStatusLine(std::string_view line) {
    m_haveStatusLine = true;
    m_head.StatusLine = line;
    m_head.Http10 = line.starts_with("HTTP/1.0");
    const std::size_t blank = line.find(' ');
    if (blank != std::string_view::npos) m_head.Status = LeadingNumber(line.substr(blank + 1));
}

void ResponseHeadParser::ReadHeader(std::string_view name, std::string_view value) {
    if (EqualsIgnoringCase(name, "Location")) {
        if (!m_head.Location) m_head.Location = std::string(value);
    } else if (EqualsIgnoringCase(name, "Connection")) {
        // Flags are only ever switched on here, so a later Connection header cannot undo what an
        // earlier one listed.
        m_head.ConnectionClose = m_head.ConnectionClose || ListHasToken(value, "close");
        m_head.KeepAlive = m_head.KeepAlive || ListHasToken(value, "keep-alive");
    } else if (EqualsIgnoringCase(name, "Content-Length")) {
        ReadContentLength(value);
    } else if (EqualsIgnoringCase(name, "Transfer-Encoding")) {
        ReadTransferEncoding(value);
    } else if (EqualsIgnoringCase(name, "Content-Type")) {
        if (!m_head.ContentType) m_head.ContentType = std::string(value);
    } else if (EqualsIgnoringCase(name, "Refresh")) {
        if (!m_head.Refresh) m_head.Refresh = std::string(value);
    } else if (EqualsIgnoringCase(name, "Strict-Transport-Security")) {
        if (!m_head.StrictTransportSecurity) m_head.StrictTransportSecurity = std::string(value);
    } else if (EqualsIgnoringCase(name, "Set-Cookie") || EqualsIgnoringCase(name, "Set-Cookie2")) {
        // A cookie that is too long is dropped whole rather than cut, and takes up none of the
        // kMaxSetCookies places.
        if (m_head.SetCookies.size() < kMaxSetCookies && value.size() <= kMaxSetCookieBytes) {
            m_head.SetCookies.emplace_back(value);
        }
    }
}

// A list of equal values ("5, 5") counts as one; anything else unparsable marks the length bad.
void ResponseHeadParser::ReadContentLength(std::string_view value) {
    // Each item is compared with the length kept so far, from this header or an earlier one. "5,
    // 6" keeps 5 and then sets BadContentLength; the 5 stays, so ContentLength must be read
    // together with that flag.
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        const std::string_view item = TrimBlanks(value.substr(0, comma));
        std::uint64_t length = 0;
        const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), length);
        if (item.empty() || error != std::errc() || end != item.data() + item.size() ||
            (m_head.ContentLength && *m_head.ContentLength != length)) {
            m_head.BadContentLength = true;
        } else {
            m_head.ContentLength = length;
        }
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    // The value is empty here when the header had none or ended in a comma ("5,"); after the break
    // above it never is.
    if (value.empty()) m_head.BadContentLength = true;
}

void ResponseHeadParser::ReadTransferEncoding(std::string_view value) {
    // Only the last coding decides: "gzip, chunked" is chunked, "chunked, gzip" is not. A further
    // Transfer-Encoding header overwrites both flags.
    const std::size_t comma = value.rfind(',');
    const std::string_view last = TrimBlanks(comma == std::string_view::npos ? value : value.substr(comma + 1));
    const bool chunked = EqualsIgnoringCase(last, "chunked");
    m_head.Chunked = chunked;
    m_head.OtherTransferCoding = !chunked;
}

}  // namespace morvane
