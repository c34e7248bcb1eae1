#include "cli/AuditProgressLine.h"

#include <unistd.h>

#include <cstdio>

namespace morvane::cli {

AuditProgressLine::AuditProgressLine(bool enabled)
    : m_enabled(enabled && ::isatty(STDERR_FILENO) == 1), m_start(std::chrono::steady_clock::now()) {}

void AuditProgressLine::Show(const audit::AuditProgress& p) {
    if (!m_enabled) return;
    const auto now = std::chrono::steady_clock::now();
    const bool last = p.Addresses > 0 && p.LookedUp == p.Addresses;
    if (m_shown && !last && now - m_last < std::chrono::milliseconds(100)) return;
    m_last = now;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    const double rate = seconds > 0 ? static_cast<double>(p.LookedUp) / seconds : 0.0;
    // \r and "erase to the end of the line" redraw in place.
    std::fprintf(stderr, "\r\x1b[Kfiles %zu, looked up %zu/%zu, moved %zu, broken %zu, %.1f/s", p.FilesRead,
                 p.LookedUp, p.Addresses, p.Moved, p.Broken, rate);
    std::fflush(stderr);
    m_shown = true;
}

void AuditProgressLine::Finish() {
    if (!m_shown) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    m_shown = false;
}

}  // namespace morvane::cli
