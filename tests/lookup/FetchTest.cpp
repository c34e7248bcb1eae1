/*
 * Runs lookups over real loopback connections and checks where they end, or why they fail. A test
 * gives a server a handler that turns a request into a reply, passes an address on that server to
 * LookUpDestination, then compares the result or the LookupFailure with the requests the server
 * recorded and with the client's current address, hops or trace. Handlers capture by reference, so
 * the strings they read must outlive the server and hold their value before the lookup starts. A
 * client carries its last address and open connection into the next lookup, so the order of
 * lookups on one client matters.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "LookupTestUtil.h"
#include "lookup/DestinationLookup.h"
#include "lookup/HttpText.h"
#include "lookup/http/MetaRefresh.h"

namespace morvane {
namespace {

using test::HttpReply;
using test::LoopbackHttpServer;
using test::ReceivedRequest;
using test::TargetOf;

// Every response of the table, with and without Location, given as the answer to "/d/start";
// "/next" and "/d/" answer 200.
TEST(ResponseTable, EachRowOverTheWire) {
    // One raw answer and what must come of it. The line number goes into the failure message,
    // because the rows share one test body.
    struct Case {
        int line;
        std::string answer;
        std::optional<FailureCause> fails;  // none: the lookup succeeds
        std::string_view wantLast;          // target of the last request
    };
    // Closes the head and announces an empty body, so the client knows where the response ends
    // without the connection closing. It has to come last in a row, after any other header line.
    const std::string end = "Content-Length: 0\r\n\r\n";
    const std::string to = "Location: /next\r\n";
    const auto status = FailureCause::Status;
    const auto other = FailureCause::Other;
    // The status counts by value, not by its digits: 00000000000000302 is followed like 302,
    // 0000000000404 fails like 404, and 20000000000 does not pass as a 2xx although it starts with
    // 20. Of the 1xx rows, 101 ends the lookup as a failure, while 100, 102, 103 and 199 give way
    // to the response behind them.
    const Case cases[] = {
        {__LINE__, "HTTP/1.1 301 Moved\r\n" + to + end, std::nullopt, "/next"},
        {__LINE__, "HTTP/1.1 302 Found\r\n" + to + end, std::nullopt, "/next"},
        {__LINE__, "HTTP/1.1 303 See Other\r\n" + to + end, std::nullopt, "/next"},
        {__LINE__, "HTTP/1.1 307 Temporary\r\n" + to + end, std::nullopt, "/next"},
        {__LINE__, "HTTP/1.1 308 Permanent\r\n" + to + end, std::nullopt, "/next"},
        {__LINE__, "HTTP/1.1 302 Found\nLocation: /next\nContent-Length: 0\n\n", std::nullopt, "/next"},
        {__LINE__, "HTTP/1.1 00000000000000302 Found\r\n" + to + end, std::nullopt, "/next"},
        // A redirect status that names no address fails.
        {__LINE__, "HTTP/1.1 302 Found\r\n" + end, other, "/d/start"},
        {__LINE__, "HTTP/1.1 301 Moved\r\nLocation: \r\n" + end, other, "/d/start"},
        {__LINE__, "HTTP/1.1 307 Temporary\r\nLocation: \t#top\r\n" + end, other, "/d/start"},
        // Any 2xx ends the lookup there, with or without Location.
        {__LINE__, "HTTP/1.1 200 OK\r\n" + end, std::nullopt, "/d/start"},
        {__LINE__, "HTTP/1.1 200 OK\r\n" + to + end, std::nullopt, "/d/start"},
        {__LINE__, "HTTP/1.1 201 Created\r\n" + to + end, std::nullopt, "/d/start"},
        {__LINE__, "HTTP/1.1 200 OK\r\nLocation: \r\n" + end, std::nullopt, "/d/start"},
        {__LINE__, "HTTP/1.1 204 No Content\r\n\r\n", std::nullopt, "/d/start"},
        {__LINE__, "HTTP/1.1 204 No Content\r\n" + to + "\r\n", std::nullopt, "/d/start"},
        {__LINE__, "HTTP/1.1 299 Odd\r\n" + end, std::nullopt, "/d/start"},
        {__LINE__, "HTTP/1.1 0000000000200 OK\r\n" + end, std::nullopt, "/d/start"},
        // Every other status fails, with or without Location.
        {__LINE__, "HTTP/1.1 300 Choices\r\n" + end, status, "/d/start"},
        {__LINE__, "HTTP/1.1 300 Choices\r\n" + to + end, status, "/d/start"},
        {__LINE__, "HTTP/1.1 304 Not Modified\r\n\r\n", status, "/d/start"},
        {__LINE__, "HTTP/1.1 304 Not Modified\r\n" + to + "\r\n", status, "/d/start"},
        {__LINE__, "HTTP/1.1 305 Use Proxy\r\n" + to + end, status, "/d/start"},
        {__LINE__, "HTTP/1.1 306 Unused\r\n" + to + end, status, "/d/start"},
        {__LINE__, "HTTP/1.1 399 Odd\r\n" + to + end, status, "/d/start"},
        {__LINE__, "HTTP/1.1 400 Bad Request\r\n" + end, status, "/d/start"},
        {__LINE__, "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n" + end, status, "/d/start"},
        {__LINE__, "HTTP/1.1 404 Not Found\r\n" + end, status, "/d/start"},
        {__LINE__, "HTTP/1.1 404 Not Found\r\n" + to + end, status, "/d/start"},
        {__LINE__, "HTTP/1.1 407 Proxy\r\nProxy-Authenticate: Basic realm=\"x\"\r\n" + end, status, "/d/start"},
        {__LINE__, "HTTP/1.1 500 Error\r\n" + end, status, "/d/start"},
        {__LINE__, "HTTP/1.1 500 Error\r\n" + to + end, status, "/d/start"},
        {__LINE__, "HTTP/1.1 0000000000404 Not Found\r\n" + end, status, "/d/start"},
        {__LINE__, "HTTP/1.1 20000000000 OK\r\n" + end, status, "/d/start"},
        {__LINE__, "HTTP/1.1 OK\r\n" + end, status, "/d/start"},
        {__LINE__, "HTTP/1.1 Moved\r\n" + to + end, status, "/d/start"},
        {__LINE__, "garbage\r\n" + end, status, "/d/start"},
        {__LINE__, "HTTP/1.1 101 Switching\r\n\r\n", status, "/d/start"},
        {__LINE__, "HTTP/1.1 101 Switching\r\n" + to + "\r\n", status, "/d/start"},
        // Interim responses are skipped, their Location with them.
        {__LINE__, "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 302 Found\r\n" + to + end, std::nullopt, "/next"},
        {__LINE__, "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n" + end, std::nullopt,
         "/d/start"},
        {__LINE__, "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 200 OK\r\n" + end, std::nullopt, "/d/start"},
        {__LINE__, "HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\nHTTP/1.1 302 Found\r\n" + to + end,
         std::nullopt, "/next"},
        {__LINE__, "HTTP/1.1 103 Early Hints\r\nLocation: /elsewhere\r\n\r\nHTTP/1.1 200 OK\r\n" + end, std::nullopt,
         "/d/start"},
        {__LINE__, "HTTP/1.1 199 Odd\r\n" + to + "\r\nHTTP/1.1 308 Permanent\r\n" + to + end, std::nullopt, "/next"},
        {__LINE__, "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\n" + end, status, "/d/start"},
        {__LINE__, "HTTP/1.1 103 Early Hints\r\n" + to + "\r\nHTTP/1.1 302 Found\r\n" + end, other, "/d/start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A server and client of its own for each row, so the last recorded request belongs to
        // this row and no cookie or connection comes over from the one before.
        LoopbackHttpServer server([&](const ReceivedRequest& r, int) {
            if (TargetOf(r) == "/d/start") return HttpReply{c.answer};
            return test::OkReply("page");
        });
        HttpClient client;
        const std::string base = "http://" + server.HostPort();
        // A success is judged by the returned text. For a 302 to "/next" that is base + "/next";
        // for a 200 that carries the same Location it stays base + "/d/start".
        if (!c.fails) {
            EXPECT_EQ(LookUpDestination(client, base + "/d/start"), base + std::string(c.wantLast));
        } else {
            EXPECT_EQ(test::FailureCauseOf(client, base + "/d/start"), c.fails);
        }
        const auto requests = server.Requests();
        // Stops the test here when nothing arrived, since back() on an empty list is undefined.
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(TargetOf(requests.back()), c.wantLast);
        // The current address must name the last request after a failure as well, which is how a
        // caller can tell where a chain broke.
        EXPECT_EQ(AddressText(client.CurrentAddress()), base + std::string(c.wantLast));
    }
}

// A 103 Early Hints in front of a redirect, as CDNs send it: skipped, and what it says (a cookie,
// a Location) counts for nothing; the cause of a failure names the status.
TEST(ResponseTable, InterimResponsesAreSkippedWithTheirHeaders) {
    // Two requests are enough: "/go" answers with a 103 and a 302 in one reply, and "/shop"
    // answers 300, which ends the lookup as a failure. Had the Location of the 103 been used, the
    // second target would be "/hinted".
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        if (TargetOf(r) == "/go") {
            return HttpReply{
                "HTTP/1.1 103 Early Hints\r\nSet-Cookie: hint=1\r\nLocation: /hinted\r\nLink: </a.css>\r\n\r\n"
                "HTTP/1.1 302 Found\r\nSet-Cookie: real=1\r\nLocation: /shop\r\nContent-Length: 0\r\n\r\n"};
        }
        if (TargetOf(r) == "/shop")
            return HttpReply{"HTTP/1.1 300 Choices\r\nLocation: /a\r\nContent-Length: 0\r\n\r\n"};
        return test::OkReply();
    });
    HttpClient client;
    try {
        (void)LookUpDestination(client, server.Url("/go"));
        // Reached if no exception came; without it a lookup that wrongly succeeds would pass the
        // test unseen.
        ADD_FAILURE() << "a 300 was followed";
    } catch (const LookupFailure& e) {
        EXPECT_EQ(e.Cause(), FailureCause::Status);
        EXPECT_EQ(e.Status(), 300);
    }
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(TargetOf(requests[1]), "/shop");
    // The whole header is compared, so a "hint=1" taken from the 103 would show beside the cookie
    // of the 302.
    EXPECT_EQ(test::HeaderOf(requests[1], "Cookie"), "real=1");
    // One connection for both requests shows that the 103 and the 302 were read to their ends,
    // leaving the connection fit for the next request.
    EXPECT_EQ(server.Connections(), 1);
}

// Locations that name nothing to fetch fail with one request; nothing is asked of the server.
TEST(Resolution, LocationsThatNameNoFetchableAddressFail) {
    // One Location value, with the cause and the exact message that the failure must carry.
    struct Case {
        int line;
        std::optional<std::string> location;  // none: no Location header
        FailureCause cause;
        std::string_view message;
    };
    using C = FailureCause;
    // The first four rows come to the same thing: no header, an empty one, blanks alone and a bare
    // fragment all name no address. In "localhost:8080/p" the part before the colon is read as a
    // scheme, so it fails like mailto:. The last literal is split after \x01 because a hex escape
    // takes in all hex digits that follow, and "\x01b" would be the single byte 0x1b.
    const Case cases[] = {
        {__LINE__, std::nullopt, C::Other, "the redirect names no address"},
        {__LINE__, "", C::Other, "the redirect names no address"},
        {__LINE__, " \t ", C::Other, "the redirect names no address"},
        {__LINE__, "#only", C::Other, "the redirect names no address"},
        {__LINE__, "mailto:sales@shop.example?subject=Order", C::Address, "the redirect leads to a mailto: address"},
        {__LINE__, "data:text/html,hello", C::Address, "the redirect leads to a data: address"},
        {__LINE__, "javascript:location='/x'", C::Address, "the redirect leads to a javascript: address"},
        {__LINE__, "intent://scan/#Intent;scheme=zxing;end", C::Address, "the redirect leads to a intent: address"},
        {__LINE__, "ftp://files.example/a", C::Address, "the redirect leads to a ftp: address"},
        {__LINE__, "localhost:8080/p", C::Address, "the redirect leads to a localhost: address"},
        {__LINE__,
         "/a\x01"
         "b",
         C::Address, "a control byte in the address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LoopbackHttpServer server([&](const ReceivedRequest&, int) {
            // A row without a Location needs a reply written by hand, because RedirectReply is
            // given the address to send.
            return c.location ? test::RedirectReply(*c.location)
                              : HttpReply{"HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n"};
        });
        HttpClient client;
        try {
            (void)LookUpDestination(client, server.Url("/a/b/c"));
            ADD_FAILURE() << "the lookup succeeded";
        } catch (const LookupFailure& e) {
            EXPECT_EQ(e.Cause(), c.cause);
            EXPECT_EQ(std::string(e.what()), c.message);
            // The server did answer 302, but the failure lies in the address, so no status is
            // reported with it.
            EXPECT_EQ(e.Status(), std::nullopt);
        }
        // The one request is the one that fetched the redirect; a second would mean that the
        // client had tried to follow it.
        EXPECT_EQ(server.Requests().size(), 1u);
    }
}

// A server where "/hop/N" redirects to "/hop/N+1" up to `last`, which answers 200.
HttpReply Chain(const ReceivedRequest& r, int last) {
    const std::string target = TargetOf(r);
    // A target outside the chain gets a plain 200, so the number parsing below sees only "/hop/"
    // targets.
    if (!target.starts_with("/hop/")) return test::OkReply();
    // "/hop/" is five characters long, so "/hop/7" leaves "7", and the redirect goes to "/hop/8".
    const int n = std::stoi(target.substr(5));
    // With last = 15, "/hop/1" to "/hop/14" redirect and "/hop/15" answers 200, which makes 14
    // redirects and 15 requests from "/hop/1".
    if (n >= last) return test::OkReply("end");
    return test::RedirectReply("/hop/" + std::to_string(n + 1));
}

// The fifteenth response still redirecting fails the lookup, as browsers fail at their own cap.
TEST(RedirectCap, ALoopOrALongChainFailsAtTheFifteenthRequest) {
    // A loop and a chain of distinct addresses must fail alike: the limit rests on the number of
    // requests, not on seeing an address twice.
    for (const bool loop : {true, false}) {
        SCOPED_TRACE(loop);
        // The chain would end at "/hop/20", five requests past the cap, so a lookup without a
        // working cap would succeed here instead of failing.
        LoopbackHttpServer server(
            [&](const ReceivedRequest& r, int) { return loop ? test::RedirectReply("/loop") : Chain(r, 20); });
        HttpClient client;
        std::vector<std::string> trace;
        client.SetTrace([&](std::string_view line) { trace.emplace_back(line); });
        try {
            (void)LookUpDestination(client, server.Url("/hop/1"));
            ADD_FAILURE() << "the lookup succeeded";
        } catch (const LookupFailure& e) {
            EXPECT_EQ(e.Cause(), FailureCause::TooManyRedirects) << e.what();
            // The status is that of the fifteenth response, which was still a redirect.
            EXPECT_EQ(e.Status(), 302);
        }
        // Counted on both sides: the server sees what really went out, and the client's own count
        // has to agree with it.
        EXPECT_EQ(server.Requests().size(), 15u);
        EXPECT_EQ(client.RequestCount(), 15);
        // In the chain, request n asks for "/hop/n", so the fifteenth stands at "/hop/15". In the
        // loop the first request is "/hop/1" and the other fourteen are "/loop". The address the
        // fifteenth response pointed to must not become the current one.
        EXPECT_EQ(AddressText(client.CurrentAddress()), server.Url(loop ? "/loop" : "/hop/15"));
        EXPECT_NE(std::ranges::find(trace, "* too many redirects"), trace.end());
    }
}

// The other side of the cap: the fifteenth request is still allowed and its answer counts, so a
// cap set one too low would fail here.
TEST(RedirectCap, FourteenRedirectsThenAPageSucceedWithThePage) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) { return Chain(r, 15); });
    HttpClient client;
    EXPECT_EQ(LookUpDestination(client, server.Url("/hop/1")), server.Url("/hop/15"));
    ASSERT_EQ(server.Requests().size(), 15u);
    EXPECT_EQ(TargetOf(server.Requests().back()), "/hop/15");
}

// Three lookups on one client, the first of which fails part of the way. If its six requests still
// counted, the next chain would reach fifteen at its ninth request and fail.
TEST(RedirectCap, EveryLookupStartsCountingAfresh) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        const std::string target = TargetOf(r);
        if (target.starts_with("/bad/")) {
            // "/bad/1" to "/bad/5" redirect and "/bad/6" answers 500, so the failing lookup takes
            // six requests.
            const int n = std::stoi(target.substr(5));
            return n < 6 ? test::RedirectReply("/bad/" + std::to_string(n + 1))
                         : HttpReply{"HTTP/1.1 500 Error\r\nContent-Length: 0\r\n\r\n"};
        }
        return Chain(r, 15);
    });
    HttpClient client;
    EXPECT_THROW((void)LookUpDestination(client, server.Url("/bad/1")), LookupFailure);
    // The client's count is for the latest lookup, while the server's list, checked at the end,
    // goes on growing: 6 + 15 + 15 = 36.
    EXPECT_EQ(client.RequestCount(), 6);
    EXPECT_EQ(AddressText(client.CurrentAddress()), server.Url("/bad/6"));
    EXPECT_EQ(LookUpDestination(client, server.Url("/hop/1")), server.Url("/hop/15"));
    EXPECT_EQ(LookUpDestination(client, server.Url("/hop/1")), server.Url("/hop/15"));
    EXPECT_EQ(server.Requests().size(), 6u + 15u + 15u);
}

// The scheme is tried in several spellings because its case has no meaning; a comparison that
// minds case would let "HTTPS" or "hTTps" through.
TEST(Https, IsRefusedWhereverItStandsInAChain) {
    for (const std::string_view scheme : {"https", "HTTPS", "hTTps"}) {
        SCOPED_TRACE(scheme);
        // Declared before the server, whose handler refers to it, and filled after it, because the
        // address contains the port the server was given. No request comes before the lookup
        // below, so the handler does not see it empty.
        std::string secure;
        LoopbackHttpServer server([&](const ReceivedRequest& r, int) {
            return TargetOf(r) == "/1" ? test::RedirectReply("/2") : test::RedirectReply(secure);
        });
        secure = std::string(scheme) + "://" + server.HostPort() + "/s";
        HttpClient client;
        EXPECT_THROW((void)LookUpDestination(client, server.Url("/1")), LookupFailure);
        // "/1" and "/2" were fetched; the https address behind them was refused before a request
        // was sent.
        EXPECT_EQ(server.Requests().size(), 2u);
        // The current address is the refused one, with its scheme spelled as the redirect wrote
        // it.
        EXPECT_EQ(AddressText(client.CurrentAddress()), secure);
        // The same address given directly must be refused too, and the server's count has to stay
        // at two.
        EXPECT_THROW((void)LookUpDestination(client, secure), LookupFailure);
        EXPECT_EQ(server.Requests().size(), 2u);
    }
}

// Each Location is resolved against "/a/b/c?old". The result and the request are checked apart
// because they differ: the text keeps characters as the address wrote them, while the request line
// carries them percent-encoded.
TEST(Resolution, LocationsResolveAgainstTheLastRequest) {
    struct Case {
        int line;
        std::string location;
        std::string_view wantPath;    // in the result
        std::string_view wantTarget;  // on the wire
    };
    // Resolving drops what follows the last slash of the base path, so "e/f.html" gives
    // "/a/b/e/f.html" and "../up" gives "/a/up". A bare "?q" keeps the path and replaces the
    // query. Backslashes count as slashes, and "http:n", with the base's own scheme and no
    // slashes, is taken as the relative path "n". Percent signs already there are left alone, even
    // in "%zz", so nothing is encoded twice.
    const Case cases[] = {
        {__LINE__, "/x/y?q=1", "/x/y?q=1", "/x/y?q=1"},
        {__LINE__, "e/f.html", "/a/b/e/f.html", "/a/b/e/f.html"},
        {__LINE__, "../up", "/a/up", "/a/up"},
        {__LINE__, "?q", "/a/b/c?q", "/a/b/c?q"},
        {__LINE__, "\\w\\v", "/w/v", "/w/v"},
        {__LINE__, "z#frag", "/a/b/z", "/a/b/z"},
        {__LINE__, "/x/../y/./z", "/y/z", "/y/z"},
        {__LINE__, "/日本語?q=é", "/日本語?q=é", "/%E6%97%A5%E6%9C%AC%E8%AA%9E?q=%C3%A9"},
        {__LINE__, "/summer sale/item 1.html", "/summer sale/item 1.html", "/summer%20sale/item%201.html"},
        {__LINE__, "/q?a=\"<>^`{|}\"", "/q?a=\"<>^`{|}\"", "/q?a=%22%3C%3E%5E%60%7B%7C%7D%22"},
        {__LINE__, "/out?to=http://x/", "/out?to=http://x/", "/out?to=http://x/"},
        {__LINE__, "/out/https://x/p", "/out/https://x/p", "/out/https://x/p"},
        {__LINE__, "/%41%2F%zz", "/%41%2F%zz", "/%41%2F%zz"},
        {__LINE__, "http:n", "/a/b/n", "/a/b/n"},
        // TABs go, and leading and trailing control bytes and spaces (LF and CR cannot stand in a header).
        {__LINE__, "\x01\t/x\t/y?q=1 \x1f", "/x/y?q=1", "/x/y?q=1"},
        {__LINE__, "/x\t/ y", "/x/ y", "/x/%20y"},
        {__LINE__, "e/f#frag\t", "/a/b/e/f", "/a/b/e/f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The first request gets the Location and the second a page, whatever their targets, so a
        // wrongly resolved address shows up in the comparisons and not as a further redirect.
        LoopbackHttpServer server([&](const ReceivedRequest&, int index) {
            return index == 0 ? test::RedirectReply(c.location) : test::OkReply();
        });
        HttpClient client;
        EXPECT_EQ(LookUpDestination(client, server.Url("/a/b/c?old")), server.Url(c.wantPath));
        ASSERT_EQ(server.Requests().size(), 2u);
        EXPECT_EQ(TargetOf(server.Requests()[1]), c.wantTarget);
        // Resolving a Location that names no host has to leave host and port as they were.
        EXPECT_EQ(test::HeaderOf(server.Requests()[1], "Host"), server.HostPort());
    }
}

TEST(Resolution, SchemeAndHostKeepTheirSpellingUntilARelativeHop) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        return TargetOf(r) == "/rel" ? test::RedirectReply("/page") : test::OkReply();
    });
    HttpClient client;
    const std::string upper = "HTTP://" + server.HostPort() + "/Page";
    EXPECT_EQ(LookUpDestination(client, upper), upper);
    EXPECT_EQ(LookUpDestination(client, "HTTP://" + server.HostPort() + "/rel"), server.Url("/page"));
}

// The whole request is searched, not just its target, because a user name or password could also
// travel in a header; hence "Authorization" among the words.
TEST(Resolution, UserPasswordAndFragmentAreNeitherSentNorShown) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); });
    HttpClient client;
    const std::string address = "http://someone:secret@" + server.HostPort() + "/p?q#frag";
    EXPECT_EQ(LookUpDestination(client, address), server.Url("/p?q"));
    const std::string bytes = server.Requests().at(0).bytes;
    for (const std::string_view hidden : {"someone", "secret", "frag", "Authorization"}) {
        EXPECT_EQ(bytes.find(hidden), std::string::npos) << hidden;
    }
}

// The lookups build on one another, so their order matters: each one starts from the address where
// the previous one ended.
TEST(Resolution, LaterLookupsResolveAgainstTheLastAddress) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); });
    HttpClient client;
    EXPECT_EQ(LookUpDestination(client, server.Url("/a/b/c.html?q")), server.Url("/a/b/c.html?q"));
    // An empty address gives the directory of the last one: "/a/b/c.html?q" becomes "/a/b/",
    // without file name or query. The next lookup then resolves "d/e" against that.
    EXPECT_EQ(LookUpDestination(client, ""), server.Url("/a/b/"));
    EXPECT_EQ(LookUpDestination(client, "d/e"), server.Url("/a/b/d/e"));
    EXPECT_EQ(LookUpDestination(client, "/top"), server.Url("/top"));
    ASSERT_EQ(server.Requests().size(), 4u);
    EXPECT_EQ(TargetOf(server.Requests()[1]), "/a/b/");
    // The four lookups share one connection, so it stays open between lookups and not just within
    // a chain.
    EXPECT_EQ(server.Connections(), 1);
}

// Only a port that is the scheme's default leaves the text; ":80" in the path or query stays.
TEST(Resolution, OnlyTheDefaultPortLeavesTheText) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); });
    HttpClient client;
    // The path and query hold ":80" three times, once as the start of ":8080". Removing the port
    // by searching the text for ":80" would damage any of them.
    EXPECT_EQ(LookUpDestination(client, server.Url("/x:80/y?a=:80:8080")), server.Url("/x:80/y?a=:80:8080"));
}

// In order: a scheme that is not http, a port that is no number, ports below and above the range 1
// to 65535, an empty host, no host at all, and a line break. Sent as it stands, that last one
// would end the request line early and add a header line.
TEST(Failures, AddressesThatCannotBeRequested) {
    HttpClient client;
    for (const std::string_view address :
         {"ftp://127.0.0.1/x", "http://127.0.0.1:abc/", "http://127.0.0.1:0/", "http://127.0.0.1:65536/",
          "http:///nohost", "relative/without/host", "http://127.0.0.1/a\r\nX-Injected: 1"}) {
        SCOPED_TRACE(address);
        EXPECT_THROW((void)LookUpDestination(client, address), LookupFailure);
    }
}

// A port is a number whatever its leading zeros; the address keeps its spelling in the text.
TEST(Resolution, APortWithLeadingZerosIsItsValue) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        return TargetOf(r) == "/a" ? test::RedirectReply("/b") : test::OkReply();
    });
    HttpClient client;
    const std::string zeros = "http://127.0.0.1:0000" + std::to_string(server.Port());
    EXPECT_EQ(LookUpDestination(client, zeros + "/a"), zeros + "/b");
    // Forty zeros make the port longer than the digits of any built-in integer, so a limit on its
    // length, in place of its value, would reject it.
    const std::string many = "http://127.0.0.1:" + std::string(40, '0') + std::to_string(server.Port());
    EXPECT_EQ(LookUpDestination(client, many + "/c"), many + "/c");
    const auto requests = server.Requests();
    // "/a" and its redirect "/b" from the first lookup, "/c" from the second.
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) EXPECT_EQ(test::HeaderOf(request, "Host"), server.HostPort());  // by value
    EXPECT_EQ(server.Connections(), 1);  // one port, however it is spelled
}

// "[]" names no host, neither typed nor as a Location; it must not reach the local machine.
TEST(Failures, AnEmptyBracketedHostGoesNowhere) {
    // This server listens on the port that the empty host is combined with. If "[]" were taken for
    // the local machine, the request would arrive here and be counted.
    LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); });
    const std::string empty = "http://[]:" + std::to_string(server.Port()) + "/a";
    HttpClient client;
    EXPECT_THROW((void)LookUpDestination(client, empty), LookupFailure);
    EXPECT_EQ(server.Requests().size(), 0u);
    // The same address reached through a redirect: the redirecting server sees its one request,
    // and the first server must still have none.
    LoopbackHttpServer redirecting([&](const ReceivedRequest&, int) { return test::RedirectReply(empty); });
    EXPECT_THROW((void)LookUpDestination(client, redirecting.Url("/go")), LookupFailure);
    EXPECT_EQ(redirecting.Requests().size(), 1u);
    EXPECT_EQ(server.Requests().size(), 0u);
}

// A control byte left in an address (TAB, LF, CR and those at either end are taken off a Location),
// the scheme included, fails the fetch before anything goes out, so no destination text ever holds
// one. A TAB inside the scheme goes, as browsers take it off.
TEST(Failures, AControlByteInTheSchemeOfALocation) {
    // A scheme as it stands in the Location, and whether the fetch must fail because of it.
    struct Case {
        int line;
        std::string_view scheme;
        bool fails;
    };
    // The first three rows hold a control byte inside or at the end of the scheme, where "://"
    // follows, so it does not stand at an end of the Location and is not taken off. In the last
    // row the 0x1b leads the whole Location and goes, the TAB goes as well, and "http" is left.
    const Case cases[] = {
        {__LINE__, "h\x1b[2Ktp", true},
        {__LINE__, "http\x7f", true},
        {__LINE__, "ht\x01tp", true},
        {__LINE__, "\x1bht\ttp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string location;
        LoopbackHttpServer server([&](const ReceivedRequest& r, int) {
            return TargetOf(r) == "/a" ? test::RedirectReply(location) : test::OkReply();
        });
        // Set once the server has its port; the handler reads it by reference when "/a" is asked
        // for.
        location = std::string(c.scheme) + "://" + server.HostPort() + "/x";
        HttpClient client;
        if (c.fails) {
            EXPECT_EQ(test::FailureCauseOf(client, server.Url("/a")), FailureCause::Address);
        } else {
            EXPECT_EQ(LookUpDestination(client, server.Url("/a")), server.Url("/x"));
        }
        // A failing row stops after "/a"; the other one goes on to fetch "/x".
        EXPECT_EQ(server.Requests().size(), c.fails ? 1u : 2u);
    }
}

// A port bound but not listening refuses connections, and nothing else can take it while the
// socket is held: a port freed by a stopped server could be reused by a parallel test.
class ClosedPort {
public:
    // Binds without ever calling listen, which is what makes the system refuse connections to the
    // port. The descriptor is held for the life of the object.
    ClosedPort() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // sin_port is still zero here, which asks the system to pick a free port; getsockname then
        // writes the chosen one into the same structure. The steps run in this order because ||
        // stops at the first that fails.
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot bind a port on 127.0.0.1");
        }
        // The system gives the port in network byte order; it is turned into host order for use in
        // an address.
        m_port = ntohs(address.sin_port);
    }
    ~ClosedPort() { ::close(m_fd); }
    // A copy would hold the same descriptor and close it a second time, by when the number could
    // belong to another socket.
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    [[nodiscard]] int Port() const { return m_port; }

private:
    int m_fd;
    int m_port = 0;
};

TEST(Failures, ARefusedConnection) {
    // Has to stay in scope until the lookup is over, because its destructor gives the port back.
    const ClosedPort closed;
    HttpClient client;
    EXPECT_THROW((void)LookUpDestination(client, "http://127.0.0.1:" + std::to_string(closed.Port()) + "/"),
                 LookupFailure);
}

// The failure names its cause; every hop is reported with its status, the failed one last.
TEST(Failures, NameTheirCauseAndReportEachHop) {
    const ClosedPort closed;
    const std::string refused = "http://127.0.0.1:" + std::to_string(closed.Port()) + "/x";
    LoopbackHttpServer server([&](const ReceivedRequest& r, int) {
        if (TargetOf(r) == "/a") return test::RedirectReply("/b");
        if (TargetOf(r) == "/b") return test::RedirectReply(refused);
        // "/loop/" is six characters long. The Location is the bare next number, so "/loop/1"
        // answers "2", which resolves to "/loop/2".
        if (TargetOf(r).starts_with("/loop/"))
            return test::RedirectReply(std::to_string(std::stoi(TargetOf(r).substr(6)) + 1));
        return HttpReply{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"};
    });
    const std::string base = "http://" + server.HostPort();
    // What the cap must report: hops 1 to 14 as redirects and the fifteenth as failed. It still
    // shows 302, because a response did arrive.
    std::vector<std::string> loopHops;
    for (int n = 1; n <= 15; ++n)
        loopHops.push_back(base + "/loop/" + std::to_string(n) + (n < 15 ? " 302 redirect" : " 302 failed"));
    struct Case {
        int line;
        std::string address;
        FailureCause cause;
        std::optional<int> status;
        std::vector<std::string> hops;  // address, status or "-", kind
    };
    // A dash marks a hop that got no response: the refused connection, the https address and the
    // malformed port. The "/a" row also shows that the hops before the failure are reported as
    // ordinary redirects.
    const Case cases[] = {
        {__LINE__, base + "/gone", FailureCause::Status, 404, {base + "/gone 404 failed"}},
        {__LINE__,
         base + "/a",
         FailureCause::Connection,
         std::nullopt,
         {base + "/a 302 redirect", base + "/b 302 redirect", refused + " - failed"}},
        {__LINE__, "https://h.example/", FailureCause::HttpsOff, std::nullopt, {"https://h.example/ - failed"}},
        {__LINE__, "http://h.example:x/", FailureCause::Address, std::nullopt, {"http://h.example:x/ - failed"}},
        {__LINE__, base + "/loop/1", FailureCause::TooManyRedirects, 302, loopHops},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        HttpClient client;
        std::vector<std::string> hops;
        client.SetHopObserver([&](const Hop& hop) {
            // The kind's numeric value is used as the index, so these names must stand in the
            // order of the HopKind enumerators. A kind added or moved there needs the same change
            // here, or rows get the wrong name or read past the end.
            const char* kinds[] = {"redirect", "meta refresh", "hsts", "end", "failed"};
            hops.push_back(hop.Address + ' ' + (hop.Status ? std::to_string(*hop.Status) : "-") + ' ' +
                           kinds[static_cast<int>(hop.Kind)]);
        });
        try {
            (void)LookUpDestination(client, c.address);
            ADD_FAILURE() << "the lookup succeeded";
        } catch (const LookupFailure& e) {
            EXPECT_EQ(e.Cause(), c.cause) << e.what();
            EXPECT_EQ(e.Status(), c.status);
        }
        // Compares the full list, so a missing hop, one reported twice or a wrong order fails too.
        EXPECT_EQ(hops, c.hops);
    }
}

// The redirect answers 301, not the 302 used elsewhere, so a status that was assumed and not read
// from the response would show.
TEST(Hops, ASuccessEndsWithItsStatus) {
    LoopbackHttpServer server([&](const ReceivedRequest& r, int) {
        return TargetOf(r) == "/a" ? test::RedirectReply("/b", 301) : test::OkReply("page");
    });
    const std::string base = "http://" + server.HostPort();
    HttpClient client;
    std::vector<std::pair<std::string, std::optional<int>>> hops;
    client.SetHopObserver([&](const Hop& hop) {
        // A failed hop is left out of the list. The two entries expected below are the redirect
        // and the page that ends the lookup.
        if (hop.Kind != HopKind::Failed) hops.emplace_back(hop.Address, hop.Status);
    });
    EXPECT_EQ(LookUpDestination(client, base + "/a"), base + "/b");
    const std::vector<std::pair<std::string, std::optional<int>>> want{{base + "/a", 301}, {base + "/b", 200}};
    EXPECT_EQ(hops, want);
}

// A page of type text/html answered to "/a" with `headers` and `body`.
HttpReply HtmlPage(std::string_view body, std::string_view type = "text/html; charset=utf-8",
                   std::string_view status = "200 OK") {
    // Content-Length is taken from the body, so the client knows where the page ends and the
    // connection can serve the next request.
    return HttpReply{"HTTP/1.1 " + std::string(status) + "\r\nContent-Type: " + std::string(type) +
                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body)};
}

std::string RefreshHead(std::string_view content) {
    // The content stands between double quotes, so it may hold single quotes but no double ones.
    // The body is opened and not closed, which lets a caller append padding.
    return "<html><head><meta http-equiv=\"refresh\" content=\"" + std::string(content) + "\"></head><body>";
}

// A page of `type` with a Refresh header and `body`.
HttpReply WithRefresh(std::string_view refresh, std::string_view type, std::string_view body,
                      std::string_view status = "200 OK") {
    // The Refresh header and the body are set apart from each other, so that a row can make the
    // two disagree.
    return HttpReply{"HTTP/1.1 " + std::string(status) + "\r\nRefresh: " + std::string(refresh) +
                     "\r\nContent-Type: " + std::string(type) + "\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\n\r\n" + std::string(body)};
}

// A head whose `tag` begins so that its last `cut` bytes lie beyond the bytes looked at.
std::string CutAtTheLimit(std::string_view tag, std::size_t cut) {
    const std::string open = "<head><title>";
    const std::string close = "</title>";
    // The title is filled so that the result is kMetaRefreshScanBytes + cut long. With a limit of
    // 65536, a 47-byte tag and cut = 4, the fill is 65536 - 13 - 8 - 43 = 65472 and the text is
    // 65540 bytes long, so the last four bytes of the tag lie past the limit. With cut = 0 the tag
    // ends exactly on it.
    const std::size_t fill = kMetaRefreshScanBytes - open.size() - close.size() - (tag.size() - cut);
    return open + std::string(fill, 't') + close + std::string(tag);
}

TEST(MetaRefresh, IsFollowedOnlyWhenSwitchedOnAndOnlyFromAnHtmlSuccessHead) {
    // 70 KiB is more than the 64 KiB that are looked at, so padding in front of a tag hides it,
    // and padding behind one leaves a rest that must still be read.
    const std::string padding(70 * 1024, 'x');
    struct Case {
        int line;
        bool on;
        HttpReply page;
        std::string_view wantPath;  // empty: the lookup fails
    };
    // A delay of 10 is followed and one of 11 is not. The chunked row splits the tag after "<meta"
    // and again before "=", so it is found only if the chunks are joined first. A base of "../b/"
    // turns "c?d" into "/b/c?d", while "#x" leaves the page's own address as the base. A target
    // that cannot be fetched, such as mailto:, makes the page the end and not a failure, unlike a
    // Location. A Refresh header that is too slow or names no address gives way to the meta.
    const Case cases[] = {
        {__LINE__, false, HtmlPage(RefreshHead("0; url=next")), "/d/a"},
        {__LINE__, true, HtmlPage(RefreshHead("0; url=next")), "/d/next"},
        {__LINE__, true, HtmlPage(RefreshHead("10;URL='/next?a=1&amp;b=2'") + padding), "/next?a=1&b=2"},
        {__LINE__, true, HtmlPage(RefreshHead("11; url=/next")), "/d/a"},
        {__LINE__, true, HtmlPage("<body><meta http-equiv=refresh content='0;url=/next'>"), "/d/a"},
        {__LINE__, true, HtmlPage("<!--" + padding + "--><meta http-equiv=refresh content='0;url=/next'>"), "/d/a"},
        {__LINE__, true, HtmlPage(RefreshHead("0; url=/next"), "text/plain"), "/d/a"},
        {__LINE__, true, HtmlPage(RefreshHead("0; url=/next"), "TEXT/HTML"), "/next"},
        {__LINE__, true, HtmlPage(RefreshHead("0; url=/next"), "text/html", "404 Not Found"), ""},
        {__LINE__, true,
         HttpReply{"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n"
                   "5\r\n<meta\r\n1b\r\n http-equiv=refresh content\r\nf\r\n='0;url=/next'>\r\n0\r\n\r\n"},
         "/next"},
        {__LINE__, true,
         test::RawThenClose("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + RefreshHead("0;url=/next") +
                            padding),
         "/next"},
        // A meta that the 64 KiB limit cuts is not read, its address neither.
        {__LINE__, true, HtmlPage(CutAtTheLimit("<meta http-equiv=refresh content='0;url=/next'>", 4) + padding),
         "/d/a"},
        {__LINE__, true, HtmlPage(CutAtTheLimit("<meta http-equiv=refresh content='0;url=/next'>", 0) + padding),
         "/next"},
        {__LINE__, true, HtmlPage(RefreshHead("0;url=/next?a=1&#038;b=2")), "/next?a=1&b=2"},
        {__LINE__, true, HtmlPage(RefreshHead(".5; url=\t/ne&#10;xt ")), "/next"},
        {__LINE__, true, HtmlPage("<head><base href='../b/'><meta http-equiv=refresh content='0;url=c?d'>"), "/b/c?d"},
        {__LINE__, true, HtmlPage("<head><base href='/b/'><meta http-equiv=refresh content='0;url=/c'>"), "/c"},
        {__LINE__, true, HtmlPage("<head><base href='#x'><meta http-equiv=refresh content='0;url=c'>"), "/d/c"},
        {__LINE__, true, HtmlPage("<head><base href='data:,x'><meta http-equiv=refresh content='0;url=c'>"), "/d/a"},
        {__LINE__, true, HtmlPage(RefreshHead("0;url=mailto:x@shop.example")), "/d/a"},
        {__LINE__, true, HtmlPage(RefreshHead("0;url=#top")), "/d/a"},
        // The Refresh header of a 2xx counts as a meta refresh, and over one.
        {__LINE__, true, WithRefresh("0; url=/next", "text/plain", ""), "/next"},
        {__LINE__, true, WithRefresh("0; url=/next", "text/html", RefreshHead("0; url=/other")), "/next"},
        {__LINE__, true, WithRefresh("30; url=/next", "text/html", RefreshHead("0; url=/other")), "/other"},
        {__LINE__, true, WithRefresh("1", "text/html", RefreshHead("0; url=/other")), "/other"},
        {__LINE__, false, WithRefresh("0; url=/next", "text/html", ""), "/d/a"},
        {__LINE__, true, WithRefresh("0; url=/next", "text/html", "", "404 Not Found"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LoopbackHttpServer server([&](const ReceivedRequest& r, int) {
            // The page that a refresh leads to is HTML as well but holds no refresh, so the lookup
            // ends there.
            return TargetOf(r) == "/d/a" ? c.page : test::OkReply("page", "Content-Type: text/html\r\n");
        });
        HttpClient client;
        client.SetMetaRefresh(c.on);
        std::vector<std::string> trace;
        client.SetTrace([&](std::string_view line) { trace.emplace_back(line); });
        std::vector<HopKind> kinds;
        client.SetHopObserver([&](const Hop& hop) { kinds.push_back(hop.Kind); });
        // These are the 404 rows: a refresh on an error page must not rescue the lookup. The hop
        // and trace checks below describe a success, so they are skipped.
        if (c.wantPath.empty()) {
            EXPECT_THROW((void)LookUpDestination(client, server.Url("/d/a")), LookupFailure);
            continue;
        }
        EXPECT_EQ(LookUpDestination(client, server.Url("/d/a")), server.Url(c.wantPath));
        // "/d/a" is the page itself, so any other expected path means that a refresh was followed.
        // The kinds, the trace and the connection count are all checked against this one value.
        const bool followed = c.wantPath != "/d/a";
        const std::vector<HopKind> wantKinds =
            followed ? std::vector{HopKind::MetaRefresh, HopKind::End} : std::vector{HopKind::End};
        EXPECT_EQ(kinds, wantKinds);
        const bool traced =
            std::ranges::any_of(trace, [](const std::string& l) { return l.starts_with("* meta refresh"); });
        // Checked in both directions: a refresh that was followed leaves a trace line, and one
        // that was ignored must leave none.
        EXPECT_EQ(traced, followed);
        // The whole body was read: the connection served the next request, unless the page closed it.
        if (followed && c.page.then == HttpReply::Then::KeepOpen) {
            EXPECT_EQ(server.Connections(), 1);
        }
    }
}

// Each page here is a 200, so a cap that counted redirect statuses alone would let this run on
// without end. "/start" and fourteen requests for "/again" make the fifteen.
TEST(MetaRefresh, CountsAgainstTheCap) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) { return HtmlPage(RefreshHead("0; url=/again")); });
    HttpClient client;
    client.SetMetaRefresh(true);
    EXPECT_EQ(test::FailureCauseOf(client, server.Url("/start")), FailureCause::TooManyRedirects);
    EXPECT_EQ(server.Requests().size(), 15u);
}

// A tracker sets a cookie on /go/abc without Path (its path is /go) and checks for it on /go.
TEST(Cookies, MatchTheRequestsWholePath) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        const std::string target = TargetOf(r);
        // Without a Path, the cookie's path is the request's path up to its last slash, so
        // "/go/abc" gives "/go".
        if (target == "/go/abc") return test::RedirectReply("/go?check=1", 302, "Set-Cookie: seen=1\r\n");
        if (target == "/go?check=1") {
            // The next request is "/go?check=1". Its path without the query is exactly the
            // cookie's path, so the cookie must be sent. Matching against the target with its
            // query, or asking for a slash after "/go", would lose it, and the result would end in
            // "/no-cookie".
            return test::RedirectReply(test::HeaderOf(r, "Cookie") == "seen=1" ? "/shop" : "/no-cookie");
        }
        return test::OkReply();
    });
    HttpClient client;
    EXPECT_EQ(LookUpDestination(client, server.Url("/go/abc")), server.Url("/shop"));
}

}  // namespace
}  // namespace morvane
