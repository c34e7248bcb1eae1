/*
 * Checks how address text is split into parts, resolved against a current address and written out
 * again. SplitAddress only cuts the text up, while ResolveAddress also fills in the scheme, port
 * and directory and takes what a relative address lacks from the current one. MergeDirectory is
 * tested by itself for the handling of dot segments, and AddressText for what it leaves out. Most
 * tests are tables whose rows compare whole Address values, so a part that should be empty is
 * checked as well.
 */
#include <gtest/gtest.h>

#include "lookup/Address.h"
#include "lookup/RelativePath.h"

namespace morvane {

void PrintTo(const Address& a, std::ostream* os) {
    *os << '{' << a.Scheme << '|' << a.UserName << '|' << a.Password << '|' << a.Host << '|' << a.Port << '|'
        << a.Directory << '|' << a.Document << '|' << a.Query << '|' << a.Fragment << '}';
}

namespace {

TEST(SplitAddress, SplitsEveryPart) {
    struct Case {
        int line;
        std::string_view text;
        Address want;
    };
    // The query keeps its leading "?" but the fragment loses its "#". An "=" in the document
    // starts the query too, so "p=1/x" gives "p" and "=1/x". The last "@" ends the user name,
    // colons inside brackets belong to the host, and "://" after a "?" makes no scheme.
    // Backslashes become slashes, while letter case is kept.
    const Case cases[] = {
        {__LINE__, "http://u:p@h:81/a/b.html?x=1#f", {"http", "u", "p", "h", "81", "/a/", "b.html", "?x=1", "f"}},
        {__LINE__, "http://h", {"http", "", "", "h", "", "", "", "", ""}},
        {__LINE__, "HTTP://H/", {"HTTP", "", "", "H", "", "/", "", "", ""}},
        {__LINE__, "http://h?q", {"http", "", "", "h", "", "", "", "?q", ""}},
        {__LINE__, "http://h/p=1/x", {"http", "", "", "h", "", "/", "p", "=1/x", ""}},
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
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitAddress(c.text), c.want);
    }
}

TEST(ResolveAddress, FollowsTheResolvingRules) {
    // Every part is filled in, so the rows show what a relative address inherits (user, password,
    // host, port, directory) and what it drops (document, query, fragment).
    const Address current{"HTTP", "u", "p", "h", "8080", "/a/b/", "c.html", "?q", "f"};
    const Address onPort80{"http", "", "", "h", "80", "/a/", "", "", ""};
    const Address onPort443{"http", "", "", "h", "443", "/a/", "", "", ""};
    const Address onPort0{"http", "", "", "h", "0", "/a/", "", "", ""};
    const Address noPort{"http", "", "", "h", "x1", "/a/", "", "", ""};
    struct Case {
        int line;
        // A reference lets the rows share the addresses above. The Address{} temporaries in the
        // last rows live as long as the table, because brace initialization extends them.
        const Address& from;
        std::string_view text;
        Address want;
    };
    // Dot segments are folded only when the path is joined to the current directory: "../x" from
    // /a/b/ gives /a/ and x, but the rooted "/x/../y/" stays as written. A last segment of "." or
    // ".." counts as a directory and leaves the document empty.
    const Case cases[] = {
        // Relative: host kept, scheme http, non-standard port kept, document and query replaced.
        {__LINE__, current, "", {"http", "u", "p", "h", "8080", "/a/b/", "", "", ""}},
        {__LINE__, current, "d.html", {"http", "u", "p", "h", "8080", "/a/b/", "d.html", "", ""}},
        {__LINE__, current, "x/y?z#w", {"http", "u", "p", "h", "8080", "/a/b/x/", "y", "?z", "w"}},
        {__LINE__, current, "/root", {"http", "u", "p", "h", "8080", "/", "root", "", ""}},
        {__LINE__, current, "/x/../y/", {"http", "u", "p", "h", "8080", "/x/../y/", "", "", ""}},
        {__LINE__, current, "../x", {"http", "u", "p", "h", "8080", "/a/", "x", "", ""}},
        {__LINE__, current, "../../../../x", {"http", "u", "p", "h", "8080", "/", "x", "", ""}},
        {__LINE__, current, "./x/./y", {"http", "u", "p", "h", "8080", "/a/b/x/", "y", "", ""}},
        {__LINE__, current, "..", {"http", "u", "p", "h", "8080", "/a/", "", "", ""}},
        {__LINE__, current, ".", {"http", "u", "p", "h", "8080", "/a/b/", "", "", ""}},
        {__LINE__, current, "?only", {"http", "u", "p", "h", "8080", "/a/b/", "", "?only", ""}},
        {__LINE__, current, "\\x\\y", {"http", "u", "p", "h", "8080", "/x/", "y", "", ""}},
        {__LINE__, current, "/out?to=http://x/", {"http", "u", "p", "h", "8080", "/", "out", "?to=http://x/", ""}},
        {__LINE__, current, "go=http://x/", {"http", "u", "p", "h", "8080", "/a/b/", "go", "=http://x/", ""}},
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
        // Without the third argument a relative address gets the scheme http, even from a secure
        // page.
        EXPECT_EQ(ResolveAddress(c.from, c.text), c.want);
    }
}

// With https allowed, a relative address on a secure page stays secure; an absolute one brings
// its own scheme, and a plain page's relative address stays plain.
TEST(ResolveAddress, KeepsHttpsForRelativeAddressesWhenAsked) {
    // The capitals show that the scheme is compared without regard to case and then passed on in
    // its own spelling.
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
    // Port and scheme change together. In the last row https is not kept, so port 443 gives way to
    // 80; a relative address with https kept holds on to 443, or to a port of its own such as
    // 8443.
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
    EXPECT_EQ(AddressText({"HTTP", "u", "p", "Host", "81", "/d/", "doc", "?q", "frag"}), "HTTP://Host:81/d/doc?q");
    // An empty port leaves out its colon as well.
    EXPECT_EQ(AddressText({"http", "", "", "h", "", "/", "", "", ""}), "http://h/");
}

TEST(MergeDirectory, NeverClimbsAboveTheRootAndKeepsEmptySegments) {
    // Passed by reference, since the call may change it. It stays "x" through the next three calls
    // because an ordinary name is no dot segment.
    std::string document = "x";
    // Two steps up from /a/b/ reach the root and the third has no effect, so only c/ is added.
    EXPECT_EQ(MergeDirectory("/a/b/", "../../../c/", document), "/c/");
    EXPECT_EQ(MergeDirectory("/a//b/", "c/", document), "/a//b/c/");
    // An empty current directory counts as the root.
    EXPECT_EQ(MergeDirectory("", "c/", document), "/c/");
    EXPECT_EQ(document, "x");
    // A document of ".." is really a step up, so it moves into the directory and the document is
    // emptied. Otherwise the ".." would be left at the end of the resolved path.
    document = "..";
    EXPECT_EQ(MergeDirectory("/a/b/", "", document), "/a/");
    EXPECT_EQ(document, "");
}

}  // namespace
}  // namespace morvane
