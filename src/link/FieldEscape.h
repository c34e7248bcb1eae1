#pragma once

#include <string>
#include <string_view>

namespace morvane {

// The escapes that ComposeLink applies to the fields of a line, and their reverse, for tools that
// read published lines back (the audit) and write a field again in place.

// Appends `text` to `out` with each byte for which `escapeFor` returns a non-empty text replaced
// by that text; the runs between are copied whole.
//
//   AppendEscaped(out, "a\"b", [](char c) { return c == '"' ? "&quot;" : ""; })  appends a&quot;b
template <typename EscapeFor>
void AppendEscaped(std::string& out, std::string_view text, EscapeFor escapeFor) {
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view escaped = escapeFor(text[i]);
        if (escaped.empty()) continue;
        out.append(text, copied, i - copied).append(escaped);
        copied = i + 1;
    }
    out.append(text, copied);
}

// The status text inside the classic form's apostrophe-quoted script string, itself inside a
// double-quoted attribute. Only what would end the string or the attribute, or break the line:
//   \ -> \\   ' -> \'   " -> &quot;   CR -> \r   LF -> \n
//
//   EscapeScriptString("it's") == "it\\'s"
[[nodiscard]] std::string EscapeScriptString(std::string_view text);

// Reads a script string's body back as a browser would (the attribute's character references
// first, then the script's escapes), byte for byte elsewhere. Character references: &quot; &amp;
// &apos; &lt; &gt; and numeric ones (&#39;, &#x27;), written as UTF-8; any other reference stays
// as it is. Script escapes: \\ \' \" \r \n \t \0 and \xHH; a backslash before any other byte
// stands for that byte. UnescapeScriptString(EscapeScriptString(t)) == t for every t.
//
//   UnescapeScriptString("a\\'b&quot;") == "a'b\""
[[nodiscard]] std::string UnescapeScriptString(std::string_view body);

// A value in a double-quoted attribute of today's form, so that a browser's getAttribute gives
// the text back:
//   & -> &amp;   < -> &lt;   > -> &gt;   " -> &quot;   CR -> &#13;   LF -> &#10;
[[nodiscard]] std::string EscapeQuotedAttribute(std::string_view text);

// The character references of an attribute value read back as above (named: quot amp apos lt
// gt; numeric in decimal and hex), every other byte as it is.
// UnescapeAttribute(EscapeQuotedAttribute(t)) == t for every t without NUL.
[[nodiscard]] std::string UnescapeAttribute(std::string_view value);

}  // namespace morvane
