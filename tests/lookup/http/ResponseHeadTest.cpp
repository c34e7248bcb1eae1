/*
 * Checks how the head of an HTTP response is read and judged. Lines go into ResponseHeadParser one
 * at a time without their line ends, and Head() gives the fields gathered so far. Classify then
 * turns the status into the kind of response that decides how a lookup goes on. The last tests
 * cover two text helpers: reading the size line of a chunk and making control bytes visible.
 */
#include <gtest/gtest.h>

#include "lookup/HttpText.h"
#include "lookup/http/ResponseHead.h"

namespace morvane {
namespace {

// Feeds no closing empty line, so the head is read while still incomplete; this works because each
// line takes effect as it is fed. The head is returned by value, as the parser ends with this
// function.
ResponseHead ParseHead(std::initializer_list<std::string_view> lines) {
    ResponseHeadParser parser;
    for (const std::string_view line : lines) parser.Feed(line);
    return parser.Head();
}

// The first line counts as the status line even when empty, so it cannot close the head. Once
// complete, the parser keeps answering Complete and a further line changes nothing: Location stays
// "/x".
TEST(ResponseHeadParser, CompletesAtTheFirstEmptyLineAfterTheStatusLine) {
    ResponseHeadParser parser;
    EXPECT_EQ(parser.Feed(""), ResponseHeadParser::Status::Incomplete);  // an empty status line
    EXPECT_EQ(parser.Feed("Location: /x"), ResponseHeadParser::Status::Incomplete);
    EXPECT_EQ(parser.Feed(""), ResponseHeadParser::Status::Complete);
    EXPECT_EQ(parser.Feed("Location: /y"), ResponseHeadParser::Status::Complete);
    EXPECT_EQ(parser.Head().Status, std::nullopt);
    EXPECT_EQ(parser.Head().Location, "/x");
}

// Header names match in any case and blanks around a value are dropped. The first Location and the
// first Refresh win, while both kinds of Set-Cookie are collected in order. Connection is read as
// a list, so one line can set both flags. A repeated Content-Length is fine as long as the values
// agree, and a folded line or one without a colon does not spoil the rest.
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
    EXPECT_EQ(head.Refresh, std::nullopt);
    EXPECT_EQ(ParseHead({"HTTP/1.1 200 OK", "refresh: 0;url=/a ", "Refresh: 0;url=/b"}).Refresh, "0;url=/a");
}

// The digits must start right after the first blank, so two blanks give no status, and they end at
// the first other character: "20x" is 20. Leading zeros do not count towards the size. Larger
// numbers stop at 999999999 instead of overflowing, as "0001000000000" shows, which is one above
// that.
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

// Chunked is set only when chunked is the last coding in the list; with gzip after it the body
// does not end by chunks, and OtherTransferCoding is set instead.
TEST(ResponseHeadParser, BodyFraming) {
    EXPECT_TRUE(ParseHead({"HTTP/1.1 200", "Transfer-Encoding: gzip, Chunked"}).Chunked);
    const ResponseHead other = ParseHead({"HTTP/1.1 200", "Transfer-Encoding: chunked, gzip"});
    EXPECT_FALSE(other.Chunked);
    EXPECT_TRUE(other.OtherTransferCoding);
    // A length must be plain digits that fit the type. A list passes only if its values are equal,
    // so "5, 6" is bad while "7, 7" below gives 7.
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
    // With "big=" in front, the value is four bytes over the limit. It is dropped and takes no
    // place, which is why "largest" comes out at the front.
    parser.Feed("Set-Cookie: big=" + std::string(ResponseHeadParser::kMaxSetCookieBytes, 'x'));
    // The largest cookie browsers keep, with its attributes, is kept.
    const std::string largest =
        "k=" + std::string(4094, 'v') + "; Path=/; Domain=shop.example; Expires=Wed, 09 Jun 2100 10:18:14 GMT; Secure";
    parser.Feed("Set-Cookie: " + largest);
    for (int i = 0; i < 1000; ++i) parser.Feed("Set-Cookie: c" + std::to_string(i) + "=1");
    ASSERT_EQ(parser.Head().SetCookies.size(), ResponseHeadParser::kMaxSetCookies);
    EXPECT_EQ(parser.Head().SetCookies.front(), largest);
    // "largest" holds the first place, leaving kMaxSetCookies - 1 for the small cookies. These
    // count from c0, so the last one kept is numbered kMaxSetCookies - 2; later ones are dropped
    // and push nothing out.
    EXPECT_EQ(parser.Head().SetCookies.back(), "c" + std::to_string(ResponseHeadParser::kMaxSetCookies - 2) + "=1");
}

// Each row of the response table, with and without a Location: the status alone decides.
TEST(Classify, FollowsTheResponseTable) {
    struct Case {
        int line;
        std::optional<int> status;
        ResponseKind want;
    };
    using K = ResponseKind;
    // Interim is 100 to 199 except 101, and Success is 200 to 299. Redirect is just the five codes
    // listed, so 300 and 304 to 306 fail like 4xx and 5xx. Numbers outside the usual range fail as
    // well: 3020 is not cut down to 302.
    const Case cases[] = {
        {__LINE__, 301, K::Redirect}, {__LINE__, 302, K::Redirect}, {__LINE__, 303, K::Redirect},
        {__LINE__, 307, K::Redirect}, {__LINE__, 308, K::Redirect}, {__LINE__, 200, K::Success},
        {__LINE__, 201, K::Success},  {__LINE__, 204, K::Success},  {__LINE__, 299, K::Success},
        {__LINE__, 100, K::Interim},  {__LINE__, 102, K::Interim},  {__LINE__, 103, K::Interim},
        {__LINE__, 199, K::Interim},  {__LINE__, 101, K::Failure},  {__LINE__, 300, K::Failure},
        {__LINE__, 304, K::Failure},  {__LINE__, 305, K::Failure},  {__LINE__, 306, K::Failure},
        {__LINE__, 309, K::Failure},  {__LINE__, 399, K::Failure},  {__LINE__, 400, K::Failure},
        {__LINE__, 401, K::Failure},  {__LINE__, 404, K::Failure},  {__LINE__, 407, K::Failure},
        {__LINE__, 500, K::Failure},  {__LINE__, 99, K::Failure},   {__LINE__, 0, K::Failure},
        {__LINE__, 1000, K::Failure}, {__LINE__, 3020, K::Failure}, {__LINE__, std::nullopt, K::Failure},
    };
    for (const Case& c : cases) {
        // Runs every status with no Location, a usual one and an empty one. Redirect therefore
        // does not promise that there is an address to follow.
        for (const std::optional<std::string>& location :
             {std::optional<std::string>(), std::optional<std::string>("/x"), std::optional<std::string>("")}) {
            SCOPED_TRACE(c.line);
            SCOPED_TRACE(location.value_or("(no Location)"));
            ResponseHead head;
            head.Status = c.status;
            head.Location = location;
            EXPECT_EQ(Classify(head), c.want);
        }
    }
}

// The size is hexadecimal, so "10" is 16, and it must start at the first character; blanks are
// allowed only before the ";" of an extension. Fifteen digits pass and sixteen do not, so
// "1000000000000000" gives no value although it would fit 64 bits.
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
    // The length 12 keeps the zero byte, at which the literal would otherwise end. Bytes from 0x80
    // up pass unchanged, so UTF-8 text stays readable.
    EXPECT_EQ(Printable(std::string("a\x1b[31m\r\0\x7f\xe6\x97\xa5", 12)), "a\\x1B[31m\\x0D\\x00\\x7F\xe6\x97\xa5");
}

}  // namespace
}  // namespace morvane
