#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "cli/Args.h"
#include "cli/Commands.h"
#include "cli/LineReader.h"
#include "cli/Output.h"
#include "link/LinkComposer.h"

namespace morvane::cli {
namespace {

constexpr std::string_view kUsage =
    "usage: morvane-cli batch [FILE]\n"
    "\n"
    "Reads rows from FILE (standard input when FILE is absent or -), each\n"
    "    ADDRESS<TAB>STATUS<TAB>KIND<TAB>CONTENT\n"
    "with KIND \"text\" or \"image\", and prints the markup of each good row on a line of its own,\n"
    "in order. Empty lines are skipped; a line ending in CR LF loses its CR (a CR without a LF\n"
    "after it is kept). A bad row gives \"line N: reason\" on standard error and no output line;\n"
    "the other rows still come out. A row may hold at most 1 MiB (1048576 bytes) before its LF.\n"
    "Exit status: 0 when every row was good, 1 when a row was bad, FILE unreadable or the output\n"
    "unwritable, 2 for a usage error.\n";

constexpr std::size_t kMaxRow = 1024 * 1024;

// Splits a row into its four fields, or returns the reason why it cannot.
std::string_view ParseRow(std::string_view row, LinkRequest& request) {
    std::array<std::string_view, 4> fields;
    std::size_t count = 0;
    for (std::size_t from = 0;; ++count) {
        const std::size_t tab = row.find('\t', from);
        if (count < fields.size()) fields[count] = row.substr(from, tab - from);
        if (tab == std::string_view::npos) break;
        from = tab + 1;
    }
    if (count + 1 != fields.size()) return "expected 4 tab-separated fields";
    if (fields[2] == "text") {
        request.Kind = LinkType::Text;
    } else if (fields[2] == "image") {
        request.Kind = LinkType::Image;
    } else {
        return "unknown kind (use text or image)";
    }
    if (fields[0].empty()) return "empty address";
    request.AffiliateAddress.assign(fields[0]);
    request.StatusText.assign(fields[1]);
    request.Content.assign(fields[3]);
    return {};
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

int RunBatch(std::span<char* const> args) {
    if (args.size() > 1) throw UsageError("batch takes at most one FILE");
    std::unique_ptr<std::FILE, FileCloser> opened;
    std::FILE* input = stdin;
    if (!args.empty() && std::string_view(args[0]) != "-") {
        opened.reset(std::fopen(args[0], "rb"));
        if (!opened) {
            std::cerr << "morvane-cli batch: " << args[0] << ": " << std::strerror(errno) << '\n';
            return 1;
        }
        input = opened.get();
    }

    LineReader reader(input, kMaxRow);
    BufferedOutput out;
    LinkRequest request;
    bool anyBad = false;
    for (std::size_t number = 1; auto line = reader.Next(); ++number) {
        std::string_view row = line->text;
        if (line->endsInLineFeed && row.ends_with('\r')) row.remove_suffix(1);
        if (!line->tooLong && row.empty()) continue;
        const std::string_view reason = line->tooLong ? "row longer than 1 MiB" : ParseRow(row, request);
        if (!reason.empty()) {
            out.Flush();  // keep the error next to the rows around it
            std::cerr << "line " << number << ": " << reason << '\n';
            anyBad = true;
            continue;
        }
        out.Write(ComposeLink(request));
        out.Write("\n");
    }
    out.Flush();
    if (std::ferror(input)) {
        std::cerr << "morvane-cli batch: read error: " << std::strerror(errno) << '\n';
        return 1;
    }
    return anyBad ? 1 : 0;
}

}  // namespace

const Command kBatchCommand{"batch", "print the markup of many links, one tab-separated row each", kUsage, RunBatch};

}  // namespace morvane::cli
