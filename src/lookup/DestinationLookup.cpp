/*
 * Runs one fetch on the caller's client and turns the address it ends on into text, or its failure
 * into a LookupFailure.
 */
#include "lookup/DestinationLookup.h"

#include "lookup/FetchError.h"

namespace morvane {

std::string LookUpDestination(HttpClient& client, std::string_view affiliateAddress) {
    try {
        client.Get(affiliateAddress);
    } catch (const FetchError& e) {
        // DeadlineError and TlsError lose their type here, so Cause() must carry the difference;
        // an error that names no proxy gets the one the client still holds after the failed Get.
        throw LookupFailure(e.what(), e.Cause(), e.Status(), e.Proxy().empty() ? client.ProxyInUse() : e.Proxy());
    }
    const Address& current = client.CurrentAddress();
    if (current.Scheme.empty()) throw AddressTextError("Protocol field is empty");
    if (current.Host.empty()) throw AddressTextError("Host field is empty");
    return DestinationText(current);
}

}  // namespace morvane
