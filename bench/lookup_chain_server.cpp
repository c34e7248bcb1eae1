// A loopback HTTP server for the lookup benchmark. Listens on 127.0.0.1 on a free port, prints
// the port on stdout, and serves until killed:
//   GET /c/HOPS/BYTES/K   K < HOPS: 302 to /c/HOPS/BYTES/K+1; else 200 with BYTES bytes of body
//   GET /stats            "connections=N requests=M"
// Every answer keeps the connection open (HTTP/1.1 keep-alive with Content-Length).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::atomic<long> g_connections{0};
std::atomic<long> g_requests{0};

bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool SendBody(int fd, unsigned long long bytes) {
    static const std::string block(1 << 16, 'x');
    while (bytes > 0) {
        const std::size_t n = bytes < block.size() ? static_cast<std::size_t>(bytes) : block.size();
        if (!SendAll(fd, block.data(), n)) return false;
        bytes -= n;
    }
    return true;
}

bool Answer(int fd, const std::string& target) {
    ++g_requests;
    unsigned hops = 0, k = 0;
    unsigned long long bytes = 0;
    std::string head;
    if (target == "/stats") {
        const std::string body =
            "connections=" + std::to_string(g_connections.load()) + " requests=" + std::to_string(g_requests.load());
        head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        return SendAll(fd, head.data(), head.size());
    }
    if (std::sscanf(target.c_str(), "/c/%u/%llu/%u", &hops, &bytes, &k) != 3) {
        head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
        return SendAll(fd, head.data(), head.size());
    }
    if (k < hops) {
        head = "HTTP/1.1 302 Found\r\nLocation: /c/" + std::to_string(hops) + '/' + std::to_string(bytes) + '/' +
               std::to_string(k + 1) + "\r\nContent-Length: 0\r\n\r\n";
        return SendAll(fd, head.data(), head.size());
    }
    head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(bytes) + "\r\n\r\n";
    return SendAll(fd, head.data(), head.size()) && SendBody(fd, bytes);
}

void Serve(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string pending;
    char chunk[8192];
    for (;;) {
        const std::size_t end = pending.find("\r\n\r\n");
        if (end == std::string::npos) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0 || pending.size() > (1 << 20)) break;
            pending.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        const std::size_t from = pending.find(' ') + 1;
        const std::string target = pending.substr(from, pending.find(' ', from) - from);
        pending.erase(0, end + 4);
        if (!Answer(fd, target)) break;
    }
    ::close(fd);
}

}  // namespace

int main() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 128) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("lookup_chain_server");
        return 1;
    }
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        ++g_connections;
        std::thread(Serve, fd).detach();
    }
}
