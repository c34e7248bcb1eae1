#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "lookup/DestinationLookup.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificates.h"

namespace {

constexpr const char* kHangingName = "never-resolves.test";

// The one name whose lookup hangs, as with a name server that never answers, until released
// (or for 30 s); and how often "localhost" was asked for. Never destroyed: a condition variable
// with a waiter would hold the exit.
struct Hang {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    int hanging = 0;
};
Hang& g_hang = *new Hang;
std::atomic<int> g_localhostLookups{0};

void Release() {
    std::lock_guard lock(g_hang.mutex);
    g_hang.release = true;
    g_hang.released.notify_all();
}

}  // namespace

// Stands in for the system's getaddrinfo in this program only; every other name goes through.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    if (node != nullptr && std::strcmp(node, kHangingName) == 0) {
        std::unique_lock lock(g_hang.mutex);
        ++g_hang.hanging;
        g_hang.released.wait_for(lock, std::chrono::seconds(30), [] { return g_hang.release; });
        return EAI_AGAIN;
    }
    if (node != nullptr && std::strcmp(node, "localhost") == 0) ++g_localhostLookups;
    // As systemd-resolved answers; glibc's files alone do not know the name with its final dot.
    if (node != nullptr && std::strcmp(node, "localhost.") == 0) node = "localhost";
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, result);
}

namespace morvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Fails a lookup of the hanging name after 300 ms; the name lookup goes on in the background.
void LookUpTheHangingName(HttpClient& client) {
    client.SetLimits({300ms, 0ms});
    const auto start = Clock::now();
    try {
        (void)LookUpDestination(client, std::string("http://") + kHangingName + "/");
        ADD_FAILURE() << "the lookup succeeded";
    } catch (const LookupFailure& e) {
        EXPECT_EQ(e.Cause(), FailureCause::TimeLimit);
        EXPECT_NE(std::string(e.what()).find("no progress for 300 ms while resolving never-resolves.test"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_LT(Clock::now() - start, 10s);  // a hang guard only
}

// While the abandoned name lookup still hangs, the next lookups of the same client, by address
// and by name, go on at once, and the client goes away without waiting for it.
TEST(Deadline, ANameThatNeverResolvesHoldsNothingAfterIt) {
    test::LoopbackHttpServer server([](const test::ReceivedRequest&, int) { return test::OkReply(); });
    auto client = std::make_unique<HttpClient>();
    LookUpTheHangingName(*client);
    EXPECT_EQ(LookUpDestination(*client, server.Url("/next")), server.Url("/next"));
    const std::string byName = "http://localhost:" + std::to_string(server.Port()) + "/named";
    const auto start = Clock::now();
    EXPECT_EQ(LookUpDestination(*client, byName), byName);
    client.reset();
    EXPECT_LT(Clock::now() - start, 5s);
    std::lock_guard lock(g_hang.mutex);
    EXPECT_EQ(g_hang.hanging, 1);
}

// The client's destruction and the process's exit do not wait either (in the window: it gives up
// the instance lock at once).
TEST(Deadline, ANameThatNeverResolvesDoesNotHoldTheExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto start = Clock::now();
    EXPECT_EXIT(
        {
            {
                HttpClient client;
                LookUpTheHangingName(client);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_LT(Clock::now() - start, 10s);
}

// Within one lookup a name is resolved once, however often the chain comes back to it; the next
// lookup resolves it again.
TEST(Resolve, ANameIsResolvedOncePerLookup) {
    int otherPort = 0;
    test::LoopbackHttpServer first([&](const test::ReceivedRequest& r, int index) {
        if (index == 0) return test::RedirectReply("http://localhost:" + std::to_string(otherPort) + "/b");
        (void)r;
        return test::OkReply();
    });
    test::LoopbackHttpServer other([&](const test::ReceivedRequest&, int) {
        return test::RedirectReply("http://LocalHost:" + std::to_string(first.Port()) + "/c");
    });
    otherPort = other.Port();
    HttpClient client;
    const std::string start = "http://localhost:" + std::to_string(first.Port()) + "/a";
    const int before = g_localhostLookups;
    EXPECT_EQ(LookUpDestination(client, start), "http://LocalHost:" + std::to_string(first.Port()) + "/c");
    EXPECT_EQ(g_localhostLookups - before, 1);
    EXPECT_EQ(first.Connections() + other.Connections(), 3);  // one connection at a time
    const std::string back = "http://LocalHost:" + std::to_string(first.Port()) + "/c";
    EXPECT_EQ(LookUpDestination(client, "http://localhost:" + std::to_string(otherPort) + "/b"), back);
    EXPECT_EQ(g_localhostLookups - before, 2);
}

// "localhost." and "localhost" are one name: the certificate is checked, and SNI sent, without
// the final dot; the text keeps the host as written.
TEST(Resolve, AFinalDotIsDroppedForTheCertificateAndSni) {
    test::TestAuthority authority;
    ::setenv("SSL_CERT_DIR", authority.WriteHashedFolder().c_str(), 1);
    ::setenv("SSL_CERT_FILE", "/nonexistent", 1);
    test::LoopbackHttpServer server([](const test::ReceivedRequest&, int) { return test::OkReply(); },
                                    {.tls = test::TlsServerOptions{authority.Issue({"localhost"}, {})}});
    HttpClient client;
    client.SetHttpsAllowed(true);
    const std::string address = "https://localhost.:" + std::to_string(server.Port()) + "/p";
    EXPECT_EQ(LookUpDestination(client, address), address);
    EXPECT_EQ(server.ServerNames(), std::vector<std::string>{"localhost"});
    ::unsetenv("SSL_CERT_DIR");
    ::unsetenv("SSL_CERT_FILE");
}

}  // namespace
}  // namespace morvane

// Lets the name lookups still hanging end before the program does.
class ReleaseAtExit : public ::testing::Environment {
public:
    void TearDown() override { Release(); }
};
const auto* const g_releaseAtExit = ::testing::AddGlobalTestEnvironment(new ReleaseAtExit);
