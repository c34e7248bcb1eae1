/*
 * Gives OpenSSL a transport over a socket descriptor, keeping the state of each BIO in a
 * heap-allocated Socket attached as its data. OpenSSL reaches the callbacks through one shared
 * method table. Reads spend the budget, and a spent budget looks to the SSL call like a socket
 * with nothing to read until ResetReadBudget refills it.
 */
#include "lookup/tls/SocketBio.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace morvane::tls {
namespace {

struct Socket {
    int fd;
    int budget;  // bytes that reads may still take
};

Socket& SocketOf(BIO* bio) { return *static_cast<Socket*>(BIO_get_data(bio)); }

[[nodiscard]] bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

int Read(BIO* bio, char* data, int size) {
    BIO_clear_retry_flags(bio);
    Socket& socket = SocketOf(bio);
    // The retry flag is what tells this -1 from a real error; bytes may still be waiting on the
    // socket.
    if (socket.budget <= 0) {
        BIO_set_retry_read(bio);
        return -1;
    }
    ssize_t n = 0;
    do {
        n = ::recv(socket.fd, data, static_cast<std::size_t>(std::min(size, socket.budget)), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && WouldBlock()) BIO_set_retry_read(bio);
    if (n > 0) socket.budget -= static_cast<int>(n);
    return static_cast<int>(n);
}

int Write(BIO* bio, const char* data, int size) {
    BIO_clear_retry_flags(bio);
    ssize_t n = 0;
    do {
        n = ::send(SocketOf(bio).fd, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && WouldBlock()) BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

// libssl takes a failed flush as an error; nothing is buffered here, so a flush succeeds at once.
long Control(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int Destroy(BIO* bio) {
    delete static_cast<Socket*>(BIO_get_data(bio));
    BIO_set_data(bio, nullptr);
    return 1;
}

BIO_METHOD* Method() {
    static BIO_METHOD* const method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "morvane socket");
        if (m != nullptr) {
            BIO_meth_set_read(m, Read);
            BIO_meth_set_write(m, Write);
            BIO_meth_set_ctrl(m, Control);
            BIO_meth_set_destroy(m, Destroy);
        }
        return m;
    }();
    return method;
}

}  // namespace

BIO* NewSocketBio(int socket) {
    BIO_METHOD* method = Method();
    BIO* bio = method != nullptr ? BIO_new(method) : nullptr;
    if (bio == nullptr) return nullptr;
    BIO_set_data(bio, new Socket{socket, kReadBudget});
    // OpenSSL refuses reads and writes until the init flag is set, so the data that the callbacks
    // dereference goes in first.
    BIO_set_init(bio, 1);
    return bio;
}

void ResetReadBudget(BIO* bio) { SocketOf(bio).budget = kReadBudget; }

}  // namespace morvane::tls
