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

std::optional<LineReader::Line> LineReader::Next() {
    std::size_t searched = m_start;
    for (;;) {
        const std::size_t end = m_buffer.find('\n', searched);
        if (end != std::string::npos) {
            Line line{std::string_view(m_buffer).substr(m_start, end - m_start)};
            m_start = end + 1;
            return line;
        }
        if (m_buffer.size() - m_start > m_maxLine) {
            // Drop the line's bytes as they come, until its end.
            for (;;) {
                m_start = m_buffer.size();
                if (!Refill()) return Line{{}, true};
                const std::size_t lf = m_buffer.find('\n');
                if (lf != std::string::npos) {
                    m_start = lf + 1;
                    return Line{{}, true};
                }
            }
        }
        searched = m_buffer.size();
        const std::size_t offset = searched - m_start;
        if (!Refill()) break;
        searched = offset;  // Refill moved the unread bytes to the front
    }
    if (m_start >= m_buffer.size()) return std::nullopt;
    Line last{std::string_view(m_buffer).substr(m_start)};
    m_start = m_buffer.size();
    return last;
}

}  // namespace morvane::cli
