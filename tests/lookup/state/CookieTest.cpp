/*
 * Checks cookie handling from the bottom up: reading dates and Set-Cookie headers, matching a
 * cookie's domain and path to a request, and a store that holds cookies and writes the Cookie
 * header. Parsing and matching are mostly checked by tables whose rows carry their own line
 * number, so a failure names its row. The store tests feed header text through ParseSetCookie into
 * a CookieStore, so their results rest on the parser as well. Time is passed in from one fixed
 * moment, which keeps expiry results exact.
 */
#include <gtest/gtest.h>

#include "lookup/state/CookieDate.h"
#include "lookup/state/CookieStore.h"

namespace morvane {
namespace {

using namespace std::chrono;

// 04:00:00 UTC on 15 December 2026. Expected expiry times are offsets from it: Max-Age=60 must
// give 04:01:00 exactly.
const sys_seconds kNow = sys_days(2026y / December / 15) + hours(4);

TEST(ParseCookieDate, ReadsTheUsualFormsAndRejectsNonsense) {
    // One instant in five spellings: the weekday and GMT may be missing, the year may come first
    // or have two digits, and the month may be written in full or in any case.
    const sys_seconds want = sys_days(2021y / June / 9) + hours(10) + minutes(18) + seconds(14);
    for (const std::string_view text : {"Wed, 09 Jun 2021 10:18:14 GMT", "Wednesday, 09-Jun-21 10:18:14 GMT",
                                        "Wed Jun  9 10:18:14 2021", "9 june 2021 10:18:14", "2021 jun 09 10:18:14"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseCookieDate(text), want);
    }
    // Two-digit years split between 69 and 70: 70 is read as 1970, while 69 becomes 2069.
    EXPECT_EQ(ParseCookieDate("Thu, 01 Jan 70 00:00:00 GMT"), sys_days(1970y / January / 1));
    EXPECT_EQ(ParseCookieDate("Thu, 01 Jan 69 00:00:00 GMT"), sys_days(2069y / January / 1));
    // Apart from the empty text, each breaks one thing: a day June does not have, no time, no
    // year, an unknown month, hour 24, a year too early. The last has no number of one or two
    // digits that could be the day, since 009 and 100 have three.
    for (const std::string_view bad :
         {"", "Wed, 31 Jun 2021 10:18:14", "Wed, 09 Jun 2021", "09 Jun 10:18:14", "09 Xyz 2021 10:18:14",
          "09 Jun 2021 24:00:00", "09 Jun 1600 10:00:00", "009 Jun 2021 10:00:00 100"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ParseCookieDate(bad), std::nullopt);
    }
}

TEST(ParseSetCookie, FollowsThePublishedRules) {
    // An empty want means the header must be refused as a whole, which differs from a cookie whose
    // bad attribute is merely ignored.
    struct Case {
        int line;
        std::string_view header;
        std::optional<Cookie> want;
    };
    // The values of want are name, value, domain, path, host-only, Secure and expiry. A relative
    // Path falls back to the default /d. Max-Age of zero or less gives the earliest time and beats
    // Expires, but an unreadable Max-Age leaves Expires in force. Domain=st.example is refused
    // although host.example ends in that text, because the match does not begin after a dot. The
    // NUL row gives its length of 4, as a view made from the literal alone would stop before the
    // NUL.
    const Case cases[] = {
        {__LINE__, "a=1", Cookie{"a", "1", "host.example", "/d", true, false, std::nullopt}},
        {__LINE__, " a = 1 ; Path=/p ; Secure", Cookie{"a", "1", "host.example", "/p", true, true, std::nullopt}},
        {__LINE__, "a=\"q v\"; path=rel", Cookie{"a", "\"q v\"", "host.example", "/d", true, false, std::nullopt}},
        {__LINE__, "a=; Domain=.Host.Example", Cookie{"a", "", "host.example", "/d", false, false, std::nullopt}},
        {__LINE__, "a=; Domain=.Example", std::nullopt},  // a top-level name counts as a public suffix
        {__LINE__, "a=1; Domain=HOST.example", Cookie{"a", "1", "host.example", "/d", false, false, std::nullopt}},
        {__LINE__, "a=1; Max-Age=60", Cookie{"a", "1", "host.example", "/d", true, false, kNow + seconds(60)}},
        {__LINE__, "a=1; Max-Age=0", Cookie{"a", "1", "host.example", "/d", true, false, sys_seconds::min()}},
        {__LINE__, "a=1; Max-Age=-5; Expires=Wed, 09 Jun 2100 10:18:14 GMT",
         Cookie{"a", "1", "host.example", "/d", true, false, sys_seconds::min()}},
        {__LINE__, "a=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT; Max-Age=x",
         Cookie{"a", "1", "host.example", "/d", true, false,
                sys_days(2021y / June / 9) + hours(10) + minutes(18) + seconds(14)}},
        {__LINE__, "a=1; Expires=garbage", Cookie{"a", "1", "host.example", "/d", true, false, std::nullopt}},
        {__LINE__, "a=b=c; HttpOnly", Cookie{"a", "b=c", "host.example", "/d", true, false, std::nullopt}},
        {__LINE__, "noequals", std::nullopt},
        {__LINE__, "=1", std::nullopt},
        {__LINE__, "a=1; Domain=other.example", std::nullopt},
        {__LINE__, "a=1; Domain=st.example", std::nullopt},
        {__LINE__, "a=1\rInjected: x", std::nullopt},
        {__LINE__, std::string_view("a=1\0", 4), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The host is in mixed case and the directory ends in a slash, so the wanted
        // "host.example" and "/d" also show that the host is lowercased and the final slash
        // dropped.
        const auto got = ParseSetCookie(c.header, "Host.Example", "/d/", kNow);
        // Must be an ASSERT: once both sides agree, a parsed cookie implies a wanted one, and the
        // lines below may dereference both.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got) continue;
        EXPECT_EQ(got->Name, c.want->Name);
        EXPECT_EQ(got->Value, c.want->Value);
        EXPECT_EQ(got->Domain, c.want->Domain);
        EXPECT_EQ(got->Path, c.want->Path);
        EXPECT_EQ(got->HostOnly, c.want->HostOnly);
        EXPECT_EQ(got->Secure, c.want->Secure);
        EXPECT_EQ(got->Expires, c.want->Expires);
    }
}

// The cookies browsers refuse: Domain naming a public suffix (by the list, or by the fallback
// rule where libpsl cannot be loaded), SameSite=None without Secure, name and value too long.
TEST(ReadSetCookie, RefusesWhatBrowsersRefuse) {
    // The suffix check is a column of its own, so one table covers both the list and the fallback
    // rule.
    struct Case {
        int line;
        std::string_view header, host;
        PublicSuffixCheck check;
        std::string_view wantDomain;  // empty: refused
        bool wantHostOnly = false;
    };
    // The rows using this need the real list. Under the fallback, Domain=co.jp from shop.co.jp is
    // accepted, as a later row shows, so they would fail on a machine where libpsl cannot be
    // loaded.
    const PublicSuffixCheck list = IsPublicSuffix;
    const PublicSuffixCheck noList = IsPublicSuffixWithoutList;
    // The limit counts name and value without the equals sign: 1 + 4095 = 4096 bytes just fits.
    // One more v makes 4097 and is refused.
    const std::string longest = "n=" + std::string(kMaxCookieNameValueBytes - 1, 'v');
    const std::string tooLong = longest + "v";
    // Reaches 4097 bytes through the name instead, 4096 + 1, so a limit on the value alone would
    // not pass.
    const std::string tooLongName = std::string(kMaxCookieNameValueBytes, 'n') + "=v";
    // Refusal here depends on the host as well as the Domain: github.io is refused from
    // me.github.io but accepted, as host-only, from github.io itself. An address matches only as a
    // whole, so 0.0.1 is no parent of 127.0.0.1.
    const Case cases[] = {
        {__LINE__, "a=1; Domain=com", "shop.com", list, ""},
        {__LINE__, "a=1; Domain=co.jp", "shop.co.jp", list, ""},
        {__LINE__, "a=1; Domain=.CO.JP", "www.shop.co.jp", list, ""},
        {__LINE__, "a=1; Domain=github.io", "me.github.io", list, ""},
        {__LINE__, "a=1; Domain=co.jp.", "shop.co.jp.", list, ""},  // a name written in full, final dot and all
        {__LINE__, "a=1; Domain=example", "h.example", list, ""},
        {__LINE__, "a=1; Domain=foo.kawasaki.jp", "www.foo.kawasaki.jp", list, ""},  // a wildcard rule
        {__LINE__, "a=1; Domain=city.kawasaki.jp", "www.city.kawasaki.jp", list, "city.kawasaki.jp"},  // its exception
        {__LINE__, "a=1; Domain=shop.co.jp", "www.shop.co.jp", list, "shop.co.jp"},
        {__LINE__, "a=1; Domain=me.github.io", "me.github.io", list, "me.github.io"},
        {__LINE__, "a=1; Domain=shop.com", "Shop.COM", list, "shop.com"},
        // A Domain equal to the host that is a public suffix gives a host-only cookie.
        {__LINE__, "a=1; Domain=github.io", "github.io", list, "github.io", true},
        {__LINE__, "a=1; Domain=.co.jp", "CO.jp", list, "co.jp", true},
        {__LINE__, "a=1; Domain=localhost", "localhost", list, "localhost", true},
        {__LINE__, "a=1; Domain=127.0.0.1", "127.0.0.1", list, "127.0.0.1", true},
        {__LINE__, "a=1; Domain=0.0.1", "127.0.0.1", list, ""},
        {__LINE__, "a=1; Domain=other.co.jp", "shop.co.jp", list, ""},
        // Without the list: a Domain without an inner dot is a suffix; any other is taken.
        {__LINE__, "a=1; Domain=com", "shop.com", noList, ""},
        {__LINE__, "a=1; Domain=com.", "shop.com.", noList, ""},
        {__LINE__, "a=1; Domain=co.jp", "shop.co.jp", noList, "co.jp"},
        {__LINE__, "a=1; Domain=localhost", "localhost", noList, "localhost", true},
        {__LINE__, "a=1; Domain=shop.com", "www.shop.com", noList, "shop.com"},
        // SameSite=None needs Secure; the last SameSite counts.
        {__LINE__, "a=1; SameSite=None", "h.example", list, ""},
        {__LINE__, "a=1; samesite = none ", "h.example", list, ""},
        {__LINE__, "a=1; SameSite=None; Secure", "h.example", list, "h.example", true},
        {__LINE__, "a=1; SameSite=Lax", "h.example", list, "h.example", true},
        {__LINE__, "a=1; SameSite=None; SameSite=Strict", "h.example", list, "h.example", true},
        {__LINE__, "a=1; SameSite=Lax; SameSite=None", "h.example", list, ""},
        // Name and value together at most 4096 bytes.
        {__LINE__, longest, "h.example", list, "h.example", true},
        {__LINE__, tooLong, "h.example", list, ""},
        {__LINE__, tooLongName, "h.example", list, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const CookieVerdict verdict = ReadSetCookie(c.header, c.host, "/", kNow, c.check);
        // Stops at the first row that disagrees and prints the note, which tells why the cookie
        // was taken or refused.
        ASSERT_EQ(verdict.Stored.has_value(), !c.wantDomain.empty()) << verdict.Note;
        if (!verdict.Stored) {
            // A refusal must give its reason, or a trace could not explain the lost cookie.
            EXPECT_FALSE(verdict.Note.empty());
            continue;
        }
        EXPECT_EQ(verdict.Stored->Domain, c.wantDomain);
        EXPECT_EQ(verdict.Stored->HostOnly, c.wantHostOnly);
    }
}

// Where the list is missing, a trace says so for every Domain it had to judge.
TEST(ReadSetCookie, SaysWhenTheListIsMissing) {
    // co.jp has an inner dot, so the fallback accepts it although the list would not; the note is
    // the only sign that the list was not consulted.
    const CookieVerdict taken = ReadSetCookie("a=1; Domain=co.jp", "shop.co.jp", "/", kNow, IsPublicSuffixWithoutList);
    EXPECT_NE(taken.Note.find("no public suffix list"), std::string::npos) << taken.Note;
    // A bare com is refused even without the list, and the note must still mention that it is
    // missing.
    const CookieVerdict refused = ReadSetCookie("a=1; Domain=com", "shop.com", "/", kNow, IsPublicSuffixWithoutList);
    EXPECT_NE(refused.Note.find("no public suffix list"), std::string::npos) << refused.Note;
    EXPECT_EQ(ReadSetCookie("a=1; Domain=co.jp", "shop.co.jp", "/", kNow).Note.find("no public suffix list"),
              std::string::npos);
}

TEST(CookieMatching, DomainMatchesByTheRules) {
    struct Case {
        int line;
        std::string_view host, domain;
        bool want;
    };
    // A tail of the host matches only after a dot: in "ab.example" the text "b.example" follows an
    // a, so it fails. Addresses match only when equal. A leading dot in the domain never matches
    // here, so it has to be stripped before this call, as the parser does with ".Host.Example". An
    // empty domain matches nothing.
    const Case cases[] = {
        {__LINE__, "a.b.example", "b.example", true},   {__LINE__, "B.Example", "b.example", true},
        {__LINE__, "ab.example", "b.example", false},   {__LINE__, "b.example", "a.b.example", false},
        {__LINE__, "10.0.0.1", "0.0.1", false},         {__LINE__, "10.0.0.1", "10.0.0.1", true},
        {__LINE__, "x.b.example", ".b.example", false}, {__LINE__, "b.example", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(DomainMatches(c.host, c.domain), c.want);
    }
}

// The request's whole path is compared, not its directory.
TEST(CookieMatching, PathMatchesByTheRules) {
    struct Case {
        int line;
        std::string_view requestPath, cookiePath;
        bool want;
    };
    // The cookie path must be a prefix that ends at a slash: "/go" covers "/go/abc" but not
    // "/gone", where an n follows. Case counts, and %2F is not decoded into a slash. A request
    // path that is empty or lacks its leading slash is treated as "/", so "x" matches "/" and not
    // "/x".
    const Case cases[] = {
        {__LINE__, "/", "/", true},         {__LINE__, "/go", "/go", true},     {__LINE__, "/go/abc", "/go", true},
        {__LINE__, "/go/", "/go", true},    {__LINE__, "/gone", "/go", false},  {__LINE__, "/go", "/go/", false},
        {__LINE__, "/a/b/", "/a/", true},   {__LINE__, "/a/b", "/a/b/", false}, {__LINE__, "/A", "/a", false},
        {__LINE__, "/a/b/c", "/a/b", true}, {__LINE__, "", "/", true},          {__LINE__, "x", "/", true},
        {__LINE__, "x", "/x", false},       {__LINE__, "/a%2Fb", "/a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(PathMatches(c.requestPath, c.cookiePath), c.want);
    }
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty store.
class CookieStoreTest : public ::testing::Test {
protected:
    // Acts as one response from host, received at now, over plain http unless secureOrigin is set.
    // A header the parser refuses stores nothing and raises no failure, so a mistake in a test's
    // header shows only in later expectations.
    void Set(std::string_view header, std::string_view host = "h.example", std::string_view dir = "/",
             sys_seconds now = kNow, bool secureOrigin = false) {
        if (auto cookie = ParseSetCookie(header, host, dir, now)) store.Store(std::move(*cookie), now, secureOrigin);
    }
    void SetOverHttps(std::string_view header, std::string_view host = "h.example", std::string_view dir = "/") {
        // kNow is spelled out only because secureOrigin comes after it in the parameter list.
        Set(header, host, dir, kNow, true);
    }
    CookieStore store;
};

TEST_F(CookieStoreTest, SendsMatchingCookiesWithAValueLongestPathFirst) {
    Set("root=1");
    Set("deep=2; Path=/a/b");
    Set("mid=3; Path=/a");
    Set("empty=");
    // Set speaks for a plain response, which may not store a Secure cookie, so this one appears in
    // none of the headers below.
    Set("secure=4; Secure");
    Set("other=5", "other.example");
    Set("sub=6; Domain=h.example", "www.h.example");
    // Longer paths go first, and cookies with equal paths go in the order they were set, hence
    // root before sub. The cookie with an empty value is left out.
    EXPECT_EQ(store.HeaderFor("h.example", "/a/b/c/"), "deep=2; mid=3; root=1; sub=6");
    EXPECT_EQ(store.HeaderFor("h.example", "/a/b"), "deep=2; mid=3; root=1; sub=6");
    // "/a/bc" is not under "/a/b", so deep drops out while mid, at "/a", stays.
    EXPECT_EQ(store.HeaderFor("h.example", "/a/bc"), "mid=3; root=1; sub=6");
    EXPECT_EQ(store.HeaderFor("H.EXAMPLE", "/"), "root=1; sub=6");
    EXPECT_EQ(store.HeaderFor("www.h.example", "/"), "sub=6");
    EXPECT_EQ(store.HeaderFor("x.h.example", "/"), "sub=6");  // a domain cookie, not host-only
    EXPECT_EQ(store.HeaderFor("nothing.example", "/"), "");
}

TEST_F(CookieStoreTest, ReplacesDeletesAndExpires) {
    Set("a=1");
    Set("b=2; Max-Age=10");
    // A replacement keeps the place of the cookie it replaces: a still comes before b below,
    // though its new value arrived later.
    Set("a=new");
    EXPECT_EQ(store.HeaderFor("h.example", "/"), "a=new; b=2");
    // Max-Age=0 is parsed to the earliest possible time, and storing a cookie that has already
    // expired removes the one it would replace.
    Set("a=gone; Max-Age=0");
    EXPECT_EQ(store.HeaderFor("h.example", "/"), "b=2");
    Set("c=past; Expires=Thu, 01 Jan 2015 00:00:00 GMT");
    // Only b is left: c was expired on arrival and took no room.
    EXPECT_EQ(store.Size(), 1u);
    store.DropExpired(kNow + seconds(9));
    EXPECT_EQ(store.Size(), 1u);
    // The expiry moment itself counts as expired: b goes at 10 seconds but is still held at 9.
    store.DropExpired(kNow + seconds(10));
    EXPECT_EQ(store.Size(), 0u);
}

// At most 3000 in all, over many domains: the oldest of all goes.
TEST_F(CookieStoreTest, HoldsABoundedNumberDroppingTheOldest) {
    for (std::size_t i = 0; i < CookieStore::kMaxCookies + 10; ++i) {
        // A hundred cookies to a domain stays below the limit per domain, so only the limit on the
        // total can drop any.
        Set("c" + std::to_string(i) + "=1", "d" + std::to_string(i / 100) + ".example");
    }
    EXPECT_EQ(store.Size(), CookieStore::kMaxCookies);
    const std::string header = store.HeaderFor("d0.example", "/");
    // 3010 cookies were set for 3000 places, so c0 to c9 are gone and d0.example starts at c10.
    EXPECT_TRUE(header.starts_with("c10=1; c11=1")) << header.substr(0, 40);
    EXPECT_TRUE(store.HeaderFor("d30.example", "/").starts_with("c3000=1"));
}

// At most 180 share a domain: the domain's oldest goes, and no other domain's cookie.
TEST_F(CookieStoreTest, HoldsABoundedNumberPerDomain) {
    // Older than every cookie of h.example, so it would be the first to go if the domain limit
    // dropped the oldest of all.
    Set("first=1", "other.example");
    Set("shared=1; Domain=h.example", "www.h.example");
    for (std::size_t i = 0; i < CookieStore::kMaxCookiesPerDomain + 5; ++i) Set("c" + std::to_string(i) + "=1");
    Set("last=1", "other.example");
    // The extra two are first and last, which belong to other.example.
    EXPECT_EQ(store.Size(), CookieStore::kMaxCookiesPerDomain + 2);
    const std::string header = store.HeaderFor("h.example", "/");
    EXPECT_TRUE(header.starts_with("c5=1; c6=1")) << header.substr(0, 40);
    EXPECT_EQ(store.HeaderFor("other.example", "/"), "first=1; last=1");
    EXPECT_EQ(store.HeaderFor("www.h.example", "/").find("shared=1"), std::string::npos);  // the oldest of h.example
    Set("c5=2");  // a replacement takes no room
    // c5 keeps its place at the front, and c6 is still there: nothing was dropped to make room.
    EXPECT_TRUE(store.HeaderFor("h.example", "/").starts_with("c5=2; c6=1"));
}

// Leave Secure cookies alone: a plain response can neither plant a Secure cookie nor overwrite,
// delete or shadow one that https set.
TEST_F(CookieStoreTest, APlainResponseLeavesSecureCookiesAlone) {
    Set("planted=evil; Secure");
    EXPECT_EQ(store.Size(), 0u);
    SetOverHttps("sid=good; Secure; Domain=h.example");
    SetOverHttps("deep=good; Secure; Path=/a");
    // This and the next five are all refused. They try in turn to overwrite, to delete, to shadow
    // by a deeper path, to shadow from a subdomain, to overwrite from a subdomain through Domain,
    // and to shadow the cookie at "/a" from "/a/b".
    Set("sid=evil");
    Set("sid=gone; Max-Age=0");
    Set("sid=shadow; Path=/a/b");
    Set("sid=sub", "www.h.example");
    Set("sid=parent; Domain=h.example", "www.h.example");
    Set("deep=evil; Path=/a/b");
    // The third argument asks for the header of an https request, which may carry Secure cookies;
    // without it both of these would be missing.
    EXPECT_EQ(store.HeaderFor("h.example", "/a/b/c", true), "deep=good; sid=good");
    Set("deep=beside; Path=/b");  // its path does not lie under the Secure one's
    Set("other=1");
    // The same name on an unrelated domain is no conflict, so the plain response may set it.
    Set("sid=elsewhere", "other.example");
    EXPECT_EQ(store.HeaderFor("h.example", "/b", true), "deep=beside; sid=good; other=1");
    EXPECT_EQ(store.HeaderFor("other.example", "/", true), "sid=elsewhere");
    // A response over https may replace the Secure cookie, which keeps its place ahead of other.
    SetOverHttps("sid=renewed; Secure; Domain=h.example");
    SetOverHttps("sid=open; Path=/x");  // https may set a plain cookie of the same name
    EXPECT_EQ(store.HeaderFor("h.example", "/x", true), "sid=open; sid=renewed; other=1");
    // The same path over plain http leaves out the Secure sid and still sends the open one.
    EXPECT_EQ(store.HeaderFor("h.example", "/x", false), "sid=open; other=1");
}

}  // namespace
}  // namespace morvane
