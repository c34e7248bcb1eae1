#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lookup/DestinationLookup.h"
#include "lookup/HttpText.h"
#include "lookup/net/NameCache.h"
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
// 127.0.0.1 but those beginning with "fails.", which are unknown, and every name asked for is
// recorded.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node != nullptr) {
        const std::string name(node);
        std::lock_guard lock(g_mutex);
        g_asked.push_back(name);
        if (name.starts_with("fails.")) return EAI_NONAME;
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

// How often `name` was asked for, in any case.
[[nodiscard]] long TimesAsked(std::string_view name) {
    return std::ranges::count_if(AskedNames(), [&](const std::string& asked) { return EqualsIgnoringCase(asked, name); });
}

// A chain a, b, c, a over three names of one server: one connection per name, the last request on
// the first one, and each name resolved once; the next lookup resolves nothing.
TEST(NameCache, AChainOverThreeNamesAndBack) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        const std::string port = HeaderOf(r, "Host").substr(HeaderOf(r, "Host").find(':'));
        const std::string target = TargetOf(r);
        if (target == "/1") return test::RedirectReply("http://chain-b.test" + port + "/2");
        if (target == "/2") return test::RedirectReply("http://chain-c.test" + port + "/3");
        if (target == "/3") return test::RedirectReply("http://Chain-A.test" + port + "/4");
        return test::OkReply();
    });
    const std::string port = std::to_string(server.Port());
    HttpClient client;
    EXPECT_EQ(LookUpDestination(client, "http://chain-a.test:" + port + "/1"), "http://Chain-A.test:" + port + "/4");
    EXPECT_EQ(server.Connections(), 3);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].connection, requests[0].connection);
    EXPECT_EQ(LookUpDestination(client, "http://chain-c.test:" + port + "/3"), "http://Chain-A.test:" + port + "/4");
    EXPECT_EQ(server.Connections(), 3);
    for (const char* name : {"chain-a.test", "chain-b.test", "chain-c.test"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(TimesAsked(name), 1);
    }
}

// A name that does not resolve is asked for again on the next lookup.
TEST(NameCache, AFailureIsNotKept) {
    HttpClient client;
    for (long i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(test::FailureCauseOf(client, "http://fails.not-kept.test/"), FailureCause::NameNotFound);
        EXPECT_EQ(TimesAsked("fails.not-kept.test"), i);
    }
}

// Clients handed one name cache resolve a name once between them; a client of its own does not
// see their answers.
TEST(NameCache, ClientsThatShareACacheResolveANameOnce) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); });
    const std::string address = "http://shared-cache.test:" + std::to_string(server.Port()) + "/";
    auto names = std::make_shared<NameCache>();
    HttpClient first, second, apart;
    first.SetNameCache(names);
    second.SetNameCache(names);
    EXPECT_EQ(LookUpDestination(first, address), address);
    EXPECT_EQ(LookUpDestination(second, address), address);
    EXPECT_EQ(TimesAsked("shared-cache.test"), 1);
    EXPECT_EQ(LookUpDestination(apart, address), address);
    EXPECT_EQ(TimesAsked("shared-cache.test"), 2);
}

// Resolves `name` through `cache`, waiting for the answer; returns how many addresses came.
std::size_t ResolveThrough(NameCache& cache, const std::string& name) {
    asio::io_context io;
    auto work = asio::make_work_guard(io);
    std::optional<std::size_t> found;
    const auto ticket = cache.Ask(io, name, [&](std::error_code error, auto endpoints) {
        found = error ? 0 : endpoints.size();
    });
    while (!found && io.run_one_for(std::chrono::seconds(10)) > 0) {
    }
    return found.value_or(0);
}

// A name's addresses are kept for 60 s from their answer, then asked for again.
TEST(NameCache, AddressesAreKeptForSixtySeconds) {
    struct Case {
        int line;
        std::chrono::milliseconds later;
        long asked;
    };
    const Case cases[] = {
        {__LINE__, std::chrono::milliseconds(0), 1},
        {__LINE__, std::chrono::milliseconds(59999), 1},
        {__LINE__, std::chrono::milliseconds(60000), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string name = "aged" + std::to_string(c.line) + ".test";
        auto now = NameCache::Clock::now();
        NameCache cache([&] { return now; });
        EXPECT_EQ(ResolveThrough(cache, name), 1u);
        now += c.later;
        EXPECT_EQ(ResolveThrough(cache, name), 1u);
        EXPECT_EQ(TimesAsked(name), c.asked);
    }
}

}  // namespace
}  // namespace morvane
