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
#include "lookup/LookupTestUtil.h"
#include "lookup/address/IdnaHost.h"
#include "support/LoopbackHttpServer.h"

namespace {

std::mutex g_mutex;
std::vector<std::string> g_asked;  // every name looked up, in order

std::vector<std::string> AskedNames() {
    std::lock_guard lock(g_mutex);
    return g_asked;
}

}  // namespace

// Stands in for the system's getaddrinfo in this program only: every name under ".test" and
// ".co.jp" is 127.0.0.1 but those beginning with "fails.", which are unknown, and every name asked
// for is recorded.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node != nullptr) {
        const std::string name(node);
        std::lock_guard lock(g_mutex);
        g_asked.push_back(name);
        if (name.starts_with("fails.")) return EAI_NONAME;
        if (name.ends_with(".test") || name.ends_with(".co.jp")) return real("127.0.0.1", service, hints, result);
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
        // Percent-encoded: decoded, then converted; the decoded name must be one.
        {__LINE__, "b%C3%BCcher.example", "xn--bcher-kva.example"},
        {__LINE__, "%E3%82%B7%E3%83%A7%E3%83%83%E3%83%97.test", "xn--xckya1d0c.test"},
        {__LINE__, "%73hop.test", "shop.test"},
        {__LINE__, "%53hop.test", "Shop.test"},
        {__LINE__, "b%c3%bccher.example", "xn--bcher-kva.example"},
        {__LINE__, "sh%2Fop.test", ""},
        {__LINE__, "sh%2fop.test", ""},
        {__LINE__, "sh%20op.test", ""},
        {__LINE__, "sh%00op.test", ""},
        {__LINE__, "sh%25op.test", ""},
        {__LINE__, "sh%op.test", ""},
        {__LINE__, "sh%4.test", ""},
        {__LINE__, "shop.test%", ""},
        {__LINE__, "a%FF.test", ""},
        {__LINE__, "%C3%BC%EF%BC%8F.test", ""},  // "ü" and a full-width solidus, which UTS #46 maps to "/"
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

[[nodiscard]] bool PslIsLoaded() {
    void* library = ::dlopen("libpsl.so.5", RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr) ::dlclose(library);
    return library != nullptr;
}

// Before any test that sets a cookie with a Domain: only such a cookie loads the list.
TEST(PublicSuffixes, LoadTheListOnlyWhenADomainNeedsIt) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        if (TargetOf(r) == "/a")
            return test::RedirectReply("/c", 302, "Set-Cookie: plain=1\r\nSet-Cookie: x=1; Domain=other.test\r\n");
        if (TargetOf(r) == "/b") return test::RedirectReply("/c", 302, "Set-Cookie: mine=1; Domain=shop.test\r\n");
        return test::OkReply();
    });
    const std::string port = std::to_string(server.Port());
    HttpClient client;
    (void)LookUpDestination(client, "http://shop.test:" + port + "/a");
    EXPECT_FALSE(PslIsLoaded());
    EXPECT_EQ(LookUpDestination(client, "http://shop.test:" + port + "/b"), "http://shop.test:" + port + "/c");
    EXPECT_TRUE(PslIsLoaded());
    EXPECT_EQ(HeaderOf(server.Requests().back(), "Cookie"), "plain=1; mine=1");
}

// One shop sets a cookie for all of ".co.jp" (and one for the top-level "test"): the next shop
// never gets it, the shop itself only where it is the host.
TEST(PublicSuffixes, ACookieForASuffixReachesNoOtherShop) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        const std::string host = HeaderOf(r, "Host");
        const std::string port = host.substr(host.find(':') + 1);
        if (host.starts_with("shop-a.co.jp")) {
            return test::RedirectReply("http://shop-b.co.jp:" + port + "/check", 302,
                                       "Set-Cookie: aff=a; Domain=co.jp\r\nSet-Cookie: all=a; Domain=.jp\r\n"
                                       "Set-Cookie: own=a; Domain=shop-a.co.jp\r\n");
        }
        if (TargetOf(r) != "/check") return test::OkReply();
        const bool seen = HeaderOf(r, "Cookie") != "(none)";
        return test::RedirectReply(seen ? "/wrong-shop" : "/right-shop");
    });
    const std::string port = std::to_string(server.Port());
    HttpClient client;
    std::vector<std::string> trace;
    client.SetTrace([&](std::string_view line) { trace.emplace_back(line); });
    EXPECT_EQ(LookUpDestination(client, "http://shop-a.co.jp:" + port + "/go"),
              "http://shop-b.co.jp:" + port + "/right-shop");
    EXPECT_NE(std::ranges::find(trace, "* cookie: Domain=co.jp is a public suffix"), trace.end());
    EXPECT_EQ(client.Cookies().Size(), 1u);
}

// A host written with percent-encoding reaches the host it decodes to; the text keeps it as written.
TEST(NamedHosts, APercentEncodedHost) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        if (TargetOf(r) == "/go") {
            const std::string host = HeaderOf(r, "Host");
            return test::RedirectReply("http://b%C3%BCcher.test:" + host.substr(host.find(':') + 1) + "/p");
        }
        return test::OkReply();
    });
    const std::string port = std::to_string(server.Port());
    HttpClient client;
    EXPECT_EQ(LookUpDestination(client, server.Url("/go")), "http://b%C3%BCcher.test:" + port + "/p");
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(HeaderOf(server.Requests()[1], "Host"), "xn--bcher-kva.test:" + port);
    EXPECT_EQ(test::FailureCauseOf(client, "http://sh%2Fop.test:" + port + "/"), FailureCause::Address);
    EXPECT_EQ(server.Requests().size(), 2u);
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
