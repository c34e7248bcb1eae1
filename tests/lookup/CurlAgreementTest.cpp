#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "LookupTestUtil.h"
#include "lookup/DestinationLookup.h"
#include "support/RunProcess.h"

namespace morvane {
namespace {

using test::HttpReply;
using test::LoopbackHttpServer;
using test::ReceivedRequest;

// Three servers on three loopback addresses, each a host of its own. Every request of a run is
// answered with the next Location of the chain, the request after the last with a page; the
// server records where each run ended (the Host header and target of its last request).
class ChainServers {
public:
    explicit ChainServers(std::vector<std::string> chain) : m_chain(std::move(chain)) {
        for (const char* address : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {
            m_servers.push_back(
                std::make_unique<LoopbackHttpServer>([this](const ReceivedRequest& r, int) { return Answer(r); },
                                                     test::LoopbackServerOptions{.address = address}));
        }
        for (std::string& location : m_chain) {
            Substitute(location, "{B}", m_servers[1]->HostPort());
            Substitute(location, "{C}", m_servers[2]->HostPort());
        }
    }
    [[nodiscard]] std::string Start() const { return m_servers[0]->Url("/start"); }
    // Where the last run ended; starts the next run.
    std::string TakeEnd() {
        std::lock_guard lock(m_mutex);
        m_step = 0;
        return std::move(m_end);
    }

private:
    static void Substitute(std::string& text, std::string_view mark, const std::string& value) {
        if (const std::size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), value);
    }
    HttpReply Answer(const ReceivedRequest& r) {
        std::lock_guard lock(m_mutex);
        m_end = test::HeaderOf(r, "Host") + test::TargetOf(r);
        const std::size_t step = m_step++;
        return step < m_chain.size() ? test::RedirectReply(m_chain[step]) : test::OkReply("end");
    }

    std::vector<std::string> m_chain;
    std::vector<std::unique_ptr<LoopbackHttpServer>> m_servers;
    std::mutex m_mutex;
    std::size_t m_step = 0;
    std::string m_end;
};

// Chains on which curl and browsers agree: the lookup ends where curl ends (the same Host header and
// request target), with the same text where no byte needed encoding.
TEST(CurlAgreement, TheLookupEndsWhereCurlEnds) {
    ASSERT_EQ(::access("/usr/bin/curl", X_OK), 0) << "curl is not installed (scripts/setup.sh installs it)";
    struct Case {
        int line;
        std::vector<std::string> chain;
        bool sameText = true;  // false: curl writes its result percent-encoded, the lookup as the address wrote it
    };
    const Case cases[] = {
        {__LINE__, {"b/c", "../d", "./e/./f", "/g/../h?x=1", "?y=2", "i;p", "..", "."}},
        {__LINE__, {"http://{B}/p", "//{C}/q", "/r", "s?next=http://x.example:8000/cart"}},
        {__LINE__, {"/r/aff=42/go", "land"}},
        {__LINE__, {"/a/b/c/../../d", "e/./../f", "/x/y/", "../../../z"}},
        {__LINE__, {"http://{B}", "//{C}?q=1", "/out/https://shop.example/p"}},
        {__LINE__, {"/summer sale/item 1.html?q=1"}, false},
        {__LINE__, {"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9", "/10", "/11", "/12", "/13", "/14"}},
        {__LINE__,
         {"http://{B}/1", "http://{C}/2", "/3", "4", "//{B}/5", "6?a", "?b", "7", "../8", "./9", "/10", "http://{C}/11",
          "12", "13"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ChainServers servers(c.chain);
        const test::ProcessResult curl = test::RunProcess(
            "/usr/bin/curl",
            {"-sL", "--max-redirs", "14", "-o", "/dev/null", "-w", "%{url_effective}", servers.Start()});
        ASSERT_EQ(curl.exitCode, 0) << curl.err;
        const std::string curlEnd = servers.TakeEnd();
        HttpClient client;
        const std::string ours = LookUpDestination(client, servers.Start());
        if (c.sameText) {
            EXPECT_EQ(ours, curl.out);
        }
        EXPECT_EQ(servers.TakeEnd(), curlEnd);
    }
}

}  // namespace
}  // namespace morvane
