/*
 * Runs the audit command: it parses the options, lists the input files, has their anchors looked
 * up and judged, prints the report and, with --write, rewrites the pages last. The audited files
 * go from SiteAudit to PrintReport, then to CountAll and WriteMoved. A problem with a single file
 * does not stop the run; it is printed on standard error and kept in one flag, which decides the
 * exit status ahead of the verdicts.
 */
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "audit/AuditError.h"
#include "audit/PageFile.h"
#include "audit/Rewrite.h"
#include "audit/SiteAudit.h"
#include "cli/Args.h"
#include "cli/AuditOutput.h"
#include "cli/AuditProgressLine.h"
#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/TimeoutOption.h"
#include "lookup/HttpText.h"
#include "lookup/LookupRunner.h"

namespace morvane::cli {
namespace {

// The numbers in this text are written by hand: the default of 8 jobs is set in ParseCall and the
// upper limit is RunnerOptions::kMaxJobs, so a change there needs one here.
constexpr std::string_view kUsage =
    "usage: morvane-cli audit [--https] [--meta-refresh] [--timeout SECONDS]\n"
    "                         [--jobs K] [--all-links] [--json] [--write]\n"
    "                         [--no-progress] [--] PATH...\n"
    "\n"
    "Checks the links that morvane wrote into published pages: for each anchor\n"
    "whose status text is in window.status handlers (the classic line) or in the\n"
    "title of a rel=\"sponsored\" anchor (today's line), looks up its address and\n"
    "compares where it ends today with the status text. PATH is an HTML file, a\n"
    "folder (every *.html and *.htm below it; symbolic links not followed, hidden\n"
    "folders skipped), \"-\" for HTML on standard input, or a WordPress export\n"
    "(*.xml), whose posts are read as HTML. Each distinct address is looked up once,\n"
    "as a fresh visitor. Prints FILE:LINE: and the verdict for each anchor that is\n"
    "not the same (\"moved: OLD -> NEW\", \"broken: ADDRESS: CAUSE\",\n"
    "\"not-an-address: TEXT (ADDRESS ends at DESTINATION)\"), then a summary line;\n"
    "lines count from 1.\n"
    "  --https            follow https addresses too, as lookup --https does\n"
    "  --meta-refresh     also follow meta refresh pages, as lookup --meta-refresh\n"
    "                     does\n"
    "  --timeout SECONDS  give up a lookup after SECONDS in all (default 120); 0\n"
    "                     turns limits off\n"
    "  --jobs K           look up to K addresses at once, 1 to 64 (default 8)\n"
    "  --all-links        also look up every other http/https anchor; verdict ok or\n"
    "                     broken\n"
    "  --json             print one JSON object per anchor instead: {\"file\", \"line\",\n"
    "                     \"column\" (in bytes, from 1), \"form\" (\"classic\", \"today\",\n"
    "                     \"link\"), \"address\", \"status\", \"destination\", \"verdict\"\n"
    "                     (\"same\", \"moved\", \"broken\", \"not-an-address\", \"ok\"),\n"
    "                     \"error\", \"code\" (as lookup --json gives them), \"post\"\n"
    "                     ({\"title\", \"link\"} for a WordPress export)}, null where\n"
    "                     there is none; no summary line\n"
    "  --write            in HTML files, replace the status text of each moved anchor\n"
    "                     by its new destination, escaped as morvane escapes it, and\n"
    "                     change no other byte; the file is replaced atomically with\n"
    "                     its mode and owner, and left alone if it changed since it\n"
    "                     was read; prints each change\n"
    "  --no-progress      no progress line on a terminal's standard error\n"
    "Exit status: 0 when every checked anchor is the same, 1 when any is moved or\n"
    "broken, 2 for a usage error or a file that could not be read, parsed or\n"
    "rewritten.\n";

// One parsed call. The values here are those of a call without options, save for the number of
// jobs, which ParseCall sets.
struct AuditCall {
    audit::AuditSettings settings;
    bool json = false;
    bool write = false;
    bool progress = true;
    std::vector<std::string> paths;
};

int ParseJobs(std::string_view text) {
    // When WholeNumber gives nothing, 0 stands in; as 0 is out of range, the one test below
    // refuses both cases with the same message.
    const long jobs = WholeNumber(text).value_or(0);
    if (jobs < 1 || jobs > RunnerOptions::kMaxJobs) {
        throw UsageError("--jobs takes a whole number from 1 to " + std::to_string(RunnerOptions::kMaxJobs));
    }
    return static_cast<int>(jobs);
}

AuditCall ParseCall(std::span<char* const> args) {
    AuditCall call;
    // Must be set before ParseArguments runs, because --jobs writes to the same field.
    call.settings.Lookup.Jobs = 8;
    // The rows hold `call` by reference and run inside ParseArguments, while it is still alive. An
    // option given twice is applied twice, so "--jobs 2 --jobs 5" leaves 5.
    const Option options[] = {
        {"timeout", '\0', true, [&](std::string_view v) { call.settings.Lookup.Limits = ParseTimeout(v); }},
        {"jobs", '\0', true, [&](std::string_view v) { call.settings.Lookup.Jobs = ParseJobs(v); }},
        {"https", '\0', false, [&](std::string_view) { call.settings.Lookup.Https = true; }},
        {"meta-refresh", '\0', false, [&](std::string_view) { call.settings.Lookup.MetaRefresh = true; }},
        {"all-links", '\0', false, [&](std::string_view) { call.settings.AllLinks = true; }},
        {"json", '\0', false, [&](std::string_view) { call.json = true; }},
        {"write", '\0', false, [&](std::string_view) { call.write = true; }},
        {"no-progress", '\0', false, [&](std::string_view) { call.progress = false; }},
    };
    call.paths = ParseArguments(args, options);
    // Checked after the parsing, so "audit --help" gets its usage text although it names no PATH.
    if (call.paths.empty()) throw UsageError("missing PATH");
    return call;
}

// Writes to standard error, which keeps problems out of the report or JSON on standard output.
void Problem(const std::string& path, const std::string& cause) {
    std::cerr << "morvane-cli: " << Printable(path) << ": " << cause << '\n';
}

// Rewrites the moved anchors of each page; false when a page could not be rewritten.
bool WriteMoved(const std::vector<audit::AuditedFile>& files, bool json) {
    bool allWritten = true;
    // With --json, standard output carries JSON objects only, so the notes on rewriting go to
    // standard error.
    std::ostream& report = json ? std::cerr : std::cout;
    for (const audit::AuditedFile& file : files) {
        if (file.Input.Kind != audit::InputKind::Html) continue;  // exports and standard input never are
        for (const audit::AuditedAnchor& anchor : file.Anchors) {
            // Told before the file is touched, so these lines appear even when the rewriting then
            // fails.
            if (audit::CannotRewrite(anchor)) {
                report << Printable(file.Input.Path) << ':' << anchor.Anchor.Line
                       << ": not rewritten: the status text is not quoted as morvane writes it\n";
            }
        }
        std::vector<audit::Replacement> changes = audit::ChangesForMoved(file);
        // A page with nothing to change is not replaced at all.
        if (changes.empty()) continue;
        try {
            // The stamp kept with the file goes along, so that a page changed since it was read
            // can be left alone.
            audit::RewriteFile(file.Input.Path, file.Stamp, changes);
        } catch (const audit::AuditError& e) {
            Problem(file.Input.Path, std::string("not rewritten: ") + e.what());
            allWritten = false;
            // Goes on with the next page and passes over the "rewritten" lines below, which would
            // be untrue for this one.
            continue;
        }
        for (const audit::AuditedAnchor& anchor : file.Anchors) {
            // Leaves the moved anchors that were not refused above. Judge gives Moved only when
            // there is a destination, which is why the line below uses it without a test.
            if (anchor.Judged != audit::Verdict::Moved || audit::CannotRewrite(anchor)) continue;
            report << Printable(file.Input.Path) << ':' << anchor.Anchor.Line << ": rewritten: "
                   << Printable(anchor.Anchor.Status) << " -> " << Printable(*anchor.Destination) << '\n';
        }
    }
    report.flush();
    return allWritten;
}

// Prints every file's report; true when any file could not be read.
bool PrintReport(const std::vector<audit::AuditedFile>& files, bool json) {
    bool trouble = false;
    BufferedOutput out;
    for (const audit::AuditedFile& file : files) {
        // The comma puts both actions under the if. The loop below still runs after an error, so
        // anchors the file does hold are reported.
        if (file.Error) Problem(file.Input.Path, *file.Error), trouble = true;
        for (const audit::AuditedAnchor& anchor : file.Anchors) {
            // JSON covers every anchor, Same and Ok included; the text form leaves those two to
            // the summary's counts.
            if (json) {
                out.Write(AnchorJson(file, anchor) + '\n');
            } else if (anchor.Judged != audit::Verdict::Same && anchor.Judged != audit::Verdict::Ok) {
                out.Write(AnchorLine(file, anchor) + '\n');
            }
        }
    }
    out.Flush();
    return trouble;
}

int RunAudit(std::span<char* const> args) {
    const AuditCall call = ParseCall(args);
    // The time in the summary line runs from here, so it takes in the listing, the lookups and the
    // report but not the rewriting.
    const auto start = std::chrono::steady_clock::now();
    bool trouble = false;
    const std::vector<audit::InputFile> inputs = audit::ListInputFiles(call.paths, [&](const std::string& path, const std::string& cause) {
        Problem(path, cause);
        // Only noted, not thrown, so the other paths are still audited.
        trouble = true;
    });
    AuditProgressLine progress(call.progress);
    audit::SiteAudit site(call.settings);
    // The callback refers to `progress`, which is declared before `site` and so outlives it.
    site.SetProgress([&](const audit::AuditProgress& p) { progress.Show(p); });
    const std::vector<audit::AuditedFile> files = site.Run(inputs);
    // Done before the report is printed, so the progress line does not mix with it on a terminal.
    progress.Finish();
    // The call stands left of ||: the other way round, trouble noted earlier would skip it and no
    // report would be printed. The same holds for WriteMoved below.
    trouble = PrintReport(files, call.json) || trouble;
    const AuditTotals totals = CountAll(files);
    if (!call.json) WriteOut(SummaryLine(totals, std::chrono::steady_clock::now() - start) + '\n');
    if (call.write) trouble = !WriteMoved(files, call.json) || trouble;
    if (trouble) return 2;
    // Trouble outranks the verdicts. The totals were counted before any rewriting, so anchors that
    // --write has just changed still give 1, while NotAnAddress alone gives 0.
    return totals.Moved + totals.Broken > 0 ? 1 : 0;
}

}  // namespace

const Command kAuditCommand{"audit", "check published lines against where their addresses end today", kUsage,
                            RunAudit};

}  // namespace morvane::cli
