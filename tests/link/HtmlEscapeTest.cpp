#include "link/HtmlEscape.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "link/TextReplace.h"

namespace morvane {
namespace {

struct Case {
    int line;
    std::string_view in, want;
};

TEST(EncEsc, Table) {
    const Case cases[] = {
        {__LINE__, "1<2>0 & 'A*a*'", "1&lt;2&gt;0 &amp; &apos;&Aring;&aring;&apos;"},
        {__LINE__, "\"", "&quot;"},
        {__LINE__, "AA*", "A&Aring;"},
        {__LINE__, "A**", "&Aring;*"},
        {__LINE__, "a*A*", "&aring;&Aring;"},
        {__LINE__, "*A*", "*&Aring;"},
        {__LINE__, "A *", "A *"},
        {__LINE__, "A", "A"},
        {__LINE__, "*", "*"},
        {__LINE__, "&lt;", "&amp;lt;"},
        {__LINE__, "", ""},
        {__LINE__, "\x81\xF0", "\x81\xF0"},                    // the code page's own ring letter
        {__LINE__, "\x83\x41\x2A", "\x83&Aring;"},             // katakana A, then an asterisk
        {__LINE__, "\x93\x61\x2A", "\x93&aring;"},             // a kanji whose second byte is "a"
        {__LINE__, "こんにちは、世界", "こんにちは、世界"},     // multi-byte text passes byte for byte
        // Long enough to go through the sixteen-byte scan, with triggers on both sides of a block edge.
        {__LINE__, "0123456789abcdeA*0123456789abcde<", "0123456789abcde&Aring;0123456789abcde&lt;"},
        {__LINE__, "0123456789abcdefghijklmnopqrstu*", "0123456789abcdefghijklmnopqrstu*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(enc_esc(c.in), c.want);
    }
}

TEST(DecEsc, Table) {
    const Case cases[] = {
        {__LINE__, "1&lt;2&gt;0 &amp; &apos;&Aring;&aring;&apos;", "1<2>0 & 'A*a*'"},
        {__LINE__, "&quot;", "\""},
        {__LINE__, "&amp;lt;", "&lt;"},
        {__LINE__, "&LT;", "&LT;"},
        {__LINE__, "&nbsp;", "&nbsp;"},
        {__LINE__, "&#60;", "&#60;"},
        {__LINE__, "&lt", "&lt"},
        {__LINE__, "&&lt;", "&<"},
        {__LINE__, "&ARING;", "&ARING;"},
        {__LINE__, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(dec_esc(c.in), c.want);
    }
}

// Decoding first is not undone by encoding: a plain "<" comes back as an entity.
TEST(EncEsc, DecodeIsNotItsInverse) { EXPECT_EQ(enc_esc(dec_esc("<")), "&lt;"); }

// The one-pass forms must agree with seven replace-all steps in the documented order.
std::string EncodeBySteps(std::string text) {
    text = StringAllReplace(text, "&", "&amp;");
    for (auto [plain, entity] : {std::pair{"<", "&lt;"}, {">", "&gt;"}, {"'", "&apos;"}, {"\"", "&quot;"},
                                 {"A*", "&Aring;"}, {"a*", "&aring;"}}) {
        text = StringAllReplace(text, plain, entity);
    }
    return text;
}

std::string DecodeBySteps(std::string text) {
    for (auto [plain, entity] : {std::pair{"<", "&lt;"}, {">", "&gt;"}, {"'", "&apos;"}, {"\"", "&quot;"},
                                 {"A*", "&Aring;"}, {"a*", "&aring;"}}) {
        text = StringAllReplace(text, entity, plain);
    }
    return StringAllReplace(text, "&amp;", "&");
}

TEST(HtmlEscape, OnePassAgreesWithStepwiseReplacementAndRoundTrips) {
    // A small alphabet makes every sequence and near-miss frequent.
    const std::string alphabet = "<>&'\"Aa*;ltgmpquoringLTx\x83";
    std::mt19937 random(42);
    for (int i = 0; i < 5000; ++i) {
        std::string text(random() % 40, ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        SCOPED_TRACE(text);
        const std::string encoded = enc_esc(text);
        ASSERT_EQ(encoded, EncodeBySteps(text));
        ASSERT_EQ(dec_esc(text), DecodeBySteps(text));
        ASSERT_EQ(dec_esc(encoded), text);
    }
}

}  // namespace
}  // namespace morvane
