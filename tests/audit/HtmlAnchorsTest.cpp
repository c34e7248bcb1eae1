/*
 * Feeds small pages to FindAnchors and checks which links it reports, with their form, decoded
 * address and status text, and position. Pages come from a table, from the link composer for a
 * round trip, and from broken or deeply nested markup. Links that are not reported as anchors must
 * still show up in the count of other links.
 */
#include "audit/HtmlAnchors.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "audit/AuditError.h"
#include "link/LinkComposer.h"

namespace morvane::audit {
namespace {

struct Case {
    int line;
    std::string_view html;
    AnchorForm form;
    std::string_view address, status;
    bool inPlace;  // the status text's bytes can be replaced in place
};

TEST(FindAnchors, ReadsBothFormsBackAsTheBrowserWould) {
    const Case cases[] = {
        {__LINE__, R"(<A href="http://a/" target="_blank" onMouseOver="window.status='http://b/'; return true" onMouseOut="window.status=''; return true">T</A>)",
         AnchorForm::Classic, "http://a/", "http://b/", true},
        {__LINE__, R"(<a href="http://a/?x=1&amp;y=2" onmouseover="window.status='it\'s \\ &quot;q&quot;'">T</a>)",
         AnchorForm::Classic, "http://a/?x=1&y=2", "it's \\ \"q\"", true},
        {__LINE__, R"(<a href='http://a/' onmouseover='window.status="http://b/"'>T</a>)", AnchorForm::Classic,
         "http://a/", "http://b/", false},
        {__LINE__, "<a\r\n href=\"http://a/\"\r\n onMouseOver=\"window.status = 'x';\">T</a>", AnchorForm::Classic,
         "http://a/", "x", true},
        {__LINE__, R"(<a href="http://a/" rel="noopener Sponsored" title="http://b/?c=1&amp;d=&quot;">T</a>)",
         AnchorForm::Today, "http://a/", "http://b/?c=1&d=\"", true},
        {__LINE__, R"(<a href="http://a/" rel="sponsored" title=x>T</a>)", AnchorForm::Today, "http://a/", "x", false},
        {__LINE__, R"(<a href="http://a/" rel="sponsored">T</a>)", AnchorForm::Today, "http://a/", "", false},
        {__LINE__, R"(<a href="http://a/" onmouseover="window.statusbar='x'" rel="sponsored" title="t">T</a>)",
         AnchorForm::Today, "http://a/", "t", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const PageAnchors page = FindAnchors(c.html, false);
        ASSERT_EQ(page.Anchors.size(), 1u);
        const FoundAnchor& anchor = page.Anchors[0];
        EXPECT_EQ(anchor.Form, c.form);
        EXPECT_EQ(anchor.Address, c.address);
        EXPECT_EQ(anchor.Status, c.status);
        // Only the double-quoted rows have a byte range; the single-quoted handler, the unquoted
        // title and the missing title have none.
        ASSERT_EQ(anchor.StatusBytes.has_value(), c.inPlace);
        if (c.inPlace) {
            // The range counts bytes of the page as given, so it cuts out the raw text, entities
            // and escapes included.
            EXPECT_EQ(c.html.substr(anchor.StatusBytes->Offset, anchor.StatusBytes->Length), anchor.StatusRaw);
        }
    }
}

// Whatever the composer writes, the audit reads the same fields back.
TEST(FindAnchors, ReadsBackWhatTheComposerWrote) {
    // These hold quotes, an ampersand and a backslash, then text outside ASCII, then nothing, then
    // a line break; each must come back unchanged in both forms.
    const std::string statuses[] = {"http://b/x?y='1'&z=\"2\"\\", "詳しくはこちら", "", "a\r\nb"};
    for (const LinkForm form : {LinkForm::Classic, LinkForm::Today}) {
        for (const std::string& status : statuses) {
            SCOPED_TRACE(status);
            const std::string line = ComposeLink({"http://a/?p=1&q=2", status, LinkType::Image, "i.png", form});
            const PageAnchors page = FindAnchors("<p>" + line + "</p>", false);
            ASSERT_EQ(page.Anchors.size(), 1u);
            EXPECT_EQ(page.Anchors[0].Address, "http://a/?p=1&q=2");
            EXPECT_EQ(page.Anchors[0].Status, status);
            EXPECT_EQ(page.Anchors[0].Form, form == LinkForm::Classic ? AnchorForm::Classic : AnchorForm::Today);
        }
    }
}

TEST(FindAnchors, CountsOtherLinksAndLooksThemUpOnlyWhenAsked) {
    const std::string_view html =
        R"(<a href="http://x/">1</a><a href="HTTPS://y/">2</a><a href="mailto:m">3</a><a name="n">4</a>)"
        R"(<a href="http://a/" rel="sponsored" title="t">5</a>)";
    const PageAnchors some = FindAnchors(html, false);
    EXPECT_EQ(some.Anchors.size(), 1u);
    EXPECT_EQ(some.OtherLinks, 3u);
    const PageAnchors all = FindAnchors(html, true);
    // When asked for, the http and https links join the sponsored one in page order, and only
    // mailto is left over. The a element without an address counts in neither run. The scheme
    // matches in any case, but the address is kept as written.
    ASSERT_EQ(all.Anchors.size(), 3u);
    EXPECT_EQ(all.Anchors[0].Form, AnchorForm::Link);
    EXPECT_EQ(all.Anchors[1].Address, "HTTPS://y/");
    EXPECT_EQ(all.OtherLinks, 1u);
}

TEST(FindAnchors, GivesLineAndByteColumnOfTheStartTag) {
    const std::string html = "\xEF\xBB\xBF<a href=\"http://a/\" rel=sponsored>x</a>\r\n\r\n  \xE3\x81\x82"
                             "<a\nhref=\"http://b/\" rel=sponsored>y</a>";
    const PageAnchors page = FindAnchors(html, false);
    ASSERT_EQ(page.Anchors.size(), 2u);
    EXPECT_EQ(page.Anchors[0].Line, 1u);
    EXPECT_EQ(page.Anchors[0].Column, 1u);
    EXPECT_EQ(page.Anchors[1].Line, 3u);
    EXPECT_EQ(page.Anchors[1].Column, 6u);
}

// Broken nesting makes the parser copy an open a element; the anchor is still counted once.
TEST(FindAnchors, CountsAnAnchorTheParserCopiesOnce) {
    const PageAnchors page =
        FindAnchors("<a href=\"http://a/\" rel=sponsored title=t><div>x</a><p><b>y</b><table><a href=z>", false);
    EXPECT_EQ(page.Anchors.size(), 1u);
    EXPECT_EQ(page.OtherLinks, 1u);
}

TEST(FindAnchors, SurvivesHostileMarkup) {
    // Opens 6000 nested elements, which must still be read, unlike the 10001 in the next test.
    std::string deep;
    for (int i = 0; i < 3000; ++i) deep += "<div><span>";
    deep += "<a href=\"http://a/\" rel=sponsored title=t>x</a>";
    const std::string inputs[] = {
        deep,
        std::string("<a href=\"http://a/\0\xFF\" rel=sponsored title=\"\x82\xA0\0\">", 40),
        "<a href=\"http://a/\" onmouseover=\"window.status='unterminated",
        "<a href=\"http://a/\" onmouseover=\"window.status=",
        "<a href",
    };
    for (const std::string& html : inputs) {
        SCOPED_TRACE(html.size());
        const PageAnchors page = FindAnchors(html, true);
        // A tag that is cut off may yield an anchor or none; what matters here is that the call
        // returns.
        EXPECT_LE(page.Anchors.size(), 1u);
    }
    EXPECT_EQ(FindAnchors(deep, false).Anchors.size(), 1u);
}

// The parser's work grows with the square of the depth: a page nested past the limit is refused
// at once rather than parsed for hours.
TEST(FindAnchors, RefusesPagesNestedTooDeeply) {
    std::string deep;
    for (int i = 0; i < 10001; ++i) deep += "<div>";
    EXPECT_THROW((void)FindAnchors(deep, false), AuditError);
    std::string wide;
    // There are 20000 real div tags here, but the depth does not grow: a new li ends the one
    // before, br holds nothing, each div is closed and the one in the comment is no element. The
    // limit must go by what stays open, not by the number of tags.
    for (int i = 0; i < 20000; ++i) wide += "<p><li><br><div></div><!-- <div> -->";
    EXPECT_NO_THROW((void)FindAnchors(wide, false));
}

}  // namespace
}  // namespace morvane::audit
