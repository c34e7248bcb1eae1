#include "link/LinkComposer.h"

#include "link/HtmlEscape.h"

namespace morvane {
namespace {

// A field sits inside a double-quoted attribute; a quote or a line break there would end the
// attribute or the line.
std::string_view AttributeEscape(char c) {
    switch (c) {
        case '"': return "&quot;";
        case '\r': return "%0D";
        case '\n': return "%0A";
        default: return {};
    }
}

// The status text sits inside an apostrophe-quoted script string inside the attribute.
std::string_view ScriptStringEscape(char c) {
    switch (c) {
        case '\\': return "\\\\";
        case '\'': return "\\'";
        case '"': return "&quot;";
        case '\r': return "\\r";
        case '\n': return "\\n";
        default: return {};
    }
}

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

}  // namespace

std::string ComposeLink(const LinkRequest& request) {
    if (request.AffiliateAddress.empty()) return {};

    std::string markup;
    markup.reserve(160 + request.AffiliateAddress.size() + request.StatusText.size() + request.Content.size());
    markup.append("<A href=\"");
    AppendEscaped(markup, request.AffiliateAddress, AttributeEscape);
    markup.append("\" target=\"_blank\" onMouseOver=\"window.status='");
    AppendEscaped(markup, request.StatusText, ScriptStringEscape);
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

}  // namespace morvane
