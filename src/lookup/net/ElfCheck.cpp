/*
 * Checks a shared object's file before it is loaded and words the first problem found as text.
 * ElfDamage opens the file, makes sure it is a regular one and reads its header. HeaderDamage then
 * checks that header against the running program and the file size, and SegmentDamage walks the
 * program headers. That order matters: SegmentDamage relies on the entry size and table bounds
 * HeaderDamage has checked.
 */
#include "lookup/net/ElfCheck.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace morvane {
namespace {

using Header = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);

// The file's bytes from `offset`, exactly `size` of them, or false.
bool ReadAt(int fd, void* out, std::size_t size, off_t offset) {
    auto* bytes = static_cast<char*>(out);
    while (size > 0) {
        // pread may return fewer bytes than asked, hence the loop; 0 means the file ended before
        // `size` bytes were read.
        const ssize_t n = ::pread(fd, bytes, size, offset);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// The running program's own header: the module must match its class, byte order and machine.
std::optional<Header> OwnHeader() {
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    Header header{};
    const bool read = ReadAt(fd, &header, sizeof header, 0);
    ::close(fd);
    return read ? std::optional(header) : std::nullopt;
}

bool Within(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
    // Subtracting instead of adding offset and size avoids overflow on huge values from the file.
    // With offset 100, size 50 and a file of 120 bytes, 50 <= 20 fails.
    return offset <= fileSize && size <= fileSize - offset;
}

std::optional<std::string> HeaderDamage(const Header& header, std::uint64_t fileSize) {
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return "it is not an ELF file";
    const std::optional<Header> own = OwnHeader();
    // When the program's own header cannot be read, this comparison is skipped and the other
    // checks still run.
    if (own && (header.e_ident[EI_CLASS] != own->e_ident[EI_CLASS] ||
                header.e_ident[EI_DATA] != own->e_ident[EI_DATA] || header.e_machine != own->e_machine)) {
        return "it is built for another kind of machine";
    }
    if (header.e_type != ET_DYN) return "it is not a shared object";
    // The table is later read as an array of ProgramHeader, so the entry size must match exactly.
    // The product is taken in 64 bits.
    if (header.e_phentsize != sizeof(ProgramHeader) ||
        !Within(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ProgramHeader), fileSize)) {
        return "its program headers are cut short";
    }
    return std::nullopt;
}

std::optional<std::string> SegmentDamage(int fd, const Header& header, std::uint64_t fileSize) {
    std::vector<ProgramHeader> segments(header.e_phnum);
    if (!ReadAt(fd, segments.data(), segments.size() * sizeof(ProgramHeader), static_cast<off_t>(header.e_phoff))) {
        return "its program headers cannot be read";
    }
    for (const ProgramHeader& segment : segments) {
        // Only the bytes taken from the file count: p_memsz may be larger, as the rest is filled
        // with zeros in memory.
        if (segment.p_type == PT_LOAD && !Within(segment.p_offset, segment.p_filesz, fileSize)) {
            return "it is cut short: a loadable segment ends at byte " +
                   std::to_string(segment.p_offset + segment.p_filesz) + " of " + std::to_string(fileSize);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ElfDamage(const std::string& path) {
    // O_NONBLOCK keeps open from waiting for a writer when the path is a FIFO, which fstat then
    // rejects.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "it cannot be read";
    struct stat status {};
    std::optional<std::string> damage;
    Header header{};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        damage = "it is not a regular file";
    } else if (!ReadAt(fd, &header, sizeof header, 0)) {
        damage = "it is too short for an ELF file";
    } else {
        const auto size = static_cast<std::uint64_t>(status.st_size);
        damage = HeaderDamage(header, size);
        if (!damage) damage = SegmentDamage(fd, header, size);
    }
    ::close(fd);
    return damage;
}

}  // namespace morvane
