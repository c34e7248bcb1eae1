/*
 * Runs a small HTTP proxy with one thread that accepts and one thread for each client connection.
 * The accept loop hands each socket to Serve, which reads request heads one after another, records
 * them, checks the credentials and then forwards the request or turns the connection into a
 * tunnel. Client and upstream sockets stay in one list under m_mutex until Forget takes them out
 * and closes them. On destruction the sockets still listed are shut down first, and the threads
 * are joined after that.
 */
#include "support/LoopbackProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace morvane::test {
namespace {

// ReadHead tests this between reads, so the buffer can pass it by up to one 4096-byte chunk.
constexpr std::size_t kMaxHead = 1024 * 1024;

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // could end the whole test process.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads from `fd` into `pending` until it holds an empty line; moves the head into `head`.
bool ReadHead(int fd, std::string& pending, std::string& head) {
    for (;;) {
        const std::size_t end = pending.find("\r\n\r\n");
        if (end != std::string::npos) {
            head = pending.substr(0, end + 4);
            // Bytes after the empty line stay in `pending`: they belong to the next request, a
            // tunnel or an answer's body.
            pending.erase(0, end + 4);
            return true;
        }
        if (pending.size() > kMaxHead) return false;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        pending.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The value of header `name` (lower case) in a raw head, or none.
std::optional<std::string> Header(const std::string& head, const std::string& name) {
    // Lower-casing keeps the length, so offsets found here also fit `head`, and the value is
    // returned in its original case.
    const std::string lower = LowerCase(head);
    // The leading line break ties the match to the start of a field, so a longer name that merely
    // ends in `name` does not match.
    const std::size_t at = lower.find("\r\n" + name + ":");
    if (at == std::string::npos) return std::nullopt;
    std::size_t from = at + name.size() + 3;
    while (from < head.size() && head[from] == ' ') ++from;
    return head.substr(from, head.find("\r\n", from) - from);
}

std::string Base64(const std::string& bytes) {
    // Four characters for every three bytes begun, plus one for the NUL that EVP_EncodeBlock
    // writes. Five bytes give 4 * 2 + 1 = 9, and the resize to n = 8 drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The request line's three words.
struct RequestLine {
    std::string method, target, version;
};
RequestLine ReadRequestLine(const std::string& head) {
    const std::string line = head.substr(0, head.find("\r\n"));
    const std::size_t first = line.find(' '), last = line.rfind(' ');
    if (first == std::string::npos || first == last) return {};
    return {line.substr(0, first), line.substr(first + 1, last - first - 1), line.substr(last + 1)};
}

// `head` with an origin-form target and without Proxy-Authorization.
std::string ForServer(const std::string& head, const RequestLine& line, const std::string& path) {
    std::string out = line.method + ' ' + path + ' ' + line.version;
    // The last round sees the empty line as an empty field and adds one line break; the return
    // adds the second, so the new head ends in an empty line again.
    for (std::size_t from = head.find("\r\n") + 2; from < head.size();) {
        const std::size_t end = head.find("\r\n", from);
        const std::string field = head.substr(from, end - from);
        if (!LowerCase(field).starts_with("proxy-authorization:")) out += "\r\n" + field;
        from = end + 2;
    }
    return out + "\r\n";
}

void Relay(int a, int b) {
    pollfd both[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    char chunk[16384];
    for (;;) {
        if (::poll(both, 2, -1) <= 0) return;
        for (int i = 0; i < 2; ++i) {
            // Hang-ups and errors also set revents; recv then reports them as 0 or less, which
            // ends the relay for both directions.
            if (both[i].revents == 0) continue;
            const ssize_t n = ::recv(both[i].fd, chunk, sizeof chunk, 0);
            if (n <= 0 || !SendAll(both[1 - i].fd, std::string_view(chunk, static_cast<std::size_t>(n)))) return;
        }
    }
}

}  // namespace

LoopbackProxy::LoopbackProxy(LoopbackProxyOptions options) : m_options(std::move(options)) {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still zero at bind, so the system picks a free one, and getsockname reads it
    // back into `address`.
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 64) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // The destructor does not run when a constructor throws, so the socket has to be closed
        // here.
        if (m_listenFd >= 0) ::close(m_listenFd);
        throw std::runtime_error("the test proxy cannot listen");
    }
    m_port = ntohs(address.sin_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

LoopbackProxy::~LoopbackProxy() {
    {
        // Setting the flag and walking the list under one lock means that the accept loop cannot
        // add a socket unnoticed in between.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Shut down but not closed: a thread blocked in recv wakes up, and Serve, Forward or
        // Tunnel still closes its own socket through Forget.
        for (const int fd : m_openFds) ::shutdown(fd, SHUT_RDWR);
    }
    ::shutdown(m_listenFd, SHUT_RDWR);
    // The accept thread goes first because it alone adds to m_threads; after this the list can be
    // walked without the lock.
    m_acceptThread.join();
    for (std::thread& thread : m_threads) thread.join();
    ::close(m_listenFd);
}

std::vector<ReceivedRequest> LoopbackProxy::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void LoopbackProxy::AcceptLoop() {
    for (;;) {
        pollfd waiting{m_listenFd, POLLIN, 0};
        // The 50 ms timeout lets the loop look at m_stopping even when no client connects.
        if (::poll(&waiting, 1, 50) < 0 || m_stopping) return;
        if ((waiting.revents & POLLIN) == 0) continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(m_mutex);
        // Checked again under the lock, since the destructor may have walked m_openFds after the
        // check above.
        if (m_stopping) {
            ::close(fd);
            return;
        }
        m_openFds.push_back(fd);
        // The first connection gets number 0, while the counter itself becomes 1.
        const int connection = m_connections++;
        m_threads.emplace_back([this, fd, connection] { Serve(fd, connection); });
    }
}

// Used for upstream sockets. The accept loop adds its sockets directly, as it already holds this
// mutex, which must not be locked twice by one thread.
void LoopbackProxy::Track(int fd) {
    std::lock_guard lock(m_mutex);
    m_openFds.push_back(fd);
    if (m_stopping) ::shutdown(fd, SHUT_RDWR);
}

void LoopbackProxy::Forget(int fd) {
    std::lock_guard lock(m_mutex);
    // Removal and close share one lock: a closed number can be reused at once, and the destructor
    // must not shut down a stranger's socket.
    std::erase(m_openFds, fd);
    ::close(fd);
}

void LoopbackProxy::Serve(int fd, int connection) {
    std::string pending, head;
    while (!m_stopping && ReadHead(fd, pending, head)) {
        {
            // Recorded before the credentials are checked, so requests answered with 407 show up
            // in Requests() too.
            std::lock_guard lock(m_mutex);
            m_requests.push_back({head, connection});
        }
        if (!Authorized(head)) {
            if (!SendAll(fd, "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
                             "realm=\"test\"\r\nContent-Length: 0\r\n\r\n"))
                break;
            continue;
        }
        if (ReadRequestLine(head).method == "CONNECT") {
            Tunnel(fd, head, pending);
            // The tunnel has used up the connection, so no further request head can be read from
            // it.
            break;
        }
        if (!Forward(fd, head)) break;
    }
    Forget(fd);
}

bool LoopbackProxy::Authorized(const std::string& head) const {
    if (!m_options.credentials) return true;
    const auto& [user, password] = *m_options.credentials;
    // A missing header compares unequal to any string, so it is refused like a wrong password. The
    // match is exact, including the case of "Basic".
    return Header(head, "proxy-authorization") == "Basic " + Base64(user + ':' + password);
}

// Returns a connected socket that the caller must pass to Forget, or -1 with nothing left open.
// Only the port is taken from `authority`.
int LoopbackProxy::ConnectUpstream(std::string_view authority, std::string_view defaultPort) {
    const std::size_t colon = authority.rfind(':');
    // A colon with a ']' after it lies inside an IPv6 address: "[::1]" takes the default port,
    // "[::1]:81" gives 81.
    const bool hasPort = colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos;
    const std::string port(hasPort ? authority.substr(colon + 1) : defaultPort);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(port.c_str())));
    if (fd < 0) return -1;
    Track(fd);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Forget(fd);
        return -1;
    }
    return fd;
}

bool LoopbackProxy::Forward(int client, const std::string& head) {
    const RequestLine line = ReadRequestLine(head);
    if (!line.target.starts_with("http://")) return SendAll(client, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    const std::string rest = line.target.substr(7);
    const std::size_t slash = std::min(rest.find('/'), rest.size());
    const int server = ConnectUpstream(rest.substr(0, slash), "80");
    if (server < 0) return SendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    std::string answer, answerHead;
    bool keep = SendAll(server, ForServer(head, line, slash < rest.size() ? rest.substr(slash) : "/")) &&
                ReadHead(server, answer, answerHead) && SendAll(client, answerHead);
    const auto length = Header(answerHead, "content-length");
    // Without a length, `left` stays at the largest value and the loop runs until the server
    // closes or a send fails.
    std::size_t left = length ? std::stoul(*length) : static_cast<std::size_t>(-1);
    for (char chunk[16384]; keep && left > 0;) {
        // `answer` may already hold the start of the body, read along with the head, and that must
        // go out before more is received.
        if (answer.empty()) {
            const ssize_t n = ::recv(server, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            answer.assign(chunk, static_cast<std::size_t>(n));
        }
        const std::size_t take = std::min(left, answer.size());
        keep = SendAll(client, std::string_view(answer).substr(0, take));
        answer.erase(0, take);
        if (length) left -= take;
    }
    Forget(server);
    // Without a length the client can tell the end of the body only by the connection closing,
    // hence false.
    return keep && length.has_value();
}

void LoopbackProxy::Tunnel(int client, const std::string& head, std::string& pending) {
    const int server = ConnectUpstream(ReadRequestLine(head).target, "443");
    if (server < 0) {
        SendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    // `pending` holds what the client sent right behind its CONNECT head. Relay reads from the
    // sockets only, so these bytes must be sent on first.
    if (SendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n") && SendAll(server, pending)) {
        Relay(client, server);
    }
    Forget(server);
}

}  // namespace morvane::test
