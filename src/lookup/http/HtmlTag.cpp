/*
 * Turns the bytes after a "<" into one HtmlTag, moving the caller's string_view forward so that
 * what remains begins right after the tag. BeginsTag is the test to make first; ReadHtmlTag then
 * takes the name and loops over the attributes until it meets ">". The helpers take their parts
 * off the same view, and when the bytes run out in one of them the whole tag is none, with the
 * view possibly left partly consumed.
 */
#include "lookup/http/HtmlTag.h"

#include <algorithm>

#include "lookup/HttpText.h"
#include "lookup/http/CharacterReference.h"

namespace morvane {
namespace {

constexpr std::string_view kBlanks = " \t\n\f\r";

[[nodiscard]] bool IsBlank(char c) { return kBlanks.find(c) != std::string_view::npos; }
[[nodiscard]] bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void Skip(std::string_view& text, auto skipped) {
    while (!text.empty() && skipped(text.front())) text.remove_prefix(1);
}

// An attribute's value after its "=" and blanks: none where the bytes end inside it. A ">" right
// there leaves the value empty and ends the tag.
[[nodiscard]] std::optional<std::string_view> ReadValue(std::string_view& text) {
    // `text` must not be empty here; ReadAttribute checks that before the call.
    const char quote = text.front();
    if (quote == '"' || quote == '\'') {
        const std::size_t close = text.find(quote, 1);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view value = text.substr(1, close - 1);
        text.remove_prefix(close + 1);
        return value;
    }
    // The ">" stays in `text`, because ReadHtmlTag's loop has to see it to end the tag.
    if (quote == '>') return std::string_view();
    // A "/" does not end an unquoted value: "href=/a/>" gives "/a/".
    const std::size_t end = text.find_first_of(" \t\n\f\r>");
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view value = text.substr(0, end);
    text.remove_prefix(end);
    return value;
}

void Keep(HtmlTag& tag, std::string_view name, std::string_view value) {
    std::optional<std::string>* slot = name == "http-equiv" ? &tag.HttpEquiv
                                       : name == "content"  ? &tag.Content
                                       : name == "href"     ? &tag.Href
                                                            : nullptr;
    // A name without a slot is dropped here, before its value is decoded.
    if (slot && !*slot) *slot = DecodeAttributeValue(value);
}

// Reads one attribute at the front of `text` (a name may begin with "="); false where the bytes
// end inside it.
[[nodiscard]] bool ReadAttribute(std::string_view& text, HtmlTag& tag) {
    // The search starts at 1, so a leading "=" joins the name and at least one byte is taken,
    // which keeps ReadHtmlTag's loop moving.
    const std::size_t nameEnd = text.find_first_of(" \t\n\f\r/>=", 1);
    if (nameEnd == std::string_view::npos) return false;
    const std::string name = LowerCase(text.substr(0, nameEnd));
    text.remove_prefix(nameEnd);
    Skip(text, IsBlank);
    if (text.empty()) return false;
    // Begins as an empty value rather than none: a bare "href" is kept as "" and still shuts out a
    // later href.
    std::optional<std::string_view> value = std::string_view();
    if (text.front() == '=') {
        text.remove_prefix(1);
        Skip(text, IsBlank);
        if (text.empty()) return false;
        value = ReadValue(text);
        if (!value) return false;
    }
    Keep(tag, name, *value);
    return true;
}

}  // namespace

bool BeginsTag(std::string_view afterLessThan) {
    if (afterLessThan.starts_with('/')) afterLessThan.remove_prefix(1);
    return !afterLessThan.empty() && IsLetter(afterLessThan.front());
}

std::optional<HtmlTag> ReadHtmlTag(std::string_view& text) {
    HtmlTag tag;
    tag.End = text.starts_with('/');
    const std::size_t from = tag.End ? 1 : 0;
    const std::size_t nameEnd = text.find_first_of(" \t\n\f\r/>", from);
    if (nameEnd == std::string_view::npos) return std::nullopt;
    tag.Name = LowerCase(text.substr(from, nameEnd - from));
    text.remove_prefix(nameEnd);
    for (;;) {
        Skip(text, [](char c) { return IsBlank(c) || c == '/'; });
        if (text.empty()) return std::nullopt;
        if (text.front() == '>') {
            text.remove_prefix(1);
            return tag;
        }
        if (!ReadAttribute(text, tag)) return std::nullopt;
    }
}

}  // namespace morvane
