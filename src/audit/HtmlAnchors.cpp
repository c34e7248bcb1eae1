/*
 * Parses a page with Gumbo and collects its anchors, with status texts and byte positions.
 * FindAnchors limits the nesting, parses, and has one AnchorFinder walk the tree; Visit sorts each
 * anchor into a form or counts it, and lines are numbered at the end. Values come from Gumbo's
 * pointers into the input, not from its decoded copies, so offsets fit the bytes as read. The
 * page's bytes must therefore stay in place until the search is done.
 */
#include "audit/HtmlAnchors.h"

#include <gumbo.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "audit/AuditError.h"
#include "audit/NestingDepth.h"
#include "audit/StatusHandler.h"
#include "link/FieldEscape.h"

namespace morvane::audit {
namespace {

// Frees with the default options' allocator, which is right because the parse changes only
// max_errors in its copy of them.
struct OutputDeleter {
    void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

// An attribute's value as written, without its quotes, and where that lies in the page.
struct RawValue {
    std::string_view Text;
    std::size_t Offset = 0;
    char Quote = 0;  // '"', '\'' or 0 when unquoted
};

// Serves one search only: Find moves the collected page out, and m_html is a view that owns
// nothing.
class AnchorFinder {
public:
    AnchorFinder(std::string_view html, bool allLinks) : m_html(html), m_allLinks(allLinks) {}

    PageAnchors Find(const GumboNode* root);

private:
    void Visit(const GumboElement& element);
    std::optional<RawValue> Raw(const GumboElement& element, const char* name) const;
    bool FromInput(const GumboStringPiece& piece) const;
    void AddClassic(FoundAnchor& anchor, const RawValue& handler, const StatusString& status);
    void AddToday(FoundAnchor& anchor, const GumboElement& element);

    std::string_view m_html;
    bool m_allLinks;
    PageAnchors m_page;
    std::unordered_set<const char*> m_seen;  // start tags already taken: copies share them
};

bool AnchorFinder::FromInput(const GumboStringPiece& piece) const {
    // Elements the parser adds by itself have no source text, and an offset may be computed only
    // for a pointer inside the page.
    return piece.data != nullptr && piece.data >= m_html.data() && piece.data + piece.length <= m_html.data() + m_html.size();
}

std::optional<RawValue> AnchorFinder::Raw(const GumboElement& element, const char* name) const {
    const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
    if (attribute == nullptr || !FromInput(attribute->original_value)) return std::nullopt;
    RawValue raw{{attribute->original_value.data, attribute->original_value.length}, 0, 0};
    raw.Offset = static_cast<std::size_t>(raw.Text.data() - m_html.data());
    // At least two characters are needed, or a lone quote would count as both the opening and the
    // closing one. For "ab" with its quotes at offset 10, Text becomes ab and Offset 11.
    if (raw.Text.size() >= 2 && (raw.Text[0] == '"' || raw.Text[0] == '\'') && raw.Text.back() == raw.Text[0]) {
        raw.Quote = raw.Text[0];
        raw.Text = raw.Text.substr(1, raw.Text.size() - 2);
        raw.Offset += 1;
    }
    return raw;
}

bool SameIgnoringAsciiCase(std::string_view text, std::string_view lower) {
    // Only `text` is folded, so `lower` must already be in lower case.
    return std::ranges::equal(text, lower, [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a | 0x20 : a) == b; });
}

bool HasSponsoredToken(std::string_view rel) {
    constexpr std::string_view kSpaces = " \t\n\f\r";
    for (std::size_t at = rel.find_first_not_of(kSpaces); at != std::string_view::npos;
         at = rel.find_first_not_of(kSpaces, at)) {
        // The last token has no space after it, so npos is cut to the length. In "nofollow
        // sponsored" the tokens span 0 to 8 and 9 to 18.
        const std::size_t end = std::min(rel.find_first_of(kSpaces, at), rel.size());
        const std::string_view token = rel.substr(at, end - at);
        if (SameIgnoringAsciiCase(token, "sponsored")) return true;
        at = end;
    }
    return false;
}

bool IsWebAddress(std::string_view address) {
    const auto startsWith = [&](std::string_view scheme) {
        return address.size() >= scheme.size() && SameIgnoringAsciiCase(address.substr(0, scheme.size()), scheme);
    };
    // The colon is part of the test, so "httpx:" fails, and "https:" needs its own check. Leading
    // spaces are not skipped.
    return startsWith("http:") || startsWith("https:");
}

void AnchorFinder::AddClassic(FoundAnchor& anchor, const RawValue& handler, const StatusString& status) {
    anchor.Form = AnchorForm::Classic;
    anchor.Status = UnescapeScriptString(handler.Text.substr(status.Offset, status.Length));
    // With other quoting the status is still reported, but without a place to rewrite.
    if (handler.Quote == '"' && status.Quote == '\'') {
        // The status offset counts from the handler's text: a handler at 200 with its string at 15
        // gives 215 in the page.
        anchor.StatusBytes = ByteSpan{handler.Offset + status.Offset, status.Length};
        anchor.StatusRaw = handler.Text.substr(status.Offset, status.Length);
    }
}

void AnchorFinder::AddToday(FoundAnchor& anchor, const GumboElement& element) {
    anchor.Form = AnchorForm::Today;
    // Without a title the anchor stays in today's form, with an empty status and no span.
    if (const std::optional<RawValue> title = Raw(element, "title")) {
        anchor.Status = UnescapeAttribute(title->Text);
        if (title->Quote == '"') {
            // An empty title in double quotes still gets a span, of length 0.
            anchor.StatusBytes = ByteSpan{title->Offset, title->Text.size()};
            anchor.StatusRaw = title->Text;
        }
    }
}

void AnchorFinder::Visit(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_A || !FromInput(element.original_tag)) return;
    // The parser may reopen an unclosed anchor elsewhere in the tree. Only the first copy met
    // counts, and later ones do not raise OtherLinks either.
    if (!m_seen.insert(element.original_tag.data).second) return;
    const std::optional<RawValue> href = Raw(element, "href");
    // An anchor without href is no link, so it is not even counted.
    if (!href) return;
    FoundAnchor anchor;
    anchor.Offset = static_cast<std::size_t>(element.original_tag.data - m_html.data());
    anchor.Address = UnescapeAttribute(href->Text);
    const std::optional<RawValue> handler = Raw(element, "onmouseover");
    const std::optional<StatusString> status = handler ? FindStatusString(handler->Text) : std::nullopt;
    const std::optional<RawValue> rel = Raw(element, "rel");
    // The handler is tested first: an anchor with both a status handler and a sponsored rel is
    // classic. Neither of these two forms depends on m_allLinks or on the address.
    if (status) {
        AddClassic(anchor, *handler, *status);
    } else if (rel && HasSponsoredToken(UnescapeAttribute(rel->Text))) {
        AddToday(anchor, element);
    } else if (!m_allLinks || !IsWebAddress(anchor.Address)) {
        // With m_allLinks set, only addresses such as mailto: or relative ones end here; without
        // it, every remaining link does.
        ++m_page.OtherLinks;
        return;
    }
    m_page.Anchors.push_back(std::move(anchor));
}

// Lines and columns in one pass over the page, the anchors taken in the order of their offsets.
void NumberLines(std::string_view html, std::vector<FoundAnchor>& anchors) {
    // The tree's order can differ from the source's, as the parser moves misplaced content out of
    // tables. The single forward scan below needs rising offsets.
    std::ranges::sort(anchors, {}, &FoundAnchor::Offset);
    const std::size_t bom = html.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    std::size_t line = 1, lineStart = bom, scanned = 0;
    for (FoundAnchor& anchor : anchors) {
        for (; scanned < anchor.Offset; ++scanned) {
            if (html[scanned] == '\n') ++line, lineStart = scanned + 1;
        }
        anchor.Line = line;
        // In "ab\n  <a" the tag is at offset 5 and its line starts at 3, so the column is 3. The
        // min keeps the unsigned subtraction from wrapping.
        anchor.Column = anchor.Offset - std::min(lineStart, anchor.Offset) + 1;
    }
}

PageAnchors AnchorFinder::Find(const GumboNode* root) {
    // Iterative, so that deeply nested markup cannot exhaust the stack.
    std::vector<const GumboNode*> pending{root};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        // Text and comment nodes use another member of the union, so v.element may be read only
        // after this check.
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
        Visit(node->v.element);
        const GumboVector& children = node->v.element.children;
        // Pushed last to first, so that the first child is popped first and the walk meets nodes
        // in tree order.
        for (unsigned i = children.length; i > 0; --i) pending.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
    }
    NumberLines(m_html, m_page.Anchors);
    return std::move(m_page);
}

}  // namespace

PageAnchors FindAnchors(std::string_view html, bool allLinks) {
    // Checked before Gumbo sees the page; a depth equal to the limit still passes.
    if (MaxNesting(html) > kMaxNesting) throw AuditError("elements nested more than 10000 deep");
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;  // the parse errors of a broken page are of no use here and cost memory
    const std::unique_ptr<GumboOutput, OutputDeleter> output(gumbo_parse_with_options(&options, html.data(), html.size()));
    if (!output) throw AuditError("the page could not be parsed");
    // The tree is freed on return, which the anchors survive because they hold their own strings.
    return AnchorFinder(html, allLinks).Find(output->root);
}

}  // namespace morvane::audit
