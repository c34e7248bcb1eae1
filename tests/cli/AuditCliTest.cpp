// morvane-cli audit over the pages in audit_pages/ (both forms, escaped quotes and backslashes, an
// anchor split over lines, a status text that is no address, a malformed page, Shift_JIS and
// EUC-JP pages, a WordPress export), against a loopback server of same, moved and broken chains.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "lookup/LookupTestUtil.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunProcess.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::HttpReply;
using test::LoopbackHttpServer;
using test::ReceivedRequest;
using test::RunProcess;
using test::TargetOf;

const std::string kCli = MORVANE_CLI;
// Lies in the source tree, so the tests work on copies and only read from here.
const fs::path kPages = fs::path(MORVANE_SOURCE_DIR) / "tests/cli/audit_pages";

// Follows kRedirects one step per request: /same leads to /same2 and then to /end, two hops. A
// path that is neither in the map nor a final page gets 404, which makes a chain that reaches it
// broken.
HttpReply Chain(const ReceivedRequest& r, int) {
    static const std::map<std::string, std::string> kRedirects = {
        {"/same", "/same2"}, {"/same2", "/end"},  {"/moved", "/new"}, {"/quote", "/new"},
        {"/split", "/new"},  {"/words", "/end"},  {"/apos", "/it's"},
    };
    const std::string target = TargetOf(r);
    if (const auto it = kRedirects.find(target); it != kRedirects.end()) return test::RedirectReply(it->second);
    if (target == "/end" || target == "/new" || target == "/it's") return test::OkReply("page");
    // Content-Length: 0 tells the client that the reply is complete without waiting for the
    // connection to close.
    return {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The search resumes behind the inserted text, so a replacement that contains from is not matched
// again: in "aa", replacing a by ab gives "abab". from must not be empty, as an empty text is
// found at every position and the loop would not end.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The fixture pages copied into a fresh folder, their @BASE@ turned into the server's address.
class AuditCli : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep tests apart that run at the same time; removing the folder
        // first clears what an aborted run with the same name left.
        m_dir = fs::temp_directory_path() / ("audit-cli-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        for (const auto& entry : fs::directory_iterator(kPages)) {
            WriteBytes(m_dir / entry.path().filename(), Page(entry.path().filename().string()));
        }
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Gives the page as SetUp wrote it, so a test can rebuild the original content after the copy
    // has been rewritten.
    std::string Page(const std::string& name) const { return ReplaceAll(ReadBytes(kPages / name), "@BASE@", Base()); }
    std::string Base() const { return m_server.Url(""); }
    std::string File(const std::string& name) const { return (m_dir / name).string(); }

    // Runs audit and parses its output as one JSON object per line, kept in output order. A line
    // that is not JSON throws and fails the test. The tests expect exit code 0 when the anchors
    // are all the same and 1 when some have moved.
    std::vector<json> JsonRun(const std::vector<std::string>& paths, int wantExit) {
        std::vector<std::string> args{"audit", "--json", "--jobs", "4"};
        args.insert(args.end(), paths.begin(), paths.end());  // options may lead the paths
        const auto r = RunProcess(kCli, args);
        EXPECT_EQ(r.exitCode, wantExit) << r.err;
        std::vector<json> lines;
        std::istringstream in(r.out);
        for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
        return lines;
    }

    // Built before SetUp runs, which needs the server's address to fill in the pages.
    LoopbackHttpServer m_server{Chain};
    fs::path m_dir;
};

struct Row {
    int line;
    std::string file;
    std::size_t fileLine;
    std::string form, verdict, destination;  // destination after the base; "-" for null
};

TEST_F(AuditCli, JudgesEveryAnchorOfEveryPage) {
    // The rows follow the output order, files by name and lines ascending, which must hold
    // although --jobs 4 is in force. export.xml lies in the same folder yet has no row: a folder
    // search passes it over unless it is named.
    const Row rows[] = {
        {__LINE__, "classic.html", 3, "classic", "same", "/end"},
        {__LINE__, "classic.html", 4, "classic", "moved", "/new"},
        {__LINE__, "classic.html", 5, "classic", "broken", "-"},
        {__LINE__, "classic.html", 6, "classic", "moved", "/new"},
        {__LINE__, "classic.html", 7, "classic", "moved", "/new"},
        {__LINE__, "classic.html", 11, "classic", "not-an-address", "/end"},
        {__LINE__, "classic.html", 12, "classic", "moved", "/new"},
        {__LINE__, "eucjp.html", 2, "classic", "moved", "/new"},
        {__LINE__, "eucjp.html", 3, "today", "moved", "/new"},
        {__LINE__, "malformed.html", 1, "classic", "moved", "/new"},
        {__LINE__, "malformed.html", 2, "today", "same", "/end"},
        {__LINE__, "sjis.html", 2, "classic", "moved", "/new"},
        {__LINE__, "sjis.html", 3, "today", "moved", "/new"},
        {__LINE__, "today.html", 2, "today", "same", "/end"},
        {__LINE__, "today.html", 3, "today", "moved", "/new"},
        {__LINE__, "today.html", 4, "today", "moved", "/it's"},
    };
    const std::vector<json> lines = JsonRun({m_dir.string()}, 1);
    ASSERT_EQ(lines.size(), std::size(rows));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Row& c = rows[i];
        SCOPED_TRACE(c.line);
        const json& got = lines[i];
        EXPECT_EQ(got["file"], File(c.file));
        EXPECT_EQ(got["line"], c.fileLine);
        EXPECT_EQ(got["form"], c.form);
        EXPECT_EQ(got["verdict"], c.verdict);
        EXPECT_EQ(got["destination"], c.destination == "-" ? json(nullptr) : json(Base() + c.destination));
        EXPECT_EQ(got["code"], c.verdict == "broken" ? json("http-status") : json(nullptr));
        EXPECT_EQ(got["post"], nullptr);
    }
    EXPECT_EQ(lines[3]["status"], Base() + "/it's \\ \"old\"");
    EXPECT_EQ(lines[5]["status"], "詳しくはこちら");
    EXPECT_EQ(lines[2]["error"], "the server answered with status 404");
}

TEST_F(AuditCli, ReportsPostsOfAWordPressExport) {
    const std::vector<json> lines = JsonRun({File("export.xml")}, 1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["line"], 9);
    EXPECT_EQ(lines[0]["verdict"], "moved");
    // Compared as a whole object, so an added or missing key in post fails too.
    EXPECT_EQ(lines[0]["post"], (json{{"title", "First & post"}, {"link", "https://blog.example/first/"}}));
    EXPECT_EQ(lines[1]["verdict"], "same");
    EXPECT_EQ(lines[1]["post"]["title"], "Second");
}

TEST_F(AuditCli, LooksUpOtherLinksOnlyWhenAsked) {
    EXPECT_EQ(JsonRun({File("today.html")}, 1).size(), 3u);
    // The extra option travels in the path list. The fourth line is a plain link, which has no
    // status text to compare, so its status is null and its verdict ok instead of same.
    const std::vector<json> lines = JsonRun({"--all-links", File("today.html")}, 1);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3]["form"], "link");
    EXPECT_EQ(lines[3]["verdict"], "ok");
    EXPECT_EQ(lines[3]["status"], nullptr);
    EXPECT_EQ(lines[3]["destination"], Base() + "/end");
}

TEST_F(AuditCli, PrintsOneLinePerAnchorThatIsNotTheSameAndASummary) {
    // Named twice, read once; standard error, not a terminal here, gets no progress line.
    const auto r = RunProcess(kCli, {"audit", File("today.html"), File("missing.html"), m_dir.string() + "/./today.html"});
    // The missing file decides the exit code even though the other page was audited and has moved
    // anchors.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "morvane-cli: " + File("missing.html") + ": No such file or directory\n");
    const std::string file = File("today.html");
    const std::string want = file + ":3: moved: " + Base() + "/old?a=1&b=2 -> " + Base() + "/new\n" + file +
                             ":4: moved: " + Base() + "/old-apos -> " + Base() + "/it's\n";
    ASSERT_TRUE(r.out.starts_with(want)) << r.out;
    // The 4 anchors are 3 checked ones and 1 other link. The file count leaves out the missing
    // page and the second spelling of today.html, and the summary is compared only up to its
    // second semicolon.
    EXPECT_NE(r.out.find("audit: 1 files, 4 anchors found, 3 checked: 1 same, 2 moved, 0 broken, 0 not an address; "
                         "1 other links (0 looked up); "),
              std::string::npos)
        << r.out;
}

// Only the status text of each moved line changes, whatever else the file holds.
TEST_F(AuditCli, WriteChangesOnlyTheStatusTextOfMovedLines) {
    const std::string b = Base();
    // The quotes are part of each pair, so /old does not also match the start of /old-split or
    // /old-apos. In double quotes the apostrophe of /it's goes in unescaped. The export has no
    // pairs: --write must leave it byte for byte.
    const std::map<std::string, std::vector<std::pair<std::string, std::string>>> changes = {
        {"classic.html",
         {{"'" + b + "/old'", "'" + b + "/new'"},
          {"'" + b + "/it\\'s \\\\ &quot;old&quot;'", "'" + b + "/new'"},
          {"'" + b + "/old-split'", "'" + b + "/new'"}}},
        {"today.html",
         {{"\"" + b + "/old?a=1&amp;b=2\"", "\"" + b + "/new\""}, {"\"" + b + "/old-apos\"", "\"" + b + "/it's\""}}},
        {"sjis.html", {{"'" + b + "/old'", "'" + b + "/new'"}, {"\"" + b + "/old\"", "\"" + b + "/new\""}}},
        {"eucjp.html", {{"'" + b + "/old'", "'" + b + "/new'"}, {"\"" + b + "/old\"", "\"" + b + "/new\""}}},
        {"malformed.html", {{"'" + b + "/old'", "'" + b + "/new'"}}},
        {"export.xml", {}},
    };
    fs::permissions(File("today.html"), fs::perms(0640));
    const auto r = RunProcess(kCli, {"audit", "--write", m_dir.string(), File("export.xml")});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find(File("classic.html") + ":12: not rewritten"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(File("export.xml") + ":9: not rewritten"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(File("today.html") + ":4: rewritten: " + b + "/old-apos -> " + b + "/it's\n"),
              std::string::npos)
        << r.out;
    for (const auto& [name, replacements] : changes) {
        SCOPED_TRACE(name);
        std::string want = Page(name);
        for (const auto& [from, to] : replacements) {
            // ReplaceAll does nothing when the text is absent, so a pair that no longer fits the
            // fixture has to be caught here.
            ASSERT_NE(want.find(from), std::string::npos) << from;
            want = ReplaceAll(want, from, to);
        }
        EXPECT_EQ(ReadBytes(File(name)), want);
    }
    EXPECT_EQ(fs::status(File("today.html")).permissions(), fs::perms(0640));
    for (const auto& entry : fs::directory_iterator(m_dir)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with('.')) << entry.path();  // no temporary left
    }
    // What was rewritten is now the same; the broken and the hand-written lines stay.
    const std::vector<json> after = JsonRun({File("today.html"), File("sjis.html")}, 0);
    for (const json& line : after) EXPECT_EQ(line["verdict"], "same") << line;
}

TEST_F(AuditCli, ReadsStandardInputAndRejectsBadCalls) {
    const auto r = RunProcess(kCli, {"audit", "--json", "-"}, Page("today.html"));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find("\"file\":\"-\",\"line\":3"), std::string::npos) << r.out;
    const std::vector<std::vector<std::string>> bad = {
        {"audit"}, {"audit", "--jobs", "0", "x"}, {"audit", "--jobs", "65", "x"}, {"audit", "--bogus", "x"},
        {"audit", "--timeout", "-1", "x"}};
    for (const auto& args : bad) {
        SCOPED_TRACE(args.size());
        EXPECT_EQ(RunProcess(kCli, args).exitCode, 2);
    }
}

}  // namespace
}  // namespace morvane
