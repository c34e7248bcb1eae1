/*
 * Checks StringAllReplace as a single left-to-right pass over bytes, where text already written is
 * not searched again. Empty arguments, embedded NUL bytes and assigning the result to its own
 * source are covered too.
 */
#include "link/TextReplace.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane {
namespace {

struct Case {
    int line;
    std::string_view source, search, replacement, want;
};

TEST(StringAllReplace, Table) {
    // Matches do not overlap: "aaa" gives "ba", with the last "a" left over. An empty search text
    // changes nothing.
    const Case cases[] = {
        {__LINE__, "x:80/y:80", ":80", "", "x/y"},
        {__LINE__, "", ":80", "x", ""},
        {__LINE__, "", "", "x", ""},
        {__LINE__, "abc", "", "x", "abc"},
        {__LINE__, "ab", "abc", "x", "ab"},
        {__LINE__, "aaa", "aa", "b", "ba"},
        {__LINE__, "aaaa", "aa", "b", "bb"},
        {__LINE__, "aba", "a", "aa", "aabaa"},
        {__LINE__, "AB", "ab", "x", "AB"},
        {__LINE__, "abc", "abc", "", ""},
        {__LINE__, "http://h:8080/", ":80", "", "http://h80/"},
        // A match that begins at the second byte of a double-byte character splits it.
        {__LINE__, "\x83\x41\x2A", "A*", "#", "\x83#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(StringAllReplace(c.source, c.search, c.replacement), c.want);
    }
}

TEST(StringAllReplace, KeepsEmbeddedNulBytes) {
    // The length is given because a plain literal would end at the first NUL.
    const std::string source("a\0:80\0b", 7);
    EXPECT_EQ(StringAllReplace(source, ":80", ""), std::string("a\0\0b", 4));
}

TEST(StringAllReplace, ResultMayReplaceItsOwnInput) {
    std::string text = "x:80/y:80";
    text = StringAllReplace(text, ":80", "");
    EXPECT_EQ(text, "x/y");
}

}  // namespace
}  // namespace morvane
