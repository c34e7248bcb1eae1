#include "lookup/DestinationLookup.h"

#include "link/TextReplace.h"
#include "lookup/FetchError.h"
#include "lookup/HttpText.h"

namespace morvane {
namespace {

// The port 443 of an https address goes from the text, as the port 80 goes by the rule below.
[[nodiscard]] std::string CurrentText(const Address& current) {
    if (current.Port != "443" || !EqualsIgnoringCase(current.Scheme, "https")) return AddressText(current);
    Address shown = current;
    shown.Port.clear();
    return AddressText(shown);
}

}  // namespace

std::string LookUpDestination(HttpClient& client, std::string_view affiliateAddress) {
    try {
        client.Get(affiliateAddress);
    } catch (const FetchError& e) {
        throw LookupFailure(e.what());
    }
    const Address& current = client.CurrentAddress();
    if (current.Scheme.empty()) throw AddressTextError("Protocol field is empty");
    if (current.Host.empty()) throw AddressTextError("Host field is empty");
    return StringAllReplace(CurrentText(current), ":80", "");
}

}  // namespace morvane
