/*
 * Reads pages under a size limit and later replaces them through a temporary file and a rename.
 * ReadPage can fill a stamp of what it read; RewriteFile takes that stamp and compares it with the
 * file before reading it again, after reading, and once more just before the rename. Failures are
 * thrown as AuditError, and the descriptor wrapper closes and unlinks as the stack unwinds.
 */
#include "audit/PageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "audit/AuditError.h"

namespace morvane::audit {
namespace {

// The code is passed by value, so errno is taken before building the message can change it.
[[noreturn]] void Fail(std::string_view step, int code) {
    throw AuditError(std::string(step) + ": " + std::strerror(code));
}

// Closes a descriptor when it goes out of scope, and unlinks a temporary file left behind.
class FileHandle {
public:
    explicit FileHandle(int fd, std::string unlinkPath = {}) : m_fd(fd), m_unlinkPath(std::move(unlinkPath)) {}
    ~FileHandle() {
        // Leaves the standard streams open, as ReadPage wraps descriptor 0, and skips the -1 of a
        // failed open.
        if (m_fd > 2) ::close(m_fd);
        if (!m_unlinkPath.empty()) ::unlink(m_unlinkPath.c_str());
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    [[nodiscard]] int Fd() const { return m_fd; }
    // Called once the temporary file has been renamed and its old name no longer needs removing.
    void Keep() { m_unlinkPath.clear(); }

private:
    int m_fd;
    std::string m_unlinkPath;
};

std::string ReadAll(int fd) {
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fail("read", errno);
        if (got == 0) return bytes;
        // Checked for each block, because a pipe has no size to ask for and a file can grow while
        // it is read.
        if (bytes.size() + static_cast<std::size_t>(got) > kMaxPageBytes) throw AuditError("larger than 16 MiB");
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) Fail("write", errno);
        // write may take fewer bytes than offered; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool Unchanged(const struct stat& now, const FileStamp& stamp) {
    return static_cast<std::uintmax_t>(now.st_size) == stamp.Size && SameTime(now.st_mtim, stamp.Modified);
}

// Only a plain file with one name can be replaced by rename without changing what else sees it.
void CheckReplaceable(const std::string& path, const struct stat& st) {
    struct stat link {};
    // `st` comes from an opened descriptor, which has already followed a link, so only lstat on
    // the path can show one.
    if (::lstat(path.c_str(), &link) != 0) Fail("stat", errno);
    if (S_ISLNK(link.st_mode)) throw AuditError("a symbolic link: not rewritten");
    if (!S_ISREG(st.st_mode)) throw AuditError("not a regular file");
    // The rename puts a new file under this one name; the other names would keep the old content.
    if (st.st_nlink > 1) throw AuditError("has other hard links: not rewritten");
}

std::string Applied(std::string content, std::vector<Replacement>& changes) {
    // Works from the last span to the first, so a change of length never shifts a span still to
    // come: with changes at 10 and 50, growing the one at 50 leaves 10 where it was.
    std::ranges::sort(changes, std::greater{}, [](const Replacement& r) { return r.At.Offset; });
    std::size_t limit = content.size();
    for (const Replacement& change : changes) {
        // `limit` is the start of the span replaced just before. If that was 50, a span at 45 of
        // length 6 ends at 51 and is refused as overlapping. This test also keeps the offset
        // within the content for substr.
        if (change.At.Offset + change.At.Length > limit ||
            std::string_view(content).substr(change.At.Offset, change.At.Length) != change.Old) {
            throw AuditError("changed since it was read");
        }
        content.replace(change.At.Offset, change.At.Length, change.New);
        limit = change.At.Offset;
    }
    return content;
}

// Fills the temporary file with `content`, gives it `st`'s owner and mode, and flushes it to disk.
void WriteTemporary(FileHandle& temporary, std::string_view content, const struct stat& st) {
    WriteAll(temporary.Fd(), content);
    // The owner is set before the mode, because changing the owner can clear the set-user-ID and
    // set-group-ID bits.
    if (::fchown(temporary.Fd(), st.st_uid, st.st_gid) != 0) Fail("keeping the owner", errno);
    if (::fchmod(temporary.Fd(), st.st_mode & 07777) != 0) Fail("keeping the mode", errno);
    // Flushed before the rename, so that after a crash the name does not lead to content that
    // never reached the disk.
    if (::fsync(temporary.Fd()) != 0) Fail("flush", errno);
}

// The rename is a change to the folder itself, so the folder is flushed as well to make the new
// entry last.
void SyncFolder(const std::string& folder) {
    const FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Fd() >= 0) ::fsync(dir.Fd());  // best effort: the rename is done either way
}

}  // namespace

std::uint64_t HashBytes(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    // The cast keeps bytes from 0x80 up from being sign-extended into the upper bits where char is
    // signed.
    for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return hash;
}

std::string ReadPage(const std::string& path, FileStamp* stamp) {
    // Non-blocking open, so that a named pipe cannot hold the run; reads block again afterwards.
    const FileHandle file(path == "-" ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.Fd() < 0) Fail("open", errno);
    struct stat st {};
    if (::fstat(file.Fd(), &st) != 0) Fail("stat", errno);
    if (path != "-" && !S_ISREG(st.st_mode)) throw AuditError("not a regular file");
    // Refuses an oversized file before reading any of it; ReadAll enforces the same limit on what
    // actually arrives.
    if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > kMaxPageBytes) throw AuditError("larger than 16 MiB");
    if (path != "-") ::fcntl(file.Fd(), F_SETFL, ::fcntl(file.Fd(), F_GETFL) & ~O_NONBLOCK);
    std::string bytes = ReadAll(file.Fd());
    // The time was taken before the bytes were read, so a write during the reading shows up later
    // as a newer time.
    if (stamp != nullptr) *stamp = FileStamp{bytes.size(), st.st_mtim, HashBytes(bytes)};
    return bytes;
}

void RewriteFile(const std::string& path, const FileStamp& stamp, std::vector<Replacement> changes) {
    const FileHandle original(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (original.Fd() < 0) Fail("open", errno);
    struct stat st {};
    if (::fstat(original.Fd(), &st) != 0) Fail("stat", errno);
    CheckReplaceable(path, st);
    if (!Unchanged(st, stamp)) throw AuditError("changed since it was read");
    ::fcntl(original.Fd(), F_SETFL, ::fcntl(original.Fd(), F_GETFL) & ~O_NONBLOCK);
    const std::string content = ReadAll(original.Fd());
    if (content.size() != stamp.Size || HashBytes(content) != stamp.Hash) throw AuditError("changed since it was read");
    const std::string rewritten = Applied(content, changes);

    const std::filesystem::path target(path);
    // The temporary file shares the folder because rename cannot cross file systems. A bare
    // "a.html" has no parent path and gives "./.a.html.XXXXXX".
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    std::string name = folder + "/." + target.filename().string() + ".XXXXXX";
    // mkstemp writes the chosen name over the X's, so `name` then holds the real path.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) Fail("creating a temporary file", errno);
    // From here on, any throw removes the temporary file.
    FileHandle temporary(fd, name);
    WriteTemporary(temporary, rewritten, st);
    struct stat again {};
    // Asks by path rather than by descriptor, so a different file put under the name since the
    // open is noticed too.
    if (::stat(path.c_str(), &again) != 0 || !Unchanged(again, stamp)) throw AuditError("changed since it was read");
    if (::rename(name.c_str(), path.c_str()) != 0) Fail("rename", errno);
    temporary.Keep();
    SyncFolder(folder);
}

}  // namespace morvane::audit
