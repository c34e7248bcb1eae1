/*
 * Checks what a direct, proxyless request looks like on the wire and which addresses may become
 * one. Some tests run whole lookups against a loopback server that records each request, then
 * compare the recorded bytes or headers; the others call the builders and checks directly. The
 * recorded requests are in order of arrival, so an index stands for a hop in the chain of lookups
 * made before it. Cookies live in the HttpClient, which is why a test that follows them keeps one
 * client throughout.
 */
#include <gtest/gtest.h>

#include "lookup/DestinationLookup.h"
#include "lookup/FetchError.h"
#include "lookup/LookupTestUtil.h"
#include "lookup/http/HttpRequest.h"

namespace morvane {
namespace {

using test::HeaderOf;
using test::HttpReply;
using test::LoopbackHttpServer;
using test::ReceivedRequest;
using test::TargetOf;

// Builds the whole expected request. A cookieLine must bring its own line end, because the last
// "\r\n" here is the empty line that closes the headers; left empty, it adds nothing.
std::string Expected(std::string_view target, std::string_view host, std::string_view cookieLine = {}) {
    return "GET " + std::string(target) +
           " HTTP/1.1\r\n"
           "Content-Type: text/html\r\n"
           "Host: " +
           std::string(host) +
           "\r\n"
           "Accept: text/html, */*\r\n"
           "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n" +
           std::string(cookieLine) + "\r\n";
}

// Covers both hops of a redirect. In the first target the UTF-8 bytes of the two characters and
// the blank are escaped, "%41" stays as written instead of becoming "A" or "%2541", and "#f" is
// not sent.
TEST(RequestBytes, AreExactlyTheFixedHeadersInOrder) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        // Matched by its beginning, since the first target arrives with escapes and a query; any
        // other target ends the chain.
        return TargetOf(r).starts_with("/first") ? test::RedirectReply("/second", 302, "Set-Cookie: s=1; Path=/\r\n")
                                                 : test::OkReply();
    });
    HttpClient client;
    (void)LookUpDestination(client, server.Url("/first/日本.html?a=1&b=%41 x#f"));
    const auto requests = server.Requests();
    // Stops the test here if a hop is lacking, as the indexing below would run past the end.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].bytes, Expected("/first/%E6%97%A5%E6%9C%AC.html?a=1&b=%41%20x", server.HostPort()));
    EXPECT_EQ(requests[1].bytes, Expected("/second", server.HostPort(), "Cookie: s=1\r\n"));
}

// The port is compared as a number with the default of its scheme. So "080" under http is 80 and
// is left out, "0008081" is written as 8081, and 443 is named under http but not under https. The
// scheme matches in any case.
TEST(RequestBytes, HostNamesThePortByValueUnlessItIsTheSchemesOwn) {
    Address address{"http", "", "", "example.test", "80", "/", "", "", ""};
    EXPECT_EQ(BuildRequest(address, ""), Expected("/", "example.test"));
    address.Port = "8080";
    EXPECT_EQ(BuildRequest(address, "a=1; b=2"), Expected("/", "example.test:8080", "Cookie: a=1; b=2\r\n"));
    struct Case {
        int line;
        std::string_view scheme, port, want;
    };
    const Case cases[] = {
        {__LINE__, "http", "080", "example.test"},          {__LINE__, "http", "0008081", "example.test:8081"},
        {__LINE__, "http", "443", "example.test:443"},      {__LINE__, "https", "0443", "example.test"},
        {__LINE__, "HTTPS", "443", "example.test"},         {__LINE__, "https", "80", "example.test:80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        address.Scheme = c.scheme;
        address.Port = c.port;
        EXPECT_EQ(HostHeaderValue(address), c.want);
    }
}

// Leading zeros are skipped without limit, so the length of the text alone cannot decide: 23
// digits that end in 1 give 1, while "100000" is too large. The row of twenty nines exceeds 64
// bits and must give no value instead of wrapping round into the valid range. Signs, blanks and
// letters are refused wherever they stand.
TEST(PortValue, DigitsWithAnyLeadingZerosFromOneTo65535) {
    struct Case {
        int line;
        std::string_view port;
        std::optional<int> want;
    };
    const Case cases[] = {
        {__LINE__, "80", 80},
        {__LINE__, "1", 1},
        {__LINE__, "65535", 65535},
        {__LINE__, "000042879", 42879},
        {__LINE__, "0080", 80},
        {__LINE__, "00000000000000000000001", 1},
        {__LINE__, "0", std::nullopt},
        {__LINE__, "0000", std::nullopt},
        {__LINE__, "65536", std::nullopt},
        {__LINE__, "100000", std::nullopt},
        {__LINE__, "", std::nullopt},
        {__LINE__, "8o", std::nullopt},
        {__LINE__, "+80", std::nullopt},
        {__LINE__, "80 ", std::nullopt},
        {__LINE__, "99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto value = PortValue(c.port);
        // Converts a found value to int, so that both sides have the same optional type.
        EXPECT_EQ(value ? std::optional<int>(*value) : std::nullopt, c.want);
    }
}

// A refusal is a thrown FetchError. https is refused in any case and on port 80 too, while ftp
// with a port passes. Ports follow the rule of PortValue, so "000042879" passes and "0065536" does
// not. Host names may be neither empty nor just "[]", and a control byte in scheme, host, path or
// query is refused, since a line break there would let the text start a header of its own.
TEST(CheckRequestable, RefusesWhatCannotGoOut) {
    struct Case {
        int line;
        Address address;
        bool ok;
    };
    const Case cases[] = {
        {__LINE__, {"http", "", "", "h", "80", "/", "", "", ""}, true},
        {__LINE__, {"HTTP", "", "", "h", "65535", "/", "", "", ""}, true},
        {__LINE__, {"ftp", "", "", "h", "21", "/", "", "", ""}, true},
        {__LINE__, {"https", "", "", "h", "443", "/", "", "", ""}, false},
        {__LINE__, {"Https", "", "", "h", "80", "/", "", "", ""}, false},
        {__LINE__, {"ftp", "", "", "h", "", "/", "", "", ""}, false},
        {__LINE__, {"http", "", "", "h", "0", "/", "", "", ""}, false},
        {__LINE__, {"http", "", "", "h", "65536", "/", "", "", ""}, false},
        {__LINE__, {"http", "", "", "h", "-1", "/", "", "", ""}, false},
        {__LINE__, {"http", "", "", "h", " 80", "/", "", "", ""}, false},
        {__LINE__, {"http", "", "", "", "80", "/", "", "", ""}, false},
        {__LINE__, {"http", "", "", "h\r\nX: y", "80", "/", "", "", ""}, false},
        {__LINE__, {"http", "", "", "h", "80", "/", "a\nb", "", ""}, false},
        {__LINE__, {"http", "", "", "h", "80", "/", "", std::string("?\0", 2), ""}, false},
        {__LINE__, {"http", "", "", "h", "000042879", "/", "", "", ""}, true},
        {__LINE__, {"http", "", "", "h", "00000", "/", "", "", ""}, false},
        {__LINE__, {"http", "", "", "h", "0065536", "/", "", "", ""}, false},
        {__LINE__, {"http", "", "", "[]", "80", "/", "", "", ""}, false},
        {__LINE__, {"\x1b[2Kforged\rhttp", "", "", "h", "80", "/", "", "", ""}, false},
        {__LINE__, {"http\x7f", "", "", "h", "80", "/", "", "", ""}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        if (c.ok) {
            EXPECT_NO_THROW(CheckRequestable(c.address));
        } else {
            EXPECT_THROW(CheckRequestable(c.address), FetchError);
        }
    }
}

// One client makes all the lookups, so each later request shows what the earlier replies left in
// its store. The seven requests are /one, /two and /three from the first lookup, then one each for
// /fail, /interim, /private/page and /other/page.
TEST(Cookies, CarryAcrossHopsAndLookups) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        const std::string target = TargetOf(r);
        if (target == "/one") return test::RedirectReply("/two", 302, "Set-Cookie: first=1; Path=/\r\n");
        if (target == "/two") {
            // Set-Cookie2 is stored just as Set-Cookie is. The cookie with Max-Age=0 has expired
            // on arrival, so "gone" must not show up in the request for /three.
            return test::RedirectReply("/three", 301, "Set-Cookie2: second=2\r\nSet-Cookie: gone=x; Max-Age=0\r\n");
        }
        if (target == "/fail")
            return HttpReply{"HTTP/1.1 404 Not Found\r\nSet-Cookie: late=3\r\nContent-Length: 0\r\n\r\n"};
        if (target == "/interim") {
            // One reply with two heads: the client has to read on past the 100 to the 200, which
            // ends the lookup.
            return HttpReply{
                "HTTP/1.1 100 Continue\r\nSet-Cookie: early=4\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"};
        }
        if (target == "/private/page") return test::OkReply("", "Set-Cookie: private=5; Path=/private\r\n");
        return test::OkReply();
    });
    HttpClient client;
    (void)LookUpDestination(client, server.Url("/one"));
    // The lookup throws, yet the cookie of the 404 reply is kept and goes out with the next
    // request.
    EXPECT_THROW((void)LookUpDestination(client, server.Url("/fail")), LookupFailure);
    (void)LookUpDestination(client, server.Url("/interim"));
    (void)LookUpDestination(client, server.Url("/private/page"));
    (void)LookUpDestination(client, server.Url("/other/page"));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 7u);
    // HeaderOf answers "(none)" for a header that is not there, so this says that no Cookie line
    // was sent at all.
    EXPECT_EQ(HeaderOf(requests[0], "Cookie"), "(none)");
    EXPECT_EQ(HeaderOf(requests[1], "Cookie"), "first=1");
    EXPECT_EQ(HeaderOf(requests[2], "Cookie"), "first=1; second=2");
    EXPECT_EQ(HeaderOf(requests[3], "Cookie"), "first=1; second=2");
    EXPECT_EQ(HeaderOf(requests[4], "Cookie"), "first=1; second=2; late=3");
    // An interim response's cookie is not stored: its headers count for nothing.
    EXPECT_EQ(HeaderOf(requests[5], "Cookie"), "first=1; second=2; late=3");
    // "private" was stored by now, but /other/page lies outside its path /private.
    EXPECT_EQ(HeaderOf(requests[6], "Cookie"), "first=1; second=2; late=3");
    (void)LookUpDestination(client, server.Url("/private/x"));
    // Cookies with a longer path go first, so "private" leads although it was stored last; the
    // others keep the order in which they came. The list is fetched again because "requests" was
    // taken before this lookup.
    EXPECT_EQ(HeaderOf(server.Requests().back(), "Cookie"), "private=5; first=1; second=2; late=3");
}

}  // namespace
}  // namespace morvane
