#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "audit/SiteAudit.h"

namespace morvane::cli {

// The line for an anchor that is not Same (nor an Ok link), without its line feed; control bytes
// shown as \xNN. An export's anchors name their post.
//
//   "site/a.html:12: moved: http://old/ -> http://new/"
//   "site/a.html:13: broken: http://a/: the host name was not found (...)"
//   "site/a.html:14: not-an-address: 詳しくはこちら (http://a/ ends at http://b/)"
//   "wp.xml:80: moved: http://old/ -> http://new/ (post: Title <http://blog/p/1>)"
[[nodiscard]] std::string AnchorLine(const audit::AuditedFile& file, const audit::AuditedAnchor& anchor);

// One JSON object, without its line feed:
//   {"file","line","column","form","address","status","destination","verdict","error","code","post"}
// form "classic", "today" or "link"; status null for a link; destination, error, code and post
// null where there is none; post {"title","link"} for an export. Bytes that are not UTF-8 as %XX.
[[nodiscard]] std::string AnchorJson(const audit::AuditedFile& file, const audit::AuditedAnchor& anchor);

// Counts of a whole run.
struct AuditTotals {
    std::size_t Files = 0, Found = 0, Checked = 0, Same = 0, Moved = 0, Broken = 0, NotAnAddress = 0, Links = 0,
                OtherLinks = 0;
};
[[nodiscard]] AuditTotals CountAll(const std::vector<audit::AuditedFile>& files);

//   "audit: 3 files, 12 anchors found, 10 checked: 7 same, 2 moved, 1 broken, 0 not an address;
//    4 other links; 1.25 s"   (one line)
[[nodiscard]] std::string SummaryLine(const AuditTotals& totals, std::chrono::duration<double> elapsed);

}  // namespace morvane::cli
