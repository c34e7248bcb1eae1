#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/LoopbackHttpServer.h"
#include "support/RunProcess.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// A copy of morvane-cli in a bin/ folder of its own, beside a lib/morvane/modules that holds
// whatever the test puts there.
class InstalledCopy {
public:
    InstalledCopy() {
        std::string folder = fs::temp_directory_path() / "morvane-install-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("cannot make " + folder);
        m_root = folder;
        fs::create_directories(m_root / "bin");
        fs::create_directories(m_root / "lib/morvane/modules");
        fs::copy_file(MORVANE_CLI, m_root / "bin/morvane-cli");
    }
    ~InstalledCopy() { fs::remove_all(m_root); }
    InstalledCopy(const InstalledCopy&) = delete;
    InstalledCopy& operator=(const InstalledCopy&) = delete;

    [[nodiscard]] std::string Program() const { return m_root / "bin/morvane-cli"; }
    [[nodiscard]] fs::path Module() const { return m_root / "lib/morvane/modules/libmorvane_tls.so"; }

private:
    fs::path m_root;
};

// http needs no TLS module; https without it fails with a message that says where it was looked for.
TEST(TlsModule, AMissingOrBrokenModuleFailsHttpsOnlyAndSaysWhere) {
    test::LoopbackHttpServer server([](const test::ReceivedRequest&, int) { return test::OkReply(); });
    InstalledCopy copy;
    const std::string https = "https://" + server.HostPort() + "/s";
    const auto plain = test::RunProcess(copy.Program(), {"lookup", server.Url("/p")});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out, server.Url("/p") + "\n");

    const auto missing = test::RunProcess(copy.Program(), {"lookup", "--https", "--trace", https});
    EXPECT_EQ(missing.exitCode, 1);
    const std::string where =
        fs::path(copy.Program()).parent_path().string() + "/../lib/morvane/modules/libmorvane_tls.so";
    EXPECT_NE(missing.err.find("https needs the TLS module, which is missing: looked for " + where), std::string::npos)
        << missing.err;

    std::ofstream(copy.Module()) << "not a library";
    const auto broken = test::RunProcess(copy.Program(), {"lookup", "--https", "--trace", https});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.err.find("the TLS module is damaged: " + where + ": it is too short for an ELF file"), std::string::npos)
        << broken.err;
    EXPECT_EQ(server.Requests().size(), 1u);
}

// The real module, spoilt as a bad disk, a broken download or a wrong package would spoil it.
std::string Spoilt(const std::string& how) {
    std::ifstream in(MORVANE_TLS_MODULE, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (how == "cut") bytes.resize(5000);
    if (how == "machine") bytes[18] = static_cast<char>(bytes[18] ^ 0x7f);  // e_machine
    if (how == "headers") bytes.resize(70);
    return bytes;
}

// Loading a damaged module would end the process (SIGBUS on a file cut short); it is refused
// before loading, https fails with what is wrong, and http goes on.
TEST(TlsModule, ADamagedModuleIsRefusedBeforeLoading) {
    test::LoopbackHttpServer server([](const test::ReceivedRequest&, int) { return test::OkReply(); });
    struct Case {
        int line;
        std::string how, want;
    };
    const Case cases[] = {
        {__LINE__, "cut", "it is cut short: a loadable segment ends at byte "},
        {__LINE__, "machine", "it is built for another kind of machine"},
        {__LINE__, "headers", "its program headers are cut short"},
        {__LINE__, "fifo", "it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        InstalledCopy copy;
        if (c.how == "fifo") {
            ASSERT_EQ(::mkfifo(copy.Module().c_str(), 0600), 0);
        } else {
            std::ofstream(copy.Module(), std::ios::binary) << Spoilt(c.how);
        }
        const auto https = test::RunProcess(copy.Program(), {"lookup", "--https", "https://" + server.HostPort() + "/"});
        EXPECT_EQ(https.exitCode, 1);
        EXPECT_NE(https.err.find("the TLS module is damaged: "), std::string::npos) << https.err;
        EXPECT_NE(https.err.find(c.want), std::string::npos) << https.err;
        const auto plain = test::RunProcess(copy.Program(), {"lookup", server.Url("/p")});
        EXPECT_EQ(plain.exitCode, 0) << plain.err;
    }
}

}  // namespace
}  // namespace morvane
