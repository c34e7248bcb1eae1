// One key set in an INI file's text, every other byte kept.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/window/IniLine.h"

namespace morvane {
namespace {

TEST(SetIniValue, SetsTheOneKeyAndKeepsEveryOtherByte) {
    struct Case {
        int line;
        std::string_view file, group, key, value, want;
    };
    const Case cases[] = {
        {__LINE__, "", "lookup", "https", "true", "[lookup]\nhttps=true\n"},
        {__LINE__, "; mine\n[lookup]\nhttps=false\n", "lookup", "https", "true", "; mine\n[lookup]\nhttps=true\n"},
        // Comments, blank lines, other keys and the spacing around "=" stay.
        {__LINE__, "[lookup]\n; why\n  https =  false ; old\n\n# note\nmeta_refresh=true\n", "lookup", "https", "true",
         "[lookup]\n; why\n  https =  true\n\n# note\nmeta_refresh=true\n"},
        // Added after the group's last line that is not blank, before the blank lines and the next group.
        {__LINE__, "[lookup]\nhttps=true\n\n[link]\nform=today\n", "lookup", "meta_refresh", "true",
         "[lookup]\nhttps=true\nmeta_refresh=true\n\n[link]\nform=today\n"},
        {__LINE__, "[lookup]\nhttps=true\n", "link", "form", "today", "[lookup]\nhttps=true\n\n[link]\nform=today\n"},
        // A key of the same name in another group, a longer key, a commented key: not this one.
        {__LINE__, "[link]\nhttps=1\n[lookup]\nhttps2=1\n;https=1\n", "lookup", "https", "false",
         "[link]\nhttps=1\n[lookup]\nhttps2=1\n;https=1\nhttps=false\n"},
        // Every line of the key in the group, so none is read in place of the one written.
        {__LINE__, "[link]\nform=a\nform=b\n", "link", "form", "today", "[link]\nform=today\nform=today\n"},
        {__LINE__, "[link]\nform=\n", "link", "form", "today", "[link]\nform=today\n"},
        // CRLF files get CRLF lines; a last line without its end gets one before what is added.
        {__LINE__, "[lookup]\r\nhttps=false\r\n", "lookup", "meta_refresh", "true",
         "[lookup]\r\nhttps=false\r\nmeta_refresh=true\r\n"},
        {__LINE__, "[lookup]\r\nhttps=false", "lookup", "https", "true", "[lookup]\r\nhttps=true"},
        {__LINE__, "[lookup]\nhttps=false", "lookup", "meta_refresh", "true",
         "[lookup]\nhttps=false\nmeta_refresh=true\n"},
        {__LINE__, "; only", "link", "form", "today", "; only\n\n[link]\nform=today\n"},
        // The group's name is compared exactly, blanks around the brackets aside.
        {__LINE__, " [link] \nform=a\n[Link]\nform=b\n", "link", "form", "today",
         " [link] \nform=today\n[Link]\nform=b\n"},
        // Bytes that are not UTF-8, NUL and control bytes pass unchanged.
        {__LINE__, std::string_view("\xff\xfe[x\0\n\x01k=v\n[link]\nform=\x80\n", 25), "link", "form", "today",
         std::string_view("\xff\xfe[x\0\n\x01k=v\n[link]\nform=today\n", 29)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SetIniValue(c.file, c.group, c.key, c.value), c.want);
    }
}

}  // namespace
}  // namespace morvane
