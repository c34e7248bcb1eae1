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
    // `interim`: raw interim responses sent in front of every redirect; `endHeaders`: extra header
    // lines (each ending in CR LF) of the page that ends the chain.
    explicit ChainServers(std::vector<std::string> chain, std::string interim = {}, std::string endHeaders = {})
        : m_chain(std::move(chain)), m_interim(std::move(interim)), m_endHeaders(std::move(endHeaders)) {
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
        if (step >= m_chain.size()) return test::OkReply("end", m_endHeaders);
        HttpReply reply = test::RedirectReply(m_chain[step]);
        reply.bytes = m_interim + reply.bytes;
        return reply;
    }

    std::vector<std::string> m_chain;
    std::string m_interim;
    std::string m_endHeaders;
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
        std::string interim = {};
        std::string endHeaders = {};
    };
    const std::string earlyHints = "HTTP/1.1 103 Early Hints\r\nLink: </style.css>; rel=preload\r\n\r\n";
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
        // A 103 in front of every redirect, as CDNs send it; a page that carries a Location stays.
        {__LINE__, {"http://{B}/1", "/2", "//{C}/3"}, true, earlyHints},
        {__LINE__, {"/1", "/2"}, true, {}, "Location: /elsewhere\r\n"},
        {__LINE__, {"/1"}, true, earlyHints + earlyHints, "Location: http://other.example/elsewhere\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ChainServers servers(c.chain, c.interim, c.endHeaders);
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
