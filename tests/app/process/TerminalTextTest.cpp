// Bytes from outside shown in one line of a message: text as it is, other bytes as \xNN.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/guard/TerminalText.h"

namespace morvane {
namespace {

TEST(ForTerminal, KeepsTextAndShowsEveryOtherByteAsHex) {
    struct Case {
        int line;
        std::string_view in, want;
    };
    const Case cases[] = {
        {__LINE__, "", ""},
        {__LINE__, ":0.1 --x", ":0.1 --x"},
        {__LINE__, "モルヴェーン", "モルヴェーン"},
        {__LINE__, "\x1b[2J\n\r\t\x7f", "\\x1B[2J\\x0A\\x0D\\x09\\x7F"},
        {__LINE__, std::string_view("a\0b", 3), "a\\x00b"},
        // Not UTF-8: a lone continuation, a cut sequence, an overlong form, a surrogate, past U+10FFFF.
        {__LINE__, "\x80", "\\x80"},
        {__LINE__, "\xe3\x83", "\\xE3\\x83"},
        {__LINE__, "\xc0\xaf", "\\xC0\\xAF"},
        {__LINE__, "\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {__LINE__, "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {__LINE__, "\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!"},
        // C1 controls in their UTF-8 form, which terminals act on as they do on ESC [.
        {__LINE__,
         "\xc2\x9b"
         "2J\xc2\xa0",
         "\\xC2\\x9B2J\xc2\xa0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ForTerminal(c.in), c.want);
    }
}

}  // namespace
}  // namespace morvane
