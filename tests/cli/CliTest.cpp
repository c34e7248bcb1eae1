/*
 * Runs the command-line program as a child process and compares its exit status, standard output
 * and standard error with expected text. Each RunProcess call starts a new process, so the tests
 * share nothing but the program's path. Status 0 means success, 1 means that some input or file
 * could not be used, and 2 means a usage error, which leaves standard output empty. Tests with
 * many inputs keep them in a table whose rows carry their own __LINE__, so that SCOPED_TRACE can
 * name the row that failed. Large inputs are sized to put rows and sequences across the edges of
 * the program's reads.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/RunProcess.h"

namespace morvane {
namespace {

using test::RunProcess;

const std::string kCli = MORVANE_CLI;

TEST(Cli, ComposePrintsOneLine) {
    const auto r = RunProcess(kCli, {"compose", "--address", "a", "--status", "s", "--text", "T"});
    EXPECT_EQ(r.exitCode, 0);
    // The whole output is compared, so the attribute order, the quoting and the single line feed
    // at the end are all fixed here. A change to the classic markup has to change this string and
    // the one in the batch test below.
    EXPECT_EQ(r.out,
              "<A href=\"a\" target=\"_blank\" onMouseOver=\"window.status='s'; return true\" "
              "onMouseOut=\"window.status=''; return true\">T</A>\n");
    EXPECT_EQ(r.err, "");

    const auto image = RunProcess(kCli, {"compose", "--address=a", "--image=i"});
    EXPECT_EQ(image.exitCode, 0);
    // Just the tail is checked: the image takes the place of the text inside the anchor, and the
    // "=" spelling of the options is accepted.
    EXPECT_NE(image.out.find("><IMG src=\"i\" border=\"0\"></A>\n"), std::string::npos) << image.out;
}

// --form reaches the composer in compose and batch; classic is the default.
TEST(Cli, FormChoosesTheLineForTodaysBrowsers) {
    const std::string today = "<a href=\"a\" target=\"_blank\" rel=\"sponsored noopener\" title=\"s\">T</a>\n";
    // The classic line comes from the program itself, run without --form, so the rows below
    // compare the explicit form with the default. The onMouseOver check keeps that comparison from
    // passing on an empty or wrong line.
    const std::string classic = RunProcess(kCli, {"compose", "--address", "a", "--status", "s", "--text", "T"}).out;
    EXPECT_NE(classic.find("onMouseOver"), std::string::npos) << classic;
    struct Case {
        int line;
        std::vector<std::string> args;
        std::string_view input;
        std::string want;
    };
    // The form is given as two arguments and as one with "=", before and after the other options.
    // The first batch row sends two input rows, one with the kind in capitals, and wants the same
    // line twice, so the form holds for all rows and not just the first.
    const Case cases[] = {
        {__LINE__, {"compose", "--form", "today", "--address", "a", "--status", "s", "--text", "T"}, "", today},
        {__LINE__, {"compose", "--address=a", "--status=s", "--text=T", "--form=today"}, "", today},
        {__LINE__, {"compose", "--form", "classic", "--address", "a", "--status", "s", "--text", "T"}, "", classic},
        {__LINE__, {"batch", "--form", "today"}, "a\ts\ttext\tT\na\ts\tTEXT\tT\n", today + today},
        {__LINE__, {"batch", "--form=classic", "-"}, "a\ts\ttext\tT\n", classic},
        {__LINE__, {"batch"}, "a\ts\ttext\tT\n", classic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto r = RunProcess(kCli, c.args, c.input);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.want);
    }
}

TEST(Cli, ComposeWithEmptyAddressFails) {
    // The option is present but its value is empty, so this is not the usage error "--address is
    // required" with status 2. It fails later, with status 1 and no markup.
    const auto r = RunProcess(kCli, {"compose", "--address", "", "--text", "T"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("address is empty"), std::string::npos) << r.err;
}

// Every usage error: one line that names the mistake, one that points to the help, status 2.
TEST(Cli, UsageErrorsPrintTheMistakeAndAHint) {
    struct Case {
        int line;
        std::vector<std::string> args;
        // `help` is the command name with a space after it, ready to stand before "--help": "batch
        // " gives "Try 'morvane-cli batch --help'.", and "" gives "Try 'morvane-cli --help'.", for
        // mistakes made before a command is known.
        std::string_view message, help;
    };
    // The row with \x1b passes a real escape byte in an option name and wants it back as the four
    // characters \x1B, so a mistyped argument cannot steer the terminal. After "--" the x is an
    // operand, which compose does not take. The value of --form must match in case, so Today is
    // refused.
    const Case cases[] = {
        {__LINE__, {}, "missing command", ""},
        {__LINE__, {"frobnicate"}, "unknown command 'frobnicate'", ""},
        {__LINE__, {"--bogus"}, "unknown option '--bogus'", ""},
        {__LINE__, {"compose", "--adress", "a", "--text", "T"}, "unknown option '--adress'", "compose "},
        {__LINE__, {"compose", "--address=a", "-x", "--text", "T"}, "unknown option '-x'", "compose "},
        {__LINE__, {"compose", "--address\x1b[2J", "a"}, "unknown option '--address\\x1B[2J'", "compose "},
        {__LINE__, {"compose", "--text", "T"}, "--address is required", "compose "},
        {__LINE__, {"compose", "--address", "a"}, "one of --text and --image is required", "compose "},
        {__LINE__,
         {"compose", "--address", "a", "--text", "T", "--image", "i"},
         "give one of --text and --image, once",
         "compose "},
        {__LINE__, {"compose", "--address"}, "option '--address' needs a value", "compose "},
        {__LINE__, {"compose", "--address", "a", "--text", "T", "--", "x"}, "unexpected argument 'x'", "compose "},
        {__LINE__,
         {"compose", "--address", "a", "--text", "T", "--form", "modern"},
         "--form takes classic or today, not 'modern'",
         "compose "},
        {__LINE__, {"batch", "--bogus"}, "unknown option '--bogus'", "batch "},
        {__LINE__, {"batch", "-", "a", "-"}, "standard input ('-') may be named once", "batch "},
        {__LINE__, {"batch", "--form=Today"}, "--form takes classic or today, not 'Today'", "batch "},
        {__LINE__, {"escape", "--bogus"}, "unknown option '--bogus'", "escape "},
        {__LINE__, {"escape", "-", "--", "-"}, "standard input ('-') may be named once", "escape "},
        {__LINE__, {"unescape", "-x"}, "unknown option '-x'", "unescape "},
        {__LINE__, {"lookup", "--bogus", "http://127.0.0.1/"}, "unknown option '--bogus'", "lookup "},
        {__LINE__, {"lookup", "--trace=yes", "http://127.0.0.1/"}, "option '--trace' takes no value", "lookup "},
        {__LINE__, {"lookup", "--json"}, "missing ADDRESS (or --input FILE)", "lookup "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto r = RunProcess(kCli, c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        // Comparing the whole of standard error, not a part of it, also proves that a mistake is
        // reported once and that nothing else is printed.
        EXPECT_EQ(r.err, "morvane-cli: " + std::string(c.message) + "\nTry 'morvane-cli " + std::string(c.help) +
                             "--help'.\n");
    }
}

TEST(Cli, HelpAndVersion) {
    // Wherever an option may stand, -h and --help ask for the help.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help"},
                                                                  {"compose", "--help"},
                                                                  {"compose", "--address", "a", "-h"},
                                                                  {"batch", "--help"},
                                                                  {"escape", "-h"},
                                                                  {"lookup", "--trace", "--help", "x"}}) {
        const auto r = RunProcess(kCli, args);
        EXPECT_EQ(r.exitCode, 0) << ::testing::PrintToString(args);
        EXPECT_NE(r.out.find("usage: morvane-cli"), std::string::npos) << ::testing::PrintToString(args);
    }
    // Right after an option that needs a value, -h is that value and not a request for help, so
    // the markup has it as its text.
    const auto dash = RunProcess(kCli, {"compose", "--address", "a", "--text", "-h"});
    EXPECT_EQ(dash.exitCode, 0);
    EXPECT_NE(dash.out.find(">-h</A>"), std::string::npos) << dash.out;
    const auto v = RunProcess(kCli, {"--version"});
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_TRUE(v.out.starts_with("morvane-cli ")) << v.out;
}

// Columns that `line` takes on a terminal: two for each character from U+1100 on (the wide ones
// begin there; counting every later one as wide errs on the safe side), one for any other.
std::size_t Columns(std::string_view line) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < line.size();) {
        // The lead byte gives the length of a UTF-8 character, so `line` must be well-formed and
        // start at a character. The letter é (C3 A9) has two bytes and counts one column.
        const auto lead = static_cast<unsigned char>(line[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // U+1100 is E1 84 80, which is why lead E1 needs a look at the second byte: E1 80 80
        // counts one column and E1 84 80 two. 自 (E8 87 AA) has a greater lead and counts two at
        // once.
        const bool wide =
            length > 3 || (length == 3 && (lead > 0xE1 || static_cast<unsigned char>(line[i + 1]) >= 0x84));
        columns += wide ? 2 : 1;
        i += length;
    }
    return columns;
}

TEST(Cli, EveryHelpLineFitsEightyColumns) {
    // The command names are read from the general help, so a command added there is checked
    // without a change here.
    std::vector<std::vector<std::string>> calls = {{"--help"}};
    const std::string list = RunProcess(kCli, {"--help"}).out;
    // The search starts at the heading and stops at each line feed followed by two spaces; the
    // name runs from there to the next space. A line indented deeper would yield an empty name, so
    // the list needs exactly two spaces before each command. Without the heading, `at` is npos and
    // the loop does not run.
    for (std::size_t at = list.find("\nCommands:\n"); (at = list.find("\n  ", at)) != std::string::npos; ++at) {
        calls.push_back({list.substr(at + 3, list.find(' ', at + 3) - at - 3), "--help"});
    }
    // Six is the general help and five commands. It fails the test if the heading or the layout
    // changes and the loop above finds too little.
    ASSERT_GE(calls.size(), 6u) << list;
    for (const auto& call : calls) {
        const auto r = RunProcess(kCli, call);
        ASSERT_EQ(r.exitCode, 0) << call.front();
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(Columns(line), 80u) << call.front() << ": " << line;
    }
}

TEST(Cli, BatchReportsBadRowsAndKeepsGoing) {
    const std::string input =
        "a\ts\ttext\t1<2\n"
        "\n"
        "b\ts\tvideo\tx\n"
        "c\ts\ttext\n"
        "\ts\ttext\tx\n"
        "d\t\timage\ti.png\r\n"
        "e\ts\ttext\tlast without a line feed";
    const auto r = RunProcess(kCli, {"batch"}, input);
    // Bad rows do not stop the run, but one is enough for status 1 although three good rows were
    // printed.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "morvane-cli: (stdin):3: unknown kind 'video' (use text or image)\n"
              "morvane-cli: (stdin):4: expected 4 tab-separated fields\n"
              "morvane-cli: (stdin):5: empty address\n");
    EXPECT_EQ(r.out,
              "<A href=\"a\" target=\"_blank\" onMouseOver=\"window.status='s'; return true\" "
              "onMouseOut=\"window.status=''; return true\">1&lt;2</A>\n"
              "<A href=\"d\" target=\"_blank\" onMouseOver=\"window.status=''; return true\" "
              "onMouseOut=\"window.status=''; return true\"><IMG src=\"i.png\" border=\"0\"></A>\n"
              "<A href=\"e\" target=\"_blank\" onMouseOver=\"window.status='s'; return true\" "
              "onMouseOut=\"window.status=''; return true\">last without a line feed</A>\n");
}

TEST(Cli, BatchAllGoodExitsZeroAndSkipsOverlongRows) {
    EXPECT_EQ(RunProcess(kCli, {"batch", "-"}, "a\ts\ttext\tT\n").exitCode, 0);

    // At 3 MiB the row is far over the limit and spans many reads. The program has to skip the
    // rest of it and find the next row, which the markup for b shows; no markup for a may appear.
    const std::string huge(3 * 1024 * 1024, 'x');
    const auto r = RunProcess(kCli, {"batch"}, "a\t" + huge + "\ttext\tT\nb\ts\ttext\tT\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "morvane-cli: (stdin):1: row longer than 1 MiB\n");
    EXPECT_NE(r.out.find("<A href=\"b\""), std::string::npos);
    EXPECT_EQ(r.out.find("<A href=\"a\""), std::string::npos);
}

// A row of `size` bytes before its line feed, with the address `address`.
std::string RowOf(std::size_t size, std::string_view address) {
    // With a one-letter address these fixed fields take 9 bytes, so a size of 9 leaves the text
    // empty, and a smaller size would cut into the fields. resize fills the rest with x.
    std::string row = std::string(address) + "\ts\ttext\t";
    row.resize(size, 'x');
    return row;
}

// One exact limit: a row is too long when it holds more than 1 MiB before its line feed,
// whatever rows come before it (the reader works in 256 KiB blocks).
TEST(Cli, BatchRowLimitIsExactWhereverTheRowStands) {
    constexpr std::size_t kMax = 1024 * 1024;
    struct Case {
        int line;
        std::size_t before;  // length of a good row before the tested one; 0 for none
        std::size_t size;
        bool accepted;
    };
    // The tested row starts at `before` + 1, past the line feed. With 262143 that is 262144,
    // exactly a block edge; with 262144 it is one byte after the edge, with 262124 it is 19 bytes
    // before it, and with 524280 it is 7 bytes before the second edge. With kMax, a row of full
    // size comes first.
    const Case cases[] = {
        {__LINE__, 0, kMax, true},      {__LINE__, 0, kMax + 1, false},      {__LINE__, 9, kMax, true},
        {__LINE__, 9, kMax + 1, false}, {__LINE__, 262124, kMax, true},      {__LINE__, 262124, kMax + 1, false},
        {__LINE__, 262143, kMax, true}, {__LINE__, 262143, kMax + 1, false}, {__LINE__, 262144, kMax + 1, false},
        {__LINE__, 524280, kMax, true}, {__LINE__, kMax, kMax, true},        {__LINE__, kMax, kMax + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string first = c.before > 0 ? RowOf(c.before, "p") + "\n" : "";
        // The row for z comes last in each case, to show that reading goes on at the right place
        // whether the tested row was taken or refused.
        const auto r = RunProcess(kCli, {"batch"}, first + RowOf(c.size, "t") + "\nz\ts\ttext\tT\n");
        const std::string number = c.before > 0 ? "2" : "1";
        EXPECT_EQ(r.err, c.accepted ? "" : "morvane-cli: (stdin):" + number + ": row longer than 1 MiB\n");
        EXPECT_EQ(r.exitCode, c.accepted ? 0 : 1);
        EXPECT_EQ(r.out.find("<A href=\"t\"") != std::string::npos, c.accepted);
        EXPECT_EQ(r.out.find("<A href=\"p\"") != std::string::npos, c.before > 0);
        EXPECT_NE(r.out.find("<A href=\"z\""), std::string::npos);
    }
}

TEST(Cli, BatchRowLimitHoldsForALastRowWithoutLineFeed) {
    constexpr std::size_t kMax = 1024 * 1024;
    // No line feed ends the tested row here, so the limit has to be applied at the end of the
    // input too: exactly 1 MiB passes, one byte more is refused.
    const auto fits = RunProcess(kCli, {"batch"}, "p\ts\ttext\tT\n" + RowOf(kMax, "t"));
    EXPECT_EQ(fits.exitCode, 0);
    EXPECT_NE(fits.out.find("<A href=\"t\""), std::string::npos);
    const auto over = RunProcess(kCli, {"batch"}, "p\ts\ttext\tT\n" + RowOf(kMax + 1, "t"));
    EXPECT_EQ(over.exitCode, 1);
    EXPECT_EQ(over.err, "morvane-cli: (stdin):2: row longer than 1 MiB\n");
}

// Only a CR right before a LF belongs to the line ending; any other CR is part of the row.
TEST(Cli, BatchKeepsACarriageReturnThatNoLineFeedFollows) {
    struct Case {
        int line;
        std::string_view input;
        std::string_view ending;  // how the markup of the row ends
    };
    // In "T\r\r\n" one CR goes with the line feed and the other stays in the text. A CR at the
    // very end of the input stays as well, since no line feed follows it.
    const Case cases[] = {
        {__LINE__, "a\ts\ttext\tT\r\n", "\">T</A>\n"},     {__LINE__, "a\ts\ttext\tT\r", "\">T\r</A>\n"},
        {__LINE__, "a\ts\ttext\tT\r\r\n", "\">T\r</A>\n"}, {__LINE__, "a\ts\ttext\tT\rU\n", "\">T\rU</A>\n"},
        {__LINE__, "a\ts\ttext\tT", "\">T</A>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto r = RunProcess(kCli, {"batch"}, c.input);
        EXPECT_EQ(r.exitCode, 0);
        // PrintToString shows a CR as an escape, where the raw output would hide the difference.
        EXPECT_TRUE(r.out.ends_with(c.ending)) << ::testing::PrintToString(r.out);
    }
}

TEST(Cli, BatchMissingFileFails) {
    const auto r = RunProcess(kCli, {"batch", "/nonexistent/rows.tsv"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("/nonexistent/rows.tsv"), std::string::npos);
}

// The commands read in 256 KiB chunks; sequences that straddle a chunk edge must come out as
// one call on the whole input gives.
TEST(Cli, EscapeAndUnescapeAcrossChunkEdges) {
    constexpr std::size_t kChunk = 256 * 1024;
    for (std::size_t shift = 0; shift < 8; ++shift) {
        SCOPED_TRACE(shift);
        // The pad runs from 4 bytes before the chunk edge to 3 bytes after it, so the edge moves
        // through the sequences. With shift 3 the "A" is the last byte of the first chunk and its
        // "*" the first of the second; in the escaped input, shift 0 splits "&Aring;" into "&Ari"
        // and "ng;".
        const std::string pad(kChunk - 4 + shift, '.');
        // The last "A" has no "*" after it, so an "A" held back to wait for one must still be
        // written when the input ends.
        const std::string plain = pad + "A*a*<&>'\"" + pad + "A";
        const std::string escaped = pad + "&Aring;&aring;&lt;&amp;&gt;&apos;&quot;" + pad + "A";
        const auto enc = RunProcess(kCli, {"escape"}, plain);
        EXPECT_EQ(enc.exitCode, 0);
        // A plain == inside EXPECT_TRUE keeps half a megabyte of text out of the failure message.
        EXPECT_TRUE(enc.out == escaped) << "escape differs";
        const auto dec = RunProcess(kCli, {"unescape"}, escaped);
        EXPECT_EQ(dec.exitCode, 0);
        EXPECT_TRUE(dec.out == plain) << "unescape differs";
    }
}

TEST(Cli, BytesPassUnchanged) {
    // The bytes 41 2A are "A*" and are replaced although 83 41 is one character in Shift JIS:
    // escape works on bytes, not characters. The other bytes, which are not valid UTF-8, come out
    // as they went in.
    const std::string sjis = "\x83\x41\x2A\x81\xF0\xFF\xFE";
    EXPECT_EQ(RunProcess(kCli, {"escape"}, sjis).out, "\x83&Aring;\x81\xF0\xFF\xFE");
    const auto r = RunProcess(kCli, {"compose", "--address", "\xFF", "--status", "\x81\x40", "--text", "\x83\x41"});
    EXPECT_NE(r.out.find("href=\"\xFF\""), std::string::npos);
    EXPECT_NE(r.out.find("status='\x81\x40'"), std::string::npos);
}

}  // namespace
}  // namespace morvane
