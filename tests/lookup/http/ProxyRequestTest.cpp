/*
 * Compares complete request texts, byte for byte, as they go to an HTTP proxy: plain requests,
 * CONNECT requests for a tunnel, and the Basic credentials that either may carry. The builders are
 * called directly, so no socket takes part. They take the credentials already encoded: "Basic
 * dTpw" in the first two tests is what the last test derives from user u and password p.
 */
#include <gtest/gtest.h>

#include "lookup/http/HttpRequest.h"

namespace morvane {
namespace {

constexpr std::string_view kFixedTail =
    "Accept: text/html, */*\r\n"
    "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";

// The user, password and fragment of the address stay out of the request, the scheme goes out in
// lower case, and port 80 is left out of both the request line and Host. Cookie comes before
// Proxy-Authorization, and an empty value drops its header altogether.
TEST(ProxyRequestBytes, GoInAbsoluteFormWithTheHeadersAsStraight) {
    struct Case {
        int line;
        Address address;
        std::string_view cookies, authorization;
        std::string want;
    };
    const std::string tail(kFixedTail);
    const Case cases[] = {
        {__LINE__, {"http", "u", "p", "shop.test", "80", "/a b/", "c", "?d", "frag"}, "", "",
         "GET http://shop.test/a%20b/c?d HTTP/1.1\r\nContent-Type: text/html\r\nHost: shop.test\r\n" + tail + "\r\n"},
        {__LINE__, {"HTTP", "", "", "[::1]", "8080", "/", "", "", ""}, "k=v", "Basic dTpw",
         "GET http://[::1]:8080/ HTTP/1.1\r\nContent-Type: text/html\r\nHost: [::1]:8080\r\n" + tail +
             "Cookie: k=v\r\nProxy-Authorization: Basic dTpw\r\n\r\n"},
        {__LINE__, {"http", "", "", "xn--wgv71a.test", "80", "/", "", "", ""}, "", "Basic dTpw",
         "GET http://xn--wgv71a.test/ HTTP/1.1\r\nContent-Type: text/html\r\nHost: xn--wgv71a.test\r\n" + tail +
             "Proxy-Authorization: Basic dTpw\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The true asks for the absolute form; without this argument the request line holds the
        // path and query alone.
        EXPECT_EQ(BuildRequest(c.address, c.cookies, {true, std::string(c.authorization)}), c.want);
    }
}

// Unlike Host in a plain request, the port is written here even when it is 443.
TEST(ProxyRequestBytes, ConnectNamesHostAndPortTwice) {
    const std::string agent = "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";
    EXPECT_EQ(BuildConnectRequest("shop.test", 443, ""),
              "CONNECT shop.test:443 HTTP/1.1\r\nHost: shop.test:443\r\n" + agent + "\r\n");
    EXPECT_EQ(BuildConnectRequest("[::1]", 8443, "Basic dTpw"),
              "CONNECT [::1]:8443 HTTP/1.1\r\nHost: [::1]:8443\r\n" + agent + "Proxy-Authorization: Basic dTpw\r\n\r\n");
}

// The short rows step through the padding: ":" is one byte and ends in "==", "a:" is two and ends
// in "=", "ab:" is three and needs none. The last row needs its explicit length to keep the zero
// byte; its bytes 00 FF 3A FB EF give "AP86" and "++8=", so the alphabet is the one with "+".
TEST(ProxyRequestBytes, BasicAuthorizationIsBase64OfUserColonPassword) {
    struct Case {
        int line;
        std::string_view user, password, want;
    };
    const Case cases[] = {
        {__LINE__, "Aladdin", "open sesame", "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},  // RFC 7617 section 2
        {__LINE__, "", "", "Basic Og=="},
        {__LINE__, "a", "", "Basic YTo="},
        {__LINE__, "ab", "", "Basic YWI6"},
        {__LINE__, "u", "p", "Basic dTpw"},
        {__LINE__, "test", "\xC2\xA3", "Basic dGVzdDrCow=="},  // RFC 7617 section 2.1, UTF-8 bytes as given
        {__LINE__, std::string_view("\0\xFF", 2), "\xFB\xEF", "Basic AP86++8="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(BasicAuthorization(c.user, c.password), c.want);
    }
}

}  // namespace
}  // namespace morvane
