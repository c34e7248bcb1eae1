/*
 * Writes one link as anchor markup in one of two forms. ComposeLink turns away an empty address
 * and picks the builder, which appends the pieces from left to right to a single string. Each
 * field passes through an escape that fits the place where it lands. The two forms escape
 * differently: an address "a&b" stays so in the classic form and becomes "a&amp;b" in the other.
 */
#include "link/LinkComposer.h"

#include "link/FieldEscape.h"
#include "link/HtmlEscape.h"

namespace morvane {
namespace {

// A field sits inside a double-quoted attribute; a quote or a line break there would end the
// attribute or the line.
std::string_view AttributeEscape(char c) {
    // The percent escapes keep a line break as data of the address itself, while the quote is a
    // reference that the browser turns back into a quote.
    switch (c) {
        case '"':
            return "&quot;";
        case '\r':
            return "%0D";
        case '\n':
            return "%0A";
        default:
            return {};
    }
}

// After enc_esc only a line break is left to escape in a text body; as a reference it reads the
// same and keeps the line one line.
std::string_view LineBreakEscape(char c) {
    switch (c) {
        case '\r':
            return "&#13;";
        case '\n':
            return "&#10;";
        default:
            return {};
    }
}

void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
    out.append(" ").append(name).append("=\"").append(EscapeQuotedAttribute(value)).append("\"");
}

// Serves only to reserve memory, so a low guess costs a reallocation and nothing else. StatusText
// counts twice because today's image link writes it as both title and alt.
std::size_t RoughSize(const LinkRequest& request) {
    return 160 + request.AffiliateAddress.size() + 2 * request.StatusText.size() + request.Content.size();
}

std::string ComposeClassic(const LinkRequest& request) {
    std::string markup;
    markup.reserve(RoughSize(request));
    markup.append("<A href=\"");
    AppendEscaped(markup, request.AffiliateAddress, AttributeEscape);
    markup.append("\" target=\"_blank\" onMouseOver=\"window.status='");
    markup.append(EscapeScriptString(request.StatusText));
    markup.append("'; return true\" onMouseOut=\"window.status=''; return true\">");
    if (request.Kind == LinkType::Text) {
        markup.append(enc_esc(request.Content));
    } else {
        markup.append("<IMG src=\"");
        AppendEscaped(markup, request.Content, AttributeEscape);
        markup.append("\" border=\"0\">");
    }
    markup.append("</A>");
    return markup;
}

std::string ComposeToday(const LinkRequest& request) {
    std::string markup;
    markup.reserve(RoughSize(request));
    markup.append("<a");
    AppendAttribute(markup, "href", request.AffiliateAddress);
    markup.append(" target=\"_blank\" rel=\"sponsored noopener\"");
    if (!request.StatusText.empty()) AppendAttribute(markup, "title", request.StatusText);
    markup.append(">");
    if (request.Kind == LinkType::Text) {
        // enc_esc has to run first: it would turn the "&" of a finished "&#10;" into "&amp;" and
        // the break would show as text.
        AppendEscaped(markup, enc_esc(request.Content), LineBreakEscape);
    } else {
        markup.append("<img");
        AppendAttribute(markup, "src", request.Content);
        AppendAttribute(markup, "alt", request.StatusText.empty() ? request.AffiliateAddress : request.StatusText);
        markup.append(">");
    }
    markup.append("</a>");
    return markup;
}

}  // namespace

std::string ComposeLink(const LinkRequest& request) {
    // Tested before the form is chosen, so neither builder has to deal with an empty address.
    if (request.AffiliateAddress.empty()) return {};
    return request.Form == LinkForm::Today ? ComposeToday(request) : ComposeClassic(request);
}

}  // namespace morvane
