#include "link/LinkComposer.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane {
namespace {

constexpr std::string_view kMiddle = "'; return true\" onMouseOut=\"window.status=''; return true\">";

std::string TextLinkTo(std::string_view address, std::string_view status, std::string_view body) {
    return "<A href=\"" + std::string(address) + "\" target=\"_blank\" onMouseOver=\"window.status='" +
           std::string(status) + std::string(kMiddle) + std::string(body) + "</A>";
}

TEST(ComposeLink, TextAndImageLinksToTheByte) {
    const std::string text = ComposeLink({"a", "s", LinkType::Text, "T"});
    EXPECT_EQ(text,
              "<A href=\"a\" target=\"_blank\" onMouseOver=\"window.status='s'; return true\" "
              "onMouseOut=\"window.status=''; return true\">T</A>");
    EXPECT_EQ(text.size(), 121u);

    const std::string image = ComposeLink({"a", "s", LinkType::Image, "i"});
    EXPECT_EQ(image,
              "<A href=\"a\" target=\"_blank\" onMouseOver=\"window.status='s'; return true\" "
              "onMouseOut=\"window.status=''; return true\"><IMG src=\"i\" border=\"0\"></A>");
    EXPECT_EQ(image.size(), 144u);
}

TEST(ComposeLink, EmptyAddressGivesNothingWhateverElse) {
    EXPECT_EQ(ComposeLink({"", "s", LinkType::Text, "T"}), "");
    EXPECT_EQ(ComposeLink({"", "s", LinkType::Image, "i"}), "");
    EXPECT_EQ(ComposeLink({}), "");
}

struct Case {
    int line;
    LinkRequest request;
    std::string want;
};

TEST(ComposeLink, Fields) {
    const Case cases[] = {
        {__LINE__, {" ", "s", LinkType::Text, "T"}, TextLinkTo(" ", "s", "T")},
        {__LINE__, {"a", "", LinkType::Text, "T"}, TextLinkTo("a", "", "T")},
        {__LINE__, {"a", "s", LinkType::Text, ""}, TextLinkTo("a", "s", "")},
        {__LINE__, {"a", "s", LinkType::Image, ""}, TextLinkTo("a", "s", "<IMG src=\"\" border=\"0\">")},
        {__LINE__, {"a", "s", LinkType::Text, "1<2 & A*"}, TextLinkTo("a", "s", "1&lt;2 &amp; &Aring;")},
        // Only a text link's content is escaped for HTML: "&" and "<" pass elsewhere.
        {__LINE__, {"a", "s", LinkType::Image, "i.png?a=1&b<2"}, TextLinkTo("a", "s", "<IMG src=\"i.png?a=1&b<2\" border=\"0\">")},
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
    EXPECT_EQ(ComposeLink(text).size(), 118u + 4 + 6 + std::string("&lt;b&gt;").size());
    const LinkRequest image{"addr", "status", LinkType::Image, "img"};
    EXPECT_EQ(ComposeLink(image).size(), 141u + 4 + 6 + 3);
}

// A quote, backslash or line break must not end the script string, the attribute or the line.
TEST(ComposeLink, EscapesWhatWouldEndTheStringOrAttribute) {
    const Case cases[] = {
        {__LINE__, {"a", "it's", LinkType::Text, "T"}, TextLinkTo("a", "it\\'s", "T")},
        {__LINE__, {"a", "c:\\dir", LinkType::Text, "T"}, TextLinkTo("a", "c:\\\\dir", "T")},
        {__LINE__, {"a", "\\'", LinkType::Text, "T"}, TextLinkTo("a", "\\\\\\'", "T")},
        {__LINE__, {"a", "x\" onclick=\"y", LinkType::Text, "T"}, TextLinkTo("a", "x&quot; onclick=&quot;y", "T")},
        {__LINE__, {"a", "1\r\n2", LinkType::Text, "T"}, TextLinkTo("a", "1\\r\\n2", "T")},
        {__LINE__, {"a\"b\r\nc", "s", LinkType::Text, "T"}, TextLinkTo("a&quot;b%0D%0Ac", "s", "T")},
        {__LINE__, {"a'\\", "s", LinkType::Text, "T"}, TextLinkTo("a'\\", "s", "T")},
        {__LINE__, {"a", "s", LinkType::Image, "i\"\r\n'"}, TextLinkTo("a", "s", "<IMG src=\"i&quot;%0D%0A'\" border=\"0\">")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ComposeLink(c.request), c.want);
    }
}

}  // namespace
}  // namespace morvane
