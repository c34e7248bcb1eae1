/*
 * Runs morvane-cli as a child process out of a throwaway install tree, to pin what it does when
 * its TLS module is absent or cannot be loaded. The test leaves the module out, then plants a bad
 * one, and judges each run by exit code and error text. A loopback server counts the requests that
 * got through.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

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
        // mkdtemp replaces the six X characters in place, so the template must be a writable
        // string; runs side by side get separate trees.
        std::string folder = fs::temp_directory_path() / "morvane-install-XXXXXX";
        if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("cannot make " + folder);
        m_root = folder;
        fs::create_directories(m_root / "bin");
        fs::create_directories(m_root / "lib/morvane/modules");
        fs::copy_file(MORVANE_CLI, m_root / "bin/morvane-cli");
    }
    ~InstalledCopy() { fs::remove_all(m_root); }
    // A second owner would remove the same tree, so copying is ruled out.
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
    EXPECT_EQ(missing.exitCode, 35);
    // The ".." stays unresolved because the message is compared as text; Module() names the same
    // file directly.
    const std::string where =
        fs::path(copy.Program()).parent_path().string() + "/../lib/morvane/modules/libmorvane_tls.so";
    EXPECT_NE(missing.err.find("https needs the TLS module, which is missing: looked for " + where), std::string::npos)
        << missing.err;

    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the program starts.
    std::ofstream(copy.Module()) << "not a library";
    const auto broken = test::RunProcess(copy.Program(), {"lookup", "--https", "--trace", https});
    EXPECT_EQ(broken.exitCode, 35);
    EXPECT_NE(broken.err.find("cannot load the TLS module: " + where), std::string::npos) << broken.err;
    // The one request is the plain lookup's: neither https run sent the server any.
    EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace
}  // namespace morvane
