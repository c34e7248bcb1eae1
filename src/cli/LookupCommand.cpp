#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/Args.h"
#include "cli/Commands.h"
#include "cli/Output.h"
#include "lookup/DestinationLookup.h"

namespace morvane::cli {
namespace {

constexpr std::string_view kUsage =
    "usage: morvane-cli lookup [--trace] [--] ADDRESS...\n"
    "\n"
    "Follows the HTTP redirects of each ADDRESS in turn and prints, one line per ADDRESS, the\n"
    "address at which they end with every \":80\" removed, or an empty line when the lookup fails.\n"
    "One client serves all of them, so an ADDRESS without \"://\" (an empty one too) is resolved\n"
    "against the last address of the lookup before it, and cookies and an open connection carry\n"
    "over. A failed lookup prints \"自動取得不能！\" on stderr.\n"
    "  --trace   print each request line with its Host, and each status line with its Location,\n"
    "            on stderr, and the cause of a failure\n"
    "Exit status: 0 when every lookup succeeded, 1 when any failed, 2 for a usage error.\n";

constexpr std::string_view kFailureMessage = "自動取得不能！";

struct LookupCall {
    bool trace = false;
    std::vector<std::string> addresses;
};

LookupCall ParseCall(std::span<char* const> args) {
    LookupCall call;
    ArgCursor cursor(args);
    while (!cursor.AtEnd() && cursor.Peek().starts_with("--")) {
        const std::string_view option = cursor.Take();
        if (option == "--") break;
        if (option != "--trace") throw UsageError("unknown option: " + std::string(option));
        call.trace = true;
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
    if (call.trace) client.SetTrace([](std::string_view line) { std::cerr << line << '\n'; });
    bool allOk = true;
    for (const std::string& address : call.addresses) allOk = LookUpOne(client, address, call.trace) && allOk;
    return allOk ? 0 : 1;
}

}  // namespace

const Command kLookupCommand{"lookup", "print where the redirects of addresses end", kUsage, RunLookup};

}  // namespace morvane::cli
