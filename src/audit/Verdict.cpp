/*
 * Turns an anchor and the outcome of its address lookup into a verdict, and a verdict into the
 * fixed word that reports print.
 */
#include "audit/Verdict.h"

#include <algorithm>

namespace morvane::audit {

std::string_view VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Same:
            return "same";
        case Verdict::Moved:
            return "moved";
        case Verdict::Broken:
            return "broken";
        case Verdict::NotAnAddress:
            return "not-an-address";
        case Verdict::Ok:
            return "ok";
    }
    return "broken";
}

bool IsAddressText(std::string_view status) {
    const auto startsWith = [&](std::string_view prefix) {
        return status.size() > prefix.size() &&
               std::ranges::equal(status.substr(0, prefix.size()), prefix,
                                  [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a | 0x20 : a) == b; });
    };
    return startsWith("http://") || startsWith("https://");
}

Verdict Judge(const FoundAnchor& anchor, const std::optional<std::string>& destination) {
    if (anchor.Form == AnchorForm::Link) return destination ? Verdict::Ok : Verdict::Broken;
    // Tested before the lookup result, so a text that is no address stays NotAnAddress even when
    // the lookup failed.
    if (!IsAddressText(anchor.Status)) return Verdict::NotAnAddress;
    if (!destination) return Verdict::Broken;
    return anchor.Status == *destination ? Verdict::Same : Verdict::Moved;
}

}  // namespace morvane::audit
