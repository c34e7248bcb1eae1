/*
 * Keeps counts and the width of the drawn text under one mutex, which Count, Print and Finish take
 * before they call Draw or Erase. Print erases the display, writes its line and draws again, so
 * the display stays last. After Finish, m_shown is false and nothing is drawn any more.
 */
#include "cli/ProgressLine.h"

#include <unistd.h>

#include <cstdio>

namespace morvane::cli {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

void WriteErr(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

ProgressLine::ProgressLine(bool wanted, std::optional<std::size_t> total)
    : m_shown(wanted && ::isatty(STDERR_FILENO) == 1),
      m_total(total),
      m_start(std::chrono::steady_clock::now()),
      m_lastDraw(m_start) {}

ProgressLine::~ProgressLine() { Finish(); }

std::string ProgressLine::Text(std::size_t done, std::size_t failed, std::optional<std::size_t> total,
                               double seconds) {
    // 120 done, 3 failed, a total of 1000 and 2.88 seconds give "120/1000 done, 3 failed, 41.7/s".
    std::string text = std::to_string(done);
    if (total) text += '/' + std::to_string(*total);
    text += " done, " + std::to_string(failed) + " failed";
    // Without elapsed time the rate is left out, which avoids a division by zero.
    if (seconds > 0) {
        char rate[32];
        std::snprintf(rate, sizeof rate, ", %.1f/s", static_cast<double>(done) / seconds);
        text += rate;
    }
    return text;
}

void ProgressLine::Count(bool failed) {
    std::lock_guard lock(m_mutex);
    ++m_done;
    if (failed) ++m_failed;
    const auto now = std::chrono::steady_clock::now();
    // Without a total, m_done != m_total holds for any count, so the interval alone decides; with
    // one, the last item is drawn even within 100 ms.
    if (!m_shown || (now - m_lastDraw < kRedrawEvery && m_done != m_total)) return;
    m_lastDraw = now;
    Draw();
}

void ProgressLine::Print(std::string_view line) {
    std::lock_guard lock(m_mutex);
    Erase();
    std::string whole(line);
    whole += '\n';
    WriteErr(whole);
    if (m_shown && m_done > 0) Draw();
}

void ProgressLine::Finish() {
    std::lock_guard lock(m_mutex);
    Erase();
    m_shown = false;
}

void ProgressLine::Draw() {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - m_start;
    const std::string text = Text(m_done, m_failed, m_total, elapsed.count());
    std::string bytes = '\r' + text;
    // Blanks cover the tail of a longer predecessor: after 30 characters, a text of 28 gets two.
    if (text.size() < m_drawnWidth) bytes.append(m_drawnWidth - text.size(), ' ');
    m_drawnWidth = text.size();
    WriteErr(bytes);
}

void ProgressLine::Erase() {
    if (m_drawnWidth == 0) return;
    WriteErr('\r' + std::string(m_drawnWidth, ' ') + '\r');
    m_drawnWidth = 0;
}

}  // namespace morvane::cli
