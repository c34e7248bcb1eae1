#include <gtest/gtest.h>

#include <string>

#include "lookup/FetchError.h"
#include "lookup/address/ForwardAddress.h"

namespace morvane {
namespace {

// The shapes a redirect's Location takes: what is left to resolve, or the failure.
TEST(ForwardAddress, LocationShapes) {
    struct Case {
        int line;
        std::string_view location;
        std::string_view want;                     // when it is followed
        FailureCause cause = FailureCause::Other;  // when it fails (want empty)
        std::string_view message = {};
    };
    using C = FailureCause;
    const Case cases[] = {
        {__LINE__, "/next", "/next"},
        {__LINE__, "http://h/p", "http://h/p"},
        {__LINE__, "HTTPS://h/p", "HTTPS://h/p"},
        {__LINE__, "http:foo", "http:foo"},  // a relative path with the current scheme, resolved later
        {__LINE__, "/a:b", "/a:b"},
        {__LINE__, "./mailto:x", "./mailto:x"},
        {__LINE__, "1a:b", "1a:b"},  // no scheme begins with a digit
        {__LINE__, "?q=mailto:x", "?q=mailto:x"},
        {__LINE__, "/a\t/b\n/c\r", "/a/b/c"},
        {__LINE__, "\t\n /next \r\n", "/next"},
        {__LINE__, std::string_view("\x01\x1f /n\x00\x1f", 7), "/n"},
        {__LINE__, "/a b", "/a b"},  // a space inside stays (and is encoded on the wire)
        {__LINE__,
         "/a\x01"
         "b",
         "/a\x01"
         "b"},  // other control bytes stay, for the request check
        {__LINE__, "/a\x7f", "/a\x7f"},
        {__LINE__, "ht\ttp://h/", "http://h/"},
        {__LINE__, "", "", C::Other, "the redirect names no address"},
        {__LINE__, " \t\r\n", "", C::Other, "the redirect names no address"},
        {__LINE__, "#top", "", C::Other, "the redirect names no address"},
        {__LINE__, " #", "", C::Other, "the redirect names no address"},
        {__LINE__, "mailto:sales@shop.example?subject=x", "", C::Address, "the redirect leads to a mailto: address"},
        {__LINE__, "data:text/html,<p>x", "", C::Address, "the redirect leads to a data: address"},
        {__LINE__, "javascript:alert(1)", "", C::Address, "the redirect leads to a javascript: address"},
        {__LINE__, " JavaScript:x", "", C::Address, "the redirect leads to a JavaScript: address"},
        {__LINE__, "intent://scan/#Intent;scheme=z;end", "", C::Address, "the redirect leads to a intent: address"},
        {__LINE__, "ftp://h/f", "", C::Address, "the redirect leads to a ftp: address"},
        {__LINE__, "localhost:8080/p", "", C::Address, "the redirect leads to a localhost: address"},
        {__LINE__, "java\nscript:x", "", C::Address, "the redirect leads to a javascript: address"},
        {__LINE__, "a+b-c.d:x", "", C::Address, "the redirect leads to a a+b-c.d: address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        try {
            const std::string got = CheckRedirectAddress(CleanForwardAddress(c.location));
            EXPECT_EQ(got, c.want);
        } catch (const FetchError& e) {
            EXPECT_TRUE(c.want.empty()) << e.what();
            EXPECT_EQ(e.Cause(), c.cause);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace
}  // namespace morvane
