#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "lookup/AllocationCounter.h"
#include "lookup/LookupTestUtil.h"
#include "lookup/DestinationLookup.h"

namespace morvane {
namespace {

using test::HttpReply;
using test::LoopbackHttpServer;
using test::RawThenClose;
using test::ReceivedRequest;
using test::TargetOf;

TEST(Connections, OneConnectionServesAChainAndTheNextLookup) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        const std::string target = TargetOf(r);
        if (target == "/a") return test::RedirectReply("/b");
        if (target == "/b") return test::RedirectReply("/c", 301);
        return HttpReply{
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n0\r\nTrailer: x\r\n\r\n"};
    });
    HttpClient client;
    EXPECT_EQ(LookUpDestination(client, server.Url("/a")), server.Url("/c"));
    EXPECT_EQ(LookUpDestination(client, server.Url("/a")), server.Url("/c"));
    EXPECT_EQ(server.Requests().size(), 6u);
    EXPECT_EQ(server.Connections(), 1);
    for (const ReceivedRequest& r : server.Requests()) EXPECT_EQ(r.connection, 0);
}

TEST(Connections, ConnectionCloseAndEndlessBodiesEndTheConnection) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        const std::string target = TargetOf(r);
        if (target == "/a") return test::RedirectReply("/b", 302, "Connection: close\r\n");
        if (target == "/b") return RawThenClose("HTTP/1.1 302 Found\r\nLocation: /c\r\n\r\nbody to the close");
        if (target == "/c") return HttpReply{"HTTP/1.0 302 Found\r\nLocation: /d\r\nContent-Length: 0\r\n\r\n"};
        return test::OkReply("end");
    });
    HttpClient client;
    EXPECT_EQ(LookUpDestination(client, server.Url("/a")), server.Url("/d"));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].connection, 0);
    EXPECT_EQ(requests[1].connection, 1);
    EXPECT_EQ(requests[2].connection, 2);
    EXPECT_EQ(requests[3].connection, 3);
}

TEST(Connections, AConnectionTheServerClosedIsReplaced) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) {
        HttpReply reply = test::OkReply("x");
        reply.then = HttpReply::Then::Close;  // without saying so
        return reply;
    });
    HttpClient client;
    EXPECT_EQ(LookUpDestination(client, server.Url("/1")), server.Url("/1"));
    EXPECT_EQ(LookUpDestination(client, server.Url("/2")), server.Url("/2"));
    EXPECT_EQ(server.Connections(), 2);
}

TEST(Connections, AReusedConnectionDroppedUnansweredIsRetriedOnce) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int index) {
        if (index == 1) {
            HttpReply drop;
            drop.then = HttpReply::Then::Close;
            return drop;
        }
        return TargetOf(r) == "/a" ? test::RedirectReply("/b") : test::OkReply();
    });
    HttpClient client;
    EXPECT_EQ(LookUpDestination(client, server.Url("/a")), server.Url("/b"));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].connection, 0);
    EXPECT_EQ(requests[2].connection, 1);
    EXPECT_EQ(requests[1].bytes, requests[2].bytes);
}

TEST(Connections, OtherHostsOrPortsGetTheirOwnConnection) {
    LoopbackHttpServer second([](const ReceivedRequest&, int) { return test::OkReply(); });
    LoopbackHttpServer first([&](const ReceivedRequest&, int) { return test::RedirectReply(second.Url("/x")); });
    HttpClient client;
    EXPECT_EQ(LookUpDestination(client, first.Url("/")), second.Url("/x"));
    EXPECT_EQ(LookUpDestination(client, "/y"), second.Url("/y"));
    EXPECT_EQ(first.Connections(), 1);
    EXPECT_EQ(second.Connections(), 1);
}

// Only the final page's body must arrive whole: a redirect whose body breaks is followed on a new
// connection.
TEST(RedirectBodies, ABrokenBodyEndsTheConnectionAndTheChainGoesOn) {
    struct Case {
        int line;
        std::string answer;
        HttpReply::Then then;
    };
    using Then = HttpReply::Then;
    const std::string head = "HTTP/1.1 302 Found\r\nLocation: /b\r\n";
    const Case cases[] = {
        {__LINE__, head + "Content-Length: 100\r\n\r\nshort", Then::Close},
        {__LINE__, head + "Content-Length: 5\r\n\r\nab", Then::Close},
        {__LINE__, head + "Content-Length: abc\r\n\r\n", Then::Close},
        {__LINE__, head + "Content-Length: abc\r\n\r\n", Then::KeepOpen},
        {__LINE__, head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", Then::Close},
        {__LINE__, head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", Then::KeepOpen},
        {__LINE__, head + "Transfer-Encoding: chunked\r\n\r\n10\r\nabc", Then::Close},
        {__LINE__, head + "\r\nbody cut by a reset", Then::Reset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LoopbackHttpServer server([&](const ReceivedRequest& r, int) {
            if (TargetOf(r) != "/a") return test::OkReply("end");
            return HttpReply{c.answer, {}, c.then};
        });
        HttpClient client;
        EXPECT_EQ(LookUpDestination(client, server.Url("/a")), server.Url("/b"));
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].connection, 1);
    }
}

// A redirect is followed as soon as its head is read: a body still to come is never waited for
// (the lookup's limits are one second here, the server stalls for longer); the connection serves
// the next request only where the body had arrived whole.
TEST(RedirectBodies, AreNeverWaitedFor) {
    struct Case {
        int line;
        std::string answer;
        int connections;
    };
    const std::string head = "HTTP/1.1 302 Found\r\nLocation: /b\r\n";
    const Case cases[] = {
        {__LINE__, head + "\r\nno length, the connection left open", 2},
        {__LINE__, head + "Content-Length: 100000\r\n\r\nten bytes.", 2},
        {__LINE__, head + "Content-Length: 10\r\n\r\nfive ", 2},
        {__LINE__, head + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", 2},
        {__LINE__, head + "Content-Length: 10\r\n\r\nten bytes.", 1},
        {__LINE__, head + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 1},
        {__LINE__, head + "Content-Length: 0\r\n\r\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LoopbackHttpServer server([&](const ReceivedRequest& r, int) {
            if (TargetOf(r) != "/a") return test::OkReply("end");
            const bool whole = c.connections == 1;
            return HttpReply{c.answer, {}, whole ? HttpReply::Then::KeepOpen : HttpReply::Then::Stall,
                             std::chrono::seconds(3)};
        });
        HttpClient client;
        client.SetLimits({std::chrono::seconds(1), std::chrono::seconds(1)});
        EXPECT_EQ(LookUpDestination(client, server.Url("/a")), server.Url("/b"));
        EXPECT_EQ(server.Connections(), c.connections);
    }
}

// The fifteenth request's redirect ends the fetch like any redirect: its body is dropped, so a
// broken one does not fail the lookup either.
// The fifteenth redirect fails the fetch for being one too many, not for its broken body.
TEST(RedirectBodies, ABrokenBodyOnTheFifteenthRequestFailsAsTooManyRedirects) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) {
        return RawThenClose("HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 100\r\n\r\nshort");
    });
    HttpClient client;
    EXPECT_EQ(test::FailureCauseOf(client, server.Url("/start")), FailureCause::TooManyRedirects);
    EXPECT_EQ(server.Requests().size(), 15u);
    EXPECT_EQ(server.Connections(), 15);
}

// Line lengths count the bytes before CR LF (or a lone LF).
TEST(LineLimit, SixteenThousandThreeHundredEightyFourBytesAndNoMore) {
    struct Case {
        int line;
        std::string answer;
        bool ok;
    };
    const std::string pad = "HTTP/1.1 200 ";
    const std::string headerName = "X-Long: ";
    const std::string tail = "Content-Length: 0\r\n\r\n";
    const Case cases[] = {
        {__LINE__, pad + std::string(16384 - pad.size(), 'x') + "\r\n" + tail, true},
        {__LINE__, pad + std::string(16385 - pad.size(), 'x') + "\r\n" + tail, false},
        {__LINE__, pad + std::string(16384 - pad.size(), 'x') + "\n" + tail, true},
        {__LINE__, pad + std::string(16385 - pad.size(), 'x') + "\n" + tail, false},
        {__LINE__, pad + "OK\r\n" + headerName + std::string(16384 - headerName.size(), 'y') + "\r\n" + tail, true},
        {__LINE__, pad + "OK\r\n" + headerName + std::string(16385 - headerName.size(), 'y') + "\r\n" + tail, false},
        {__LINE__, pad + "OK\r\n" + headerName + std::string(1 << 20, 'y') + "\r\n" + tail, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LoopbackHttpServer server([&](const ReceivedRequest&, int) { return RawThenClose(c.answer); });
        HttpClient client;
        if (c.ok) {
            EXPECT_EQ(LookUpDestination(client, server.Url("/p")), server.Url("/p"));
        } else {
            EXPECT_THROW((void)LookUpDestination(client, server.Url("/p")), LookupFailure);
        }
    }
}

TEST(HostileAnswers, FailWithoutHarm) {
    struct Case {
        int line;
        HttpReply reply;
    };
    using Then = HttpReply::Then;
    const Case cases[] = {
        {__LINE__, {"", {}, Then::Reset}},
        {__LINE__, {"", {}, Then::Close}},
        {__LINE__, {"HTTP/1.1 200 OK\r\nContent-Le", {}, Then::Reset}},
        {__LINE__, {"HTTP/1.1 200 OK", {}, Then::Close}},
        {__LINE__, {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", {}, Then::Close}},
        {__LINE__, {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", {}, Then::Close}},
        {__LINE__, {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", {}, Then::Close}},
        {__LINE__, {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", {}, Then::Close}},
        {__LINE__, {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcX\r\n0\r\n\r\n", {}, Then::Close}},
        {__LINE__, {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n", {}, Then::Close}},
        {__LINE__, {"HTTP/1.1 100 Continue\r\n\r\n", {}, Then::Close}},
        {__LINE__, {"HTTP/1.1 200 OK\r\n\r\npartial", {}, Then::Reset}},
        {__LINE__, {"", {}, Then::Stall, std::chrono::milliseconds(100)}},
        {__LINE__, {std::string("\0\xff\r\n\r\n", 6), {}, Then::Close}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LoopbackHttpServer server([&](const ReceivedRequest&, int) { return c.reply; });
        HttpClient client;
        EXPECT_THROW((void)LookUpDestination(client, server.Url("/p")), LookupFailure);
        EXPECT_EQ(AddressText(client.CurrentAddress()), server.Url("/p"));
    }
}

// Hands out `total` bytes (a whole number of `unit`s) in pieces of about 64 KiB.
std::function<std::string()> Stream(const std::string& unit, std::size_t total) {
    std::string block;
    while (block.size() < 65536) block += unit;
    auto left = std::make_shared<std::size_t>(total);
    return [block = std::move(block), left]() {
        const std::size_t size = std::min(*left, block.size());
        *left -= size;
        return block.substr(0, size);
    };
}

class BoundedMemory : public ::testing::Test {
protected:
    // Runs a lookup against `reply` and checks that the heap never held more than `limit` bytes
    // beyond what it held before (the server's pieces included).
    void ExpectBounded(HttpReply reply, std::size_t limit = 2 << 20) {
        LoopbackHttpServer server([&](const ReceivedRequest&, int) { return reply; });
        HttpClient client;
        const std::size_t before = test::LiveHeapBytes();
        test::ResetHeapPeak();
        EXPECT_EQ(LookUpDestination(client, server.Url("/big")), server.Url("/big"));
        EXPECT_LT(test::PeakHeapBytes() - before, limit);
    }
    static constexpr std::size_t k64MiB = 64u << 20;
};

TEST_F(BoundedMemory, ABodyWithALength) {
    ExpectBounded({"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(k64MiB) + "\r\n\r\n", Stream("x", k64MiB)});
}

TEST_F(BoundedMemory, ABodyToTheClose) {
    ExpectBounded({"HTTP/1.1 200 OK\r\n\r\n", Stream("0123456789abcdef", k64MiB), HttpReply::Then::Close});
}

TEST_F(BoundedMemory, AChunkedBody) {
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'c') + "\r\n";
    auto chunks = Stream(chunk, chunk.size() * 1024);
    auto done = std::make_shared<bool>(false);
    ExpectBounded({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", [chunks, done]() -> std::string {
                       std::string piece = chunks();
                       if (piece.empty() && !*done) {
                           *done = true;
                           return "0\r\n\r\n";
                       }
                       return piece;
                   }});
}

TEST_F(BoundedMemory, AMillionHeaderLines) {
    const std::string line = "Set-Cookie: c=1\r\nX-Filler: 1234567\r\n";
    auto lines = Stream(line, line.size() * 500000);
    auto done = std::make_shared<bool>(false);
    ExpectBounded({"HTTP/1.1 200 OK\r\n", [lines, done]() -> std::string {
                       std::string piece = lines();
                       if (piece.empty() && !*done) {
                           *done = true;
                           return "Content-Length: 0\r\n\r\n";
                       }
                       return piece;
                   }});
}

}  // namespace
}  // namespace morvane
