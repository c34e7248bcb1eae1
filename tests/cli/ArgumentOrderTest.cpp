// Options stand anywhere before "--" in every command, as GNU getopt_long takes them: before,
// between and after operands, shortened to a unique prefix; after "--" everything is an operand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CliFolder.h"
#include "lookup/LookupTestUtil.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunProcess.h"

namespace morvane {
namespace {

using test::Folder;
using test::LoopbackHttpServer;
using test::ReceivedRequest;
using test::RunProcess;
using test::TargetOf;

const std::string kCli = MORVANE_CLI;

// One run of the program: args leaves out the program name, input goes to standard input, and both
// output streams are compared whole.
struct Case {
    int line;
    std::vector<std::string> args;
    std::string input;
    int exit;
    std::string out;
    std::string err;
};

void Check(const Case& c, const test::ProcessResult& r) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(r.exitCode, c.exit) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
}

// The command goes before --help: compose gives "Try 'morvane-cli compose --help'." An empty
// command, for errors found before one is known, gives "Try 'morvane-cli --help'."
std::string UsageError(std::string_view message, std::string_view command) {
    std::string help = command.empty() ? "" : std::string(command) + ' ';
    return "morvane-cli: " + std::string(message) + "\nTry 'morvane-cli " + help + "--help'.\n";
}

TEST(CliArgumentOrder, ComposeTakesItsOptionsInAnyOrderAndShortened) {
    // The program's own answer to the plain spelling is the yardstick for the rows. The ASSERTs
    // below pin it to the expected text, or else two equally wrong outputs would pass.
    const std::string line = RunProcess(kCli, {"compose", "--address", "a", "--status", "s", "--text", "T"}).out;
    // With = the value cannot be mistaken for the end of the options, which gives a reference for
    // the row that passes -- as a separate argument.
    const std::string dashText = RunProcess(kCli, {"compose", "--address", "a", "--status", "s", "--text=--"}).out;
    ASSERT_NE(line.find(">T</A>"), std::string::npos) << line;
    ASSERT_NE(dashText.find(">--</A>"), std::string::npos) << dashText;
    // An option that needs a value takes the next argument even if that is --. Errors name the
    // option in full although it was typed shortened: --tex is reported as --text and --f as
    // --form. compose accepts no operands, so --status after -- is refused just like x.
    const Case cases[] = {
        {__LINE__, {"compose", "--text", "T", "--status", "s", "--address", "a"}, "", 0, line, ""},
        {__LINE__, {"compose", "--addr=a", "--st", "s", "--te", "T"}, "", 0, line, ""},
        {__LINE__, {"compose", "--a", "a", "--s=s", "--t=T", "--"}, "", 0, line, ""},
        {__LINE__, {"compose", "--address", "a", "--status", "s", "--text", "--"}, "", 0, dashText, ""},
        {__LINE__,
         {"compose", "--address", "a", "x", "--text", "T"},
         "",
         2,
         "",
         UsageError("unexpected argument 'x'", "compose")},
        {__LINE__,
         {"compose", "--address", "a", "--text", "T", "--", "--status"},
         "",
         2,
         "",
         UsageError("unexpected argument '--status'", "compose")},
        {__LINE__,
         {"compose", "--address", "a", "--tex"},
         "",
         2,
         "",
         UsageError("option '--text' needs a value", "compose")},
        {__LINE__,
         {"compose", "--address", "a", "--text", "T", "--f"},
         "",
         2,
         "",
         UsageError("option '--form' needs a value", "compose")},
    };
    for (const Case& c : cases) Check(c, RunProcess(kCli, c.args, c.input));
}

TEST(CliArgumentOrder, FileCommandsTakeOptionsAfterTheirFiles) {
    Folder folder;
    folder.Write("rows", "a\ts\ttext\tA*\n");
    // Two files carry the names of options, so that the arguments after -- have something to open.
    folder.Write("--form", "b\ts\ttext\tB\n");
    folder.Write("-h", "<\n");
    const std::string classic = RunProcess(kCli, {"batch"}, "a\ts\ttext\tA*\n").out;
    const std::string today = RunProcess(kCli, {"batch", "--form=today"}, "a\ts\ttext\tA*\n").out;
    const std::string dashForm = RunProcess(kCli, {"batch"}, "b\ts\ttext\tB\n").out;
    const std::string todayDash = RunProcess(kCli, {"batch", "--form=today"}, "b\ts\ttext\tB\n").out;
    // If both forms gave the same text, the rows could not show that --form was taken.
    ASSERT_NE(classic, today);
    // Operands are handled in order: rows, then the file --form, then - for standard input, which
    // holds the first row again, hence classic + dashForm + classic. Where --form stands twice,
    // the first sets the form for both files and the second is a file. A help option wins over the
    // operands, so the rows file is not escaped.
    const Case cases[] = {
        {__LINE__, {"batch", "rows", "--form", "today"}, "", 0, today, ""},
        {__LINE__, {"batch", "rows", "--fo=today"}, "", 0, today, ""},
        {__LINE__, {"batch", "--f", "today", "rows"}, "", 0, today, ""},
        {__LINE__, {"batch", "-", "--form", "today"}, "a\ts\ttext\tA*\n", 0, today, ""},
        {__LINE__, {"batch", "--", "--form"}, "", 0, dashForm, ""},
        {__LINE__, {"batch", "rows", "--", "--form", "-"}, "a\ts\ttext\tA*\n", 0, classic + dashForm + classic, ""},
        {__LINE__, {"batch", "rows", "--form", "today", "--", "--form"}, "", 0, today + todayDash, ""},
        {__LINE__, {"batch", "rows", "--bogus"}, "", 2, "", UsageError("unknown option '--bogus'", "batch")},
        {__LINE__, {"escape", "--", "-h"}, "", 0, "&lt;\n", ""},
        {__LINE__, {"escape", "-h", "--", "rows"}, "", 0, RunProcess(kCli, {"escape", "--help"}).out, ""},
        {__LINE__, {"unescape", "rows", "--x"}, "", 2, "", UsageError("unknown option '--x'", "unescape")},
        {__LINE__, {"unescape", "rows", "--he"}, "", 0, RunProcess(kCli, {"unescape", "--help"}).out, ""},
    };
    for (const Case& c : cases) Check(c, test::RunIn(folder, kCli, c.args, c.input));
}

// An option after an address is an option, never a path on the server; after "--" it is an
// address, resolved against the one before it.
TEST(CliArgumentOrder, LookupTakesOptionsAfterItsAddresses) {
    // Any path but /go gets an OK reply, so an option mistaken for an address would not fail by
    // itself; the recorded requests have to reveal it.
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        return TargetOf(r) == "/go" ? test::RedirectReply("/land") : test::OkReply();
    });
    const std::string go = server.Url("/go"), land = server.Url("/land");
    const std::string json = "{\"address\":\"" + go + "\",\"destination\":\"" + land + "\"";
    // Only the two ends are compared, which leaves room for whatever fields the option sets below,
    // --meta among them, put between.
    const auto withJson = [&](const std::string& out) { return out.starts_with(json) && out.ends_with("}\n"); };
    // The first element spells out its type because nested braces alone give the list nothing to
    // deduce from.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"lookup", go, "--json"},
                                                 {"lookup", "--json", go},
                                                 {"lookup", go, "--js"},
                                                 {"lookup", go, "--meta", "--js", "--timeout=5"},
                                                 {"lookup", "--time", "5", go, "--json", "--"}}) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const auto r = RunProcess(kCli, args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(withJson(r.out)) << r.out;
    }
    // Five runs with two requests each, /go and then /land.
    EXPECT_EQ(server.Requests().size(), 10u);
    for (const ReceivedRequest& request : server.Requests()) EXPECT_NE(TargetOf(request), "/--json");

    // --t fits both --timeout and --trace and is refused with the argument quoted as typed, =5
    // included, whereas --tr fits one option and is reported in full. The last row has no address
    // left, as -- itself is not an operand.
    const Case cases[] = {
        {__LINE__, {"lookup", go, "--", "--json"}, "", 0, land + '\n' + server.Url("/--json") + '\n', ""},
        {__LINE__,
         {"lookup", go, "--t", "5"},
         "",
         2,
         "",
         UsageError("option '--t' is ambiguous; possibilities: '--timeout' '--trace'", "lookup")},
        {__LINE__,
         {"lookup", go, "--h"},
         "",
         2,
         "",
         UsageError("option '--h' is ambiguous; possibilities: '--https' '--help'", "lookup")},
        {__LINE__, {"lookup", go, "--timeout"}, "", 2, "", UsageError("option '--timeout' needs a value", "lookup")},
        {__LINE__,
         {"lookup", "--t=5", go},
         "",
         2,
         "",
         UsageError("option '--t=5' is ambiguous; possibilities: '--timeout' '--trace'", "lookup")},
        {__LINE__, {"lookup", "--tr=5", go}, "", 2, "", UsageError("option '--trace' takes no value", "lookup")},
        {__LINE__, {"lookup", "--json", "--"}, "", 2, "", UsageError("missing ADDRESS (or --input FILE)", "lookup")},
    };
    for (const Case& c : cases) Check(c, RunProcess(kCli, c.args, c.input));
    // The first row asks for /--json last, and the rows after it must stop at their usage errors
    // before a request goes out.
    EXPECT_EQ(TargetOf(server.Requests().back()), "/--json");
}

TEST(CliArgumentOrder, ProgramOptionsAndTheHelpCommand) {
    const std::string usage = RunProcess(kCli, {"--help"}).out;
    const std::string lookupUsage = RunProcess(kCli, {"lookup", "--help"}).out;
    const std::string version = RunProcess(kCli, {"--version"}).out;
    // Empty or wrong references would make matching rows meaningless, so their first words are
    // checked before use.
    ASSERT_TRUE(usage.starts_with("usage: morvane-cli ")) << usage;
    ASSERT_TRUE(lookupUsage.starts_with("usage: morvane-cli lookup ")) << lookupUsage;
    ASSERT_TRUE(version.starts_with("morvane-cli ")) << version;
    // Short options are read from left to right: -Vx prints the version before x is looked at, and
    // -h hides a later --bogus. An unknown two-byte UTF-8 character is reported whole. --=x has an
    // empty name, which counts as unknown and not as a prefix of every option. Command names,
    // unlike options, cannot be shortened, and -V after lookup is no longer a program option.
    const Case cases[] = {
        {__LINE__, {"-V"}, "", 0, version, ""},
        {__LINE__, {"--vers"}, "", 0, version, ""},
        {__LINE__, {"-h"}, "", 0, usage, ""},
        {__LINE__, {"help"}, "", 0, usage, ""},
        {__LINE__, {"help", "lookup"}, "", 0, lookupUsage, ""},
        {__LINE__, {"lookup", "-h", "--bogus"}, "", 0, lookupUsage, ""},
        {__LINE__, {"--", "help", "lookup"}, "", 0, lookupUsage, ""},
        {__LINE__, {"help", "lookup", "compose"}, "", 2, "", UsageError("unexpected argument 'compose'", "help")},
        {__LINE__, {"help", "look"}, "", 2, "", UsageError("unknown command 'look'", "help")},
        {__LINE__, {"--v"}, "", 0, version, ""},
        {__LINE__, {"--x"}, "", 2, "", UsageError("unknown option '--x'", "")},
        {__LINE__, {"--=x"}, "", 2, "", UsageError("unknown option '--=x'", "")},
        {__LINE__, {"--bogus=1", "lookup"}, "", 2, "", UsageError("unknown option '--bogus=1'", "")},
        {__LINE__, {"-Vx"}, "", 0, version, ""},
        {__LINE__, {"-x", "lookup"}, "", 2, "", UsageError("unknown option '-x'", "")},
        {__LINE__, {"-\xC3\xA9"}, "", 2, "", UsageError("unknown option '-\xC3\xA9'", "")},
        {__LINE__, {"-hé"}, "", 0, usage, ""},
        {__LINE__, {"--json", "lookup"}, "", 2, "", UsageError("unknown option '--json'", "")},
        {__LINE__, {"lookup", "-V"}, "", 2, "", UsageError("unknown option '-V'", "lookup")},
    };
    for (const Case& c : cases) Check(c, RunProcess(kCli, c.args, c.input));
}

}  // namespace
}  // namespace morvane
