/*
 * Builds the JSON object of one lookup, with HopAsJson for its hops. Text from the lookup goes
 * through EscapeNonUtf8Bytes first, because dump() throws on a string that is not valid UTF-8. The
 * insertion order is the order of the keys in the output.
 */
#include "cli/LookupReport.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "link/NonUtf8Bytes.h"

namespace morvane::cli {
namespace {

using Json = nlohmann::ordered_json;  // keys in the order written, as the usage shows them

std::string_view KindName(HopKind kind) {
    switch (kind) {
        case HopKind::Redirect:
            return "redirect";
        case HopKind::MetaRefresh:
            return "meta-refresh";
        case HopKind::Hsts:
            return "hsts";
        case HopKind::End:
            return "end";
        case HopKind::Failed:
            return "failed";
    }
    // Reached by a value outside the enumerators; the switch has no default, so compilers can warn
    // about a new enumerator without a case.
    return "failed";
}

// An empty string stays "", distinct from null for an absent one.
Json TextOrNull(const std::optional<std::string>& text) {
    return text ? Json(EscapeNonUtf8Bytes(*text)) : Json(nullptr);
}

Json HopAsJson(const Hop& hop) {
    Json json;
    json["address"] = EscapeNonUtf8Bytes(hop.Address);
    json["status"] = hop.Status ? Json(*hop.Status) : Json(nullptr);
    json["kind"] = KindName(hop.Kind);
    return json;
}

// Hops of kind redirect, hsts and end count as 1, since hsts is left out.
int RedirectsFollowed(const std::vector<Hop>& hops) {
    return static_cast<int>(std::ranges::count_if(
        hops, [](const Hop& hop) { return hop.Kind == HopKind::Redirect || hop.Kind == HopKind::MetaRefresh; }));
}

}  // namespace

std::string ReportAsJson(const LookupReport& report) {
    Json json;
    json["address"] = EscapeNonUtf8Bytes(report.Address);
    json["destination"] = TextOrNull(report.Destination);
    json["error"] = TextOrNull(report.Error);
    json["code"] = report.Kind ? Json(report.Kind->code) : Json(nullptr);
    json["exit"] = report.Kind ? report.Kind->exit : 0;
    json["redirects"] = RedirectsFollowed(report.Hops);
    // Set explicitly so that a report without hops gives [] and not null.
    json["hops"] = Json::array();
    for (const Hop& hop : report.Hops) json["hops"].push_back(HopAsJson(hop));
    return json.dump();
}

}  // namespace morvane::cli
