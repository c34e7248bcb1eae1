#include "lookup/http/MetaRefresh.h"

#include <algorithm>
#include <array>
#include <utility>

#include "lookup/HttpText.h"

namespace morvane {
namespace {

[[nodiscard]] bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
[[nodiscard]] bool IsDigit(char c) { return c >= '0' && c <= '9'; }
[[nodiscard]] bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void SkipBlanks(std::string_view& text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
}

// Reads the delay in whole seconds and what separates it from the address; false when malformed.
[[nodiscard]] bool ReadDelay(std::string_view& text, int& seconds) {
    SkipBlanks(text);
    const auto digits = static_cast<std::size_t>(std::ranges::find_if_not(text, IsDigit) - text.begin());
    if (digits == 0) return false;
    // Only the value up to the limit matters: leading zeros aside, a longer number is over it.
    const std::string_view number = text.substr(0, digits);
    const std::string_view significant = number.substr(std::min(number.find_first_not_of('0'), number.size()));
    seconds = significant.size() > 2 ? kMaxMetaRefreshDelay + 1 : 0;
    if (significant.size() <= 2) {
        for (const char c : significant) seconds = seconds * 10 + (c - '0');
    }
    text.remove_prefix(digits);
    while (!text.empty() && (IsDigit(text.front()) || text.front() == '.')) text.remove_prefix(1);
    if (text.empty()) return true;
    if (text.front() != ';' && text.front() != ',' && !IsBlank(text.front())) return false;
    SkipBlanks(text);
    if (!text.empty() && (text.front() == ';' || text.front() == ',')) text.remove_prefix(1);
    SkipBlanks(text);
    return true;
}

// "url" and "=" with blanks around it, when they are there.
void SkipUrlLabel(std::string_view& text) {
    if (text.size() < 3 || !EqualsIgnoringCase(text.substr(0, 3), "url")) return;
    std::string_view rest = text.substr(3);
    SkipBlanks(rest);
    if (rest.empty() || rest.front() != '=') return;
    rest.remove_prefix(1);
    SkipBlanks(rest);
    text = rest;
}

// Character references that a refresh address may carry; any other "&" stays as it is.
std::string DecodeReferences(std::string_view value) {
    static constexpr std::array<std::pair<std::string_view, char>, 6> kReferences{
        {{"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&#39;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}}};
    std::string decoded;
    decoded.reserve(value.size());
    while (!value.empty()) {
        const auto reference =
            value.front() != '&' ? kReferences.end() : std::ranges::find_if(kReferences, [&](const auto& r) {
                return value.size() >= r.first.size() && EqualsIgnoringCase(value.substr(0, r.first.size()), r.first);
            });
        if (reference != kReferences.end()) {
            decoded += reference->second;
            value.remove_prefix(reference->first.size());
        } else {
            decoded += value.front();
            value.remove_prefix(1);
        }
    }
    return decoded;
}

struct Tag {
    std::string name;  // lower case; empty for anything that is no start tag
    bool end = false;  // "</name"
    std::string httpEquiv, content;
};

// Reads one attribute of a tag at the front of `text`; false at the tag's end.
[[nodiscard]] bool ReadAttribute(std::string_view& text, Tag& tag) {
    while (!text.empty() && (IsBlank(text.front()) || text.front() == '/')) text.remove_prefix(1);
    if (text.empty() || text.front() == '>') return false;
    const std::size_t nameEnd = std::min(text.find_first_of(" \t\n\f\r=>/", 1), text.size());
    const std::string_view name = text.substr(0, nameEnd);
    text.remove_prefix(nameEnd);
    std::string_view rest = text;
    SkipBlanks(rest);
    std::string_view value;
    if (!rest.empty() && rest.front() == '=') {
        rest.remove_prefix(1);
        SkipBlanks(rest);
        const bool quoted = !rest.empty() && (rest.front() == '"' || rest.front() == '\'');
        const std::size_t from = quoted ? 1 : 0;
        const std::size_t end =
            std::min(quoted ? rest.find(rest.front(), 1) : rest.find_first_of(" \t\n\f\r>"), rest.size());
        value = rest.substr(from, end - from);
        rest.remove_prefix(std::min(end + (quoted ? 1 : 0), rest.size()));
        text = rest;
    }
    if (EqualsIgnoringCase(name, "http-equiv")) tag.httpEquiv = DecodeReferences(value);
    if (EqualsIgnoringCase(name, "content")) tag.content = DecodeReferences(value);
    return true;
}

// Reads the tag that begins after a "<" at the front of `text`, up to and including its ">".
Tag ReadTag(std::string_view& text) {
    Tag tag;
    tag.end = text.starts_with('/');
    if (tag.end) text.remove_prefix(1);
    while (!text.empty() && (IsLetter(text.front()) || IsDigit(text.front()))) {
        tag.name += static_cast<char>(text.front() | 0x20);
        text.remove_prefix(1);
    }
    if (tag.name.empty() || !IsLetter(tag.name.front())) {
        tag.name.clear();
        return tag;
    }
    while (ReadAttribute(text, tag)) {
    }
    if (!text.empty()) text.remove_prefix(1);
    return tag;
}

[[nodiscard]] bool HasTextContent(std::string_view name) {
    return name == "script" || name == "style" || name == "title" || name == "noscript" || name == "template";
}

[[nodiscard]] bool MayStandInHead(std::string_view name) {
    return name == "html" || name == "head" || name == "meta" || name == "link" || name == "base" ||
           HasTextContent(name);
}

// Skips to the end of the element whose text must not be read as tags; false when it never ends.
[[nodiscard]] bool SkipText(std::string_view& text, std::string_view name) {
    const std::string endTag = "</" + std::string(name);
    for (std::size_t at = text.find("</"); at != std::string_view::npos; at = text.find("</", at + 2)) {
        if (text.size() - at >= endTag.size() && EqualsIgnoringCase(text.substr(at, endTag.size()), endTag)) {
            text.remove_prefix(at);
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> ParseRefreshContent(std::string_view content) {
    int seconds = 0;
    if (!ReadDelay(content, seconds) || seconds > kMaxMetaRefreshDelay) return std::nullopt;
    SkipUrlLabel(content);
    if (!content.empty() && (content.front() == '"' || content.front() == '\'')) {
        const char quote = content.front();
        content.remove_prefix(1);
        content = content.substr(0, content.find(quote));
    }
    while (!content.empty() && IsBlank(content.back())) content.remove_suffix(1);
    if (content.empty()) return std::nullopt;
    return std::string(content);
}

std::optional<std::string> FindMetaRefresh(std::string_view html) {
    for (std::size_t lt = html.find('<'); lt != std::string_view::npos; lt = html.find('<')) {
        html.remove_prefix(lt + 1);
        if (html.starts_with("!--")) {
            const std::size_t end = html.find("-->", 3);
            if (end == std::string_view::npos) return std::nullopt;
            html.remove_prefix(end + 3);
            continue;
        }
        if (html.starts_with('!') || html.starts_with('?')) continue;  // <!DOCTYPE>, <?xml?>
        const Tag tag = ReadTag(html);
        if (tag.name.empty()) continue;
        if (tag.end ? tag.name == "head" : !MayStandInHead(tag.name)) return std::nullopt;
        if (tag.end) continue;
        if (HasTextContent(tag.name) && !SkipText(html, tag.name)) return std::nullopt;
        if (tag.name == "meta" && EqualsIgnoringCase(TrimBlanks(tag.httpEquiv), "refresh")) {
            if (auto address = ParseRefreshContent(tag.content)) return address;
        }
    }
    return std::nullopt;
}

}  // namespace morvane
