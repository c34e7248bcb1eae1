#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/Args.h"
#include "cli/Commands.h"
#include "cli/FailureText.h"
#include "cli/LookupReport.h"
#include "cli/TimeoutOption.h"
#include "cli/Output.h"
#include "lookup/DestinationLookup.h"
#include "lookup/LookupRunner.h"

namespace morvane::cli {
namespace {

constexpr std::string_view kUsage =
    "usage: morvane-cli lookup [--https] [--meta-refresh] [--timeout SECONDS] [--trace] [--json] [--]\n"
    "                          ADDRESS...\n"
    "\n"
    "Follows the HTTP redirects of each ADDRESS in turn and prints, one line per ADDRESS, the\n"
    "address at which they end, without the port where it is the scheme's default (80, 443), or\n"
    "an empty line when the lookup fails. One client serves all of them, so an ADDRESS that does\n"
    "not begin with a scheme and \"://\" (an empty one too) is resolved against the last address\n"
    "of the lookup before it, and cookies and an open connection carry over. A failed lookup prints \"自動取得不能！\" and the cause on one line of stderr.\n"
    "  --https            follow https addresses too (TLS 1.2 or newer, the certificate checked\n"
    "                     against the system's trust store, or SSL_CERT_FILE / SSL_CERT_DIR, and\n"
    "                     the host); without it an https address anywhere in a chain fails\n"
    "  --meta-refresh     also follow a page that forwards by <meta http-equiv=\"refresh\"> within\n"
    "                     10 seconds, like a redirect; scripts are never run\n"
    "  --timeout SECONDS  give up a lookup after SECONDS in all (default 120); it also fails when\n"
    "                     resolving, connecting or a read waits 30 s (or SECONDS if fewer) without\n"
    "                     progress; 0 turns both limits off\n"
    "  --trace            print each request line with its Host, and each status line with its\n"
    "                     Location, on stderr\n"
    "  --json             print one JSON object per ADDRESS instead of its line: {\"address\",\n"
    "                     \"destination\" (or null), \"error\" (or null), \"hops\": [{\"address\",\n"
    "                     \"status\" (or null), \"kind\"}]}, kind \"redirect\", \"meta refresh\",\n"
    "                     \"hsts\", \"end\" or \"failed\"; bytes that are not UTF-8 written as %XX\n"
    "Exit status: 0 when every lookup succeeded, 1 when any failed, 2 for a usage error.\n";

constexpr std::string_view kFailureMessage = "自動取得不能！";

struct LookupCall {
    bool trace = false;
    bool https = false;
    bool metaRefresh = false;
    bool json = false;
    HttpLimits limits;
    std::vector<std::string> addresses;
};

LookupCall ParseCall(std::span<char* const> args) {
    LookupCall call;
    ArgCursor cursor(args);
    while (!cursor.OptionsDone()) {
        if (auto timeout = cursor.TakeOption("--timeout")) {
            call.limits = ParseTimeout(*timeout);
        } else if (cursor.TakeFlag("--trace")) {
            call.trace = true;
        } else if (cursor.TakeFlag("--https")) {
            call.https = true;
        } else if (cursor.TakeFlag("--meta-refresh")) {
            call.metaRefresh = true;
        } else if (cursor.TakeFlag("--json")) {
            call.json = true;
        } else {
            cursor.RejectOption();
        }
    }
    call.addresses = cursor.Operands();
    if (call.addresses.empty()) throw UsageError("missing ADDRESS");
    return call;
}

// What --json reports of `outcome`; a failure is named on standard error.
LookupReport Report(LookupOutcome&& outcome) {
    LookupReport report{std::move(outcome.Address), std::move(outcome.Destination), {}, std::move(outcome.Hops)};
    if (!outcome.Failure) return report;
    try {
        std::rethrow_exception(outcome.Failure);
    } catch (const LookupFailure& e) {
        report.Error = DescribeFailure(e);
        std::cerr << kFailureMessage << ' ' << *report.Error << std::endl;
    } catch (const AddressTextError& e) {
        report.Error = e.what();
        std::cerr << *report.Error << std::endl;
    }
    return report;
}

int RunLookup(std::span<char* const> args) {
    const LookupCall call = ParseCall(args);
    RunnerOptions options{call.https, call.metaRefresh, call.limits, 1, {}};
    if (call.trace) {
        options.Configure = [](HttpClient& client) {
            client.SetTrace([](std::string_view line) { std::cerr << line << '\n'; });
        };
    }
    std::size_t next = 0;
    bool allOk = true;
    LookupRunner(options).Run(
        [&]() -> std::optional<std::string> {
            if (next == call.addresses.size()) return std::nullopt;
            return call.addresses[next++];
        },
        [&](LookupOutcome&& outcome) {
            const LookupReport report = Report(std::move(outcome));
            WriteOut((call.json ? ReportAsJson(report) : report.Destination.value_or("")) + '\n');
            allOk = allOk && report.Destination.has_value();
        });
    return allOk ? 0 : 1;
}

}  // namespace

const Command kLookupCommand{"lookup", "print where the redirects of addresses end", kUsage, RunLookup};

}  // namespace morvane::cli
