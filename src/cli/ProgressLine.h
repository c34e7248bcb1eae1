#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::cli {

// The one-line progress display of a long command, kept at the foot of standard error while the
// other lines of standard error (failures, traces) scroll above it. Shown only when it is turned
// on and standard error is a terminal; otherwise Print just writes the line. Lines from several
// threads come out whole. Drawn with a carriage return and blanks, no terminal escapes:
//
//   "120/1000 done, 3 failed, 41.7/s"      (the total only where it is known)
class ProgressLine {
public:
    ProgressLine(bool wanted, std::optional<std::size_t> total);
    ~ProgressLine();  // removes the display (Finish)
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // One more item done; redrawn at most ten times a second, and for the last item.
    void Count(bool failed);
    // Writes `line` (without its LF) to standard error above the display.
    void Print(std::string_view line);
    // Removes the display; Print still writes afterwards.
    void Finish();

    // The display's text, as Count draws it; `seconds` is the time since the start.
    [[nodiscard]] static std::string Text(std::size_t done, std::size_t failed, std::optional<std::size_t> total,
                                          double seconds);

private:
    void Draw();   // m_mutex held
    void Erase();  // m_mutex held

    std::mutex m_mutex;
    bool m_shown;
    std::optional<std::size_t> m_total;
    std::size_t m_done = 0;
    std::size_t m_failed = 0;
    std::size_t m_drawnWidth = 0;  // bytes of the display now on the terminal
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastDraw;
};

}  // namespace morvane::cli
