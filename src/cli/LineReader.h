#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::cli {

// Reads a stream line by line in large blocks, in bounded memory. A line is too long exactly
// when it holds more than `maxLine` bytes before its line feed (or before the end of the stream,
// for a last line without one), wherever it stands; such a line is reported as too long and
// skipped up to its end, never held. The buffer holds at most `maxLine` bytes plus one block.
class LineReader {
public:
    struct Line {
        std::string_view text;  // without its line feed; valid until the next call
        bool tooLong = false;
        bool endsInLineFeed = true;  // false only for a last line that the stream ends without one
    };

    LineReader(std::FILE* stream, std::size_t maxLine) : m_stream(stream), m_maxLine(maxLine) {}

    std::optional<Line> Next();

private:
    bool Refill();
    Line SkipRest();

    std::FILE* m_stream;
    std::size_t m_maxLine;
    std::string m_buffer;
    std::size_t m_start = 0;  // first byte of m_buffer not yet handed out
    bool m_eof = false;
};

}  // namespace morvane::cli
