/*
 * Checks splitting an address into nine text parts, resolving a new address against the current
 * one, and writing the parts back as text. SplitAddress gives the parts as written, ResolveAddress
 * combines them with those of the address before and fills in the scheme, port and root path, and
 * AddressText or DestinationText makes a string of the result. RemoveDotSegments and MergePaths
 * are tested alone for the path work, and IsAbsoluteAddress for whether an address needs the one
 * before it. Most tests are tables whose rows carry their own source line, which is reported when
 * a row fails.
 */
#include <gtest/gtest.h>

#include "lookup/address/Address.h"
#include "lookup/address/RelativePath.h"

namespace morvane {

void PrintTo(const Address& a, std::ostream* os) {
    *os << '{' << a.Scheme << '|' << a.UserName << '|' << a.Password << '|' << a.Host << '|' << a.Port << '|'
        << a.Directory << '|' << a.Document << '|' << a.Query << '|' << a.Fragment << '}';
}

namespace {

// Splitting adds no defaults and keeps letter case: a missing port stays empty and "HTTP" stays
// "HTTP". The query keeps its "?", the fragment loses its "#", and the directory runs through the
// last slash before either of them.
TEST(SplitAddress, SplitsEveryPart) {
    struct Case {
        int line;
        std::string_view text;
        Address want;
    };
    const Case cases[] = {
        {__LINE__, "http://u:p@h:81/a/b.html?x=1#f", {"http", "u", "p", "h", "81", "/a/", "b.html", "?x=1", "f"}},
        {__LINE__, "http://h", {"http", "", "", "h", "", "", "", "", ""}},
        {__LINE__, "HTTP://H/", {"HTTP", "", "", "H", "", "/", "", "", ""}},
        {__LINE__, "http://h?q", {"http", "", "", "h", "", "", "", "?q", ""}},
        {__LINE__, "http://h/p=1/x", {"http", "", "", "h", "", "/p=1/", "x", "", ""}},
        {__LINE__, "//h:1/x", {"", "", "", "h", "1", "/", "x", "", ""}},
        {__LINE__, "localhost:8080/p", {"", "", "", "", "", "localhost:8080/", "p", "", ""}},
        {__LINE__, "/out/https://x/p", {"", "", "", "", "", "/out/https://x/", "p", "", ""}},
        {__LINE__, "http://h/a?b=c?d", {"http", "", "", "h", "", "/", "a", "?b=c?d", ""}},
        {__LINE__, "http://h/a#x?y", {"http", "", "", "h", "", "/", "a", "", "x?y"}},
        {__LINE__, "http://u@h/", {"http", "u", "", "h", "", "/", "", "", ""}},
        {__LINE__, "http://a@b@h:1/", {"http", "a@b", "", "h", "1", "/", "", "", ""}},
        {__LINE__, "http://[::1]:8080/x", {"http", "", "", "[::1]", "8080", "/", "x", "", ""}},
        {__LINE__, "http://[::1]/x", {"http", "", "", "[::1]", "", "/", "x", "", ""}},
        {__LINE__, "http:\\\\h\\a\\b", {"http", "", "", "h", "", "/a/", "b", "", ""}},
        {__LINE__, "a/b/c", {"", "", "", "", "", "a/b/", "c", "", ""}},
        {__LINE__, "/a/", {"", "", "", "", "", "/a/", "", "", ""}},
        {__LINE__, "", {}},
        {__LINE__, "?only", {"", "", "", "", "", "", "", "?only", ""}},
        {__LINE__, "/go?to=http://x/", {"", "", "", "", "", "/", "go", "?to=http://x/", ""}},
        {__LINE__, "http://h/日本/語?é", {"http", "", "", "h", "", "/日本/", "語", "?é", ""}},
    };
    for (const Case& c : cases) {
        // All rows share one expectation, so without this trace a failure would not say which row
        // it came from.
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitAddress(c.text), c.want);
    }
}

TEST(ResolveAddress, FollowsTheResolvingRules) {
    const Address current{"HTTP", "u", "p", "h", "8080", "/a/b/", "c.html", "?q", "f"};
    // These four differ from each other only in the port. 80, 443, 0 and the unreadable "x1" each
    // give way to 80 when "z" is resolved, whereas the 8080 of the address above is carried over.
    const Address onPort80{"http", "", "", "h", "80", "/a/", "", "", ""};
    const Address onPort443{"http", "", "", "h", "443", "/a/", "", "", ""};
    const Address onPort0{"http", "", "", "h", "0", "/a/", "", "", ""};
    const Address noPort{"http", "", "", "h", "x1", "/a/", "", "", ""};
    struct Case {
        int line;
        // A reference, so rows share the addresses above without copying them. The rows that pass
        // Address{} bind a temporary, which lives as long as the array because the rows are
        // initialized with braces.
        const Address& from;
        std::string_view text;
        Address want;
    };
    // A relative path is joined to the current directory and its dot segments are then removed:
    // "../x" on "/a/b/" becomes "/a/b/../x" and so "/a/x". User, password and port stay with the
    // host, so "//k/x", which names another host, drops all three and gets port 80.
    const Case cases[] = {
        // Relative: host kept, scheme http, non-standard port kept, document and query replaced.
        {__LINE__, current, "", {"http", "u", "p", "h", "8080", "/a/b/", "", "", ""}},
        {__LINE__, current, "d.html", {"http", "u", "p", "h", "8080", "/a/b/", "d.html", "", ""}},
        {__LINE__, current, "x/y?z#w", {"http", "u", "p", "h", "8080", "/a/b/x/", "y", "?z", "w"}},
        {__LINE__, current, "/root", {"http", "u", "p", "h", "8080", "/", "root", "", ""}},
        {__LINE__, current, "/x/../y/", {"http", "u", "p", "h", "8080", "/y/", "", "", ""}},
        {__LINE__, current, "../x", {"http", "u", "p", "h", "8080", "/a/", "x", "", ""}},
        {__LINE__, current, "../../../../x", {"http", "u", "p", "h", "8080", "/", "x", "", ""}},
        {__LINE__, current, "./x/./y", {"http", "u", "p", "h", "8080", "/a/b/x/", "y", "", ""}},
        {__LINE__, current, "..", {"http", "u", "p", "h", "8080", "/a/", "", "", ""}},
        {__LINE__, current, ".", {"http", "u", "p", "h", "8080", "/a/b/", "", "", ""}},
        {__LINE__, current, "?only", {"http", "u", "p", "h", "8080", "/a/b/", "c.html", "?only", ""}},
        {__LINE__, current, "\\x\\y", {"http", "u", "p", "h", "8080", "/x/", "y", "", ""}},
        {__LINE__, current, "/out?to=http://x/", {"http", "u", "p", "h", "8080", "/", "out", "?to=http://x/", ""}},
        {__LINE__, current, "go=http://x/", {"http", "u", "p", "h", "8080", "/a/b/go=http://x/", "", "", ""}},
        {__LINE__, current, "//k/x", {"http", "", "", "k", "80", "/", "x", "", ""}},
        {__LINE__, current, "\\\\k:81", {"http", "", "", "k", "81", "/", "", "", ""}},
        {__LINE__, current, "#http://x/", {"http", "u", "p", "h", "8080", "/a/b/", "", "", "http://x/"}},
        {__LINE__, current, "http:\\\\k\\x", {"http", "", "", "k", "80", "/", "x", "", ""}},
        // Standard, zero or bad current ports are not kept.
        {__LINE__, onPort80, "z", {"http", "", "", "h", "80", "/a/", "z", "", ""}},
        {__LINE__, onPort443, "z", {"http", "", "", "h", "80", "/a/", "z", "", ""}},
        {__LINE__, onPort0, "z", {"http", "", "", "h", "80", "/a/", "z", "", ""}},
        {__LINE__, noPort, "z", {"http", "", "", "h", "80", "/a/", "z", "", ""}},
        // Absolute: brings everything of its own; default port by scheme, in any case.
        {__LINE__, current, "http://k", {"http", "", "", "k", "80", "/", "", "", ""}},
        {__LINE__, current, "HtTp://k/x", {"HtTp", "", "", "k", "80", "/", "x", "", ""}},
        {__LINE__, current, "HTTPS://k/x", {"HTTPS", "", "", "k", "443", "/", "x", "", ""}},
        {__LINE__, current, "ftp://k/x", {"ftp", "", "", "k", "", "/", "x", "", ""}},
        {__LINE__, current, "ftp://k:21/x", {"ftp", "", "", "k", "21", "/", "x", "", ""}},
        {__LINE__, current, "http://k:8080/x", {"http", "", "", "k", "8080", "/", "x", "", ""}},
        {__LINE__, current, "http://k:/x", {"http", "", "", "k", "80", "/", "x", "", ""}},
        {__LINE__, current, "http://k:abc/", {"http", "", "", "k", "abc", "/", "", "", ""}},
        // An absolute address that names no host keeps a non-standard current port.
        {__LINE__, current, "http:///x", {"http", "", "", "", "8080", "/", "x", "", ""}},
        // Nothing requested yet: no host, so only the path is known.
        {__LINE__, Address{}, "", {"http", "", "", "", "80", "/", "", "", ""}},
        {__LINE__, Address{}, "www.example.com", {"http", "", "", "", "80", "/", "www.example.com", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ResolveAddress(c.from, c.text), c.want);
    }
}

// With https allowed, a relative address on a secure page stays secure; an absolute one brings
// its own scheme, and a plain page's relative address stays plain.
TEST(ResolveAddress, KeepsHttpsForRelativeAddressesWhenAsked) {
    // Port 443 is the default of this scheme and 8443 is not, so the two rows show the port
    // following the scheme: when "c" falls back to http, 443 turns into 80.
    const Address secure{"HTTPS", "", "", "h", "443", "/a/", "b", "", ""};
    const Address securePort{"https", "", "", "h", "8443", "/a/", "b", "", ""};
    const Address plain{"http", "", "", "h", "80", "/a/", "b", "", ""};
    struct Case {
        int line;
        Address from;
        std::string_view text;
        bool keepHttps;
        Address want;
    };
    const Case cases[] = {
        {__LINE__, secure, "c", true, {"HTTPS", "", "", "h", "443", "/a/", "c", "", ""}},
        {__LINE__, secure, "/c", true, {"HTTPS", "", "", "h", "443", "/", "c", "", ""}},
        {__LINE__, secure, "", true, {"HTTPS", "", "", "h", "443", "/a/", "", "", ""}},
        {__LINE__, securePort, "c", true, {"https", "", "", "h", "8443", "/a/", "c", "", ""}},
        {__LINE__, secure, "http://k/c", true, {"http", "", "", "k", "80", "/", "c", "", ""}},
        {__LINE__, plain, "c", true, {"http", "", "", "h", "80", "/a/", "c", "", ""}},
        {__LINE__, secure, "c", false, {"http", "", "", "h", "80", "/a/", "c", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ResolveAddress(c.from, c.text, c.keepHttps), c.want);
    }
}

TEST(AddressText, LeavesOutUserPasswordAndFragment) {
    // The port is written with its colon only when there is one, as the empty port of the next
    // check shows. Scheme and host keep their letter case.
    EXPECT_EQ(AddressText({"HTTP", "u", "p", "Host", "81", "/d/", "doc", "?q", "frag"}), "HTTP://Host:81/d/doc?q");
    EXPECT_EQ(AddressText({"http", "", "", "h", "", "/", "", "", ""}), "http://h/");
}

TEST(RemoveDotSegments, FollowsTheSteps) {
    struct Case {
        int line;
        std::string_view in, want;
    };
    // Two rows share each source line here, so the trace narrows a failure to a pair and the
    // printed values tell which. In "/a/b/c/./../../g" the "." vanishes and the two ".." take away
    // "c" and "b", leaving "/a/g". A ".." at the root has nothing to remove, a final dot segment
    // leaves its slash, and the empty segment in "/a//b/../c" survives.
    const Case cases[] = {
        {__LINE__, "/a/b/c/./../../g", "/a/g"}, {__LINE__, "mid/content=5/../6", "mid/6"},
        {__LINE__, "/../../x", "/x"},           {__LINE__, "/a//b/../c", "/a//c"},
        {__LINE__, "/a/b/..", "/a/"},           {__LINE__, "/a/.", "/a/"},
        {__LINE__, "/.../x", "/.../x"},         {__LINE__, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(RemoveDotSegments(c.in), c.want);
    }
    // Merging replaces what follows the last slash of the first path, here "c". An empty first
    // path still yields a rooted result.
    EXPECT_EQ(MergePaths("/a/b/c", "g"), "/a/b/g");
    EXPECT_EQ(MergePaths("", "g"), "/g");
}

// RFC 3986 section 5.4 against its base, with our rules where they differ (marked "ours"): only
// "scheme://" is absolute, an empty address (or a fragment alone) asks for the current directory,
// the fragment is dropped, and the path of an address that names a host is at least "/".
TEST(ResolveAddress, TheExamplesOfThePublishedRules) {
    // Resolving from an empty address fills in port 80 and splits the path into directory "/b/c/"
    // and document "d;p", which the rows below keep or replace.
    const Address base = ResolveAddress({}, "http://a/b/c/d;p?q");
    struct Case {
        int line;
        std::string_view reference, want;
    };
    // "../../../g" climbs once more than "/b/c/" is deep and still ends at "/g". "http:g" repeats
    // the base's scheme without "//" and is read as the path "g", while "g:h" is kept whole as a
    // path. Dot segments are removed from the path only, so "g?y/./x" keeps its query unchanged.
    const Case cases[] = {
        // Section 5.4.1, normal examples.
        {__LINE__, "g:h", "http://a/b/c/g:h"},  // ours
        {__LINE__, "g", "http://a/b/c/g"},
        {__LINE__, "./g", "http://a/b/c/g"},
        {__LINE__, "g/", "http://a/b/c/g/"},
        {__LINE__, "/g", "http://a/g"},
        {__LINE__, "//g", "http://g/"},
        {__LINE__, "?y", "http://a/b/c/d;p?y"},
        {__LINE__, "g?y", "http://a/b/c/g?y"},
        {__LINE__, "#s", "http://a/b/c/"},  // ours
        {__LINE__, "g#s", "http://a/b/c/g"},
        {__LINE__, "g?y#s", "http://a/b/c/g?y"},
        {__LINE__, ";x", "http://a/b/c/;x"},
        {__LINE__, "g;x", "http://a/b/c/g;x"},
        {__LINE__, "g;x?y#s", "http://a/b/c/g;x?y"},
        {__LINE__, "", "http://a/b/c/"},  // ours
        {__LINE__, ".", "http://a/b/c/"},
        {__LINE__, "./", "http://a/b/c/"},
        {__LINE__, "..", "http://a/b/"},
        {__LINE__, "../", "http://a/b/"},
        {__LINE__, "../g", "http://a/b/g"},
        {__LINE__, "../..", "http://a/"},
        {__LINE__, "../../", "http://a/"},
        {__LINE__, "../../g", "http://a/g"},
        // Section 5.4.2, abnormal examples.
        {__LINE__, "../../../g", "http://a/g"},
        {__LINE__, "../../../../g", "http://a/g"},
        {__LINE__, "/./g", "http://a/g"},
        {__LINE__, "/../g", "http://a/g"},
        {__LINE__, "g.", "http://a/b/c/g."},
        {__LINE__, ".g", "http://a/b/c/.g"},
        {__LINE__, "g..", "http://a/b/c/g.."},
        {__LINE__, "..g", "http://a/b/c/..g"},
        {__LINE__, "./../g", "http://a/b/g"},
        {__LINE__, "./g/.", "http://a/b/c/g/"},
        {__LINE__, "g/./h", "http://a/b/c/g/h"},
        {__LINE__, "g/../h", "http://a/b/c/h"},
        {__LINE__, "g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {__LINE__, "g;x=1/../y", "http://a/b/c/y"},
        {__LINE__, "g?y/./x", "http://a/b/c/g?y/./x"},
        {__LINE__, "g?y/../x", "http://a/b/c/g?y/../x"},
        {__LINE__, "g#s/./x", "http://a/b/c/g"},
        {__LINE__, "g#s/../x", "http://a/b/c/g"},
        {__LINE__, "http:g", "http://a/b/c/g"},  // the non-strict form
        // The shapes of redirects that the rules above must get right.
        {__LINE__, "HTTP:g", "http://a/b/c/g"},
        {__LINE__, "mailto:x", "http://a/b/c/mailto:x"},
        {__LINE__, "localhost:8080/p", "http://a/b/c/localhost:8080/p"},
        {__LINE__, "/out/https://shop.example/p", "http://a/out/https://shop.example/p"},
        {__LINE__, "//shop.example:8080/p?q", "http://shop.example:8080/p?q"},
        {__LINE__, "\\\\shop.example\\p", "http://shop.example/p"},
        {__LINE__, "/a/../b", "http://a/b"},
        {__LINE__, "\\x\\..\\y", "http://a/y"},
        {__LINE__, "?", "http://a/b/c/d;p?"},
        {__LINE__, "HTTP://A/B/../C", "HTTP://A/C"},
        {__LINE__, "http://a", "http://a/"},
        {__LINE__, "http://a/x/../../", "http://a/"},
        {__LINE__, "/summer sale/日本.html", "http://a/summer sale/日本.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // DestinationText drops the fragment and the filled-in port 80, which is why the wanted
        // strings have neither.
        EXPECT_EQ(DestinationText(ResolveAddress(base, c.reference)), c.want);
    }
}

TEST(ResolveAddress, AQueryKeepsTheDocumentAndBeginsAtTheFirstQuestionMark) {
    const Address item = ResolveAddress({}, "http://shop.example/c/item.html");
    // A reference that begins with its query keeps "item.html"; one with a path, like "land"
    // below, replaces the document.
    EXPECT_EQ(DestinationText(ResolveAddress(item, "?id=7")), "http://shop.example/c/item.html?id=7");
    // The "=" does not start a query: "/r/aff=42/" is the directory and only "go" is the document.
    const Address tracker = ResolveAddress({}, "http://t.example/r/aff=42/go");
    EXPECT_EQ(DestinationText(ResolveAddress(tracker, "land")), "http://t.example/r/aff=42/land");
    const Address secure = ResolveAddress({}, "HTTPS://s.example:8443/a/b");
    // "//k/x" takes the scheme of the current address but not its port 8443, which belongs to the
    // old host. The new host gets the default port of https, and that is left out of the text.
    EXPECT_EQ(DestinationText(ResolveAddress(secure, "//k/x", true)), "HTTPS://k/x");
    // The scheme matches the current one regardless of case and no "//" follows, so this is the
    // relative path "c". Host, port 8443 and the "HTTPS" spelling come from the current address.
    EXPECT_EQ(DestinationText(ResolveAddress(secure, "https:c", true)), "HTTPS://s.example:8443/a/c");
}

TEST(DestinationText, LeavesOutOnlyTheSchemesDefaultPort) {
    struct Case {
        int line;
        std::string_view scheme, port, query, want;
    };
    // The port is compared as a number, so "0000080" counts as 80 and is left out for http. "x80"
    // is no number and stays, as does 80 for https, whose default is 443, and for ftp.
    const Case cases[] = {
        {__LINE__, "http", "80", "", "http://h/x:80/"},
        {__LINE__, "http", "080", "", "http://h/x:80/"},
        {__LINE__, "HTTP", "0000080", "", "HTTP://h/x:80/"},
        {__LINE__, "http", "8080", "", "http://h:8080/x:80/"},
        {__LINE__, "http", "443", "", "http://h:443/x:80/"},
        {__LINE__, "https", "443", "", "https://h/x:80/"},
        {__LINE__, "HTTPS", "0443", "", "HTTPS://h/x:80/"},
        {__LINE__, "https", "80", "", "https://h:80/x:80/"},
        {__LINE__, "http", "", "", "http://h/x:80/"},
        {__LINE__, "http", "x80", "", "http://h:x80/x:80/"},
        {__LINE__, "ftp", "80", "", "ftp://h:80/x:80/"},
        {__LINE__, "http", "80", "?next=http://x.example:8000/cart", "http://h/x:80/?next=http://x.example:8000/cart"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The directory itself contains ":80", so a version that cut the port out of the finished
        // text would damage the path and fail here.
        const Address address{std::string(c.scheme), "", "", "h", std::string(c.port), "/x:80/", "",
                              std::string(c.query),  ""};
        EXPECT_EQ(DestinationText(address), c.want);
    }
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// A group of addresses starts exactly where resolving stops depending on the address before.
TEST(IsAbsoluteAddress, OnlySchemeSlashSlashStandsAlone) {
    struct Case {
        int line;
        std::string_view text;
        bool want;
    };
    const Case cases[] = {
        {__LINE__, "http://h/a", true},
        {__LINE__, "HTTPS://h", true},
        {__LINE__, "ftp://h/", true},
        {__LINE__, "http:\\\\h\\a", true},
        {__LINE__, "http:/\\h", true},
        {__LINE__, "http://", true},
        {__LINE__, "//h/a", false},
        {__LINE__, "http:/h", false},
        {__LINE__, "http:h", false},
        {__LINE__, "h/a", false},
        {__LINE__, "/a://b", false},
        {__LINE__, "a?b=http://h", false},
        {__LINE__, "#http://h", false},
        {__LINE__, " http://h", false},
        {__LINE__, "1http://h", false},
        {__LINE__, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The text is added because true against false alone says little about the failing
        // address.
        EXPECT_EQ(IsAbsoluteAddress(c.text), c.want) << c.text;
    }
}

}  // namespace
}  // namespace morvane
