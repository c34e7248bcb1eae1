#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lookup/DestinationLookup.h"
#include "lookup/LookupTestUtil.h"
#include "lookup/net/ConnectionPool.h"
#include "lookup/net/HttpConnection.h"
#include "lookup/net/NameCache.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::LoopbackHttpServer;
using test::ReceivedRequest;
using test::TargetOf;

// A chain A, B, C, A over three servers: a change of host keeps the previous connection, so the
// chain makes one connection to each, and the last request goes on A's first one.
TEST(KeptConnections, AChainBackToTheFirstHostReusesItsConnection) {
    std::string toB;
    LoopbackHttpServer a([&](const ReceivedRequest& r, int) {
        return TargetOf(r) == "/1" ? test::RedirectReply(toB) : test::OkReply("end");
    });
    LoopbackHttpServer c([&](const ReceivedRequest&, int) { return test::RedirectReply(a.Url("/4")); });
    LoopbackHttpServer b([&](const ReceivedRequest&, int) { return test::RedirectReply(c.Url("/3")); });
    toB = b.Url("/2");
    HttpClient client;
    EXPECT_EQ(LookUpDestination(client, a.Url("/1")), a.Url("/4"));
    EXPECT_EQ(a.Connections() + b.Connections() + c.Connections(), 3);
    const auto requests = a.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].connection, 0);
    // The next lookup, from B, takes B's and C's kept connections too.
    EXPECT_EQ(LookUpDestination(client, b.Url("/2")), a.Url("/4"));
    EXPECT_EQ(a.Connections() + b.Connections() + c.Connections(), 3);
}

// A kept connection that its server closed while it waited is checked before reuse and replaced
// before anything is sent on it.
TEST(KeptConnections, OneTheServerClosedMeanwhileIsReplaced) {
    LoopbackHttpServer a([&](const ReceivedRequest&, int) {
        HttpReply reply = test::OkReply();
        reply.then = HttpReply::Then::Close;  // without saying so
        return reply;
    });
    auto pool = std::make_shared<ConnectionPool>();
    HttpClient client;
    client.SetConnectionPool(pool);
    std::string trace;
    client.SetTrace([&](std::string_view line) { trace += std::string(line) + '\n'; });
    EXPECT_EQ(LookUpDestination(client, a.Url("/1")), a.Url("/1"));
    // Waits until the server's close has reached the kept connection.
    const ConnectionKey key = DirectKey("http", "127.0.0.1", static_cast<std::uint16_t>(a.Port()));
    auto kept = pool->Take(key);
    ASSERT_TRUE(kept);
    const auto guard = std::chrono::steady_clock::now() + 10s;  // a hang guard only
    while (kept->IsUsable() && std::chrono::steady_clock::now() < guard) std::this_thread::sleep_for(5ms);
    pool->Put(key, std::move(kept));
    EXPECT_EQ(LookUpDestination(client, a.Url("/2")), a.Url("/2"));
    EXPECT_EQ(a.Connections(), 2);
    EXPECT_NE(trace.find("* closed by the server: " + a.HostPort()), std::string::npos) << trace;
    EXPECT_EQ(trace.find("retry"), std::string::npos) << trace;
}

// The pool's clock decides when an idle connection is closed; the client takes any pool.
TEST(KeptConnections, AnIdleConnectionIsClosedAfterItsTime) {
    struct Case {
        int line;
        std::chrono::seconds idle;
        int connections;
    };
    const Case cases[] = {{__LINE__, 59s, 1}, {__LINE__, 60s, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); });
        auto now = ConnectionPool::Clock::now();
        HttpClient client;
        client.SetConnectionPool(std::make_shared<ConnectionPool>(PoolLimits{}, [&] { return now; }));
        EXPECT_EQ(LookUpDestination(client, server.Url("/1")), server.Url("/1"));
        now += c.idle;
        EXPECT_EQ(LookUpDestination(client, server.Url("/2")), server.Url("/2"));
        EXPECT_EQ(server.Connections(), c.connections);
    }
}

// Clients handed one pool share their idle connections.
TEST(KeptConnections, ClientsThatShareAPoolShareItsConnections) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); });
    auto pool = std::make_shared<ConnectionPool>();
    HttpClient first, second, apart;
    first.SetConnectionPool(pool);
    second.SetConnectionPool(pool);
    EXPECT_EQ(LookUpDestination(first, server.Url("/1")), server.Url("/1"));
    EXPECT_EQ(LookUpDestination(second, server.Url("/2")), server.Url("/2"));
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(LookUpDestination(apart, server.Url("/3")), server.Url("/3"));
    EXPECT_EQ(server.Connections(), 2);
}

// Clients on several threads share one pool and one name cache: every lookup succeeds, and no
// more connections are made than lookups can hold at once.
TEST(KeptConnections, ThreadsShareAPoolAndANameCache) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        return TargetOf(r) == "/a" ? test::RedirectReply("/b") : test::OkReply();
    });
    const std::string start = "http://localhost:" + std::to_string(server.Port()) + "/a";
    const std::string end = "http://localhost:" + std::to_string(server.Port()) + "/b";
    auto pool = std::make_shared<ConnectionPool>();
    auto names = std::make_shared<NameCache>();
    constexpr int kThreads = 4, kLookups = 10;
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            HttpClient client;
            client.SetConnectionPool(pool);
            client.SetNameCache(names);
            for (int i = 0; i < kLookups; ++i) {
                if (LookUpDestination(client, start) == end) ++right;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(right, kThreads * kLookups);
    EXPECT_LE(server.Connections(), kThreads);
    EXPECT_EQ(server.Requests().size(), 2u * kThreads * kLookups);
}

}  // namespace
}  // namespace morvane
