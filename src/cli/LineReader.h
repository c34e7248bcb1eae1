#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::cli {

// Reads a stream line by line in large blocks, in bounded memory: a line longer than
// `maxLine` bytes is reported as too long and skipped up to its end, not held.
class LineReader {
public:
    struct Line {
        std::string_view text;  // without its line feed; valid until the next call
        bool tooLong = false;
    };

    LineReader(std::FILE* stream, std::size_t maxLine) : m_stream(stream), m_maxLine(maxLine) {}

    std::optional<Line> Next();

private:
    bool Refill();

    std::FILE* m_stream;
    std::size_t m_maxLine;
    std::string m_buffer;
    std::size_t m_start = 0;  // first byte of m_buffer not yet handed out
    bool m_eof = false;
};

}  // namespace morvane::cli
