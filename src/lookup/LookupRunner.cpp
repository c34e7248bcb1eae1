#include "lookup/LookupRunner.h"

#include <utility>

#include "lookup/DestinationLookup.h"

namespace morvane {

LookupRunner::LookupRunner(RunnerOptions options) : m_options(std::move(options)) {}

void LookupRunner::Run(const std::function<std::optional<std::string>()>& next,
                       const std::function<void(LookupOutcome&&)>& deliver) {
    std::vector<Hop> hops;  // outlives the client that fills it
    HttpClient client;
    client.SetHttpsAllowed(m_options.Https);
    client.SetMetaRefresh(m_options.MetaRefresh);
    client.SetLimits(m_options.Limits);
    client.SetHopObserver([&hops](const Hop& hop) { hops.push_back(hop); });
    if (m_options.Configure) m_options.Configure(client);
    std::size_t index = 0;
    while (std::optional<std::string> address = next()) {
        LookupOutcome outcome{index++, std::move(*address), {}, {}, {}};
        hops.clear();
        try {
            outcome.Destination = LookUpDestination(client, outcome.Address);
        } catch (const LookupFailure&) {
            outcome.Failure = std::current_exception();
        } catch (const AddressTextError&) {
            outcome.Failure = std::current_exception();
        }
        outcome.Hops = std::move(hops);
        deliver(std::move(outcome));
    }
}

}  // namespace morvane
