#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "audit/FoundAnchor.h"

namespace morvane::audit {

// What the audit says of one anchor.
enum class Verdict {
    Same,          // the status text is where the address ends today
    Moved,         // the address ends elsewhere
    Broken,        // the lookup failed
    NotAnAddress,  // the status text is no address: nothing is judged
    Ok,            // a Link whose lookup succeeded
};

// "same", "moved", "broken", "not-an-address", "ok".
[[nodiscard]] std::string_view VerdictName(Verdict verdict);

// True when `status` reads as an absolute web address: "http://" or "https://" (any case)
// followed by at least one byte. "詳しくはこちら", "" and "www.example.com" are not.
[[nodiscard]] bool IsAddressText(std::string_view status);

// The verdict on `anchor` given where its address ends (none when the lookup failed). A status
// text is compared byte for byte with the destination as the lookup writes it, which is what the
// window puts into the status field.
[[nodiscard]] Verdict Judge(const FoundAnchor& anchor, const std::optional<std::string>& destination);

}  // namespace morvane::audit
