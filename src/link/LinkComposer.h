#pragma once

#include <string>
#include <string_view>

namespace morvane {

enum class LinkType { Text, Image };

// Which form of the line: Classic sets the status bar by script; Today carries the status text
// as a title, rel="sponsored noopener" and an image's alt, for the browsers of today.
enum class LinkForm { Classic, Today };

// What one link is made of. The caller fills it; ComposeLink only reads it.
struct LinkRequest {
    std::string AffiliateAddress;  // where the link leads
    std::string StatusText;        // shown in the browser's status bar while the mouse rests on the link
    LinkType Kind = LinkType::Text;
    std::string Content;  // the link text for Text, the image address for Image
    LinkForm Form = LinkForm::Classic;
};

// Builds one line of anchor markup that opens AffiliateAddress in a new window. An empty
// AffiliateAddress gives an empty result; an address of spaces is not empty. Nothing is trimmed
// or validated, and the line ends right after the closing tag.
//
// Form Classic sets the browser's status bar to StatusText on mouse-over and clears it on
// mouse-out:
//
//   <A href="a" target="_blank" onMouseOver="window.status='s'; return true"
//   onMouseOut="window.status=''; return true">T</A>        (all on one line)
//
// A text link's Content goes through enc_esc; an image link's body is <IMG src="..." border="0">.
// Only the bytes that would end the surrounding script string or attribute are escaped in the
// other fields, and nothing else, so "&" in a query string passes as it is:
//   StatusText:              \ -> \\   ' -> \'   " -> &quot;   CR -> \r    LF -> \n
//   AffiliateAddress, image: " -> &quot;   CR -> %0D   LF -> %0A
//
// Form Today carries StatusText as a title (left out when StatusText is empty), which browsers
// show on hover, and marks the link as paid without dropping the referrer:
//
//   <a href="a" target="_blank" rel="sponsored noopener" title="s">T</a>
//   <a href="a" target="_blank" rel="sponsored noopener" title="s"><img src="i" alt="s"></a>
//
// alt is StatusText, or AffiliateAddress when StatusText is empty, so the link always has a
// name. Every attribute value is escaped for a double-quoted attribute, so that a browser's
// getAttribute gives back the field (any UTF-8 text without NUL, which HTML cannot carry):
//   & -> &amp;   < -> &lt;   > -> &gt;   " -> &quot;   CR -> &#13;   LF -> &#10;
// A text link's Content goes through enc_esc, then CR and LF become &#13; and &#10; as above,
// so the line stays one line.
[[nodiscard]] std::string ComposeLink(const LinkRequest& request);

}  // namespace morvane
