#include "lookup/tls/SocketBio.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

namespace morvane::tls {
namespace {

int SocketOf(BIO* bio) { return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio))); }

[[nodiscard]] bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

int Read(BIO* bio, char* data, int size) {
    BIO_clear_retry_flags(bio);
    ssize_t n = 0;
    do {
        n = ::recv(SocketOf(bio), data, static_cast<std::size_t>(size), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && WouldBlock()) BIO_set_retry_read(bio);
    return static_cast<int>(n);
}

int Write(BIO* bio, const char* data, int size) {
    BIO_clear_retry_flags(bio);
    ssize_t n = 0;
    do {
        n = ::send(SocketOf(bio), data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && WouldBlock()) BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

long Control(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

BIO_METHOD* Method() {
    static BIO_METHOD* const method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "morvane socket");
        if (m != nullptr) {
            BIO_meth_set_read(m, Read);
            BIO_meth_set_write(m, Write);
            BIO_meth_set_ctrl(m, Control);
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
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(socket)));
    BIO_set_init(bio, 1);
    return bio;
}

}  // namespace morvane::tls
