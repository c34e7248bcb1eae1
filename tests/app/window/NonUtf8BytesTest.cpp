// Bytes that are not UTF-8 become %XX; well-formed UTF-8 passes unchanged.
#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <string_view>

#include "link/NonUtf8Bytes.h"

namespace morvane {
namespace {

struct Case {
    int line;
    std::string_view in, want;
};

TEST(EscapeNonUtf8Bytes, TurnsEveryByteOutsideWellFormedUtf8IntoPercentHex) {
    using namespace std::string_view_literals;
    const Case cases[] = {
        {__LINE__, "", ""},
        {__LINE__, "http://shop.example/caf\xE9?q=\203A", "http://shop.example/caf%E9?q=%83A"},
        {__LINE__, "/\xE6\x97\xA5\xE6\x9C\xAC?q=%20", "/\xE6\x97\xA5\xE6\x9C\xAC?q=%20"},  // 日本, '%' kept
        {__LINE__, "a\0b\x01\x7F"sv, "a\0b\x01\x7F"sv},                                    // controls are UTF-8
        {__LINE__, "\xC2\xA0|\xE2\x80\xA8|\xF0\x9F\x98\x80", "\xC2\xA0|\xE2\x80\xA8|\xF0\x9F\x98\x80"},
        {__LINE__, "\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
         "\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},                    // top of each length
        {__LINE__, "\x80\xBF", "%80%BF"},                            // continuation bytes alone
        {__LINE__, "\xC0\xAF\xC1\xBF", "%C0%AF%C1%BF"},              // overlong two-byte forms
        {__LINE__, "\xE0\x80\xAF", "%E0%80%AF"},                     // overlong three-byte form
        {__LINE__, "\xF0\x8F\xBF\xBF", "%F0%8F%BF%BF"},              // overlong four-byte form
        {__LINE__, "\xED\xA0\x80", "%ED%A0%80"},                     // a surrogate
        {__LINE__, "\xF4\x90\x80\x80", "%F4%90%80%80"},              // above U+10FFFF
        {__LINE__, "\xF5\xFE\xFF", "%F5%FE%FF"},                     // never in UTF-8
        {__LINE__, "\xE6\x97", "%E6%97"},                            // cut at the end
        {__LINE__, "\346\227A\xE6\x97\xA5", "%E6%97A\xE6\x97\xA5"},  // cut, then a whole one
        {__LINE__, "\x83\x41\x83\x8A", "%83A%83%8A"},                // Shift_JIS アリ
        {__LINE__, "\xF0\x9F\x98", "%F0%9F%98"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(EscapeNonUtf8Bytes(c.in), c.want);
    }
}

std::string PercentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Every input of up to two bytes: the result is UTF-8 that a decoder keeps byte for byte, and
// decoding the %XX again gives the input back.
TEST(EscapeNonUtf8Bytes, ResultIsAlwaysUtf8AndLosesNoByte) {
    for (int a = 0; a < 256; ++a) {
        for (int b = -1; b < 256; ++b) {
            std::string in(1, static_cast<char>(a));
            if (b >= 0) in += static_cast<char>(b);
            if (in.find('%') != std::string::npos) continue;
            const std::string out = EscapeNonUtf8Bytes(in);
            ASSERT_EQ(QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size())).toStdString(), out)
                << a << ' ' << b;
            ASSERT_EQ(PercentDecoded(out), in) << a << ' ' << b;
        }
    }
}

}  // namespace
}  // namespace morvane
