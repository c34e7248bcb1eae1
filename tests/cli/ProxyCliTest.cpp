#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "lookup/LookupTestUtil.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackProxy.h"
#include "support/RunProcess.h"

namespace morvane {
namespace {

using test::LoopbackHttpServer;
using test::LoopbackProxy;
using test::ReceivedRequest;
using test::RunProcess;

const std::string kCli = MORVANE_CLI;

using Variables = std::map<std::string, std::string>;

constexpr const char* kProxyVariables[] = {"http_proxy",  "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",   "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// Sets the proxy variables that morvane-cli inherits for the test's life, every other one unset,
// and puts back what was there before.
class ProxyEnvironment {
public:
    ProxyEnvironment() : ProxyEnvironment(std::map<std::string, std::string>()) {}
    explicit ProxyEnvironment(const std::map<std::string, std::string>& set) {
        for (const char* name : kProxyVariables) {
            if (const char* value = std::getenv(name)) m_saved[name] = value;
            ::unsetenv(name);
        }
        for (const auto& [name, value] : set) ::setenv(name.c_str(), value.c_str(), 1);
    }
    ~ProxyEnvironment() {
        for (const char* name : kProxyVariables) ::unsetenv(name);
        for (const auto& [name, value] : m_saved) ::setenv(name.c_str(), value.c_str(), 1);
    }
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

private:
    std::map<std::string, std::string> m_saved;
};

// Which way each lookup goes for the variables and options of each row: through the proxy of the
// environment, the one of --proxy, or straight to the server.
TEST(CliProxy, OptionsWinOverTheEnvironment) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); });
    LoopbackProxy fromEnvironment, fromOption;
    enum class Way { Environment, Option, Straight };
    struct Case {
        int line;
        std::map<std::string, std::string> variables;
        std::vector<std::string> options;
        Way want;
    };
    const Case cases[] = {
        {__LINE__, {}, {}, Way::Straight},
        {__LINE__, {{"http_proxy", fromEnvironment.Address()}}, {}, Way::Environment},
        {__LINE__, {{"HTTP_PROXY", fromEnvironment.Address()}}, {}, Way::Straight},
        {__LINE__, {{"all_proxy", fromEnvironment.HostPort()}}, {}, Way::Environment},
        {__LINE__, {{"https_proxy", fromEnvironment.Address()}}, {}, Way::Straight},
        {__LINE__, {{"http_proxy", fromEnvironment.Address()}}, {"--proxy", fromOption.Address()}, Way::Option},
        {__LINE__, {}, {"--proxy=" + fromOption.HostPort()}, Way::Option},
        {__LINE__, {{"http_proxy", fromEnvironment.Address()}}, {"--proxy", ""}, Way::Straight},
        {__LINE__, {{"http_proxy", fromEnvironment.Address()}, {"no_proxy", "127.0.0.1"}}, {}, Way::Straight},
        {__LINE__, {{"http_proxy", fromEnvironment.Address()}, {"NO_PROXY", "*"}}, {}, Way::Straight},
        {__LINE__, {{"no_proxy", "127.0.0.0/8"}}, {"--proxy", fromOption.Address()}, Way::Straight},
        {__LINE__, {{"no_proxy", "127.0.0.1"}}, {"--proxy", fromOption.Address(), "--noproxy", ""}, Way::Option},
        {__LINE__, {{"http_proxy", fromEnvironment.Address()}}, {"--noproxy", "other.test,127.0.0.1:1"}, Way::Straight},
        {__LINE__, {{"http_proxy", fromEnvironment.Address()}}, {"--noproxy", ".0.0.1"}, Way::Environment},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ProxyEnvironment environment(c.variables);
        const std::size_t before[] = {fromEnvironment.Requests().size(), fromOption.Requests().size(),
                                      server.Requests().size()};
        std::vector<std::string> args{"lookup"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(server.Url("/p"));
        const auto r = RunProcess(kCli, args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, server.Url("/p") + '\n');
        EXPECT_EQ(fromEnvironment.Requests().size() - before[0], c.want == Way::Environment ? 1u : 0u);
        EXPECT_EQ(fromOption.Requests().size() - before[1], c.want == Way::Option ? 1u : 0u);
        EXPECT_EQ(server.Requests().size() - before[2], 1u);
    }
}

TEST(CliProxy, TraceAndFailuresNameTheProxyAndNeverThePassword) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply(); });
    LoopbackProxy proxy({.credentials = std::pair<std::string, std::string>("user", "right")});
    const ProxyEnvironment environment;
    const std::string address = "http://user:s3cret@" + proxy.HostPort();
    const auto refused = RunProcess(kCli, {"lookup", "--trace", "--json", "--proxy", address, server.Url("/p")});
    EXPECT_EQ(refused.exitCode, 56);  // proxy-auth
    EXPECT_NE(refused.err.find("* via proxy " + proxy.HostPort() + "\n"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("> GET " + server.Url("/p") + " HTTP/1.1\n"), std::string::npos) << refused.err;
    EXPECT_TRUE(refused.err.ends_with("自動取得不能！ the proxy " + proxy.HostPort() +
                                      " refused the user name and password given: the user name and password go "
                                      "in the proxy address, http://USER:PASSWORD@HOST:PORT\n"))
        << refused.err;
    EXPECT_NE(refused.out.find("\"hops\":[{\"address\":\"" + server.Url("/p") + "\",\"status\":407"),
              std::string::npos)
        << refused.out;
    for (const std::string& text : {refused.out, refused.err}) {
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
        EXPECT_EQ(text.find("dXNlcjpzM2NyZXQ"), std::string::npos) << text;  // base64 of user:s3cret
    }
    const auto accepted = RunProcess(kCli, {"lookup", "--proxy", "user:right@" + proxy.HostPort(), server.Url("/p")});
    EXPECT_EQ(accepted.exitCode, 0) << accepted.err;
    EXPECT_EQ(accepted.out, server.Url("/p") + '\n');
}

TEST(CliProxy, AProxyThatIsNotThereIsNamed) {
    // A port on which nothing listens: one the system gave, then closed.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    const std::string label = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    const ProxyEnvironment environment(Variables{{"http_proxy", "http://u:s3cret@" + label}});
    const auto r = RunProcess(kCli, {"lookup", "http://shop.invalid/"});
    EXPECT_EQ(r.exitCode, 7);  // proxy-connect
    EXPECT_TRUE(r.err.starts_with("morvane-cli: http://shop.invalid/: 自動取得不能！ no connection to the proxy " + label +
                                  " (the proxy cannot be reached: cannot connect to " + label + ": "))
        << r.err;
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
}

TEST(CliProxy, AnUnusableProxyIsAUsageErrorOrAFailureThatNamesItsVariable) {
    const ProxyEnvironment environment(Variables{{"https_proxy", "socks5://u:s3cret@127.0.0.1:1"}});
    const auto option = RunProcess(kCli, {"lookup", "--proxy", "socks5://u:s3cret@127.0.0.1:1", "http://a.test/"});
    EXPECT_EQ(option.exitCode, 2);
    EXPECT_EQ(option.err,
              "morvane-cli: --proxy: the proxy's scheme \"socks5\" is not supported (only http)\n"
              "Try 'morvane-cli lookup --help'.\n");
    const auto variable = RunProcess(kCli, {"lookup", "--https", "https://a.test/"});
    EXPECT_EQ(variable.exitCode, 1);
    EXPECT_EQ(variable.err,
              "morvane-cli: https://a.test/: 自動取得不能！ the proxy setting cannot be used (https_proxy: the proxy's scheme \"socks5\" is not "
              "supported (only http)); --proxy sets another, --proxy '' none\n");
    for (const auto& bad : {"http://u:s3cret@", "u:s3cret@h:99999", "http://u:s3cret@h:1/x"}) {
        const auto r = RunProcess(kCli, {"lookup", "--proxy", bad, "http://a.test/"});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace morvane
