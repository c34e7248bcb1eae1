#include "cli/Output.h"

#include <cerrno>
#include <cstring>

namespace morvane::cli {

OutputError::OutputError(int code) : std::runtime_error(std::strerror(code)), m_code(code) {}

namespace {

// A failed write leaves errno set; a stream that failed earlier may not, so fall back to EIO.
[[noreturn]] void ThrowFromErrno() { throw OutputError(errno != 0 ? errno : EIO); }

}  // namespace

void WriteOut(std::string_view bytes) {
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) ThrowFromErrno();
    if (std::fflush(stdout) != 0) ThrowFromErrno();
}

void FinishOutput() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) ThrowFromErrno();
}

void BufferedOutput::Flush() {
    if (!m_buffer.empty()) WriteOut(m_buffer);
    m_buffer.clear();
}

}  // namespace morvane::cli
