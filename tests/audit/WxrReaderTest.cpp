/*
 * Writes small export documents to a temporary file and collects the posts that
 * ReadWordPressExport passes to its callback. The posts are counted even when the read throws,
 * since items completed before the break have already been handed on.
 */
#include "audit/WxrReader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audit/AuditError.h"

namespace morvane::audit {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHead =
    "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:content=\"http://purl.org/rss/1.0/modules/content/\" "
    "xmlns:wp=\"http://wordpress.org/export/1.2/\"><channel>\n";

struct Case {
    int line;
    std::string xml;
    std::size_t posts;  // handed on before the end or the error
    bool fails;
};

TEST(ReadWordPressExport, HandsOnEachItemAndReportsBrokenFiles) {
    // The CDATA part and the escaped part must join into one Content, while wp:content has the
    // same local name in another namespace and must stay out.
    const std::string item = "<item><title>T &amp; U</title><link>L</link>\n<content:encoded><![CDATA[<a>"
                             "]]>&lt;b&gt;</content:encoded><wp:content>not this</wp:content></item>\n";
    // Row two breaks off inside its second title, so one post arrives before the error. The last
    // row drops 22 characters of kHead, the XML declaration and its newline, because a DOCTYPE
    // must stand between declaration and root.
    const Case cases[] = {
        {__LINE__, std::string(kHead) + item + item + "</channel></rss>", 2, false},
        {__LINE__, std::string(kHead) + item + "<item><title>cut", 1, true},
        {__LINE__, "<rss><channel>" + item + "</channel></rss>", 0, true},
        {__LINE__, "<html xmlns:wp=\"http://wordpress.org/export/1.2/\"/>", 0, true},
        {__LINE__, "not xml at all", 0, true},
        {__LINE__, "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
                       std::string(kHead).substr(22) + "<item><title>&x;</title></item></channel></rss>", 1, false},
    };
    const fs::path path = fs::temp_directory_path() / ("audit-wxr-" + std::to_string(::getpid()) + ".xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::ofstream(path, std::ios::binary) << c.xml;
        std::vector<WxrPost> posts;
        const auto read = [&] { ReadWordPressExport(path.string(), [&](WxrPost&& p) { posts.push_back(std::move(p)); }); };
        if (c.fails) {
            EXPECT_THROW(read(), AuditError);
        } else {
            EXPECT_NO_THROW(read());
        }
        ASSERT_EQ(posts.size(), c.posts);
        if (c.posts > 0 && c.line != cases[5].line) {
            EXPECT_EQ(posts[0].Title, "T & U");
            EXPECT_EQ(posts[0].Link, "L");
            EXPECT_EQ(posts[0].Content, "<a><b>");
            EXPECT_EQ(posts[0].Line, 4u);
        }
        if (c.line == cases[5].line) {
            // An entity replaced by the file's text would bring its root: entry into the title.
            EXPECT_EQ(posts[0].Title.find("root:"), std::string::npos);
        }
    }
    fs::remove(path);
}

}  // namespace
}  // namespace morvane::audit
