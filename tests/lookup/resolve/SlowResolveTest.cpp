#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "lookup/DestinationLookup.h"
#include "support/LoopbackHttpServer.h"

namespace {

constexpr const char* kHangingName = "never-resolves.test";

// The one name whose lookup hangs, as with a name server that never answers, until released.
std::mutex g_mutex;
std::condition_variable g_released;
bool g_release = false;
int g_hanging = 0;

void Release() {
    std::lock_guard lock(g_mutex);
    g_release = true;
    g_released.notify_all();
}

}  // namespace

// Stands in for the system's getaddrinfo in this program only; every other name goes through.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    if (node != nullptr && std::strcmp(node, kHangingName) == 0) {
        std::unique_lock lock(g_mutex);
        ++g_hanging;
        g_released.wait_for(lock, std::chrono::seconds(30), [] { return g_release; });
        return EAI_AGAIN;
    }
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, result);
}

namespace morvane {
namespace {

using namespace std::chrono_literals;

TEST(Deadline, ANameThatNeverResolves) {
    test::LoopbackHttpServer server([](const test::ReceivedRequest&, int) { return test::OkReply(); });
    HttpClient client;
    client.SetLimits({300ms, 0ms});
    const auto start = std::chrono::steady_clock::now();
    try {
        (void)LookUpDestination(client, std::string("http://") + kHangingName + "/");
        ADD_FAILURE() << "the lookup succeeded";
    } catch (const LookupFailure& e) {
        EXPECT_NE(std::string(e.what()).find("no progress for 300 ms while resolving never-resolves.test"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // a hang guard only
    // The abandoned name lookup does not stand in the way of the next lookups.
    EXPECT_EQ(LookUpDestination(client, server.Url("/next")), server.Url("/next"));
    Release();
    const std::string byName = "http://localhost:" + std::to_string(server.Port()) + "/named";
    EXPECT_EQ(LookUpDestination(client, byName), byName);
    std::lock_guard lock(g_mutex);
    EXPECT_EQ(g_hanging, 1);
}

}  // namespace
}  // namespace morvane
