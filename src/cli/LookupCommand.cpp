/*
 * Runs lookups from the command line: ParseCall turns the arguments into a LookupCall,
 * AddressInput supplies the addresses, and LookupRunner passes outcomes to a lambda in RunLookup.
 * There Report converts an outcome into a LookupReport, from which come the failure line on
 * standard error, the result line on standard output and the exit status. Failures, traces and the
 * counter share one ProgressLine, so it has to outlive the runner. Mistakes that ParseCall finds
 * surface as UsageError before a lookup starts.
 */
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/AddressInput.h"
#include "cli/Args.h"
#include "cli/Commands.h"
#include "cli/FailureKind.h"
#include "cli/FailureText.h"
#include "cli/LookupReport.h"
#include "cli/TimeoutOption.h"
#include "cli/Output.h"
#include "cli/ProgressLine.h"
#include "lookup/DestinationLookup.h"
#include "lookup/HttpText.h"
#include "lookup/LookupRunner.h"
#include "lookup/net/ProxySettings.h"

namespace morvane::cli {
namespace {

// The numbers in this text are typed by hand: 86400 repeats kMaxTimeoutSeconds, and the range of
// --jobs has to follow RunnerOptions::kMaxJobs. The text must end with a line feed, because
// Usage() appends the table of exit statuses directly to it.
constexpr std::string_view kUsage =
    "usage: morvane-cli lookup [--https] [--meta-refresh] [--timeout SECONDS]\n"
    "                          [--proxy ADDRESS] [--noproxy LIST] [--trace] [--json]\n"
    "                          [--jobs K] [--input FILE] [--no-progress] [--]\n"
    "                          [ADDRESS...]\n"
    "\n"
    "Follows the HTTP redirects of each ADDRESS in turn and prints, one line per\n"
    "ADDRESS, the address at which they end, without the port where it is the\n"
    "scheme's default (80, 443), or an empty line when the lookup fails. One client\n"
    "serves all of them, so an ADDRESS that does not begin with a scheme and \"://\"\n"
    "(an empty one too) is resolved against the last address of the lookup before\n"
    "it, and cookies carry over (with --jobs, within a group); idle connections and\n"
    "the addresses of names are kept for all. A failed lookup prints\n"
    "\"morvane-cli: ADDRESS: 自動取得不能！ CAUSE\" on one line of standard error.\n"
    "  --https            follow https addresses too (TLS 1.2 or newer, the\n"
    "                     certificate checked against the system's trust store, or\n"
    "                     SSL_CERT_FILE / SSL_CERT_DIR, and the host); without it an\n"
    "                     https address anywhere in a chain fails\n"
    "  --meta-refresh     also follow a page that forwards by <meta\n"
    "                     http-equiv=\"refresh\"> within 10 seconds, like a redirect;\n"
    "                     scripts are never run\n"
    "  --timeout SECONDS  give up a lookup after SECONDS in all (default 120); it\n"
    "                     also fails when resolving, connecting or a read waits 30 s\n"
    "                     (or SECONDS if fewer) without progress; 0 turns both\n"
    "                     limits off; SECONDS is a whole number up to 86400\n"
    "  --proxy ADDRESS    send the requests through the HTTP proxy at ADDRESS,\n"
    "                     [http://][USER:PASSWORD@]HOST[:PORT] (port 1080 where none\n"
    "                     is given, USER and PASSWORD percent-decoded); '' sends\n"
    "                     them straight. Without it, the proxy comes from http_proxy\n"
    "                     (http addresses), https_proxy or HTTPS_PROXY (https), else\n"
    "                     all_proxy or ALL_PROXY, as curl takes them\n"
    "  --noproxy LIST     the hosts reached straight, as no_proxy (which it\n"
    "                     replaces): names and the names under them (.shop.example,\n"
    "                     shop.example), IP addresses, CIDR ranges (10.0.0.0/8), or\n"
    "                     * for all, separated by commas\n"
    "  --trace            print each request line with its Host, each status line\n"
    "                     with its Location, and the proxy of each request, on stderr\n"
    "  --json             print one JSON object per ADDRESS instead of its line:\n"
    "                     {\"address\", \"destination\" (or null), \"error\" (or null),\n"
    "                     \"code\" (or null), \"exit\", \"redirects\", \"hops\":\n"
    "                     [{\"address\", \"status\" (or null), \"kind\"}]}, kind\n"
    "                     \"redirect\", \"meta-refresh\", \"hsts\", \"end\" or \"failed\";\n"
    "                     bytes that are not UTF-8 written as %XX\n"
    "  --jobs K           run up to K lookups at once (1 to 64, default 1). An\n"
    "                     ADDRESS with a scheme and \"://\" and the ADDRESSes without\n"
    "                     one that follow it form a group, run in order by one\n"
    "                     client as a new visitor (no cookies, no HSTS notes from\n"
    "                     other groups); results still come in input order\n"
    "  --input FILE       after the ADDRESS arguments, read addresses from FILE (-\n"
    "                     for standard input), one a line, LF or CR LF; empty lines\n"
    "                     and lines beginning with \"#\" are skipped; a line over\n"
    "                     1 MiB (1048576 bytes) fails in its place\n"
    "  --no-progress      no progress line on stderr (it is shown only when stderr\n"
    "                     is a terminal: done, failed, rate, and the total when FILE\n"
    "                     is a regular file)\n"
    "Exit status: 0 when every lookup succeeded, 2 for a usage error, 1 when the\n"
    "output cannot be written or FILE read, else that of the first lookup that\n"
    "failed, by the kind of failure that --json gives as \"code\":\n";

// "  28  timeout             a time limit ran out": one closing line of the usage.
std::string ExitStatusLine(const FailureKind& kind) {
    // Exit 28 with code "timeout" gives two blanks and "28", two more blanks and the code, 13
    // characters so far; 13 blanks then bring the meaning to column 26. The size tests keep the
    // unsigned subtractions from wrapping, and a longer code still gets one blank.
    const std::string exit = std::to_string(kind.exit);
    std::string line(exit.size() < 4 ? 4 - exit.size() : 0, ' ');
    line.append(exit).append("  ").append(kind.code);
    line.append(line.size() < 26 ? 26 - line.size() : 1, ' ');
    return line.append(kind.meaning).append("\n");
}

// The usage with one closing line per kind of failure, from the table that sets them.
const std::string& Usage() {
    // Built on the first call, which comes from the initialiser of kLookupCommand, so
    // FailureKindTable() has to work during static initialisation. As a static that is complete
    // before kLookupCommand is, the string is also destroyed after it.
    static const std::string usage = [] {
        std::string text(kUsage);
        for (const FailureKindRow& row : FailureKindTable()) text.append(ExitStatusLine(row.kind));
        return text;
    }();
    return usage;
}

// Stands between address and cause on standard error; the "error" of --json carries the cause
// without it.
constexpr std::string_view kFailureMessage = "自動取得不能！";

// The initial values are the behaviour without options. The optional members tell an option that
// was not given from one given an empty value, which matters for --proxy ''.
struct LookupCall {
    bool trace = false;
    bool https = false;
    bool metaRefresh = false;
    bool json = false;
    bool progress = true;
    int jobs = 1;
    HttpLimits limits;
    std::optional<std::string> proxy;    // --proxy, "" for none
    std::optional<std::string> noProxy;  // --noproxy
    std::vector<std::string> addresses;
    std::optional<std::string> input;  // --input: a file name, or "-" for standard input
};

int ParseJobs(std::string_view text) {
    // Text that is not a number becomes 0, which is out of range, so both mistakes meet the same
    // error. The range check also makes the narrowing to int below lossless.
    const long jobs = WholeNumber(text).value_or(0);
    if (jobs < 1 || jobs > RunnerOptions::kMaxJobs) {
        throw UsageError("--jobs takes a whole number from 1 to " + std::to_string(RunnerOptions::kMaxJobs));
    }
    return static_cast<int>(jobs);
}

std::string ParseInput(std::string_view text) {
    if (text.empty()) throw UsageError("--input takes a file name, or - for standard input");
    return std::string(text);
}

// ADDRESS as --proxy takes it: checked now, so that a mistake is a usage error, not a failed lookup.
std::string ParseProxy(std::string address) {
    try {
        // The parsed result is dropped, as the call is made for its exception; the text itself is
        // kept. An empty address skips the check because it means no proxy.
        if (!address.empty()) (void)ParseProxyAddress(address);
    } catch (const ProxyAddressError& e) {
        throw UsageError(std::string("--proxy: ") + e.what());
    }
    return address;
}

// The environment's proxies, with --proxy and --noproxy in place of theirs.
ProxySettings ProxiesOf(const LookupCall& call) {
    ProxySettings settings = ProxySettings::FromEnvironment();
    // Set after the environment is read, so the options win. The test is for presence, not for
    // content: --proxy '' still replaces a proxy from the environment.
    if (call.proxy) settings.SetProxy(*call.proxy, "--proxy");
    if (call.noProxy) settings.SetNoProxy(*call.noProxy);
    return settings;
}

LookupCall ParseCall(std::span<char* const> args) {
    LookupCall call;
    // The lambdas write into the local `call` by reference, so this table must not outlive the
    // function.
    const Option options[] = {
        {"timeout", '\0', true, [&](std::string_view v) { call.limits = ParseTimeout(v); }},
        {"trace", '\0', false, [&](std::string_view) { call.trace = true; }},
        {"https", '\0', false, [&](std::string_view) { call.https = true; }},
        {"meta-refresh", '\0', false, [&](std::string_view) { call.metaRefresh = true; }},
        {"json", '\0', false, [&](std::string_view) { call.json = true; }},
        {"proxy", '\0', true, [&](std::string_view v) { call.proxy = ParseProxy(std::string(v)); }},
        {"noproxy", '\0', true, [&](std::string_view v) { call.noProxy = std::string(v); }},
        {"jobs", '\0', true, [&](std::string_view v) { call.jobs = ParseJobs(v); }},
        {"input", '\0', true, [&](std::string_view v) { call.input = ParseInput(v); }},
        {"no-progress", '\0', false, [&](std::string_view) { call.progress = false; }},
    };
    call.addresses = ParseArguments(args, options);
    // With --input the argument list may be empty, since the addresses can come from the file.
    if (call.addresses.empty() && !call.input) throw UsageError("missing ADDRESS (or --input FILE)");
    return call;
}

// What --json reports of `outcome`.
LookupReport Report(LookupOutcome&& outcome) {
    // Address, Destination and Hops are moved out here, but Failure is left in place, so the lines
    // below can still read it.
    LookupReport report{std::move(outcome.Address), std::move(outcome.Destination), {}, {}, std::move(outcome.Hops)};
    if (!outcome.Failure) return report;
    report.Kind = KindOfFailure(outcome.Failure);
    try {
        // Rethrowing is the way to get at the type behind an exception_ptr. An exception of a type
        // not caught here leaves Report, so a new kind of lookup failure needs its own handler.
        std::rethrow_exception(outcome.Failure);
    } catch (const LookupFailure& e) {
        report.Error = DescribeFailure(e);
    } catch (const AddressTextError& e) {
        report.Error = Printable(e.what());
    } catch (const InputLineError& e) {
        report.Error = Printable(e.what());
    }
    return report;
}

bool IsInputLineFailure(const std::exception_ptr& failure) {
    // std::rethrow_exception requires a non-null pointer, so success has to be sorted out first.
    if (!failure) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const InputLineError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// One line per failure, naming the address as it was given (an input line that was never looked
// up names its file and line instead).
std::string FailureLine(const LookupReport& report, bool lookedUp) {
    if (!lookedUp) return "morvane-cli: " + report.Error.value_or("");
    return "morvane-cli: " + Printable(report.Address) + ": " + std::string(kFailureMessage) + ' ' +
           report.Error.value_or("");
}

RunnerOptions OptionsOf(const LookupCall& call, ProgressLine& stderrLines) {
    RunnerOptions options{call.https, call.metaRefresh, call.limits, call.jobs, {}};
    // The proxy settings are read once, when this lambda is created, and copied into the finder of
    // each client it configures. The ProgressLine is captured by reference and must live as long
    // as clients can still trace.
    options.Configure = [&stderrLines, trace = call.trace, proxies = ProxiesOf(call)](HttpClient& client) {
        client.SetProxyFinder([proxies](const Address& address) { return proxies.For(address.Scheme, address.Host); });
        // Tracing through Print takes the display's lock, so trace lines do not mix with failure
        // lines or a redraw.
        if (trace) client.SetTrace([&stderrLines](std::string_view line) { stderrLines.Print(line); });
    };
    return options;
}

int RunLookup(std::span<char* const> args) {
    LookupCall call = ParseCall(args);
    AddressInput input(std::move(call.addresses), call.input);
    // Checked here as well as in ProgressLine, so that the items are not counted when no progress
    // line would be shown.
    const bool progressWanted = call.progress && ::isatty(STDERR_FILENO) == 1;
    ProgressLine progress(progressWanted, progressWanted ? input.CountItems() : std::nullopt);
    int status = 0;
    LookupRunner(OptionsOf(call, progress))
        .RunInputs([&input] { return input.Next(); },
                   [&](LookupOutcome&& outcome) {
                       // Asked while the outcome is still whole, before Report takes over its
                       // contents.
                       const bool lookedUp = !IsInputLineFailure(outcome.Failure);
                       const LookupReport report = Report(std::move(outcome));
                       if (report.Kind) progress.Print(FailureLine(report, lookedUp));
                       // A failed lookup still writes its line, empty without --json, so output
                       // lines stay matched to the inputs by position.
                       WriteOut((call.json ? ReportAsJson(report) : report.Destination.value_or("")) + '\n');
                       // The first failure decides: outcomes with exits 0, 28 and 6 in this order
                       // leave status at 28.
                       if (status == 0 && report.Kind) status = report.Kind->exit;
                       progress.Count(report.Kind.has_value());
                   });
    // Clears the display on the normal way out; when an exception leaves this function, the
    // destructor of `progress` does it.
    progress.Finish();
    return status;
}

}  // namespace

// Initialised at run time, as Usage() builds a string; the command list in main.cpp holds just its
// address and so can still be constexpr.
const Command kLookupCommand{"lookup", "print where the redirects of addresses end", Usage(), RunLookup};

}  // namespace morvane::cli
