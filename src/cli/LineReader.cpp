/*
 * Next searches the bytes from m_start on for a line feed and calls Refill for another block while
 * there is none. Once more than m_maxLine bytes are pending without one, SkipRest takes over and
 * discards block after block. Returned text points into m_buffer, whose bytes Refill shifts.
 */
#include "cli/LineReader.h"

namespace morvane::cli {
namespace {
constexpr std::size_t kBlock = 256 * 1024;
}

bool LineReader::Refill() {
    if (m_eof) return false;
    m_buffer.erase(0, m_start);
    m_start = 0;
    const std::size_t old = m_buffer.size();
    m_buffer.resize(old + kBlock);
    const std::size_t got = std::fread(m_buffer.data() + old, 1, kBlock, m_stream);
    m_buffer.resize(old + got);
    if (got == 0) m_eof = true;
    return got > 0;
}

LineReader::Line LineReader::SkipRest() {
    // Drop the line's bytes as they come, until its end.
    for (;;) {
        // Marking the whole buffer as used lets Refill erase it before it reads, so a long line
        // does not pile up in memory.
        m_start = m_buffer.size();
        if (!Refill()) return Line{{}, true, false};
        const std::size_t lf = m_buffer.find('\n');
        if (lf != std::string::npos) {
            m_start = lf + 1;
            return Line{{}, true};
        }
    }
}

std::optional<LineReader::Line> LineReader::Next() {
    // Offsets count from m_start, which Refill moves to the front of the buffer.
    std::size_t searched = 0;
    for (;;) {
        const std::string_view pending = std::string_view(m_buffer).substr(m_start);
        const std::size_t lf = pending.find('\n', searched);
        if (lf != std::string_view::npos) {
            m_start += lf + 1;
            // lf is the line's length: with m_maxLine 5, "abcde" passes and "abcdef" is too long,
            // even though its end is already buffered.
            if (lf > m_maxLine) return Line{{}, true};
            return Line{pending.substr(0, lf)};
        }
        if (pending.size() > m_maxLine) return SkipRest();
        searched = pending.size();
        if (!Refill()) break;
    }
    if (m_start >= m_buffer.size()) return std::nullopt;
    // Refill may have moved the bytes, so the view is taken afresh and not from `pending`.
    Line last{std::string_view(m_buffer).substr(m_start), false, false};
    m_start = m_buffer.size();
    return last;
}

}  // namespace morvane::cli
