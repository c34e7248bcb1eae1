/*
 * Turns judged anchors into byte replacements for their page. Both functions turn on whether the
 * anchor still has its StatusBytes, which SiteAudit clears for anchors of an export.
 */
#include "audit/Rewrite.h"

#include "link/FieldEscape.h"

namespace morvane::audit {

bool CannotRewrite(const AuditedAnchor& anchor) {
    return anchor.Judged == Verdict::Moved && !anchor.Anchor.StatusBytes;
}

std::vector<Replacement> ChangesForMoved(const AuditedFile& file) {
    std::vector<Replacement> changes;
    if (file.Input.Kind != InputKind::Html) return changes;
    for (const AuditedAnchor& anchor : file.Anchors) {
        if (anchor.Judged != Verdict::Moved || !anchor.Anchor.StatusBytes || !anchor.Destination) continue;
        const std::string& destination = *anchor.Destination;
        // The old raw bytes go along so that RewriteFile can confirm them before replacing; the
        // form decides which escaping the new text needs.
        changes.push_back({*anchor.Anchor.StatusBytes, anchor.Anchor.StatusRaw,
                           anchor.Anchor.Form == AnchorForm::Classic ? EscapeScriptString(destination)
                                                                     : EscapeQuotedAttribute(destination)});
    }
    return changes;
}

}  // namespace morvane::audit
