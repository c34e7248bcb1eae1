#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "lookup/DestinationLookup.h"
#include "lookup/FetchError.h"
#include "lookup/address/IdnaHost.h"
#include "lookup/LookupTestUtil.h"
#include "support/LoopbackHttpServer.h"

namespace {

std::mutex g_mutex;
std::vector<std::string> g_asked;  // every name looked up, in order

std::vector<std::string> AskedNames() {
    std::lock_guard lock(g_mutex);
    return g_asked;
}

}  // namespace

// Stands in for the system's getaddrinfo in this program only: every name under ".test" is
// 127.0.0.1, and every name asked for is recorded.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node != nullptr) {
        const std::string name(node);
        std::lock_guard lock(g_mutex);
        g_asked.push_back(name);
        if (name.ends_with(".test")) return real("127.0.0.1", service, hints, result);
    }
    return real(node, service, hints, result);
}

namespace morvane {
namespace {

using test::HeaderOf;
using test::LoopbackHttpServer;
using test::ReceivedRequest;
using test::TargetOf;

[[nodiscard]] bool Idn2IsLoaded() {
    void* library = ::dlopen("libidn2.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr) ::dlclose(library);
    return library != nullptr;
}

// First in the program, so that nothing before it has loaded the library.
TEST(InternationalNames, LoadTheLibraryOnlyWhenAHostNeedsIt) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); });
    const std::string port = std::to_string(server.Port());
    HttpClient client;
    EXPECT_EQ(LookUpDestination(client, "http://shop.test:" + port + "/a"), "http://shop.test:" + port + "/a");
    EXPECT_FALSE(Idn2IsLoaded());
    EXPECT_EQ(LookUpDestination(client, "http://ショップ.test:" + port + "/a"), "http://ショップ.test:" + port + "/a");
    EXPECT_TRUE(Idn2IsLoaded());
}

TEST(InternationalNames, ConvertByUts46OrFailWithTheirCause) {
    struct Case {
        int line;
        std::string_view host, want;  // want empty: the name cannot be converted
    };
    const Case cases[] = {
        {__LINE__, "ショップ.test", "xn--xckya1d0c.test"},
        {__LINE__, "Bücher.example", "xn--bcher-kva.example"},
        {__LINE__, "faß.de", "xn--fa-hia.de"},  // non-transitional, as browsers
        {__LINE__, "ＳＨＯＰ．ｅｘａｍｐｌｅ", "shop.example"},
        {__LINE__, "shop.example", "shop.example"},
        {__LINE__, "Mixed.Case", "Mixed.Case"},              // ASCII goes out as written
        {__LINE__, "ショップ。test", "xn--xckya1d0c.test"},  // an ideographic full stop separates labels
        {__LINE__, "a\xff.test", ""},
        {__LINE__, "shop\u00a0.test", ""},  // UTS #46 maps these to " ", "/" and ":"
        {__LINE__, "ｓｈｏｐ／x.test", ""},
        {__LINE__, "a：b\u00e9.test", ""},
        {__LINE__, "x\u2488.com", ""},
        {__LINE__,
         "\xcc\x81"
         "a.test",
         ""},
        {__LINE__, std::string_view("\xe3\x81\x82\0.test", 9), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        if (!c.want.empty()) {
            EXPECT_EQ(AsciiHost(c.host), c.want);
            continue;
        }
        try {
            (void)AsciiHost(c.host);
            ADD_FAILURE() << "converted";
        } catch (const FetchError& e) {
            EXPECT_EQ(e.Cause(), FailureCause::Address);
            EXPECT_NE(std::string(e.what()).find("host name"), std::string::npos) << e.what();
        }
    }
}

// A chain over several names, one of them international, served by one server: each request
// names its host, only the host's own cookies go with it, and the text keeps the names as written.
TEST(NamedHosts, AChainOverSeveralNames) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        const std::string host = HeaderOf(r, "Host");
        const std::string target = TargetOf(r);
        if (target == "/go") {
            return test::RedirectReply("//ショップ.test:" + host.substr(host.find(':') + 1) + "/item", 302,
                                       "Set-Cookie: tracker=1\r\n");
        }
        if (target == "/item")
            return test::RedirectReply("/cart", 302, "Set-Cookie: shop=2; Domain=xn--xckya1d0c.test\r\n");
        if (target == "/cart")
            return test::RedirectReply("http://www.xn--xckya1d0c.test:" + host.substr(host.find(':') + 1) + "/end");
        return test::OkReply();
    });
    const std::string port = std::to_string(server.Port());
    HttpClient client;
    EXPECT_EQ(LookUpDestination(client, "http://tracker.test:" + port + "/go"),
              "http://www.xn--xckya1d0c.test:" + port + "/end");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    const std::vector<std::string> hosts{"tracker.test", "xn--xckya1d0c.test", "xn--xckya1d0c.test",
                                         "www.xn--xckya1d0c.test"};
    const std::vector<std::string> cookies{"(none)", "(none)", "shop=2", "shop=2"};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(HeaderOf(requests[i], "Host"), hosts[i] + ':' + port);
        EXPECT_EQ(HeaderOf(requests[i], "Cookie"), cookies[i]);
    }
    const auto asked = AskedNames();
    EXPECT_NE(std::ranges::find(asked, "www.xn--xckya1d0c.test"), asked.end());
    EXPECT_EQ(std::ranges::count(asked, "ショップ.test"), 0);
}

TEST(NamedHosts, ANameThatCannotBeConvertedFailsBeforeAnyLookup) {
    HttpClient client;
    std::vector<Hop> hops;
    client.SetHopObserver([&](const Hop& hop) { hops.push_back(hop); });
    const std::string bad = "http://a\xff.test/p";
    EXPECT_EQ(test::FailureCauseOf(client, bad), FailureCause::Address);
    EXPECT_EQ(std::ranges::count(AskedNames(), "a\xff.test"), 0);
    ASSERT_EQ(hops.size(), 1u);
    EXPECT_EQ(hops[0].Address, bad);
    EXPECT_EQ(hops[0].Kind, HopKind::Failed);
}

}  // namespace
}  // namespace morvane
