// An event-driven HTTP server for bench/lookup_scale.sh: one thread, epoll, non-blocking sockets,
// so that a new connection is accepted at once however many are open (a thread per connection
// makes a client wait for the thread's start under load). Listens on 0.0.0.0 on a free port,
// prints the port on stdout, and serves until killed; given CERT.pem KEY.pem, over TLS.
//   GET /s/ID   302 to /t/ID                       (the first host, twice)
//   GET /t/ID   302 to NEXT/e/ID                   (NEXT: the --next base, "http://b.test:PORT")
//   GET /e/ID   200, empty body
//   GET /stats  "connections=N requests=M"
// Every answer keeps the connection open (HTTP/1.1 keep-alive with Content-Length).
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

SSL_CTX* g_tls = nullptr;
std::string g_next;
long g_connections = 0, g_requests = 0;

struct Client {
    int fd = -1;
    SSL* ssl = nullptr;
    bool handshaken = false;
    std::string in;
};

std::string Answer(const std::string& target) {
    std::string status = "200 OK", location, body;
    if (target.rfind("/s/", 0) == 0) {
        status = "302 Found";
        location = "/t/" + target.substr(3);
    } else if (target.rfind("/t/", 0) == 0) {
        status = "302 Found";
        location = g_next + "/e/" + target.substr(3);
    } else if (target == "/stats") {
        body = "connections=" + std::to_string(g_connections) + " requests=" + std::to_string(g_requests);
    }
    std::string answer = "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    if (!location.empty()) answer += "Location: " + location + "\r\n";
    return answer + "\r\n" + body;
}

bool Send(Client& c, const std::string& bytes) {
    // Answers are a few hundred bytes: the socket's buffer takes them whole.
    if (c.ssl != nullptr) return SSL_write(c.ssl, bytes.data(), static_cast<int>(bytes.size())) > 0;
    return ::send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Answers every whole request head in the buffer; false when the connection is done with.
bool AnswerHeads(Client& c) {
    for (std::size_t end; (end = c.in.find("\r\n\r\n")) != std::string::npos;) {
        const std::size_t from = c.in.find(' ') + 1;
        const std::string target = c.in.substr(from, c.in.find(' ', from) - from);
        c.in.erase(0, end + 4);
        ++g_requests;
        if (!Send(c, Answer(target))) return false;
    }
    return c.in.size() < (1 << 20);
}

// Reads what is there; false when the connection ended or failed.
bool Readable(Client& c) {
    if (c.ssl != nullptr && !c.handshaken) {
        const int r = SSL_accept(c.ssl);
        if (r <= 0) return SSL_get_error(c.ssl, r) == SSL_ERROR_WANT_READ;
        c.handshaken = true;
    }
    char buffer[16384];
    for (;;) {
        const int n = c.ssl != nullptr ? SSL_read(c.ssl, buffer, sizeof buffer)
                                       : static_cast<int>(::recv(c.fd, buffer, sizeof buffer, 0));
        if (n > 0) {
            c.in.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (c.ssl != nullptr) {
            if (SSL_get_error(c.ssl, n) != SSL_ERROR_WANT_READ) return false;
        } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            return false;
        }
        return AnswerHeads(c);
    }
}

void Accept(int listener, int poll, std::unordered_map<int, Client>& clients) {
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Client& c = clients[fd];
        c.fd = fd;
        if (g_tls != nullptr) {
            c.ssl = SSL_new(g_tls);
            SSL_set_fd(c.ssl, fd);
        }
        ++g_connections;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        ::epoll_ctl(poll, EPOLL_CTL_ADD, fd, &event);
    }
}

void Close(std::unordered_map<int, Client>& clients, int fd) {
    SSL_free(clients[fd].ssl);
    ::close(fd);
    clients.erase(fd);
}

int Listen() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 4096) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::perror("listen");
        std::exit(1);
    }
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    int arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--next") == 0) {
        g_next = argv[arg + 1];
        arg += 2;
    }
    if (arg + 1 < argc) {
        g_tls = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_chain_file(g_tls, argv[arg]) != 1 ||
            SSL_CTX_use_PrivateKey_file(g_tls, argv[arg + 1], SSL_FILETYPE_PEM) != 1) {
            std::fprintf(stderr, "cannot load %s and %s\n", argv[arg], argv[arg + 1]);
            return 1;
        }
    }
    const int listener = Listen();
    const int poll = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listener;
    ::epoll_ctl(poll, EPOLL_CTL_ADD, listener, &event);
    std::unordered_map<int, Client> clients;
    epoll_event ready[256];
    for (;;) {
        const int n = ::epoll_wait(poll, ready, 256, -1);
        for (int i = 0; i < n; ++i) {
            const int fd = ready[i].data.fd;
            if (fd == listener) {
                Accept(listener, poll, clients);
            } else if (!Readable(clients[fd])) {
                Close(clients, fd);
            }
        }
    }
}
