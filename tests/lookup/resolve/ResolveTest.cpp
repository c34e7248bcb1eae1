#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "lookup/DestinationLookup.h"
#include "lookup/net/NameCache.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestCertificates.h"
#include "lookup/LookupTestUtil.h"

namespace {

constexpr const char* kHangingName = "never-resolves.test";
constexpr const char* kHangingPrefix = "never-resolves";
constexpr const char* kTwoAddresses = "two-addresses.test";   // 127.0.0.2, then 127.0.0.1
constexpr const char* kSilentAddress = "silent-address.test";  // 127.0.0.2

// The names beginning with kHangingPrefix, whose lookups hang, as with a name server that never
// answers, until released (or for 30 s); and how often "localhost" was asked for. Never
// destroyed: a condition variable with a waiter would hold the exit.
struct Hang {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    int hanging = 0;                  // lookups of kHangingName
    std::map<std::string, int> asked;  // lookups of every hanging name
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
    if (node != nullptr && std::strncmp(node, kHangingPrefix, std::strlen(kHangingPrefix)) == 0) {
        std::unique_lock lock(g_hang.mutex);
        if (std::strcmp(node, kHangingName) == 0) ++g_hang.hanging;
        ++g_hang.asked[node];
        g_hang.released.wait_for(lock, std::chrono::seconds(30), [] { return g_hang.release; });
        return EAI_AGAIN;
    }
    if (node != nullptr && std::strcmp(node, "localhost") == 0) ++g_localhostLookups;
    // As systemd-resolved answers; glibc's files alone do not know the name with its final dot.
    if (node != nullptr && std::strcmp(node, "localhost.") == 0) node = "localhost";
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node != nullptr && std::strcmp(node, kSilentAddress) == 0) return real("127.0.0.2", service, hints, result);
    if (node != nullptr && std::strcmp(node, kTwoAddresses) == 0) {
        const int status = real("127.0.0.2", service, hints, result);
        if (status != 0) return status;
        addrinfo* last = *result;
        while (last->ai_next != nullptr) last = last->ai_next;
        return real("127.0.0.1", service, hints, &last->ai_next);  // freeaddrinfo frees the whole list
    }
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

// A client resolves a name once, however often its chains come back to it, and its next lookup
// resolves nothing: the addresses are kept. The change of host keeps the first connection.
TEST(Resolve, ANameIsResolvedOncePerClient) {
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
    EXPECT_EQ(first.Connections() + other.Connections(), 2);
    const std::string back = "http://LocalHost:" + std::to_string(first.Port()) + "/c";
    EXPECT_EQ(LookUpDestination(client, "http://localhost:" + std::to_string(otherPort) + "/b"), back);
    EXPECT_EQ(g_localhostLookups - before, 1);
    EXPECT_EQ(first.Connections() + other.Connections(), 2);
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

// How often the stand-in was asked for a hanging name.
int TimesAsked(const std::string& name) {
    std::lock_guard lock(g_hang.mutex);
    return g_hang.asked[name];
}

// Fails a lookup of `name`, which hangs, after 100 ms: the resolution goes on, abandoned.
void TimeOut(HttpClient& client, const std::string& name) {
    client.SetLimits({100ms, 0ms});
    EXPECT_EQ(test::FailureCauseOf(client, "http://" + name + "/"), FailureCause::TimeLimit) << name;
}

// A lookup of a name whose resolution is still under way, even abandoned, waits for it rather
// than starting another; so do other clients that share the name cache.
TEST(StuckNames, ALookupJoinsTheResolutionUnderWay) {
    const std::string name = std::string(kHangingPrefix) + "-same.test";
    auto names = std::make_shared<NameCache>();
    HttpClient first, second;
    first.SetNameCache(names);
    second.SetNameCache(names);
    for (int i = 0; i < 5; ++i) TimeOut(i % 2 == 0 ? first : second, name);
    EXPECT_EQ(TimesAsked(name), 1);
}

// Lets every hanging resolution end and waits until none is left abandoned; the next ones hang again.
void ReleaseAbandoned() {
    Release();
    const auto guard = Clock::now() + 20s;  // a hang guard only
    while (NameCache::AbandonedCount() > 0 && Clock::now() < guard) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(NameCache::AbandonedCount(), 0u);
    std::lock_guard lock(g_hang.mutex);
    g_hang.release = false;
}

// At most eight abandoned resolutions run: a ninth name fails at once with its cause, without
// asking the resolver, while names already under way, addresses and kept names still work.
TEST(StuckNames, ANinthAbandonedResolutionFailsAtOnce) {
    test::LoopbackHttpServer server([](const test::ReceivedRequest&, int) { return test::OkReply(); });
    const std::string byName = "http://localhost:" + std::to_string(server.Port()) + "/kept";
    HttpClient client;
    EXPECT_EQ(LookUpDestination(client, byName), byName);
    const std::size_t before = NameCache::AbandonedCount();
    ASSERT_LE(before, NameCache::kAbandonedLimit);
    for (std::size_t i = before; i < NameCache::kAbandonedLimit; ++i) {
        TimeOut(client, std::string(kHangingPrefix) + "-" + std::to_string(i) + ".test");
    }
    EXPECT_EQ(NameCache::AbandonedCount(), NameCache::kAbandonedLimit);
    const std::string ninth = std::string(kHangingPrefix) + "-ninth.test";
    try {
        (void)LookUpDestination(client, "http://" + ninth + "/");
        ADD_FAILURE() << "the lookup succeeded";
    } catch (const LookupFailure& e) {
        EXPECT_EQ(e.Cause(), FailureCause::NameNotFound);
        EXPECT_NE(std::string(e.what()).find("name lookups are not answering"), std::string::npos) << e.what();
    }
    EXPECT_EQ(TimesAsked(ninth), 0);
    const std::string underWay = std::string(kHangingPrefix) + "-" + std::to_string(NameCache::kAbandonedLimit - 1) + ".test";
    TimeOut(client, underWay);
    EXPECT_EQ(TimesAsked(underWay), 1);
    client.SetLimits({});
    EXPECT_EQ(LookUpDestination(client, server.Url("/address")), server.Url("/address"));
    EXPECT_EQ(LookUpDestination(client, byName), byName);
    ReleaseAbandoned();
    TimeOut(client, ninth);
    EXPECT_EQ(TimesAsked(ninth), 1);
}

// A listening socket on 127.0.0.2 whose queue is full: a connection attempt to it hears nothing.
class SilentListener {
public:
    explicit SilentListener(int port) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(0x7f000002);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_fd, 0), 0);
        for (int& filler : m_fillers) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            (void)::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
    }
    ~SilentListener() {
        for (int filler : m_fillers) ::close(filler);
        ::close(m_fd);
    }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

private:
    int m_fd;
    int m_fillers[2] = {-1, -1};
};

// When a name's first address never answers, the next one is tried while the first still waits;
// when none answers, the idle limit ends the lookup as before.
TEST(SeveralAddresses, AnAddressThatNeverAnswersDoesNotHoldTheNext) {
    test::LoopbackHttpServer server([](const test::ReceivedRequest&, int) { return test::OkReply(); });
    SilentListener silent(server.Port());
    const std::string port = std::to_string(server.Port());
    HttpClient client;
    client.SetLimits({2s, 0ms});
    const std::string two = std::string("http://") + kTwoAddresses + ':' + port + "/p";
    EXPECT_EQ(LookUpDestination(client, two), two);
    EXPECT_EQ(server.Connections(), 1);
    client.SetLimits({1s, 0ms});
    try {
        (void)LookUpDestination(client, std::string("http://") + kSilentAddress + ':' + port + "/p");
        ADD_FAILURE() << "the lookup succeeded";
    } catch (const LookupFailure& e) {
        EXPECT_EQ(e.Cause(), FailureCause::TimeLimit);
        EXPECT_NE(std::string(e.what()).find("no progress for 1 s while connecting to silent-address.test:" + port),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace morvane

// Lets the name lookups still hanging end before the program does.
class ReleaseAtExit : public ::testing::Environment {
public:
    void TearDown() override { Release(); }
};
const auto* const g_releaseAtExit = ::testing::AddGlobalTestEnvironment(new ReleaseAtExit);
