#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "lookup/net/ConnectionPool.h"
#include "lookup/net/HttpConnection.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;

// A clock that moves only when the test moves it.
struct FakeClock {
    ConnectionPool::Clock::time_point now{};
    [[nodiscard]] std::function<ConnectionPool::Clock::time_point()> Source() {
        return [this] { return now; };
    }
};

// Puts a new (unopened) connection for `key` and returns its address, to tell it apart later.
HttpConnection* PutOne(ConnectionPool& pool, const ConnectionKey& key) {
    auto connection = std::make_unique<HttpConnection>();
    HttpConnection* raw = connection.get();
    pool.Put(key, std::move(connection));
    return raw;
}

// Takes every connection kept for `key`, most recent first.
std::vector<HttpConnection*> TakeAll(ConnectionPool& pool, const ConnectionKey& key) {
    std::vector<HttpConnection*> taken;
    std::vector<std::unique_ptr<HttpConnection>> owned;
    while (auto connection = pool.Take(key)) {
        taken.push_back(connection.get());
        owned.push_back(std::move(connection));
    }
    return taken;
}

TEST(ConnectionPool, KeysMatchBySchemeHostPortAndProxy) {
    struct Case {
        int line;
        ConnectionKey put, take;
        bool same;
    };
    const Case cases[] = {
        {__LINE__, DirectKey("http", "a.test", 80), DirectKey("http", "a.test", 80), true},
        {__LINE__, DirectKey("HTTP", "A.Test", 80), DirectKey("http", "a.test", 80), true},
        {__LINE__, DirectKey("http", "a.test", 80), DirectKey("https", "a.test", 80), false},
        {__LINE__, DirectKey("http", "a.test", 80), DirectKey("http", "b.test", 80), false},
        {__LINE__, DirectKey("http", "a.test", 80), DirectKey("http", "a.test", 8080), false},
        {__LINE__, DirectKey("http", "a.test", 80), DirectKey("http", "a.test.", 80), false},
        {__LINE__, DirectKey("http", "a.test", 80), {"http", "a.test", 80, "proxy.test:3128"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ConnectionPool pool;
        HttpConnection* put = PutOne(pool, c.put);
        const auto taken = pool.Take(c.take);
        EXPECT_EQ(taken.get() == put, c.same);
        EXPECT_EQ(taken == nullptr, !c.same);
    }
}

// A seventh idle connection to one host closes the least recently used of the six before it.
TEST(ConnectionPool, KeepsSixPerHostTheLeastRecentlyUsedClosedFirst) {
    ConnectionPool pool;
    const ConnectionKey key = DirectKey("http", "a.test", 80);
    std::vector<HttpConnection*> put;
    for (int i = 0; i < 7; ++i) put.push_back(PutOne(pool, key));
    const ConnectionKey other = DirectKey("http", "b.test", 80);
    HttpConnection* elsewhere = PutOne(pool, other);
    EXPECT_EQ(pool.Count(key), 6u);
    EXPECT_EQ(pool.Count(), 7u);
    EXPECT_EQ(TakeAll(pool, key), (std::vector<HttpConnection*>{put[6], put[5], put[4], put[3], put[2], put[1]}));
    EXPECT_EQ(TakeAll(pool, other), std::vector<HttpConnection*>{elsewhere});
}

// The 17th idle connection in all closes the least recently used one, whatever its host.
TEST(ConnectionPool, KeepsSixteenInAllTheLeastRecentlyUsedClosedFirst) {
    ConnectionPool pool;
    std::vector<std::pair<ConnectionKey, HttpConnection*>> put;
    for (int i = 0; i < 17; ++i) {
        const ConnectionKey key = DirectKey("http", "host" + std::to_string(i % 4) + ".test", 80);
        put.emplace_back(key, PutOne(pool, key));
    }
    EXPECT_EQ(pool.Count(), 16u);
    EXPECT_EQ(pool.Count(put[0].first), 4u);  // host0 had 5: 0, 4, 8, 12, 16
    const auto host0 = TakeAll(pool, put[0].first);
    EXPECT_EQ(host0, (std::vector<HttpConnection*>{put[16].second, put[12].second, put[8].second, put[4].second}));
    EXPECT_EQ(pool.Count(put[1].first), 4u);
}

// A connection unused for 60 s is closed; one used again in between starts its time anew.
TEST(ConnectionPool, AnIdleConnectionIsClosedAfterSixtySeconds) {
    struct Case {
        int line;
        std::chrono::milliseconds idle;
        bool kept;
    };
    const Case cases[] = {
        {__LINE__, 0ms, true},
        {__LINE__, 59999ms, true},
        {__LINE__, 60000ms, false},
        {__LINE__, 3600s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FakeClock clock;
        ConnectionPool pool({}, clock.Source());
        const ConnectionKey key = DirectKey("http", "a.test", 80);
        HttpConnection* put = PutOne(pool, key);
        clock.now += c.idle;
        EXPECT_EQ(pool.Take(DirectKey("http", "b.test", 80)), nullptr);  // any use drops the expired
        EXPECT_EQ(pool.Count(), c.kept ? 1u : 0u);
        const auto taken = pool.Take(key);
        EXPECT_EQ(taken.get(), c.kept ? put : nullptr);
    }
}

TEST(ConnectionPool, ReuseStartsTheIdleTimeAnew) {
    FakeClock clock;
    ConnectionPool pool({}, clock.Source());
    const ConnectionKey key = DirectKey("http", "a.test", 80);
    HttpConnection* put = PutOne(pool, key);
    clock.now += 50s;
    auto taken = pool.Take(key);
    ASSERT_EQ(taken.get(), put);
    pool.Put(key, std::move(taken));
    clock.now += 50s;
    EXPECT_EQ(pool.Take(key).get(), put);
}

}  // namespace
}  // namespace morvane
