#pragma once

#include <string>
#include <string_view>

namespace morvane {

// An attribute value with its character references decoded as the HTML tokenizer decodes them in
// an attribute, the result in UTF-8:
//  - numeric ones, decimal ("&#38;", "&#038") and hexadecimal ("&#x26;", "&#X26"), with or without
//    ";": 0, a surrogate or a value above U+10FFFF give U+FFFD, 0x80 to 0x9F the windows-1252
//    character the standard maps them to; "&#" without a digit stays as it is;
//  - named ones from a table of those that stand in addresses: amp, lt, gt, quot, apos, nbsp and
//    the ASCII punctuation names (sol, quest, equals, num, percnt, ...), each only with ";",
//    except the legacy ones the standard also reads without it (amp, AMP, lt, LT, gt, GT, quot,
//    QUOT, nbsp, copy, reg) - and not then where "=" or a letter or digit follows, as in
//    "?a=1&amp=2"; the longest name that matches counts; any other "&" stays as it is.
// Every other byte passes unchanged.
//
//   DecodeAttributeValue("/next?a=1&#038;b=2&ampc") == "/next?a=1&b=2&ampc"
[[nodiscard]] std::string DecodeAttributeValue(std::string_view value);

}  // namespace morvane
