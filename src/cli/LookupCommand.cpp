#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/AddressInput.h"
#include "cli/Args.h"
#include "cli/Commands.h"
#include "cli/FailureText.h"
#include "cli/LookupReport.h"
#include "cli/Output.h"
#include "cli/ProgressLine.h"
#include "lookup/DestinationLookup.h"
#include "lookup/LookupRunner.h"

namespace morvane::cli {
namespace {

constexpr std::string_view kUsage =
    "usage: morvane-cli lookup [--https] [--meta-refresh] [--timeout SECONDS] [--trace] [--json]\n"
    "                          [--jobs K] [--input FILE] [--no-progress] [--] [ADDRESS...]\n"
    "\n"
    "Follows the HTTP redirects of each ADDRESS in turn and prints, one line per ADDRESS, the\n"
    "address at which they end, without the port where it is the scheme's default (80, 443), or\n"
    "an empty line when the lookup fails. One client serves all of them, so an ADDRESS that does\n"
    "not begin with a scheme and \"://\" (an empty one too) is resolved against the last address\n"
    "of the lookup before it, and cookies carry over (with --jobs, within a group); idle\n"
    "connections and the addresses of names are kept for all. A failed lookup prints\n"
    "\"自動取得不能！\" and the cause on one line of stderr.\n"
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
    "  --jobs K           run up to K lookups at once (1 to 64, default 1). An ADDRESS with a\n"
    "                     scheme and \"://\" and the ADDRESSes without one that follow it form a\n"
    "                     group, run in order by one client as a new visitor (no cookies, no\n"
    "                     HSTS notes from other groups); results still come in input order\n"
    "  --input FILE       after the ADDRESS arguments, read addresses from FILE (- for standard\n"
    "                     input), one a line, LF or CR LF; empty lines and lines beginning with\n"
    "                     \"#\" are skipped; a line over 1 MiB (1048576 bytes) fails in its place\n"
    "  --no-progress      no progress line on stderr (it is shown only when stderr is a\n"
    "                     terminal: done, failed, rate, and the total when FILE is a regular file)\n"
    "Exit status: 0 when every lookup succeeded, 1 when any failed or FILE could not be read, 2 for\n"
    "a usage error.\n";

constexpr std::string_view kFailureMessage = "自動取得不能！";

constexpr long kMaxTimeoutSeconds = 24L * 60 * 60;

struct LookupCall {
    bool trace = false;
    bool https = false;
    bool metaRefresh = false;
    bool json = false;
    bool progress = true;
    int jobs = 1;
    HttpLimits limits;
    std::vector<std::string> addresses;
    std::optional<std::string> input;  // --input: a file name, or "-" for standard input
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

int ParseJobs(std::string_view text) {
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
        } else if (auto jobs = cursor.TakeOption("--jobs")) {
            call.jobs = ParseJobs(*jobs);
        } else if (auto input = cursor.TakeOption("--input")) {
            call.input = ParseInput(*input);
        } else if (cursor.TakeFlag("--no-progress")) {
            call.progress = false;
        } else {
            cursor.RejectOption();
        }
    }
    call.addresses = cursor.Operands();
    if (call.addresses.empty() && !call.input) throw UsageError("missing ADDRESS (or --input FILE)");
    return call;
}

// What --json reports of `outcome`; a failure is named on standard error.
LookupReport Report(LookupOutcome&& outcome, ProgressLine& stderrLines) {
    LookupReport report{std::move(outcome.Address), std::move(outcome.Destination), {}, std::move(outcome.Hops)};
    if (!outcome.Failure) return report;
    try {
        std::rethrow_exception(outcome.Failure);
    } catch (const LookupFailure& e) {
        report.Error = DescribeFailure(e);
        stderrLines.Print(std::string(kFailureMessage) + ' ' + *report.Error);
    } catch (const AddressTextError& e) {
        report.Error = e.what();
        stderrLines.Print(*report.Error);
    } catch (const InputLineError& e) {
        report.Error = e.what();
        stderrLines.Print("morvane-cli: " + *report.Error);
    }
    return report;
}

RunnerOptions OptionsOf(const LookupCall& call, ProgressLine& stderrLines) {
    RunnerOptions options{call.https, call.metaRefresh, call.limits, call.jobs, {}};
    if (call.trace) {
        options.Configure = [&stderrLines](HttpClient& client) {
            client.SetTrace([&stderrLines](std::string_view line) { stderrLines.Print(line); });
        };
    }
    return options;
}

int RunLookup(std::span<char* const> args) {
    LookupCall call = ParseCall(args);
    AddressInput input(std::move(call.addresses), call.input);
    const bool progressWanted = call.progress && ::isatty(STDERR_FILENO) == 1;
    ProgressLine progress(progressWanted, progressWanted ? input.CountItems() : std::nullopt);
    bool allOk = true;
    LookupRunner(OptionsOf(call, progress))
        .RunInputs([&input] { return input.Next(); },
                   [&](LookupOutcome&& outcome) {
                       const LookupReport report = Report(std::move(outcome), progress);
                       WriteOut((call.json ? ReportAsJson(report) : report.Destination.value_or("")) + '\n');
                       allOk = allOk && report.Destination.has_value();
                       progress.Count(!report.Destination);
                   });
    progress.Finish();
    return allOk ? 0 : 1;
}

}  // namespace

const Command kLookupCommand{"lookup", "print where the redirects of addresses end", kUsage, RunLookup};

}  // namespace morvane::cli
