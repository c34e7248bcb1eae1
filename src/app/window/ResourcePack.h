#pragma once

#include <cstdint>
#include <istream>
#include <string>

namespace morvane {

// Whether a Chromium resource pack (.pak), as the web engine loads it, is whole. The engine maps
// the file and ends the whole process when its index does not fit the file (cut short by a full
// disk, overwritten with garbage); reading only the header and the index, a few kilobytes, lets
// the window leave its panel empty instead.
//
// The pack is little-endian, version 4 or 5:
//   4: u32 version, u32 count, u8 encoding
//   5: u32 version, u32 encoding, u16 count, u16 aliasCount
// then count + 1 entries {u16 id, u32 offset} (the last one marks the end of the data), then for
// version 5 aliasCount aliases {u16 id, u16 entryIndex}. It is whole when the header and index fit
// in the file, the offsets start at or after the index's end, never decrease and never pass the
// file's end, and every alias names an entry. An empty file is not whole. Memory stays constant
// whatever the count claims.
//
//   IsWholeResourcePack("/usr/share/qt6/resources/qtwebengine_resources.pak")
[[nodiscard]] bool IsWholeResourcePack(const std::string& path);

// The same check on `size` bytes read from `pack`.
[[nodiscard]] bool IsWholeResourcePack(std::istream& pack, std::uint64_t size);

}  // namespace morvane
