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

// The shell changes into the folder before it starts the program, so a relative path in kCli would
// be looked up from there and not from where the tests run.
test::ProcessResult RunIn(const Folder& folder, const std::vector<std::string>& args, std::string_view input = {}) {
    return test::RunIn(folder, kCli, args, input);
}

TEST(CliInput, BatchNamesTheFileAndLineOfABadRowAndTakesKindsInAnyCase) {
    Folder folder;
    // The kind "texts" begins with a valid kind and must still be refused, so kinds are matched as
    // a whole. The mixed case of the first two rows is accepted.
    const std::string path = folder.Write("rows.tsv", "a\ts\tTeXt\tT\nb\ts\tIMAGE\ti.png\nc\ts\ttexts\tx\n");
    const auto r = RunProcess(kCli, {"batch", path});
    EXPECT_EQ(r.exitCode, 1);
    // The file is named just as it was given on the command line, here with its full path.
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
    // RunIn is needed because the operand itself has to begin with "-"; a full path would begin
    // with "/" and prove nothing.
    const auto batch = RunIn(folder, {"batch", "--", "-rows"});
    EXPECT_EQ(batch.exitCode, 0) << batch.err;
    EXPECT_NE(batch.out.find(">&Aring;</A>"), std::string::npos) << batch.out;
    const auto escape = RunIn(folder, {"escape", "--", "-rows"});
    // escape treats the file as plain bytes, not as rows: the tabs and the line feed stay, and
    // "A*" becomes "&Aring;".
    EXPECT_EQ(escape.out, "a\ts\ttext\t&Aring;\n");
    // Without "--" the same name is read as an option, which is a usage error.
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
    // The first row sends text on standard input along with a file operand, and none of it may
    // reach the output. The FF byte at the end of both files must pass through unchanged.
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
        // The folder exists but "none" was not written into it, so opening it fails. The folder
        // itself is the second case, a path that exists but cannot be read as a file. Both
        // messages end in the system's usual words for the error.
        const auto missing = RunProcess(kCli, {command, folder.Path() + "/none"});
        EXPECT_EQ(missing.exitCode, 1);
        EXPECT_EQ(missing.out, "");
        EXPECT_EQ(missing.err, "morvane-cli: " + folder.Path() + "/none: No such file or directory\n");
        const auto folderAsFile = RunProcess(kCli, {command, folder.Path()});
        EXPECT_EQ(folderAsFile.exitCode, 1);
        EXPECT_EQ(folderAsFile.err, "morvane-cli: " + folder.Path() + ": Is a directory\n");
    }
}

// Several FILE operands are read in order, as cat reads them; one that cannot be read is named
// and the others still run, with status 1 at the end. escape and unescape see the files as one
// stream, so a sequence may begin in one file and end in the next.
TEST(CliInput, SeveralFilesAreReadInOrderAndAnUnreadableOneIsNamed) {
    Folder folder;
    folder.Write("a.tsv", "a\ts\ttext\tA\n");
    // The last row has no line feed, which matters when another file follows it.
    folder.Write("b.tsv", "b\ts\tvideo\tB\nb\ts\ttext\tB");
    folder.Write("p1", "x A");
    folder.Write("p2", "*y");
    // "&am" is an unfinished entity; the start of standard input, "p;", completes it to "&amp;".
    folder.Write("e1", "&am");
    // The expected markup comes from batch itself, reading one row from standard input, so this
    // test does not depend on the exact form of the line. The ASSERT below keeps empty strings
    // from matching each other.
    const auto markup = [](std::string_view row) { return RunProcess(kCli, {"batch"}, row).out; };
    const std::string a = markup("a\ts\ttext\tA\n"), b = markup("b\ts\ttext\tB\n"), c = markup("c\ts\ttext\tC\n");
    ASSERT_NE(a.find("<A href=\"a\""), std::string::npos) << a;
    const std::string badRow = "morvane-cli: b.tsv:1: unknown kind 'video' (use text or image)\n";
    const std::string missing = "morvane-cli: none: No such file or directory\n";
    struct Case {
        int line;
        std::vector<std::string> args;
        std::string input;
        int exit;
        std::string out, err;
    };
    // For batch the end of a file ends a row: b.tsv before a.tsv gives b + a, not one joined row,
    // and line numbers start again in each file, so the bad row is b.tsv:1 in either order. escape
    // joins "x A" and "*y" into "x &Aring;y", even with an unreadable file between them. A file
    // may be named twice, but "-" may not, and that mistake stops the run before it prints any
    // result.
    const Case cases[] = {
        {__LINE__, {"batch", "a.tsv", "b.tsv"}, "", 1, a + b, badRow},
        {__LINE__, {"batch", "b.tsv", "a.tsv"}, "", 1, b + a, badRow},
        {__LINE__, {"batch", "a.tsv", "-", "a.tsv"}, "c\ts\ttext\tC", 0, a + c + a, ""},
        {__LINE__, {"batch", "a.tsv", "none", "a.tsv"}, "", 1, a + a, missing},
        {__LINE__, {"batch", "none", ".", "a.tsv"}, "", 1, a, missing + "morvane-cli: .: Is a directory\n"},
        {__LINE__, {"escape", "p1", "p2"}, "", 0, "x &Aring;y", ""},
        {__LINE__, {"escape", "p1", "none", "p2"}, "", 1, "x &Aring;y", missing},
        {__LINE__, {"escape", "p2", "p1"}, "", 0, "*yx A", ""},
        {__LINE__, {"unescape", "e1", "-", "p2"}, "p;&lt;", 0, "&<*y", ""},
        {__LINE__, {"unescape", "none"}, "", 1, "", missing},
        {__LINE__,
         {"escape", "-", "p1", "-"},
         "",
         2,
         "",
         "morvane-cli: standard input ('-') may be named once\n"
         "Try 'morvane-cli escape --help'.\n"},
        {__LINE__,
         {"batch", "--", "-", "-"},
         "",
         2,
         "",
         "morvane-cli: standard input ('-') may be named once\n"
         "Try 'morvane-cli batch --help'.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Running inside the folder lets the messages hold bare names such as "b.tsv:1", and makes
        // "." the folder itself.
        const auto r = RunIn(folder, c.args, c.input);
        EXPECT_EQ(r.exitCode, c.exit);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
}  // namespace morvane
