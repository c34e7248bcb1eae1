/*
 * Checks the two readers, UnescapeScriptString and UnescapeAttribute, against tables of fixed
 * results and against the escape functions they reverse. The tables settle what odd or unfinished
 * input gives, a loop over short texts shows that escaping and then unescaping loses nothing, and
 * the last test finds the same escaped text inside ComposeLink's output.
 */
#include "link/FieldEscape.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "link/LinkComposer.h"

namespace morvane {
namespace {

struct Case {
    int line;
    std::string_view in, want;
};

TEST(UnescapeScriptString, ReadsReferencesThenScriptEscapes) {
    // Unfinished input is no error: "\x41" gives "A", but "\x4" lacks a second hex digit and loses
    // only its backslash. References are read once, so "&amp;quot;" stops at "&quot;".
    const Case cases[] = {
        {__LINE__, "http://a/b?c=1&d=2", "http://a/b?c=1&d=2"},
        {__LINE__, "it\\'s", "it's"},
        {__LINE__, "a\\\\b", "a\\b"},
        {__LINE__, "&quot;q&quot;", "\"q\""},
        {__LINE__, "\\r\\n\\t", "\r\n\t"},
        {__LINE__, "\\x41\\x4", "Ax4"},
        {__LINE__, "&#39;&#x27;&apos;", "'''"},
        {__LINE__, "&#12354;", "\xE3\x81\x82"},
        {__LINE__, "&#0;&#99999999999;", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {__LINE__, "&nbsp;&quot&#;&#x;", "&nbsp;&quot&#;&#x;"},
        {__LINE__, "&amp;quot;", "&quot;"},
        {__LINE__, "\\q\\", "q\\"},
        {__LINE__, "\x83\x5C", "\x83\x5C"},
        {__LINE__, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(UnescapeScriptString(c.in), c.want);
    }
}

TEST(UnescapeAttribute, ReadsOnlyReferences) {
    const Case cases[] = {
        {__LINE__, "a&amp;b&lt;c&gt;", "a&b<c>"},
        {__LINE__, "\\'", "\\'"},
        {__LINE__, "&#13;&#10;", "\r\n"},
        {__LINE__, "&AMP;", "&AMP;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(UnescapeAttribute(c.in), c.want);
    }
}

// Every text the composer can be given comes back from what it wrote, in both forms.
TEST(FieldEscape, RoundTripsEveryShortText) {
    // Thirteen characters plus two raw bytes give 15 * 15 * 15 = 3375 texts, enough to form pairs
    // such as "\x" and "&#" by themselves.
    const std::string alphabet = std::string("\\'\"\r\n&<>;#ax1") + '\x83' + '\x5C';
    for (char a : alphabet) {
        for (char b : alphabet) {
            for (char c : alphabet) {
                const std::string text{a, b, c};
                EXPECT_EQ(UnescapeScriptString(EscapeScriptString(text)), text);
                EXPECT_EQ(UnescapeAttribute(EscapeQuotedAttribute(text)), text);
            }
        }
    }
}

TEST(FieldEscape, IsWhatTheComposerWrites) {
    // The status text mixes characters that the two forms escape differently, so using the wrong
    // escape function would fail.
    LinkRequest request{"a", "x'\"\\&<\r\n", LinkType::Text, "T", LinkForm::Classic};
    EXPECT_NE(ComposeLink(request).find("window.status='" + EscapeScriptString(request.StatusText) + "'"),
              std::string::npos);
    request.Form = LinkForm::Today;
    EXPECT_NE(ComposeLink(request).find("title=\"" + EscapeQuotedAttribute(request.StatusText) + "\""),
              std::string::npos);
}

}  // namespace
}  // namespace morvane
