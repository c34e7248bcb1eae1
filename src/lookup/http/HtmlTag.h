#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace morvane {

// A start or end tag as the HTML tokenizer reads it, with the attributes a page's refresh needs.
struct HtmlTag {
    std::string Name;  // ASCII lower case, up to a blank, "/" or ">": "meta:x" is no "meta"
    bool End = false;  // "</name"
    // The first attribute of each name (a later one of the same name counts for nothing), its
    // value's character references decoded (DecodeAttributeValue); none where the tag has none.
    std::optional<std::string> HttpEquiv, Content, Href;
};

// Whether the bytes after a "<" begin a tag: an ASCII letter, or "/" and an ASCII letter.
[[nodiscard]] bool BeginsTag(std::string_view afterLessThan);

// Reads the tag that begins `text` (what follows its "<", where BeginsTag holds) up to and
// including its ">", and takes it off the front of `text`. Attribute values may be quoted with "
// or ', or not at all; blanks and "/" between attributes are skipped. None where the bytes end
// before the tag's ">" (in a quoted value too): the tokenizer drops such a tag.
//
//   std::string_view s = "meta content='0;url=/x' content=y>rest";  ReadHtmlTag(s)->Content == "0;url=/x"
[[nodiscard]] std::optional<HtmlTag> ReadHtmlTag(std::string_view& text);

}  // namespace morvane
