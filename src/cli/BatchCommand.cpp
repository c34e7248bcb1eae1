#include <array>
#include <iostream>

#include "cli/Args.h"
#include "cli/Commands.h"
#include "cli/InputFile.h"
#include "cli/LineReader.h"
#include "cli/LinkFormOption.h"
#include "cli/Output.h"
#include "link/LinkComposer.h"
#include "lookup/HttpText.h"

namespace morvane::cli {
namespace {

constexpr std::string_view kUsage =
    "usage: morvane-cli batch [--form FORM] [--] [FILE...]\n"
    "\n"
    "Reads rows from each FILE in turn (standard input when there is none, and for\n"
    "-, which may stand once), each\n"
    "    ADDRESS<TAB>STATUS<TAB>KIND<TAB>CONTENT\n"
    "with KIND \"text\" or \"image\" (in any letter case), and prints the markup of each\n"
    "good row on a line of its own, in order. Empty lines are skipped; a line ending\n"
    "in CR LF loses its CR (a CR without a LF after it is kept). A bad row gives\n"
    "\"morvane-cli: FILE:N: reason\" on standard error and no output line; the other\n"
    "rows still come out. A row may hold at most 1 MiB (1048576 bytes) before its\n"
    "LF. A FILE that cannot be read is named on standard error; the others still\n"
    "are.\n"
    "  --form FORM  classic (the default) or today, as for compose\n"
    "Exit status: 0 when every row was good, 1 when a row was bad, a FILE unreadable\n"
    "or the output unwritable, 2 for a usage error.\n";

constexpr std::size_t kMaxRow = 1024 * 1024;

// Splits a row into its four fields, or returns the reason why it cannot.
std::string ParseRow(std::string_view row, LinkRequest& request) {
    std::array<std::string_view, 4> fields;
    std::size_t count = 0;
    for (std::size_t from = 0;; ++count) {
        const std::size_t tab = row.find('\t', from);
        if (count < fields.size()) fields[count] = row.substr(from, tab - from);
        if (tab == std::string_view::npos) break;
        from = tab + 1;
    }
    if (count + 1 != fields.size()) return "expected 4 tab-separated fields";
    if (EqualsIgnoringCase(fields[2], "text")) {
        request.Kind = LinkType::Text;
    } else if (EqualsIgnoringCase(fields[2], "image")) {
        request.Kind = LinkType::Image;
    } else {
        return "unknown kind " + Quoted(fields[2]) + " (use text or image)";
    }
    if (fields[0].empty()) return "empty address";
    request.AffiliateAddress.assign(fields[0]);
    request.StatusText.assign(fields[1]);
    request.Content.assign(fields[3]);
    return {};
}

// The reason why a line gives no markup, or nothing when it gives some.
std::string CheckLine(const LineReader::Line& line, std::string_view& row, LinkRequest& request) {
    if (line.tooLong) return "row longer than 1 MiB";
    row = line.text;
    if (line.endsInLineFeed && row.ends_with('\r')) row.remove_suffix(1);
    return row.empty() ? std::string() : ParseRow(row, request);
}

// Prints the markup of each good row of `input`; returns false when a row was bad.
bool ComposeRows(const InputFile& input, LinkRequest& request, BufferedOutput& out) {
    LineReader reader(input.Stream(), kMaxRow);
    bool allGood = true;
    for (std::size_t number = 1; auto line = reader.Next(); ++number) {
        std::string_view row;
        const std::string reason = CheckLine(*line, row, request);
        if (!reason.empty()) {
            out.Flush();  // keep the error next to the rows around it
            std::cerr << "morvane-cli: " << input.Name() << ':' << number << ": " << reason << '\n';
            allGood = false;
        } else if (!row.empty()) {
            out.Write(ComposeLink(request));
            out.Write("\n");
        }
    }
    return allGood;
}

int RunBatch(std::span<char* const> args) {
    LinkRequest request;
    const Option options[] = {FormOption(request.Form)};
    const std::vector<std::string> files = ParseArguments(args, options);
    BufferedOutput out;
    bool allGood = true;
    const bool allRead =
        ReadInputs(files, out, [&](const InputFile& input) { allGood = ComposeRows(input, request, out) && allGood; });
    out.Flush();
    return allGood && allRead ? 0 : 1;
}

}  // namespace

const Command kBatchCommand{"batch", "print the markup of many links, one tab-separated row each", kUsage, RunBatch};

}  // namespace morvane::cli
