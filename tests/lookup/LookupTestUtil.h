#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lookup/DestinationLookup.h"
#include "support/LoopbackHttpServer.h"

namespace morvane::test {

// The request target of a raw request ("GET /a b?c HTTP/1.1..." -> "/a b?c").
[[nodiscard]] inline std::string TargetOf(const ReceivedRequest& request) {
    const std::string_view line = std::string_view(request.bytes).substr(0, request.bytes.find("\r\n"));
    const std::size_t from = line.find(' ') + 1;
    return std::string(line.substr(from, line.rfind(' ') - from));
}

// The value of the first header `name` in a raw request, or "(none)".
[[nodiscard]] inline std::string HeaderOf(const ReceivedRequest& request, std::string_view name) {
    const std::string key = "\r\n" + std::string(name) + ": ";
    const std::size_t at = request.bytes.find(key);
    if (at == std::string::npos) return "(none)";
    const std::size_t from = at + key.size();
    return request.bytes.substr(from, request.bytes.find("\r\n", from) - from);
}

// An answer of raw bytes after which the server closes the connection.
[[nodiscard]] inline HttpReply RawThenClose(std::string bytes) {
    HttpReply reply;
    reply.bytes = std::move(bytes);
    reply.then = HttpReply::Then::Close;
    return reply;
}

// The cause with which a lookup of `address` fails; none when it succeeds.
[[nodiscard]] inline std::optional<FailureCause> FailureCauseOf(HttpClient& client, std::string_view address) {
    try {
        (void)LookUpDestination(client, address);
    } catch (const LookupFailure& e) {
        return e.Cause();
    }
    return std::nullopt;
}

}  // namespace morvane::test
