// The web engine's resource pack is checked against its size before the engine may load it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>

#include "app/window/ResourcePack.h"

namespace morvane {
namespace {

void Put(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

struct Entry {
    std::uint16_t id;
    std::uint32_t offset;
};

// A version 5 pack: two resources ("ab" and "cde"), one alias of the second, then the data.
std::string Version5(std::initializer_list<Entry> entries = {{1, 34}, {2, 36}, {0, 39}}, std::uint16_t alias = 1) {
    std::string pack;
    Put(pack, 5, 4);
    Put(pack, 1, 4);
    Put(pack, entries.size() - 1, 2);
    Put(pack, 1, 2);
    for (const Entry& e : entries) {
        Put(pack, e.id, 2);
        Put(pack, e.offset, 4);
    }
    Put(pack, 9, 2);
    Put(pack, alias, 2);
    return pack + "abcde";
}

// The same resources in version 4: a 9-byte header and no aliases.
std::string Version4(std::uint64_t count = 2) {
    std::string pack;
    Put(pack, 4, 4);
    Put(pack, count, 4);
    Put(pack, 1, 1);
    for (const Entry& e : {Entry{1, 27}, Entry{2, 29}, Entry{0, 32}}) {
        Put(pack, e.id, 2);
        Put(pack, e.offset, 4);
    }
    return pack + "abcde";
}

bool Whole(const std::string& bytes) {
    std::istringstream in(bytes);
    return IsWholeResourcePack(in, bytes.size());
}

struct Case {
    int line;
    std::string bytes;
    bool whole;
};

TEST(ResourcePack, WholeOnlyWhenTheIndexFitsTheFile) {
    std::string garbage(4096, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 131 + 7);
    const Case cases[] = {
        {__LINE__, Version5(), true},
        {__LINE__, Version4(), true},
        {__LINE__, Version5() + "trailing", true},
        {__LINE__, "", false},
        {__LINE__, garbage, false},
        {__LINE__, std::string(64, '\0'), false},                     // version 0
        {__LINE__, Version5({{1, 34}, {2, 36}, {0, 40}}), false},     // end marker past the end
        {__LINE__, Version5({{1, 36}, {2, 34}, {0, 39}}), false},     // offsets go back
        {__LINE__, Version5({{1, 20}, {2, 36}, {0, 39}}), false},     // data inside the index
        {__LINE__, Version5({{1, 34}, {2, 36}, {0, 39}}, 2), false},  // alias of no entry
        {__LINE__, Version4(0xFFFFFFFF), false},                      // a count the file cannot hold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Whole(c.bytes), c.whole);
    }
}

TEST(ResourcePack, EveryTruncationIsNotWhole) {
    for (const std::string& pack : {Version5(), Version4()}) {
        for (std::size_t n = 0; n < pack.size(); ++n) EXPECT_FALSE(Whole(pack.substr(0, n))) << n << " bytes";
    }
}

TEST(ResourcePack, TheInstalledEnginesPackIsWholeAndAMissingFileIsNot) {
    const std::string installed = "/usr/share/qt6/resources/qtwebengine_resources.pak";
    if (!std::filesystem::exists(installed)) GTEST_SKIP() << installed << " is not installed";
    EXPECT_TRUE(IsWholeResourcePack(installed));
    EXPECT_FALSE(IsWholeResourcePack("/nonexistent/qtwebengine_resources.pak"));
    EXPECT_FALSE(IsWholeResourcePack("/tmp"));
}

}  // namespace
}  // namespace morvane
