// A loopback HTTP server for the lookup benchmark. Listens on 127.0.0.1 (or the address given
// with --address) on a free port (or --port), prints the port on stdout, and serves until killed;
// given CERT.pem KEY.pem, it serves over TLS:
//   GET /c/HOPS/BYTES/K   K < HOPS: 302 to /c/HOPS/BYTES/K+1; else 200 with BYTES bytes of body
//   GET /via/SCHEME/HOST:PORT/REST...
//                         302 to SCHEME://HOST:PORT/via/SCHEME/REST...; /via/SCHEME/ alone: 200
//   GET /stats            "connections=N requests=M resumed=R" (R: handshakes that resumed a session)
// Every answer keeps the connection open (HTTP/1.1 keep-alive with Content-Length). With
// --delay MS, each answer waits MS milliseconds first: a round trip of that length, where the
// kernel offers no delaying queue (netem) to do it on the wire.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Atomic because each connection runs on its own thread: the accept loop and those threads add to
// these counters while another thread may be reading them for /stats.
std::atomic<long> g_connections{0};
std::atomic<long> g_requests{0};
std::atomic<long> g_resumed{0};
// This and g_tls are plain variables: main sets them before it starts the first connection thread,
// and they are only read afterwards.
int g_delayMs = 0;
SSL_CTX* g_tls = nullptr;

// A null ssl means plain TCP. Copies own nothing; Serve frees the session and closes the
// descriptor.
struct Peer {
    int fd;
    SSL* ssl;
};

// Loops because one send may take only part of the data. False means the connection failed or
// closed, and the caller gives it up.
bool SendAll(Peer peer, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a fatal SIGPIPE.
        // SSL_write has no such flag, so main ignores the signal when serving TLS.
        const ssize_t n = peer.ssl != nullptr ? SSL_write(peer.ssl, data, static_cast<int>(size))
                                              : ::send(peer.fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Sends from one shared 64 KiB block, so memory use does not grow with the body: 150000 bytes go
// out as 65536, 65536 and 18928.
bool SendBody(Peer peer, unsigned long long bytes) {
    static const std::string block(1 << 16, 'x');
    while (bytes > 0) {
        const std::size_t n = bytes < block.size() ? static_cast<std::size_t>(bytes) : block.size();
        if (!SendAll(peer, block.data(), n)) return false;
        bytes -= n;
    }
    return true;
}

// /via/SCHEME/NEXT/REST... -> a redirect to SCHEME://NEXT/via/SCHEME/REST...; the end -> 200.
std::string ViaAnswer(const std::string& target) {
    // 5 is the length of "/via/", where the scheme begins.
    const std::size_t schemeEnd = target.find('/', 5);
    if (schemeEnd == std::string::npos || schemeEnd + 1 == target.size()) {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n";
    }
    const std::string scheme = target.substr(5, schemeEnd - 5);
    const std::size_t nextEnd = target.find('/', schemeEnd + 1);
    // With no further slash nextEnd is npos, the count becomes huge, and substr stops at the end
    // of the target.
    const std::string next = target.substr(schemeEnd + 1, nextEnd - schemeEnd - 1);
    const std::string rest = nextEnd == std::string::npos ? "" : target.substr(nextEnd + 1);
    return "HTTP/1.1 302 Found\r\nLocation: " + scheme + "://" + next + "/via/" + scheme + '/' + rest +
           "\r\nContent-Length: 0\r\n\r\n";
}

bool Answer(Peer peer, const std::string& target) {
    // Counted before the answer is built, so a /stats request includes itself.
    ++g_requests;
    if (g_delayMs > 0 && target != "/stats") std::this_thread::sleep_for(std::chrono::milliseconds(g_delayMs));
    unsigned hops = 0, k = 0;
    unsigned long long bytes = 0;
    std::string head;
    if (target == "/stats") {
        const std::string body = "connections=" + std::to_string(g_connections.load()) +
                                 " requests=" + std::to_string(g_requests.load()) +
                                 " resumed=" + std::to_string(g_resumed.load());
        head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        return SendAll(peer, head.data(), head.size());
    }
    if (target.rfind("/via/", 0) == 0) {
        head = ViaAnswer(target);
        return SendAll(peer, head.data(), head.size());
    }
    if (std::sscanf(target.c_str(), "/c/%u/%llu/%u", &hops, &bytes, &k) != 3) {
        head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        return SendAll(peer, head.data(), head.size());
    }
    // With HOPS 3, K of 0, 1 and 2 redirect and 3 gets the body: three redirects, four requests.
    if (k < hops) {
        head = "HTTP/1.1 302 Found\r\nLocation: /c/" + std::to_string(hops) + '/' + std::to_string(bytes) + '/' +
               std::to_string(k + 1) + "\r\nContent-Length: 0\r\n\r\n";
        return SendAll(peer, head.data(), head.size());
    }
    head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(bytes) + "\r\n\r\n";
    return SendAll(peer, head.data(), head.size()) && SendBody(peer, bytes);
}

void Serve(int fd) {
    // Turns off Nagle's algorithm, so a small write is not held back waiting for an
    // acknowledgement.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Peer peer{fd, nullptr};
    if (g_tls != nullptr) {
        peer.ssl = SSL_new(g_tls);
        SSL_set_fd(peer.ssl, fd);
        if (SSL_accept(peer.ssl) != 1) {
            SSL_free(peer.ssl);
            ::close(fd);
            return;
        }
        if (SSL_session_reused(peer.ssl) == 1) ++g_resumed;
    }
    // Received bytes not yet answered: part of a head, or several heads sent back to back.
    std::string pending;
    char chunk[8192];
    for (;;) {
        // Looks in the buffer before reading, since a blocking read could wait forever while a
        // complete request is already held.
        const std::size_t end = pending.find("\r\n\r\n");
        if (end == std::string::npos) {
            const ssize_t n =
                peer.ssl != nullptr ? SSL_read(peer.ssl, chunk, sizeof chunk) : ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0 || pending.size() > (1 << 20)) break;
            pending.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        // The target lies between the first two spaces: "GET /c/2/0/0 HTTP/1.1" gives "/c/2/0/0".
        const std::size_t from = pending.find(' ') + 1;
        const std::string target = pending.substr(from, pending.find(' ', from) - from);
        pending.erase(0, end + 4);
        if (!Answer(peer, target)) break;
    }
    // SSL_free does not close a descriptor given through SSL_set_fd, so the close is still needed.
    if (peer.ssl != nullptr) SSL_free(peer.ssl);
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    std::string listenAddress = "127.0.0.1";
    int port = 0;
    // Takes options in pairs and shifts argv past them, so the certificate and key end up as
    // argv[1] and argv[2].
    while (argc >= 3 && argv[1][0] == '-') {
        if (std::string(argv[1]) == "--address") listenAddress = argv[2];
        if (std::string(argv[1]) == "--port") port = std::atoi(argv[2]);
        if (std::string(argv[1]) == "--delay") g_delayMs = std::atoi(argv[2]);
        argc -= 2;
        argv += 2;
    }
    if (argc == 3) {
        std::signal(SIGPIPE, SIG_IGN);
        g_tls = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_chain_file(g_tls, argv[1]) != 1 ||
            SSL_CTX_use_PrivateKey_file(g_tls, argv[2], SSL_FILETYPE_PEM) != 1) {
            std::fprintf(stderr, "lookup_chain_server: cannot load %s and %s\n", argv[1], argv[2]);
            return 1;
        }
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof address;
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // With port 0 the kernel chooses at bind, so getsockname must come after it to learn the real
    // port.
    if (listener < 0 || ::inet_pton(AF_INET, listenAddress.c_str(), &address.sin_addr) != 1 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 128) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("lookup_chain_server");
        return 1;
    }
    std::printf("%d\n", ntohs(address.sin_port));
    // Piped output is fully buffered and this process does not exit by itself, so without the
    // flush a waiting script would not see the port.
    std::fflush(stdout);
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        // Counted before the thread starts, so a connection is in the total before its first
        // request is answered.
        ++g_connections;
        std::thread(Serve, fd).detach();
    }
}
