#pragma once

#include <vector>

#include "audit/PageFile.h"
#include "audit/SiteAudit.h"

namespace morvane::audit {

// The changes that bring a page's moved anchors up to date: each Moved anchor whose status text
// stands in the composer's quoting gets its new destination, escaped as the composer escapes the
// status text of its form (EscapeScriptString for Classic, EscapeQuotedAttribute for Today), in
// place of exactly the old escaped bytes. Anchors that are not Moved, anchors of an export and
// those in other quoting get none.
//
//   ChangesForMoved(page) == {{{120, 14}, "http://old/x", "http://new/y"}}
[[nodiscard]] std::vector<Replacement> ChangesForMoved(const AuditedFile& file);

// True when a Moved anchor is left as it is by ChangesForMoved (quoting that is not the
// composer's, or an export).
[[nodiscard]] bool CannotRewrite(const AuditedAnchor& anchor);

}  // namespace morvane::audit
