// lookup --json: one object per address on a line of its own, each line valid JSON whatever bytes
// the addresses and the server's Locations hold.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "lookup/LookupTestUtil.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunProcess.h"

namespace morvane {
namespace {

using nlohmann::json;
using test::LoopbackHttpServer;
using test::ReceivedRequest;
using test::RunProcess;
using test::TargetOf;

const std::string kCli = MORVANE_CLI;

// Every line of `out` parsed; a line that is not valid JSON fails the test.
std::vector<json> Lines(const std::string& out) {
    std::vector<json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        try {
            lines.push_back(json::parse(line));
        } catch (const json::parse_error& e) {
            ADD_FAILURE() << e.what() << " in " << ::testing::PrintToString(line);
        }
    }
    EXPECT_TRUE(out.ends_with('\n'));
    return lines;
}

json Hop(const std::string& address, json status, std::string_view kind) {
    return json{{"address", address}, {"status", std::move(status)}, {"kind", kind}};
}

TEST(CliLookupJson, ReportsEachHopAndTheDestination) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        if (TargetOf(r) == "/go") return test::RedirectReply("/step", 301);
        if (TargetOf(r) == "/step") return test::RedirectReply("/land/\"q\"/caf\xE9\\x");
        return test::OkReply();
    });
    const auto r = RunProcess(kCli, {"lookup", "--json", server.Url("/go")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    const std::string land = server.Url("/land/\"q\"/caf%E9/x");
    EXPECT_EQ(lines[0], (json{{"address", server.Url("/go")},
                              {"destination", land},
                              {"error", nullptr},
                              {"code", nullptr},
                              {"exit", 0},
                              {"redirects", 2},
                              {"hops",
                               {Hop(server.Url("/go"), 301, "redirect"), Hop(server.Url("/step"), 302, "redirect"),
                                Hop(land, 200, "end")}}}));
    EXPECT_TRUE(r.out.starts_with("{\"address\":")) << r.out;  // keys in the documented order
}

// Each failure: no destination, the cause that stderr names as "error", the failed hop, and the
// exit status and stderr the same as without --json.
TEST(CliLookupJson, ReportsFailuresAsStandardErrorNamesThem) {
    std::string location;
    LoopbackHttpServer server([&](const ReceivedRequest& r, int) {
        if (TargetOf(r) == "/gone") return test::HttpReply{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
        if (TargetOf(r) == "/secure") return test::RedirectReply("https://127.0.0.1/s");
        return test::RedirectReply(location);
    });
    location = "/\x1b[2K\"\xFF\xC3";
    const std::vector<std::string> addresses = {server.Url("/gone"), server.Url("/secure"), server.Url("/forged"),
                                                "\x01\"\xE3\x81\x82\xED\xA0\x80"};
    std::vector<std::string> args = {"lookup", "--json"};
    args.insert(args.end(), addresses.begin(), addresses.end());
    const auto r = RunProcess(kCli, args);
    std::vector<std::string> plainArgs = args;
    plainArgs.erase(plainArgs.begin() + 1);
    const auto plain = RunProcess(kCli, plainArgs);
    EXPECT_EQ(r.exitCode, 22);  // the first failure's
    EXPECT_EQ(plain.exitCode, 22);
    EXPECT_EQ(r.err, plain.err);

    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), addresses.size());
    EXPECT_EQ(lines[0]["error"], "the server answered with status 404");
    EXPECT_TRUE(r.err.starts_with("morvane-cli: " + server.Url("/gone") + ": 自動取得不能！ the server answered"))
        << r.err;
    EXPECT_NE(r.err.find("\nmorvane-cli: \\x01\"\xE3\x81\x82\xED\xA0\x80: "), std::string::npos) << r.err;
    EXPECT_EQ(lines[0]["hops"], json::array({Hop(server.Url("/gone"), 404, "failed")}));
    EXPECT_EQ(lines[1]["error"], "an https address, and https is off: run again with --https to follow it");
    EXPECT_EQ(lines[1]["hops"][1], Hop("https://127.0.0.1/s", nullptr, "failed"));
    EXPECT_EQ(lines[2]["hops"][1]["address"], server.Url("/\x1b[2K\"%FF%C3"));
    EXPECT_EQ(lines[3]["address"], "\x01\"\xE3\x81\x82%ED%A0%80");
    std::istringstream causes(r.err);
    for (const json& line : lines) {
        SCOPED_TRACE(line.dump());
        EXPECT_TRUE(line["destination"].is_null());
        EXPECT_EQ(line["hops"].back()["kind"], "failed");
        std::string cause;
        std::getline(causes, cause);
        EXPECT_TRUE(cause.starts_with("morvane-cli: ")) << cause;
        EXPECT_TRUE(cause.ends_with(": 自動取得不能！ " + line["error"].get<std::string>())) << cause;
    }
}

// --meta-refresh reaches the client: the page that forwards by markup is a hop of its own kind.
TEST(CliLookupJson, MetaRefreshIsFollowedOnlyOnRequest) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        if (TargetOf(r) != "/page") return test::OkReply();
        return test::OkReply("<html><head><meta http-equiv=\"refresh\" content=\"0; url=/shop\"></head></html>",
                             "Content-Type: text/html\r\n");
    });
    const auto on = RunProcess(kCli, {"lookup", "--meta-refresh", "--json", server.Url("/page")});
    EXPECT_EQ(on.exitCode, 0) << on.err;
    const auto lines = Lines(on.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["destination"], server.Url("/shop"));
    EXPECT_EQ(lines[0]["redirects"], 1);
    EXPECT_EQ(lines[0]["hops"],
              json::array({Hop(server.Url("/page"), 200, "meta-refresh"), Hop(server.Url("/shop"), 200, "end")}));
    const auto off = RunProcess(kCli, {"lookup", server.Url("/page")});
    EXPECT_EQ(off.out, server.Url("/page") + '\n');
}

}  // namespace
}  // namespace morvane
