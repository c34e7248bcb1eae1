/*
 * Looks through the head of an HTML page for a meta refresh and gives its address together with
 * the base address seen before it. FindMetaRefresh moves one string_view from "<" to "<": comments
 * and other markup are skipped, tags go through ReadHtmlTag, and elements whose content is no
 * markup are passed over up to their end tag. ParseRefreshContent then splits the content
 * attribute into delay, label and address. The search ends at the first usable refresh, at
 * "</head>", at a start tag that does not belong in a head, or where a construct is cut off.
 */
#include "lookup/http/MetaRefresh.h"

#include <algorithm>

#include "lookup/HttpText.h"
#include "lookup/http/HtmlTag.h"

namespace morvane {
namespace {

[[nodiscard]] bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
[[nodiscard]] bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SkipBlanks(std::string_view& text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
}

// Reads the delay in whole seconds and what separates it from the address; false when malformed.
[[nodiscard]] bool ReadDelay(std::string_view& text, int& seconds) {
    SkipBlanks(text);
    const auto digits = static_cast<std::size_t>(std::ranges::find_if_not(text, IsDigit) - text.begin());
    // A delay such as ".5" has no whole digits and is read as 0 seconds.
    if (digits == 0 && !text.starts_with('.')) return false;
    // Only the value up to the limit matters: leading zeros aside, a longer number is over it.
    const std::string_view number = text.substr(0, digits);
    // For "000" nothing but zeros is found, so the view is empty and the delay 0; "005" leaves
    // "5".
    const std::string_view significant = number.substr(std::min(number.find_first_not_of('0'), number.size()));
    // Three or more significant digits are not converted, which rules out overflow of the int.
    // This holds only while kMaxMetaRefreshDelay is below 100; a higher limit needs more digits
    // here.
    seconds = significant.size() > 2 ? kMaxMetaRefreshDelay + 1 : 0;
    if (significant.size() <= 2) {
        for (const char c : significant) seconds = seconds * 10 + (c - '0');
    }
    // Drops what is left of the number, such as ".9" in "5.9;url=/x". Without a separator
    // everything goes, so "0url=/x" yields no address.
    text.remove_prefix(std::min(text.find_first_of(";, \t\n\f\r"), text.size()));
    SkipBlanks(text);
    // One separator at most is taken; a second ";" would belong to the address.
    if (!text.empty() && (text.front() == ';' || text.front() == ',')) text.remove_prefix(1);
    SkipBlanks(text);
    return true;
}

// "url" and "=" with blanks around it, when they are there.
void SkipUrlLabel(std::string_view& text) {
    if (text.size() < 3 || !EqualsIgnoringCase(text.substr(0, 3), "url")) return;
    // Works on a copy, so that an address that merely begins with these letters, such as
    // "urls/page", stays whole when no "=" follows.
    std::string_view rest = text.substr(3);
    SkipBlanks(rest);
    if (rest.empty() || rest.front() != '=') return;
    rest.remove_prefix(1);
    SkipBlanks(rest);
    text = rest;
}

[[nodiscard]] bool HasRawText(std::string_view name) {
    return name == "script" || name == "style" || name == "title" || name == "noscript" || name == "noframes" ||
           name == "template";
}

[[nodiscard]] bool MayStandInHead(std::string_view name) {
    return name == "html" || name == "head" || name == "meta" || name == "link" || name == "base" ||
           name == "basefont" || name == "bgsound" || HasRawText(name);
}

// Skips to the end tag of an element whose text is no markup ("</name" and a blank, "/" or ">");
// false when it never comes.
[[nodiscard]] bool SkipRawText(std::string_view& text, std::string_view name) {
    for (std::size_t at = text.find("</"); at != std::string_view::npos; at = text.find("</", at + 2)) {
        const std::string_view rest = text.substr(at + 2);
        // The size test comes first, since rest[name.size()] is read next. The byte after the name
        // must end it: "</scripts>" does not close a script.
        if (rest.size() > name.size() && EqualsIgnoringCase(rest.substr(0, name.size()), name) &&
            std::string_view(" \t\n\f\r/>").find(rest[name.size()]) != std::string_view::npos) {
            // Stops in front of the "</", so that FindMetaRefresh reads the end tag like any
            // other.
            text.remove_prefix(at);
            return true;
        }
    }
    return false;
}

// Skips a comment that begins `text` after its "<!--"; false when it never ends.
[[nodiscard]] bool SkipComment(std::string_view& text) {
    // "<!-->" and "<!--->" are complete, empty comments; without this the search for "-->" would
    // swallow the markup after them.
    for (const std::string_view abrupt : {">", "->"}) {
        if (text.starts_with(abrupt)) {
            text.remove_prefix(abrupt.size());
            return true;
        }
    }
    const std::size_t dashes = text.find("-->");
    const std::size_t bang = text.find("--!>");
    if (dashes == std::string_view::npos && bang == std::string_view::npos) return false;
    // The earlier end wins. A missing one is npos, the largest value, so it loses the comparison.
    text.remove_prefix(dashes < bang ? dashes + 3 : bang + 4);
    return true;
}

// Skips what follows a "<" that is neither a tag nor text: comments, "<!...>", "<?...>", "</...>"
// without a letter; false when it never ends.
[[nodiscard]] bool SkipMarkup(std::string_view& text) {
    if (text.starts_with("!--")) {
        text.remove_prefix(3);
        return SkipComment(text);
    }
    const std::size_t close = text.find('>');
    if (close == std::string_view::npos) return false;
    text.remove_prefix(close + 1);
    return true;
}

[[nodiscard]] bool BeginsMarkup(std::string_view afterLessThan) {
    // A "</" with nothing after it is plain text and not markup.
    return afterLessThan.starts_with('!') || afterLessThan.starts_with('?') ||
           (afterLessThan.size() > 1 && afterLessThan.starts_with('/'));
}

[[nodiscard]] bool IsRefresh(const HtmlTag& tag) {
    return tag.Name == "meta" && tag.HttpEquiv && EqualsIgnoringCase(TrimBlanks(*tag.HttpEquiv), "refresh") &&
           tag.Content;
}

}  // namespace

// "3; url='/x' " gives 3 seconds, then "url='/x' " after the separator, "'/x' " after the label
// and "/x" after the quotes.
std::optional<std::string> ParseRefreshContent(std::string_view content) {
    int seconds = 0;
    if (!ReadDelay(content, seconds) || seconds > kMaxMetaRefreshDelay) return std::nullopt;
    SkipUrlLabel(content);
    if (!content.empty() && (content.front() == '"' || content.front() == '\'')) {
        const char quote = content.front();
        content.remove_prefix(1);
        // Without a closing quote find gives npos and the rest is taken whole; what follows a
        // closing quote is dropped.
        content = content.substr(0, content.find(quote));
    }
    while (!content.empty() && IsBlank(content.back())) content.remove_suffix(1);
    if (content.empty()) return std::nullopt;
    return std::string(content);
}

std::optional<PageRefresh> FindMetaRefresh(std::string_view html) {
    std::optional<std::string> base;
    for (std::size_t lt = html.find('<'); lt != std::string_view::npos; lt = html.find('<')) {
        // Dropping the "<" makes each round move on, also where it turns out to be plain text.
        html.remove_prefix(lt + 1);
        if (!BeginsTag(html)) {
            if (BeginsMarkup(html) && !SkipMarkup(html)) return std::nullopt;
            continue;
        }
        const std::optional<HtmlTag> tag = ReadHtmlTag(html);
        // End tags other than "</head>" are harmless and skipped below, whereas a start tag such
        // as "<body>" means that the head is over.
        if (!tag || (tag->End ? tag->Name == "head" : !MayStandInHead(tag->Name))) return std::nullopt;
        if (tag->End) continue;
        if (HasRawText(tag->Name) && !SkipRawText(html, tag->Name)) return std::nullopt;
        // The first base with an href counts, and only if it stands before the refresh, since the
        // search returns there.
        if (tag->Name == "base" && tag->Href && !base) base = tag->Href;
        if (IsRefresh(*tag)) {
            // A refresh with a malformed or too long delay, or without an address, does not end
            // the search; a later one may still count.
            if (auto address = ParseRefreshContent(*tag->Content)) return PageRefresh{std::move(*address), base};
        }
    }
    return std::nullopt;
}

}  // namespace morvane
