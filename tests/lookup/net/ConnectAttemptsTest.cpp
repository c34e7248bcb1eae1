#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/error.hpp>
#include <optional>
#include <vector>

#include "lookup/net/ConnectAttempts.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;
using tcp = asio::ip::tcp;

[[nodiscard]] tcp::endpoint V4(const char* address, unsigned short port = 80) {
    return {asio::ip::make_address(address), port};
}

TEST(ConnectAttempts, FamiliesAlternateInTheResolversOrder) {
    struct Case {
        int line;
        std::vector<tcp::endpoint> found, want;
    };
    const auto a4 = V4("192.0.2.1"), b4 = V4("192.0.2.2"), c4 = V4("192.0.2.3");
    const auto a6 = V4("2001:db8::1"), b6 = V4("2001:db8::2"), c6 = V4("2001:db8::3");
    const Case cases[] = {
        {__LINE__, {}, {}},
        {__LINE__, {a4}, {a4}},
        {__LINE__, {a4, b4, c4}, {a4, b4, c4}},
        {__LINE__, {a6, b6, a4, b4}, {a6, a4, b6, b4}},
        {__LINE__, {a4, b4, a6}, {a4, a6, b4}},
        {__LINE__, {a6, a4, b4, c4}, {a6, a4, b4, c4}},
        {__LINE__, {a4, a6, b6, c6, b4}, {a4, a6, b4, b6, c6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(InterleaveFamilies(c.found), c.want);
    }
}

// A socket on a loopback port of its own: listening, listening with a full queue (its SYNs are
// dropped, so a connection attempt never hears back), or bound only (an attempt is refused).
class Port {
public:
    enum class Kind { Answers, Silent, Refuses };
    explicit Port(Kind kind) : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        m_port = ntohs(address.sin_port);
        if (kind == Kind::Refuses) return;
        EXPECT_EQ(::listen(m_fd, kind == Kind::Silent ? 0 : 8), 0);
        for (int i = 0; kind == Kind::Silent && i < 2; ++i) {  // one fills the queue; one to be sure
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            (void)::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            m_fillers.push_back(filler);
        }
    }
    ~Port() {
        for (int fd : m_fillers) ::close(fd);
        ::close(m_fd);
    }
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;
    [[nodiscard]] tcp::endpoint Endpoint() const { return V4("127.0.0.1", m_port); }

private:
    int m_fd;
    unsigned short m_port = 0;
    std::vector<int> m_fillers;
};

// The attempts reach the first address that answers, however many before it stay silent or refuse.
TEST(ConnectAttempts, TheFirstAddressToAnswerWins) {
    using Kind = Port::Kind;
    struct Case {
        int line;
        std::vector<Kind> ports;
        std::optional<std::size_t> winner;  // none: the attempts fail
    };
    const Case cases[] = {
        {__LINE__, {Kind::Answers}, 0},
        {__LINE__, {Kind::Answers, Kind::Answers}, 0},
        {__LINE__, {Kind::Silent, Kind::Answers}, 1},
        {__LINE__, {Kind::Refuses, Kind::Answers}, 1},
        {__LINE__, {Kind::Silent, Kind::Refuses, Kind::Answers}, 2},
        {__LINE__, {Kind::Refuses, Kind::Refuses}, std::nullopt},
        {__LINE__, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::unique_ptr<Port>> ports;
        std::vector<tcp::endpoint> endpoints;
        for (Kind kind : c.ports) {
            ports.push_back(std::make_unique<Port>(kind));
            endpoints.push_back(ports.back()->Endpoint());
        }
        asio::io_context io;
        tcp::socket socket(io);
        std::optional<std::error_code> outcome;
        auto attempts = ConnectAttempts::Start(io, socket, endpoints, [&](std::error_code e) { outcome = e; });
        while (!outcome && io.run_one_for(10s) > 0) {
        }
        ASSERT_TRUE(outcome.has_value());
        if (!c.winner) {
            const std::error_code want = c.ports.empty() ? std::error_code(asio::error::host_not_found)
                                                         : std::error_code(asio::error::connection_refused);
            EXPECT_EQ(*outcome, want);
            continue;
        }
        EXPECT_FALSE(*outcome) << outcome->message();
        std::error_code error;
        EXPECT_EQ(socket.remote_endpoint(error), endpoints[*c.winner]);
    }
}

// Cancelled while every address stays silent: it reports once, as aborted.
TEST(ConnectAttempts, CancelEndsEveryAttempt) {
    Port first(Port::Kind::Silent), second(Port::Kind::Silent);
    asio::io_context io;
    tcp::socket socket(io);
    int reports = 0;
    std::error_code outcome;
    auto attempts = ConnectAttempts::Start(io, socket, {first.Endpoint(), second.Endpoint()}, [&](std::error_code e) {
        ++reports;
        outcome = e;
    });
    io.run_for(300ms);  // both attempts started
    attempts->Cancel();
    attempts->Cancel();
    io.restart();
    io.run_for(100ms);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(outcome, asio::error::operation_aborted);
    EXPECT_FALSE(socket.is_open());
}

}  // namespace
}  // namespace morvane
