#include <gtest/gtest.h>

#include <map>
#include <string>

#include "lookup/net/NoProxyList.h"
#include "lookup/net/ProxyAddress.h"
#include "lookup/net/ProxySettings.h"

namespace morvane {
namespace {

TEST(ProxyAddress, ReadsSchemeHostPortAndDecodedCredentials) {
    struct Case {
        int line;
        std::string_view text;
        ProxyServer want;
    };
    const Case cases[] = {
        {__LINE__, "http://127.0.0.1:3128", {"127.0.0.1", "3128", "", "", false}},
        {__LINE__, "127.0.0.1:3128", {"127.0.0.1", "3128", "", "", false}},
        {__LINE__, "proxy.test", {"proxy.test", "1080", "", "", false}},
        {__LINE__, "HTTP://proxy.test/", {"proxy.test", "1080", "", "", false}},
        {__LINE__, "http://proxy.test:08080/", {"proxy.test", "8080", "", "", false}},
        {__LINE__, "http://[::1]:3128", {"[::1]", "3128", "", "", false}},
        {__LINE__, "[::1]", {"[::1]", "1080", "", "", false}},
        {__LINE__, "http://u:p@proxy.test:3128", {"proxy.test", "3128", "u", "p", true}},
        {__LINE__, "http://a%40b:p%3Aw%25@proxy.test", {"proxy.test", "1080", "a@b", "p:w%", true}},
        {__LINE__, "http://u@proxy.test", {"proxy.test", "1080", "u", "", true}},
        {__LINE__, "http://:@proxy.test", {"proxy.test", "1080", "", "", true}},
        {__LINE__, "http://u:p@ss@proxy.test", {"proxy.test", "1080", "u", "p@ss", true}},
        {__LINE__, "http://u:%zz%4@proxy.test", {"proxy.test", "1080", "u", "%zz%4", true}},
        {__LINE__, "http://u:%E3%83%91@proxy.test", {"proxy.test", "1080", "u", "\xE3\x83\x91", true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ParseProxyAddress(c.text), c.want);
    }
}

TEST(ProxyAddress, RefusesWhatCannotBeUsedWithoutShowingTheCredentials) {
    struct Case {
        int line;
        std::string_view text;
        std::string_view wantInMessage;
    };
    const Case cases[] = {
        {__LINE__, "https://user:secret@proxy.test:3128", "\"https\""},
        {__LINE__, "socks5://user:secret@proxy.test", "\"socks5\""},
        {__LINE__, "user:secret@x://proxy.test", "cannot be read"},
        {__LINE__, "http://user:secret@", "no host"},
        {__LINE__, "http://user:secret@:3128", "no host"},
        {__LINE__, "http://user:secret@proxy.test:0", "port"},
        {__LINE__, "http://user:secret@proxy.test:65536", "port"},
        {__LINE__, "http://user:secret@proxy.test:31x8", "port"},
        {__LINE__, "http://user:secret@proxy.test:", "port"},
        {__LINE__, "http://user:secret@proxy.test:3128/path", "path"},
        {__LINE__, "http://user:secret@proxy.test?x", "path"},
        {__LINE__, "http://user:secret@[::1", "]"},
        {__LINE__, "http://user:secret@[::1]x:3128", "IPv6"},
        {__LINE__, "http://user:secret@proxy.test\r\nX: y", "control"},
        {__LINE__, "http://user:secret@pr oxy.test", "blank"},
        {__LINE__, "http://user:secret@pr\xC3\xB6xy.test", "non-ASCII"},
        {__LINE__, "", "no host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        try {
            (void)ParseProxyAddress(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const ProxyAddressError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.wantInMessage), std::string::npos) << message;
            EXPECT_EQ(message.find("secret"), std::string::npos) << message;
        }
    }
}

TEST(ProxyAddress, LabelIsHostAndPortOnly) {
    EXPECT_EQ(ParseProxyAddress("http://u:secret@127.0.0.1:3128").Label(), "127.0.0.1:3128");
    EXPECT_EQ(ParseProxyAddress("[::1]").Label(), "[::1]:1080");
}

TEST(NoProxy, CoversNamesSuffixesAddressesAndRanges) {
    struct Case {
        int line;
        std::string_view list, host;
        bool want;
    };
    const Case cases[] = {
        {__LINE__, "", "shop.test", false},
        {__LINE__, "*", "shop.test", true},
        {__LINE__, "*", "[::1]", true},
        {__LINE__, "a.test, *", "shop.test", true},
        {__LINE__, "*.test", "shop.test", false},  // only "*" alone means every host
        {__LINE__, "shop.test", "shop.test", true},
        {__LINE__, "shop.test", "SHOP.Test", true},
        {__LINE__, "SHOP.TEST", "shop.test", true},
        {__LINE__, "shop.test", "a.b.shop.test", true},
        {__LINE__, "shop.test", "myshop.test", false},
        {__LINE__, "shop.test", "shop.test.evil", false},
        {__LINE__, "shop.test", "test", false},
        {__LINE__, ".shop.test", "shop.test", true},
        {__LINE__, ".shop.test", "a.shop.test", true},
        {__LINE__, ".shop.test", "myshop.test", false},
        {__LINE__, "shop.test.", "shop.test", true},
        {__LINE__, "shop.test", "shop.test.", true},
        {__LINE__, "shop.test:8080", "shop.test", true},  // an entry's port plays no part
        {__LINE__, " a.test ,\tshop.test ", "shop.test", true},
        {__LINE__, ",,shop.test,,", "shop.test", true},
        {__LINE__, ".", "shop.test", false},
        {__LINE__, "127.0.0.1", "127.0.0.1", true},
        {__LINE__, "127.0.0.1", "127.0.0.2", false},
        {__LINE__, "127.0.0.1:3128", "127.0.0.1", true},
        {__LINE__, "127.0.0.1", "127.1", true},  // one address, written another way
        {__LINE__, "127.0.0.1", "localhost", false},  // names are never resolved
        {__LINE__, "10.0.0.0/8", "10.200.3.4", true},
        {__LINE__, "10.0.0.0/8", "11.0.0.1", false},
        {__LINE__, "192.168.1.0/23", "192.168.0.9", true},
        {__LINE__, "192.168.1.0/23", "192.168.2.1", false},
        {__LINE__, "192.168.1.77/32", "192.168.1.77", true},
        {__LINE__, "192.168.1.77/32", "192.168.1.78", false},
        {__LINE__, "0.0.0.0/0", "203.0.113.9", true},
        {__LINE__, "0.0.0.0/0", "shop.test", false},
        {__LINE__, "10.0.0.0/33", "10.0.0.1", false},
        {__LINE__, "10.0.0.0/x", "10.0.0.1", false},
        {__LINE__, "10.0.0.0/", "10.0.0.1", false},
        {__LINE__, "shop.test/8", "shop.test", false},
        {__LINE__, "::1", "[::1]", true},
        {__LINE__, "[::1]", "[::1]", true},
        {__LINE__, "[::1]:8080", "[::1]", true},
        {__LINE__, "::1", "[::2]", false},
        {__LINE__, "fe80::/10", "[fe80::1]", true},
        {__LINE__, "fe80::/10", "[fec0::1]", false},
        {__LINE__, "[2001:db8::]/32", "[2001:db8:1::5]", true},
        {__LINE__, "::/0", "127.0.0.1", false},  // no IPv4 host is in an IPv6 range
        {__LINE__, "127.0.0.0/8", "[::1]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(NoProxyList(c.list).Covers(c.host), c.want) << c.list << " / " << c.host;
    }
}

using Variables = std::map<std::string, std::string>;

ProxySettings::Environment From(const Variables& variables) {
    return [&variables](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

std::string ProxyFor(const ProxySettings& settings, std::string_view scheme, std::string_view host = "shop.test") {
    const auto proxy = settings.For(scheme, host);
    return proxy ? proxy->Label() : "direct";
}

TEST(ProxyEnvironment, PicksTheVariablesAsCurlDoes) {
    struct Case {
        int line;
        Variables variables;
        std::string wantHttp, wantHttps;
    };
    const Case cases[] = {
        {__LINE__, {}, "direct", "direct"},
        {__LINE__, {{"http_proxy", "h:1"}}, "h:1", "direct"},
        {__LINE__, {{"HTTP_PROXY", "h:1"}}, "direct", "direct"},  // set by web servers from a header
        {__LINE__, {{"https_proxy", "s:2"}}, "direct", "s:2"},
        {__LINE__, {{"HTTPS_PROXY", "s:2"}}, "direct", "s:2"},
        {__LINE__, {{"https_proxy", "s:2"}, {"HTTPS_PROXY", "S:3"}}, "direct", "s:2"},
        {__LINE__, {{"all_proxy", "a:4"}}, "a:4", "a:4"},
        {__LINE__, {{"ALL_PROXY", "A:5"}}, "A:5", "A:5"},
        {__LINE__, {{"all_proxy", "a:4"}, {"ALL_PROXY", "A:5"}}, "a:4", "a:4"},
        {__LINE__, {{"http_proxy", "h:1"}, {"all_proxy", "a:4"}}, "h:1", "a:4"},
        {__LINE__, {{"HTTPS_PROXY", "S:3"}, {"all_proxy", "a:4"}}, "a:4", "S:3"},
        {__LINE__, {{"http_proxy", ""}, {"all_proxy", "a:4"}}, "direct", "a:4"},  // set empty: none
        {__LINE__, {{"http_proxy", "h:1"}, {"no_proxy", "shop.test"}}, "direct", "direct"},
        {__LINE__, {{"all_proxy", "a:4"}, {"NO_PROXY", "*"}}, "direct", "direct"},
        {__LINE__, {{"all_proxy", "a:4"}, {"no_proxy", ""}, {"NO_PROXY", "*"}}, "a:4", "a:4"},
        {__LINE__, {{"all_proxy", "a:4"}, {"no_proxy", "other.test"}, {"NO_PROXY", "*"}}, "a:4", "a:4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ProxySettings settings = ProxySettings::FromEnvironment(From(c.variables));
        EXPECT_EQ(ProxyFor(settings, "http"), c.wantHttp);
        EXPECT_EQ(ProxyFor(settings, "HTTPS"), c.wantHttps);
    }
}

TEST(ProxyEnvironment, AnOptionWinsAndAnEmptyOneTurnsProxiesOff) {
    const Variables variables{{"http_proxy", "h:1"}, {"https_proxy", "s:2"}, {"no_proxy", "direct.test"}};
    ProxySettings settings = ProxySettings::FromEnvironment(From(variables));
    settings.SetProxy("http://o:6", "--proxy");
    EXPECT_EQ(ProxyFor(settings, "http"), "o:6");
    EXPECT_EQ(ProxyFor(settings, "https"), "o:6");
    EXPECT_EQ(ProxyFor(settings, "http", "direct.test"), "direct");
    settings.SetNoProxy("shop.test");
    EXPECT_EQ(ProxyFor(settings, "http"), "direct");
    EXPECT_EQ(ProxyFor(settings, "http", "direct.test"), "o:6");
    settings.SetProxy("", "--proxy");
    EXPECT_EQ(ProxyFor(settings, "http", "direct.test"), "direct");
    EXPECT_EQ(ProxyFor(settings, "https", "direct.test"), "direct");
}

TEST(ProxyEnvironment, AnUnusableAddressIsNamedByItsVariableOnlyWhenItApplies) {
    const Variables variables{{"http_proxy", "socks5://u:secret@h:1"}, {"no_proxy", "direct.test"}};
    const ProxySettings settings = ProxySettings::FromEnvironment(From(variables));
    EXPECT_EQ(ProxyFor(settings, "https"), "direct");
    EXPECT_EQ(ProxyFor(settings, "http", "direct.test"), "direct");
    try {
        (void)settings.For("http", "shop.test");
        ADD_FAILURE() << "accepted";
    } catch (const ProxyAddressError& e) {
        EXPECT_EQ(std::string(e.what()), "http_proxy: the proxy's scheme \"socks5\" is not supported (only http)");
    }
}

}  // namespace
}  // namespace morvane
