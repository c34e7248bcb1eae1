#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "audit/FoundAnchor.h"

namespace morvane::audit {

// What a file was when it was read, to tell later whether it has changed since.
struct FileStamp {
    std::uintmax_t Size = 0;
    timespec Modified{};
    std::uint64_t Hash = 0;  // of the bytes read (FNV-1a)
};

// Pages larger than this are reported rather than parsed: the parser holds a whole page and its
// tree, some 25 times the page's size, so this bounds the memory one page costs (about 400 MB).
inline constexpr std::uintmax_t kMaxPageBytes = 16u << 20;

// Reads the whole regular file at `path` ("-": standard input), at most kMaxPageBytes.
// Throws AuditError naming the cause (strerror's words, "larger than 16 MiB", "not a regular file").
[[nodiscard]] std::string ReadPage(const std::string& path, FileStamp* stamp = nullptr);

// FNV-1a over `bytes`.
[[nodiscard]] std::uint64_t HashBytes(std::string_view bytes);

// One change of a file: the bytes at `At` (which must still be `Old`) become `New`.
struct Replacement {
    ByteSpan At;
    std::string Old;
    std::string New;
};

// Applies `changes` (spans that do not overlap, in any order) to the file at `path`, which must
// be as `stamp` says (same size and modification time, and the same bytes when read again) and
// hold each change's Old bytes at its span. The new content is written to a temporary file in the
// same folder with the original's mode, owner and group, flushed to disk, then renamed over the
// original, so the original is either whole and unchanged or wholly replaced. Throws AuditError
// ("changed since it was read", or the failing step and strerror's words) and then leaves the
// original as it was and no temporary file behind.
void RewriteFile(const std::string& path, const FileStamp& stamp, std::vector<Replacement> changes);

}  // namespace morvane::audit
