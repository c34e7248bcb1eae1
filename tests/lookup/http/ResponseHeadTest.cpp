#include <gtest/gtest.h>

#include "lookup/HttpText.h"
#include "lookup/http/ResponseHead.h"

namespace morvane {
namespace {

ResponseHead ParseHead(std::initializer_list<std::string_view> lines) {
    ResponseHeadParser parser;
    for (const std::string_view line : lines) parser.Feed(line);
    return parser.Head();
}

TEST(ResponseHeadParser, CompletesAtTheFirstEmptyLineAfterTheStatusLine) {
    ResponseHeadParser parser;
    EXPECT_EQ(parser.Feed(""), ResponseHeadParser::Status::Incomplete);  // an empty status line
    EXPECT_EQ(parser.Feed("Location: /x"), ResponseHeadParser::Status::Incomplete);
    EXPECT_EQ(parser.Feed(""), ResponseHeadParser::Status::Complete);
    EXPECT_EQ(parser.Feed("Location: /y"), ResponseHeadParser::Status::Complete);
    EXPECT_EQ(parser.Head().Status, std::nullopt);
    EXPECT_EQ(parser.Head().Location, "/x");
}

TEST(ResponseHeadParser, KeepsWhatTheClientNeeds) {
    const ResponseHead head =
        ParseHead({"HTTP/1.1 302 Found", "location:  /first \t", "LOCATION: /second", "Connection: Keep-Alive, CLOSE",
                   " folded: line", "no colon here", "Content-Length: 12", "content-length: 12", "Set-Cookie: a=1",
                   "set-cookie2: b=2", "X-Other: 1"});
    EXPECT_EQ(head.StatusLine, "HTTP/1.1 302 Found");
    EXPECT_EQ(head.Status, 302);
    EXPECT_EQ(head.Location, "/first");
    EXPECT_TRUE(head.ConnectionClose);
    EXPECT_TRUE(head.KeepAlive);
    EXPECT_EQ(head.ContentLength, 12u);
    EXPECT_FALSE(head.BadContentLength);
    EXPECT_EQ(head.SetCookies, (std::vector<std::string>{"a=1", "b=2"}));
}

TEST(ResponseHeadParser, StatusIsTheNumberAfterTheFirstBlank) {
    struct Case {
        int line;
        std::string_view statusLine;
        std::optional<int> want;
    };
    const Case cases[] = {
        {__LINE__, "HTTP/1.1 200 OK", 200},
        {__LINE__, "HTTP/1.0 404", 404},
        {__LINE__, "ICY 200 OK", 200},
        {__LINE__, "HTTP/1.1 20x", 20},
        {__LINE__, "HTTP/1.1 OK", std::nullopt},
        {__LINE__, "HTTP/1.1  200 OK", std::nullopt},
        {__LINE__, "HTTP/1.1", std::nullopt},
        {__LINE__, "", std::nullopt},
        {__LINE__, "HTTP/1.1 99999999999999999999", 999999999},
        {__LINE__, "HTTP/1.1 0000000000200 OK", 200},
        {__LINE__, "HTTP/1.1 000000000000000000000000000302", 302},
        {__LINE__, "HTTP/1.1 0000000000", 0},
        {__LINE__, "HTTP/1.1 0001000000000 OK", 999999999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ParseHead({c.statusLine}).Status, c.want);
    }
}

TEST(ResponseHeadParser, BodyFraming) {
    EXPECT_TRUE(ParseHead({"HTTP/1.1 200", "Transfer-Encoding: gzip, Chunked"}).Chunked);
    const ResponseHead other = ParseHead({"HTTP/1.1 200", "Transfer-Encoding: chunked, gzip"});
    EXPECT_FALSE(other.Chunked);
    EXPECT_TRUE(other.OtherTransferCoding);
    for (const std::string_view bad : {"-1", "1x", "", "5, 6", "+5", "99999999999999999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(ParseHead({"HTTP/1.1 200", "Content-Length: " + std::string(bad)}).BadContentLength);
    }
    EXPECT_EQ(ParseHead({"HTTP/1.1 200", "Content-Length: 7, 7"}).ContentLength, 7u);
    EXPECT_TRUE(ParseHead({"HTTP/1.0 200 OK"}).Http10);
}

TEST(ResponseHeadParser, CookieHeadersAreCapped) {
    ResponseHeadParser parser;
    parser.Feed("HTTP/1.1 200 OK");
    parser.Feed("Set-Cookie: big=" + std::string(ResponseHeadParser::kMaxSetCookieBytes, 'x'));
    for (int i = 0; i < 1000; ++i) parser.Feed("Set-Cookie: c" + std::to_string(i) + "=1");
    ASSERT_EQ(parser.Head().SetCookies.size(), ResponseHeadParser::kMaxSetCookies);
    EXPECT_EQ(parser.Head().SetCookies.front(), "c0=1");
}

TEST(Classify, FollowsTheResponseTable) {
    struct Case {
        int line;
        std::optional<int> status;
        std::optional<std::string> location;
        ResponseKind want;
    };
    using K = ResponseKind;
    const Case cases[] = {
        {__LINE__, 100, std::nullopt, K::Interim},
        {__LINE__, 100, "/x", K::Interim},
        {__LINE__, 300, std::nullopt, K::Redirect},
        {__LINE__, 301, "", K::Redirect},
        {__LINE__, 399, std::nullopt, K::Redirect},
        {__LINE__, 304, std::nullopt, K::Failure},
        {__LINE__, 304, "", K::Failure},
        {__LINE__, 304, "/x", K::Redirect},
        {__LINE__, 200, "/x", K::Redirect},
        {__LINE__, 404, "/x", K::Redirect},
        {__LINE__, std::nullopt, "/x", K::Redirect},
        {__LINE__, 101, "/x", K::Redirect},
        {__LINE__, 200, std::nullopt, K::Success},
        {__LINE__, 200, "", K::Success},
        {__LINE__, 204, std::nullopt, K::Success},
        {__LINE__, 299, std::nullopt, K::Success},
        {__LINE__, 101, std::nullopt, K::Failure},
        {__LINE__, 199, std::nullopt, K::Failure},
        {__LINE__, 401, std::nullopt, K::Failure},
        {__LINE__, 407, std::nullopt, K::Failure},
        {__LINE__, 404, "", K::Failure},
        {__LINE__, 500, std::nullopt, K::Failure},
        {__LINE__, 400, std::nullopt, K::Failure},
        {__LINE__, std::nullopt, std::nullopt, K::Failure},
        {__LINE__, 1000, std::nullopt, K::Failure},
        {__LINE__, 0, std::nullopt, K::Failure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ResponseHead head;
        head.Status = c.status;
        head.Location = c.location;
        EXPECT_EQ(Classify(head), c.want);
    }
}

TEST(ParseChunkSize, ReadsHexWithExtensions) {
    EXPECT_EQ(ParseChunkSize("0"), 0u);
    EXPECT_EQ(ParseChunkSize("1aF"), 0x1afu);
    EXPECT_EQ(ParseChunkSize("10;name=value"), 16u);
    EXPECT_EQ(ParseChunkSize("10 ; x"), 16u);
    EXPECT_EQ(ParseChunkSize("fffffffffffffff"), 0xfffffffffffffffu);
    for (const std::string_view bad : {"", ";x", "g", "-1", "0x10", "1000000000000000", " 5"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ParseChunkSize(bad), std::nullopt);
    }
}

TEST(Printable, ShowsControlBytesAndKeepsTheRest) {
    EXPECT_EQ(Printable(std::string("a\x1b[31m\r\0\x7f\xe6\x97\xa5", 12)), "a\\x1B[31m\\x0D\\x00\\x7F\xe6\x97\xa5");
}

}  // namespace
}  // namespace morvane
