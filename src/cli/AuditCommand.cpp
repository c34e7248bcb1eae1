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

namespace morvane::cli {
namespace {

constexpr std::string_view kUsage =
    "usage: morvane-cli audit [--https] [--meta-refresh] [--timeout SECONDS] [--jobs K] [--all-links]\n"
    "                         [--json] [--write] [--no-progress] [--] PATH...\n"
    "\n"
    "Checks the links that morvane wrote into published pages: for each anchor whose status text\n"
    "is in window.status handlers (the classic line) or in the title of a rel=\"sponsored\" anchor\n"
    "(today's line), looks up its address and compares where it ends today with the status text.\n"
    "PATH is an HTML file, a folder (every *.html and *.htm below it; symbolic links not followed,\n"
    "hidden folders skipped), \"-\" for HTML on standard input, or a WordPress export (*.xml),\n"
    "whose posts are read as HTML. Each distinct address is looked up once, as a fresh visitor.\n"
    "Prints FILE:LINE: and the verdict for each anchor that is not the same (\"moved: OLD -> NEW\",\n"
    "\"broken: ADDRESS: CAUSE\", \"not-an-address: TEXT (ADDRESS ends at DESTINATION)\"), then a\n"
    "summary line; lines count from 1.\n"
    "  --https            follow https addresses too, as lookup --https does\n"
    "  --meta-refresh     also follow meta refresh pages, as lookup --meta-refresh does\n"
    "  --timeout SECONDS  give up a lookup after SECONDS in all (default 120); 0 turns limits off\n"
    "  --jobs K           look up to K addresses at once, 1 to 64 (default 8)\n"
    "  --all-links        also look up every other http/https anchor; verdict ok or broken\n"
    "  --json             print one JSON object per anchor instead: {\"file\", \"line\", \"column\"\n"
    "                     (in bytes, from 1), \"form\" (\"classic\", \"today\", \"link\"), \"address\",\n"
    "                     \"status\", \"destination\", \"verdict\" (\"same\", \"moved\", \"broken\",\n"
    "                     \"not-an-address\", \"ok\"), \"error\", \"code\", \"post\" ({\"title\", \"link\"}\n"
    "                     for a WordPress export)}, null where there is none; no summary line\n"
    "  --write            in HTML files, replace the status text of each moved anchor by its new\n"
    "                     destination, escaped as morvane escapes it, and change no other byte;\n"
    "                     the file is replaced atomically with its mode and owner, and left alone\n"
    "                     if it changed since it was read; prints each change\n"
    "  --no-progress      no progress line on a terminal's standard error\n"
    "Exit status: 0 when every checked anchor is the same, 1 when any is moved or broken, 2 for a\n"
    "usage error or a file that could not be read, parsed or rewritten.\n";

struct AuditCall {
    audit::AuditSettings settings;
    bool json = false;
    bool write = false;
    bool progress = true;
    std::vector<std::string> paths;
};

int ParseJobs(std::string_view text) {
    const long jobs = WholeNumber(text).value_or(0);
    if (jobs < 1 || jobs > 64) throw UsageError("--jobs takes a whole number from 1 to 64");
    return static_cast<int>(jobs);
}

AuditCall ParseCall(std::span<char* const> args) {
    AuditCall call;
    call.settings.Lookup.Jobs = 8;
    ArgCursor cursor(args);
    while (!cursor.OptionsDone()) {
        if (auto timeout = cursor.TakeOption("--timeout")) {
            call.settings.Lookup.Limits = ParseTimeout(*timeout);
        } else if (auto jobs = cursor.TakeOption("--jobs")) {
            call.settings.Lookup.Jobs = ParseJobs(*jobs);
        } else if (cursor.TakeFlag("--https")) {
            call.settings.Lookup.Https = true;
        } else if (cursor.TakeFlag("--meta-refresh")) {
            call.settings.Lookup.MetaRefresh = true;
        } else if (cursor.TakeFlag("--all-links")) {
            call.settings.AllLinks = true;
        } else if (cursor.TakeFlag("--json")) {
            call.json = true;
        } else if (cursor.TakeFlag("--write")) {
            call.write = true;
        } else if (cursor.TakeFlag("--no-progress")) {
            call.progress = false;
        } else {
            cursor.RejectOption();
        }
    }
    call.paths = cursor.Operands();
    if (call.paths.empty()) throw UsageError("missing PATH");
    return call;
}

void Problem(const std::string& path, const std::string& cause) {
    std::cerr << "morvane-cli: " << Printable(path) << ": " << cause << '\n';
}

// Rewrites the moved anchors of each page; false when a page could not be rewritten.
bool WriteMoved(const std::vector<audit::AuditedFile>& files, bool json) {
    bool allWritten = true;
    std::ostream& report = json ? std::cerr : std::cout;
    for (const audit::AuditedFile& file : files) {
        if (file.Input.Kind != audit::InputKind::Html) continue;  // exports and standard input never are
        for (const audit::AuditedAnchor& anchor : file.Anchors) {
            if (audit::CannotRewrite(anchor)) {
                report << Printable(file.Input.Path) << ':' << anchor.Anchor.Line
                       << ": not rewritten: the status text is not quoted as morvane writes it\n";
            }
        }
        std::vector<audit::Replacement> changes = audit::ChangesForMoved(file);
        if (changes.empty()) continue;
        try {
            audit::RewriteFile(file.Input.Path, file.Stamp, changes);
        } catch (const audit::AuditError& e) {
            Problem(file.Input.Path, std::string("not rewritten: ") + e.what());
            allWritten = false;
            continue;
        }
        for (const audit::AuditedAnchor& anchor : file.Anchors) {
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
        if (file.Error) Problem(file.Input.Path, *file.Error), trouble = true;
        for (const audit::AuditedAnchor& anchor : file.Anchors) {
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
    const auto start = std::chrono::steady_clock::now();
    bool trouble = false;
    const std::vector<audit::InputFile> inputs = audit::ListInputFiles(call.paths, [&](const std::string& path, const std::string& cause) {
        Problem(path, cause);
        trouble = true;
    });
    AuditProgressLine progress(call.progress);
    audit::SiteAudit site(call.settings);
    site.SetProgress([&](const audit::AuditProgress& p) { progress.Show(p); });
    const std::vector<audit::AuditedFile> files = site.Run(inputs);
    progress.Finish();
    trouble = PrintReport(files, call.json) || trouble;
    const AuditTotals totals = CountAll(files);
    if (!call.json) WriteOut(SummaryLine(totals, std::chrono::steady_clock::now() - start) + '\n');
    if (call.write) trouble = !WriteMoved(files, call.json) || trouble;
    if (trouble) return 2;
    return totals.Moved + totals.Broken > 0 ? 1 : 0;
}

}  // namespace

const Command kAuditCommand{"audit", "check published lines against where their addresses end today", kUsage,
                            RunAudit};

}  // namespace morvane::cli
