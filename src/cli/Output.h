#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace morvane::cli {

// Collects output and hands it to a stdio stream in large blocks, so that many small lines cost
// one write each few dozen kilobytes.
class BufferedOutput {
public:
    explicit BufferedOutput(std::FILE* stream) : m_stream(stream) { m_buffer.reserve(kFlushAt * 2); }
    BufferedOutput(const BufferedOutput&) = delete;
    BufferedOutput& operator=(const BufferedOutput&) = delete;
    ~BufferedOutput() { Flush(); }

    void Write(std::string_view bytes) {
        m_buffer.append(bytes);
        if (m_buffer.size() >= kFlushAt) Flush();
    }
    void Flush() {
        if (!m_buffer.empty()) std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_stream);
        m_buffer.clear();
    }

private:
    static constexpr std::size_t kFlushAt = 64 * 1024;
    std::FILE* m_stream;
    std::string m_buffer;
};

}  // namespace morvane::cli
