#pragma once

#include <chrono>

#include "audit/SiteAudit.h"

namespace morvane::cli {

// A one-line progress display on standard error, redrawn in place at most ten times a second:
//   "files 12, looked up 40/400, moved 3, broken 1, 25.0/s"
// Shows nothing unless `enabled` and standard error is a terminal; Finish() clears the line.
class AuditProgressLine {
public:
    explicit AuditProgressLine(bool enabled);
    void Show(const audit::AuditProgress& progress);
    void Finish();

private:
    bool m_enabled;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_last;
};

}  // namespace morvane::cli
