/*
 * Checks a pack's index against the file's size by reading one stream strictly from front to back:
 * header, entries, then aliases. Nothing seeks, so each step starts where the one before it
 * stopped, and their order is fixed. A read past the end gives an empty optional, which each step
 * turns into a failure and the public functions into false.
 */
#include "app/window/ResourcePack.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

namespace morvane {
namespace {

constexpr std::uint64_t kEntrySize = 6, kAliasSize = 4;

struct Header {
    std::uint64_t size;  // bytes of the header itself
    std::uint64_t count;
    std::uint64_t aliasCount;
};

// A little-endian unsigned integer of `bytes` bytes, or nothing at the end of the stream.
std::optional<std::uint64_t> ReadLittleEndian(std::istream& in, int bytes) {
    // Four bytes are the most a caller may ask for.
    std::array<unsigned char, 4> buffer{};
    if (!in.read(reinterpret_cast<char*>(buffer.data()), bytes)) return std::nullopt;
    std::uint64_t value = 0;
    // From the last byte down: 34 12 in the file gives 0x12, then 0x1234.
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | buffer[static_cast<std::size_t>(i)];
    return value;
}

std::optional<Header> ReadHeader(std::istream& in) {
    // An empty optional equals neither 4 nor 5, so a stream too short to hold a version ends at
    // the last return.
    const auto version = ReadLittleEndian(in, 4);
    if (version == 4u) {
        const auto count = ReadLittleEndian(in, 4);
        const auto encoding = ReadLittleEndian(in, 1);
        if (!count || !encoding) return std::nullopt;
        return Header{9, *count, 0};
    }
    if (version == 5u) {
        const auto encoding = ReadLittleEndian(in, 4);
        const auto count = ReadLittleEndian(in, 2);
        const auto aliases = ReadLittleEndian(in, 2);
        if (!encoding || !count || !aliases) return std::nullopt;
        return Header{12, *count, *aliases};
    }
    return std::nullopt;
}

bool EntriesFit(std::istream& in, const Header& header, std::uint64_t size) {
    // In 64 bits even the largest u32 count cannot overflow this. Version 5 with one entry and no
    // alias gives 12 + 2 * 6 = 24, the lowest offset accepted.
    const std::uint64_t indexEnd = header.size + (header.count + 1) * kEntrySize + header.aliasCount * kAliasSize;
    std::uint64_t previous = indexEnd;
    // The <= takes in the closing entry, which also leaves the stream at the first alias.
    for (std::uint64_t i = 0; i <= header.count; ++i) {
        const auto id = ReadLittleEndian(in, 2);
        const auto offset = ReadLittleEndian(in, 4);
        if (!id || !offset || *offset < previous || *offset > size) return false;
        previous = *offset;
    }
    return true;
}

bool AliasesFit(std::istream& in, const Header& header) {
    for (std::uint64_t i = 0; i < header.aliasCount; ++i) {
        const auto id = ReadLittleEndian(in, 2);
        const auto entry = ReadLittleEndian(in, 2);
        // The closing entry has the index count, so an alias naming it is refused too.
        if (!id || !entry || *entry >= header.count) return false;
    }
    return true;
}

}  // namespace

bool IsWholeResourcePack(std::istream& pack, std::uint64_t size) {
    const std::optional<Header> header = ReadHeader(pack);
    if (!header) return false;
    // Checked before the entries are read, so a count that claims more than the file holds costs nothing.
    const std::uint64_t indexSize = (header->count + 1) * kEntrySize + header->aliasCount * kAliasSize;
    if (header->size + indexSize > size) return false;
    return EntriesFit(pack, *header, size) && AliasesFit(pack, *header);
}

bool IsWholeResourcePack(const std::string& path) {
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(path, error);
    // With the error code, a missing file is reported here instead of thrown.
    if (error) return false;
    std::ifstream pack(path, std::ios::binary);
    return pack && IsWholeResourcePack(pack, size);
}

}  // namespace morvane
