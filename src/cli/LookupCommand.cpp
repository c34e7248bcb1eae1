#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/Args.h"
#include "cli/Commands.h"
#include "cli/Output.h"
#include "lookup/DestinationLookup.h"

namespace morvane::cli {
namespace {

constexpr std::string_view kUsage =
    "usage: morvane-cli lookup [--https] [--timeout SECONDS] [--trace] [--] ADDRESS...\n"
    "\n"
    "Follows the HTTP redirects of each ADDRESS in turn and prints, one line per ADDRESS, the\n"
    "address at which they end with every \":80\" removed, or an empty line when the lookup fails.\n"
    "One client serves all of them, so an ADDRESS without \"://\" (an empty one too) is resolved\n"
    "against the last address of the lookup before it, and cookies and an open connection carry\n"
    "over. A failed lookup prints \"自動取得不能！\" on stderr.\n"
    "  --https            follow https addresses too (TLS 1.2 or newer, the certificate checked\n"
    "                     against the system's trust store, or SSL_CERT_FILE / SSL_CERT_DIR, and\n"
    "                     the host); without it an https address anywhere in a chain fails\n"
    "  --timeout SECONDS  give up a lookup after SECONDS in all (default 120); it also fails when\n"
    "                     resolving, connecting or a read waits 30 s (or SECONDS if fewer) without\n"
    "                     progress; 0 turns both limits off\n"
    "  --trace            print each request line with its Host, and each status line with its\n"
    "                     Location, on stderr, and the cause of a failure\n"
    "Exit status: 0 when every lookup succeeded, 1 when any failed, 2 for a usage error.\n";

constexpr std::string_view kFailureMessage = "自動取得不能！";

constexpr long kMaxTimeoutSeconds = 24L * 60 * 60;

struct LookupCall {
    bool trace = false;
    bool https = false;
    HttpLimits limits;
    std::vector<std::string> addresses;
};

// The value of a run of decimal digits, leading zeros and all; none for anything else or a value
// of more than ten digits.
std::optional<long> WholeNumber(std::string_view text) {
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    text.remove_prefix(std::min(text.find_first_not_of('0'), text.size()));
    if (text.size() > 10) return std::nullopt;
    return text.empty() ? 0 : std::stol(std::string(text));
}

// SECONDS as the whole lookup's limit; the idle limit stays as it is unless that is longer.
HttpLimits ParseTimeout(std::string_view text) {
    const long seconds = WholeNumber(text).value_or(-1);
    if (seconds < 0 || seconds > kMaxTimeoutSeconds) {
        throw UsageError("--timeout takes a whole number of seconds from 0 to " + std::to_string(kMaxTimeoutSeconds));
    }
    if (seconds == 0) return {std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
    HttpLimits limits;
    limits.Overall = std::chrono::seconds(seconds);
    limits.Idle = std::min(limits.Idle, limits.Overall);
    return limits;
}

LookupCall ParseCall(std::span<char* const> args) {
    LookupCall call;
    ArgCursor cursor(args);
    while (!cursor.AtEnd() && cursor.Peek().starts_with("--")) {
        if (auto timeout = cursor.TakeOption("--timeout")) {
            call.limits = ParseTimeout(*timeout);
            continue;
        }
        const std::string_view option = cursor.Take();
        if (option == "--") break;
        if (option == "--trace") {
            call.trace = true;
        } else if (option == "--https") {
            call.https = true;
        } else {
            throw UsageError("unknown option: " + std::string(option));
        }
    }
    while (!cursor.AtEnd()) call.addresses.emplace_back(cursor.Take());
    if (call.addresses.empty()) throw UsageError("give at least one ADDRESS");
    return call;
}

// Runs one lookup and prints its line; returns whether it succeeded.
bool LookUpOne(HttpClient& client, const std::string& address, bool trace) {
    std::string line;
    bool ok = false;
    try {
        line = LookUpDestination(client, address);
        ok = true;
    } catch (const LookupFailure& e) {
        std::cerr << kFailureMessage;
        if (trace) std::cerr << " (" << e.what() << ')';
        std::cerr << std::endl;
    } catch (const AddressTextError& e) {
        std::cerr << e.what() << std::endl;
    }
    WriteOut(line + '\n');
    return ok;
}

int RunLookup(std::span<char* const> args) {
    const LookupCall call = ParseCall(args);
    HttpClient client;
    client.SetHttpsAllowed(call.https);
    client.SetLimits(call.limits);
    if (call.trace) client.SetTrace([](std::string_view line) { std::cerr << line << '\n'; });
    bool allOk = true;
    for (const std::string& address : call.addresses) allOk = LookUpOne(client, address, call.trace) && allOk;
    return allOk ? 0 : 1;
}

}  // namespace

const Command kLookupCommand{"lookup", "print where the redirects of addresses end", kUsage, RunLookup};

}  // namespace morvane::cli
