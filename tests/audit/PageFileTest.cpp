/*
 * Drives ReadPage and RewriteFile against a real page in a temporary folder. The tests read the
 * page to fill a FileStamp, then hand that stamp to RewriteFile with a replacement whose offset
 * counts from the start of the original text. A refused or failed rewrite must throw AuditError
 * and leave the bytes on disk alone.
 */
#include "audit/PageFile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "audit/AuditError.h"

namespace morvane::audit {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class PageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("audit-page-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        m_page = (m_dir / "p.html").string();
        std::ofstream(m_page, std::ios::binary) << m_original;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The offset is 65545: 65536 filler bytes, 2 for the line break and 7 for the attribute name
    // with = and its quote. Nine bytes replace three, so whatever follows must move by 6.
    Replacement Change() const { return {{m_original.find("old"), 3}, "old", "brand-new"}; }
    void ExpectOnlyThePage() const {
        // Counts the folder's entries, so a temporary file left beside the page makes it 2.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
    }

    fs::path m_dir;
    std::string m_page;
    std::string m_original = std::string(64 * 1024, 'x') + "\r\ntitle=\"old\"\r\n" + std::string(64 * 1024, 'y');
};

TEST_F(PageFileTest, ReplacesOnlyTheSpansAndKeepsTheMode) {
    ::chmod(m_page.c_str(), 0604);
    FileStamp stamp;
    ASSERT_EQ(ReadPage(m_page, &stamp), m_original);
    RewriteFile(m_page, stamp, {Change()});
    std::string want = m_original;
    want.replace(want.find("old"), 3, "brand-new");
    EXPECT_EQ(ReadBytes(m_page), want);
    EXPECT_EQ(fs::status(m_page).permissions(), fs::perms(0604));
    ExpectOnlyThePage();
}

TEST_F(PageFileTest, LeavesAFileThatChangedSinceItWasRead) {
    struct Edit {
        int line;
        bool keepSizeAndTime;  // a change that size and time alone would miss
    };
    for (const Edit c : {Edit{__LINE__, false}, Edit{__LINE__, true}}) {
        SCOPED_TRACE(c.line);
        std::ofstream(m_page, std::ios::binary) << m_original;
        FileStamp stamp;
        (void)ReadPage(m_page, &stamp);
        std::string edited = m_original;
        // Byte 5 lies in the filler, so the text at the replacement's span still reads "old" and
        // cannot give the edit away.
        edited[5] = 'E';
        if (!c.keepSizeAndTime) edited += "more";
        std::ofstream(m_page, std::ios::binary) << edited;
        if (c.keepSizeAndTime) {
            const timespec times[2] = {stamp.Modified, stamp.Modified};
            ASSERT_EQ(::utimensat(AT_FDCWD, m_page.c_str(), times, 0), 0);
        } else {
            const timespec times[2] = {{1, 0}, {1, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, m_page.c_str(), times, 0), 0);
        }
        EXPECT_THROW(RewriteFile(m_page, stamp, {Change()}), AuditError);
        EXPECT_EQ(ReadBytes(m_page), edited);
        ExpectOnlyThePage();
    }
}

// Writing the new content fails half-way (the file size limit stands in for a full disk): the
// original stays whole and no temporary file is left.
TEST_F(PageFileTest, AFailedWriteLeavesTheOriginalWhole) {
    FileStamp stamp;
    (void)ReadPage(m_page, &stamp);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; ignored, it lets a write past 4096 bytes fail with
    // EFBIG instead. Only the soft limit drops, so the saved one can be put back.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    EXPECT_THROW(RewriteFile(m_page, stamp, {Change()}), AuditError);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(ReadBytes(m_page), m_original);
    ExpectOnlyThePage();
}

TEST_F(PageFileTest, RefusesLinksAndOversizedPages) {
    FileStamp stamp;
    (void)ReadPage(m_page, &stamp);
    const std::string link = (m_dir / "l.html").string();
    fs::create_symlink(m_page, link);
    EXPECT_THROW(RewriteFile(link, stamp, {Change()}), AuditError);
    fs::remove(link);
    // The page itself now has a link count of 2; replacing it under one name would part it from
    // the other.
    fs::create_hard_link(m_page, link);
    EXPECT_THROW(RewriteFile(m_page, stamp, {Change()}), AuditError);
    fs::remove(link);
    EXPECT_EQ(ReadBytes(m_page), m_original);
    // One byte past the limit, and done after the comparison above because it alters the page.
    fs::resize_file(m_page, kMaxPageBytes + 1);
    EXPECT_THROW((void)ReadPage(m_page), AuditError);
    EXPECT_THROW((void)ReadPage((m_dir / "none.html").string()), AuditError);
    EXPECT_THROW((void)ReadPage(m_dir.string()), AuditError);
}

}  // namespace
}  // namespace morvane::audit
