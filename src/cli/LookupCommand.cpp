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
#include "cli/Output.h"
#include "lookup/DestinationLookup.h"
#include "lookup/LookupRunner.h"
#include "lookup/net/ProxySettings.h"

namespace morvane::cli {
namespace {

constexpr std::string_view kUsage =
    "usage: morvane-cli lookup [--https] [--meta-refresh] [--timeout SECONDS] [--proxy ADDRESS]\n"
    "                          [--noproxy LIST] [--trace] [--json] [--] ADDRESS...\n"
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
    "  --proxy ADDRESS    send the requests through the HTTP proxy at ADDRESS,\n"
    "                     [http://][USER:PASSWORD@]HOST[:PORT] (port 1080 where none is given, USER\n"
    "                     and PASSWORD percent-decoded); '' sends them straight. Without it, the\n"
    "                     proxy comes from http_proxy (http addresses), https_proxy or HTTPS_PROXY\n"
    "                     (https), else all_proxy or ALL_PROXY, as curl takes them\n"
    "  --noproxy LIST     the hosts reached straight, as no_proxy (which it replaces): names and\n"
    "                     the names under them (.shop.example, shop.example), IP addresses, CIDR\n"
    "                     ranges (10.0.0.0/8), or * for all, separated by commas\n"
    "  --trace            print each request line with its Host, each status line with its\n"
    "                     Location, and the proxy of each request, on stderr\n"
    "  --json             print one JSON object per ADDRESS instead of its line: {\"address\",\n"
    "                     \"destination\" (or null), \"error\" (or null), \"hops\": [{\"address\",\n"
    "                     \"status\" (or null), \"kind\"}]}, kind \"redirect\", \"meta refresh\",\n"
    "                     \"hsts\", \"end\" or \"failed\"; bytes that are not UTF-8 written as %XX\n"
    "Exit status: 0 when every lookup succeeded, 1 when any failed, 2 for a usage error.\n";

constexpr std::string_view kFailureMessage = "自動取得不能！";

constexpr long kMaxTimeoutSeconds = 24L * 60 * 60;

struct LookupCall {
    bool trace = false;
    bool https = false;
    bool metaRefresh = false;
    bool json = false;
    HttpLimits limits;
    std::optional<std::string> proxy;    // --proxy, "" for none
    std::optional<std::string> noProxy;  // --noproxy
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

// ADDRESS as --proxy takes it: checked now, so that a mistake is a usage error, not a failed lookup.
std::string ParseProxy(std::string address) {
    try {
        if (!address.empty()) (void)ParseProxyAddress(address);
    } catch (const ProxyAddressError& e) {
        throw UsageError(std::string("--proxy: ") + e.what());
    }
    return address;
}

// The environment's proxies, with --proxy and --noproxy in place of theirs.
ProxySettings ProxiesOf(const LookupCall& call) {
    ProxySettings settings = ProxySettings::FromEnvironment();
    if (call.proxy) settings.SetProxy(*call.proxy, "--proxy");
    if (call.noProxy) settings.SetNoProxy(*call.noProxy);
    return settings;
}

LookupCall ParseCall(std::span<char* const> args) {
    LookupCall call;
    ArgCursor cursor(args);
    while (!cursor.OptionsDone()) {
        if (auto timeout = cursor.TakeOption("--timeout")) {
            call.limits = ParseTimeout(*timeout);
        } else if (auto proxy = cursor.TakeOption("--proxy")) {
            call.proxy = ParseProxy(std::move(*proxy));
        } else if (auto noProxy = cursor.TakeOption("--noproxy")) {
            call.noProxy = std::move(*noProxy);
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
    options.Configure = [trace = call.trace, proxies = ProxiesOf(call)](HttpClient& client) {
        client.SetProxyFinder([proxies](const Address& address) { return proxies.For(address.Scheme, address.Host); });
        if (trace) client.SetTrace([](std::string_view line) { std::cerr << line << '\n'; });
    };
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
