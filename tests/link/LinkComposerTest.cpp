/*
 * Checks the exact bytes ComposeLink returns for a LinkRequest, in the classic form and in today's
 * form. Small helpers build the expected lines from values that are already escaped, so a table
 * row shows the raw field on one side and its escaped text on the other. Requests that name no
 * form get the classic one, and Today() builds those for the other. In both forms an empty address
 * gives an empty result.
 */
#include <gtest/gtest.h>

#include <string>

#include "link/LinkComposer.h"

namespace morvane {
namespace {

// Everything between the status text and the link body. It starts with the apostrophe that closes
// the script string, so a status text that is not escaped would end that string early.
constexpr std::string_view kMiddle = "'; return true\" onMouseOut=\"window.status=''; return true\">";

// Arguments go in as they are, so callers pass the escaped spelling. An image link uses this too,
// with the whole IMG tag as its body.
std::string TextLinkTo(std::string_view address, std::string_view status, std::string_view body) {
    return "<A href=\"" + std::string(address) + "\" target=\"_blank\" onMouseOver=\"window.status='" +
           std::string(status) + std::string(kMiddle) + std::string(body) + "</A>";
}

TEST(ComposeLink, TextAndImageLinksToTheByte) {
    const std::string text = ComposeLink({"a", "s", LinkType::Text, "T"});
    EXPECT_EQ(text,
              "<A href=\"a\" target=\"_blank\" onMouseOver=\"window.status='s'; return true\" "
              "onMouseOut=\"window.status=''; return true\">T</A>");
    // The three fields take one byte each, which leaves 118 bytes of fixed text.
    EXPECT_EQ(text.size(), 121u);

    const std::string image = ComposeLink({"a", "s", LinkType::Image, "i"});
    EXPECT_EQ(image,
              "<A href=\"a\" target=\"_blank\" onMouseOver=\"window.status='s'; return true\" "
              "onMouseOut=\"window.status=''; return true\"><IMG src=\"i\" border=\"0\"></A>");
    // The IMG tag adds 23 fixed bytes to the 118 of a text link: 141 + 3 = 144.
    EXPECT_EQ(image.size(), 144u);
}

TEST(ComposeLink, EmptyAddressGivesNothingWhateverElse) {
    EXPECT_EQ(ComposeLink({"", "s", LinkType::Text, "T"}), "");
    EXPECT_EQ(ComposeLink({"", "s", LinkType::Image, "i"}), "");
    // A default request has an empty address as well, so it needs no field set to be valid input.
    EXPECT_EQ(ComposeLink({}), "");
}

struct Case {
    int line;
    LinkRequest request;
    // Owns its text because the helpers return temporary strings; a string_view here would dangle
    // once the table is built.
    std::string want;
};

TEST(ComposeLink, Fields) {
    // Only the address decides whether there is a line: a single space counts as an address, and
    // an empty status or content just leaves its place empty.
    const Case cases[] = {
        {__LINE__, {" ", "s", LinkType::Text, "T"}, TextLinkTo(" ", "s", "T")},
        {__LINE__, {"a", "", LinkType::Text, "T"}, TextLinkTo("a", "", "T")},
        {__LINE__, {"a", "s", LinkType::Text, ""}, TextLinkTo("a", "s", "")},
        {__LINE__, {"a", "s", LinkType::Image, ""}, TextLinkTo("a", "s", "<IMG src=\"\" border=\"0\">")},
        {__LINE__, {"a", "s", LinkType::Text, "1<2 & A*"}, TextLinkTo("a", "s", "1&lt;2 &amp; &Aring;")},
        // Only a text link's content is escaped for HTML: "&" and "<" pass elsewhere.
        {__LINE__,
         {"a", "s", LinkType::Image, "i.png?a=1&b<2"},
         TextLinkTo("a", "s", "<IMG src=\"i.png?a=1&b<2\" border=\"0\">")},
        {__LINE__, {"h?x=1&y=<2>", "p?a&b<c>", LinkType::Text, "T"}, TextLinkTo("h?x=1&y=<2>", "p?a&b<c>", "T")},
        {__LINE__, {"a", "ステータス", LinkType::Text, "リンク文章"}, TextLinkTo("a", "ステータス", "リンク文章")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ComposeLink(c.request), c.want);
    }
}

TEST(ComposeLink, LengthsFollowTheFixedPieces) {
    EXPECT_EQ(ComposeLink({"a", "", LinkType::Text, "T"}).size(), 120u);
    const LinkRequest text{"addr", "status", LinkType::Text, "<b>"};
    // The body is counted after escaping: "<b>" grows from 3 to 9 bytes, so the line has 118 + 4 +
    // 6 + 9 = 137.
    EXPECT_EQ(ComposeLink(text).size(), 118u + 4 + 6 + std::string("&lt;b&gt;").size());
    const LinkRequest image{"addr", "status", LinkType::Image, "img"};
    EXPECT_EQ(ComposeLink(image).size(), 141u + 4 + 6 + 3);
}

// A quote, backslash or line break must not end the script string, the attribute or the line.
TEST(ComposeLink, EscapesWhatWouldEndTheStringOrAttribute) {
    // The status text is escaped for the script string and for the attribute around it. For \' the
    // backslash is doubled and the apostrophe gets its own, giving \\\'; if the first were left
    // single, it would pair with the added one and free the apostrophe. Addresses sit in no script
    // string, so their apostrophes and backslashes pass, and their line breaks become %0D%0A
    // instead of \r\n.
    const Case cases[] = {
        {__LINE__, {"a", "it's", LinkType::Text, "T"}, TextLinkTo("a", "it\\'s", "T")},
        {__LINE__, {"a", "c:\\dir", LinkType::Text, "T"}, TextLinkTo("a", "c:\\\\dir", "T")},
        {__LINE__, {"a", "\\'", LinkType::Text, "T"}, TextLinkTo("a", "\\\\\\'", "T")},
        {__LINE__, {"a", "x\" onclick=\"y", LinkType::Text, "T"}, TextLinkTo("a", "x&quot; onclick=&quot;y", "T")},
        {__LINE__, {"a", "1\r\n2", LinkType::Text, "T"}, TextLinkTo("a", "1\\r\\n2", "T")},
        {__LINE__, {"a\"b\r\nc", "s", LinkType::Text, "T"}, TextLinkTo("a&quot;b%0D%0Ac", "s", "T")},
        {__LINE__, {"a'\\", "s", LinkType::Text, "T"}, TextLinkTo("a'\\", "s", "T")},
        {__LINE__,
         {"a", "s", LinkType::Image, "i\"\r\n'"},
         TextLinkTo("a", "s", "<IMG src=\"i&quot;%0D%0A'\" border=\"0\">")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ComposeLink(c.request), c.want);
    }
}

LinkRequest Today(std::string address, std::string status, LinkType kind, std::string content) {
    return {std::move(address), std::move(status), kind, std::move(content), LinkForm::Today};
}

// The start tag of today's form up to the title, which follows only for a status text.
std::string TodayStart(std::string_view href) {
    // Takes the address already escaped and leaves the tag open, so each expected value adds the
    // title, if there is one, and the closing ">".
    return "<a href=\"" + std::string(href) + "\" target=\"_blank\" rel=\"sponsored noopener\"";
}

TEST(ComposeLink, TodayFormToTheByte) {
    EXPECT_EQ(ComposeLink(Today("a", "s", LinkType::Text, "T")),
              "<a href=\"a\" target=\"_blank\" rel=\"sponsored noopener\" title=\"s\">T</a>");
    // The status text appears twice in an image link, as the title and as the image's alt.
    EXPECT_EQ(ComposeLink(Today("a", "s", LinkType::Image, "i")),
              "<a href=\"a\" target=\"_blank\" rel=\"sponsored noopener\" title=\"s\"><img src=\"i\" alt=\"s\"></a>");
    EXPECT_EQ(ComposeLink(Today("", "s", LinkType::Text, "T")), "");
    EXPECT_EQ(ComposeLink(Today("", "s", LinkType::Image, "i")), "");
}

// Every attribute value must read back as the field; the text body is enc_esc's.
TEST(ComposeLink, TodayFormEscapes) {
    // Line breaks become &#13;&#10; in attributes and in the body alike. An HTML parser turns a
    // plain CR LF into a single LF, so only the references bring both characters back.
    const Case cases[] = {
        {__LINE__, Today(" ", "s", LinkType::Text, "T"), TodayStart(" ") + " title=\"s\">T</a>"},
        // No status text: no title, and the image is named by the address.
        {__LINE__, Today("a", "", LinkType::Text, "T"), TodayStart("a") + ">T</a>"},
        {__LINE__, Today("h?x=1&y=2", "", LinkType::Image, "i"),
         TodayStart("h?x=1&amp;y=2") + "><img src=\"i\" alt=\"h?x=1&amp;y=2\"></a>"},
        {__LINE__, Today("a", "s", LinkType::Text, ""), TodayStart("a") + " title=\"s\"></a>"},
        {__LINE__, Today("a", "s", LinkType::Image, ""), TodayStart("a") + " title=\"s\"><img src=\"\" alt=\"s\"></a>"},
        {__LINE__, Today("a", "", LinkType::Image, ""), TodayStart("a") + "><img src=\"\" alt=\"a\"></a>"},
        {__LINE__, Today("h?a=1&b=<2>", "p&q<r>", LinkType::Image, "i.png?a=1&b=2"),
         TodayStart("h?a=1&amp;b=&lt;2&gt;") +
             " title=\"p&amp;q&lt;r&gt;\"><img src=\"i.png?a=1&amp;b=2\" alt=\"p&amp;q&lt;r&gt;\"></a>"},
        {__LINE__, Today("a\"b", "x\" onclick=\"y", LinkType::Image, "i\"><script>"),
         TodayStart("a&quot;b") + " title=\"x&quot; onclick=&quot;y\"><img src=\"i&quot;&gt;&lt;script&gt;\" "
                                  "alt=\"x&quot; onclick=&quot;y\"></a>"},
        // Apostrophes and backslashes end nothing in a double-quoted attribute.
        {__LINE__, Today("a'\\", "it's c:\\", LinkType::Text, "it's"),
         TodayStart("a'\\") + " title=\"it's c:\\\">it&apos;s</a>"},
        {__LINE__, Today("a\r\nb", "1\r\n2", LinkType::Text, "x\r\ny"),
         TodayStart("a&#13;&#10;b") + " title=\"1&#13;&#10;2\">x&#13;&#10;y</a>"},
        // An entity in a field is text, so its "&" is escaped too.
        {__LINE__, Today("a", "&amp;", LinkType::Text, "&amp;"),
         TodayStart("a") + " title=\"&amp;amp;\">&amp;amp;</a>"},
        {__LINE__, Today("a", "s", LinkType::Text, "1<2 & A* a*"),
         TodayStart("a") + " title=\"s\">1&lt;2 &amp; &Aring; &aring;</a>"},
        {__LINE__, Today("https://例え.jp/", "ステータス", LinkType::Text, "リンク文章"),
         TodayStart("https://例え.jp/") + " title=\"ステータス\">リンク文章</a>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ComposeLink(c.request), c.want);
    }
}

}  // namespace
}  // namespace morvane
