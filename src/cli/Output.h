#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace morvane::cli {

// Standard output could not be written (a full disk, a reader that went away with SIGPIPE
// ignored, a closed descriptor). `code` is the errno of the failure. main() reports it as
// "morvane-cli: cannot write the output: <strerror>" and ends with status 1, so a command that
// meets it stops at once, before it reads any more input.
class OutputError : public std::runtime_error {
public:
    explicit OutputError(int code);
    [[nodiscard]] int Code() const { return m_code; }

private:
    int m_code;
};

// Writes `bytes` to standard output and flushes it, so a failure shows here and not at exit.
// Throws OutputError.
void WriteOut(std::string_view bytes);

// Flushes standard output and checks that nothing written to it was lost. Throws OutputError.
void FinishOutput();

// Collects output and hands it to standard output in large blocks, so that many small lines cost
// one write each few dozen kilobytes. Every block is flushed and checked (throws OutputError);
// call Flush() before the end, as a destructor cannot report a failure.
class BufferedOutput {
public:
    BufferedOutput() { m_buffer.reserve(kFlushAt * 2); }
    BufferedOutput(const BufferedOutput&) = delete;
    BufferedOutput& operator=(const BufferedOutput&) = delete;

    void Write(std::string_view bytes) {
        m_buffer.append(bytes);
        if (m_buffer.size() >= kFlushAt) Flush();
    }
    void Flush();

private:
    static constexpr std::size_t kFlushAt = 64 * 1024;
    std::string m_buffer;
};

}  // namespace morvane::cli
