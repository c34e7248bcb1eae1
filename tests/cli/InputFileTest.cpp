// The commands that read input (batch, escape, unescape) take it from a FILE operand, from
// standard input when there is none or it is "-", and name the file in what they report.
#include <gtest/gtest.h>

#include <string>

#include "cli/CliFolder.h"
#include "support/RunProcess.h"

namespace morvane {
namespace {

using test::RunProcess;

const std::string kCli = MORVANE_CLI;

using test::Folder;

test::ProcessResult RunIn(const Folder& folder, const std::vector<std::string>& args, std::string_view input = {}) {
    return test::RunIn(folder, kCli, args, input);
}

TEST(CliInput, BatchNamesTheFileAndLineOfABadRowAndTakesKindsInAnyCase) {
    Folder folder;
    const std::string path = folder.Write("rows.tsv", "a\ts\tTeXt\tT\nb\ts\tIMAGE\ti.png\nc\ts\ttexts\tx\n");
    const auto r = RunProcess(kCli, {"batch", path});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "morvane-cli: " + path + ":3: unknown kind 'texts' (use text or image)\n");
    EXPECT_NE(r.out.find("<A href=\"a\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("<IMG src=\"i.png\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("<A href=\"c\""), std::string::npos) << r.out;

    const auto dash = RunProcess(kCli, {"batch", "-"}, "a\ts\tvideo\tT\n");
    EXPECT_EQ(dash.err, "morvane-cli: (stdin):1: unknown kind 'video' (use text or image)\n");
}

// "--" ends the options, so a file whose name begins with "-" can be read.
TEST(CliInput, DoubleDashLetsAFileNameBeginWithADash) {
    Folder folder;
    folder.Write("-rows", "a\ts\ttext\tA*\n");
    const auto batch = RunIn(folder, {"batch", "--", "-rows"});
    EXPECT_EQ(batch.exitCode, 0) << batch.err;
    EXPECT_NE(batch.out.find(">&Aring;</A>"), std::string::npos) << batch.out;
    const auto escape = RunIn(folder, {"escape", "--", "-rows"});
    EXPECT_EQ(escape.out, "a\ts\ttext\t&Aring;\n");
    EXPECT_EQ(RunIn(folder, {"escape", "-rows"}).exitCode, 2);
}

TEST(CliInput, EscapeAndUnescapeReadAFileOrStandardInput) {
    Folder folder;
    const std::string plain = folder.Write("plain.txt", "<a*>\xFF");
    const std::string escaped = folder.Write("escaped.txt", "&lt;&aring;&gt;\xFF");
    struct Case {
        int line;
        std::vector<std::string> args;
        std::string_view input, want;
    };
    const Case cases[] = {
        {__LINE__, {"escape", plain}, "ignored", "&lt;&aring;&gt;\xFF"},
        {__LINE__, {"escape", "--", plain}, "", "&lt;&aring;&gt;\xFF"},
        {__LINE__, {"escape", "-"}, "'", "&apos;"},
        {__LINE__, {"escape"}, "'", "&apos;"},
        {__LINE__, {"unescape", escaped}, "", "<a*>\xFF"},
        {__LINE__, {"unescape", "-"}, "&quot;", "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto r = RunProcess(kCli, c.args, c.input);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.want);
    }
}

TEST(CliInput, AFileThatCannotBeReadIsNamedWithStatusOne) {
    Folder folder;
    for (const std::string command : {"batch", "escape", "unescape"}) {
        SCOPED_TRACE(command);
        const auto missing = RunProcess(kCli, {command, folder.Path() + "/none"});
        EXPECT_EQ(missing.exitCode, 1);
        EXPECT_EQ(missing.out, "");
        EXPECT_EQ(missing.err, "morvane-cli: " + folder.Path() + "/none: No such file or directory\n");
        const auto folderAsFile = RunProcess(kCli, {command, folder.Path()});
        EXPECT_EQ(folderAsFile.exitCode, 1);
        EXPECT_EQ(folderAsFile.err, "morvane-cli: " + folder.Path() + ": Is a directory\n");
    }
}

}  // namespace
}  // namespace morvane
