#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "LookupTestUtil.h"
#include "lookup/DestinationLookup.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::LoopbackHttpServer;
using test::ReceivedRequest;

// A reply that sends `pieces` pieces of `piece`, one every `every`, after `bytes`.
HttpReply Trickle(std::string bytes, std::string piece, int pieces, std::chrono::milliseconds every) {
    auto left = std::make_shared<int>(pieces);
    return {std::move(bytes), [=]() -> std::string {
                if (*left <= 0) return {};
                --*left;
                std::this_thread::sleep_for(every);
                return piece;
            }};
}

struct Outcome {
    bool ok = false;
    std::string cause;
    std::chrono::milliseconds took{0};
};

Outcome LookUp(HttpClient& client, const std::string& address) {
    const auto start = std::chrono::steady_clock::now();
    Outcome outcome;
    try {
        (void)LookUpDestination(client, address);
        outcome.ok = true;
    } catch (const LookupFailure& e) {
        outcome.cause = e.what();
    }
    outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return outcome;
}

// The limits are shortened to fractions of a second; each row's time is only checked against a
// generous guard, so a slow machine cannot fail it, while a lookup that hangs would.
TEST(Deadline, ASilentOrSlowServerFailsTheLookup) {
    struct Case {
        int line;
        HttpReply reply;
        HttpLimits limits;
        std::string_view cause;  // empty: the lookup succeeds
    };
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n";
    const HttpLimits shortLimits{300ms, 1500ms};
    const Case cases[] = {
        // Accepts and never answers.
        {__LINE__, {"", {}, HttpReply::Then::Stall, 20s}, shortLimits, "no progress for 300 ms while reading"},
        // Sends the head, then stalls in the body.
        {__LINE__,
         {head + "part", {}, HttpReply::Then::Stall, 20s},
         shortLimits,
         "no progress for 300 ms while reading"},
        // A byte every 100 ms makes progress, but not past the whole lookup's limit.
        {__LINE__, Trickle(head, "x", 40, 100ms), shortLimits, "the lookup reached its time limit while reading"},
        // The same trickle within the limits.
        {__LINE__, Trickle(head, "xxxxxxxxxx", 4, 100ms), shortLimits, ""},
        // Limits that are off let a slow server finish.
        {__LINE__, Trickle(head, "xxxxxxxxxx", 4, 500ms), {0ms, 0ms}, ""},
        {__LINE__, Trickle(head, "xxxxxxxxxx", 4, 500ms), {0ms, 1500ms}, "the lookup reached its time limit"},
        {__LINE__, Trickle(head, "xxxxxxxxxx", 4, 500ms), {300ms, 0ms}, "no progress for 300 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LoopbackHttpServer server([&](const ReceivedRequest&, int) { return c.reply; });
        HttpClient client;
        client.SetLimits(c.limits);
        const Outcome outcome = LookUp(client, server.Url("/p"));
        EXPECT_EQ(outcome.ok, c.cause.empty()) << outcome.cause;
        EXPECT_NE(outcome.cause.find(c.cause), std::string::npos) << outcome.cause;
        EXPECT_LT(outcome.took, 10s);
        if (!outcome.ok) {
            EXPECT_EQ(AddressText(client.CurrentAddress()), server.Url("/p"));
        }
    }
}

// The whole lookup's limit covers a chain, not each request, and starts again with every lookup.
TEST(Deadline, TheOverallLimitCoversAChainAndRestartsPerLookup) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        std::this_thread::sleep_for(150ms);
        const int n = std::stoi(test::TargetOf(r).substr(1));
        return n < 10 ? test::RedirectReply("/" + std::to_string(n + 1)) : test::OkReply();
    });
    HttpClient client;
    client.SetLimits({1000ms, 1000ms});
    const Outcome chain = LookUp(client, server.Url("/1"));  // ten answers of 150 ms each
    EXPECT_FALSE(chain.ok);
    EXPECT_NE(chain.cause.find("time limit"), std::string::npos) << chain.cause;
    const Outcome shorter = LookUp(client, server.Url("/7"));  // four of them
    EXPECT_TRUE(shorter.ok) << shorter.cause;
}

// A listener whose backlog is full lets no connection complete: connecting waits without
// progress until the idle limit.
TEST(Deadline, AConnectionThatNeverCompletes) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {  // fill the backlog without ever accepting
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }
    std::this_thread::sleep_for(100ms);
    HttpClient client;
    client.SetLimits({500ms, 0ms});
    const Outcome outcome = LookUp(client, "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
    for (const int fd : fillers) ::close(fd);
    ::close(listener);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.cause.find("while connecting to 127.0.0.1:"), std::string::npos) << outcome.cause;
    EXPECT_LT(outcome.took, 10s);
}

}  // namespace
}  // namespace morvane
