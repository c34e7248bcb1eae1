#include "app/InstanceLock.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

namespace morvane {
namespace {

// How many names after the first one a start tries when other users squat on them.
constexpr int kNameAttempts = 8;

enum class NameState { Taken, OursElsewhere, Foreign };

struct AbstractAddress {
    sockaddr_un address{};
    socklen_t length = 0;
};

AbstractAddress MakeAddress(std::string_view name, int attempt) {
    std::string text(name);
    text += '.' + std::to_string(getuid());
    if (attempt > 0) text += '.' + std::to_string(attempt);
    AbstractAddress a;
    a.address.sun_family = AF_UNIX;
    // sun_path[0] stays zero: the abstract namespace. Longer names are cut to fit.
    const std::size_t room = sizeof(a.address.sun_path) - 1;
    const std::size_t n = text.size() < room ? text.size() : room;
    std::memcpy(a.address.sun_path + 1, text.data(), n);
    a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    return a;
}

// Whether the listener on `a` belongs to this user. Any failure to tell counts as foreign.
bool HeldByUs(const AbstractAddress& a) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool ours = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) == 0) {
        ucred peer{};
        socklen_t size = sizeof(peer);
        ours = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
    }
    close(fd);
    return ours;
}

// Tries to take one name: returns the listening socket, or -1 with the reason in `state`.
int TryName(const AbstractAddress& a, NameState& state) {
    state = NameState::Foreign;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) == 0 && listen(fd, 16) == 0) {
        state = NameState::Taken;
        return fd;
    }
    const bool inUse = errno == EADDRINUSE;
    close(fd);
    if (inUse && HeldByUs(a)) state = NameState::OursElsewhere;
    return -1;
}

}  // namespace

InstanceLock InstanceLock::Take(std::string_view name) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        NameState state{};
        const int fd = TryName(MakeAddress(name, attempt), state);
        if (state == NameState::Taken) return InstanceLock(Status::Acquired, fd);
        if (state == NameState::OursElsewhere) return InstanceLock(Status::HeldByThisUser, -1);
    }
    return InstanceLock(Status::Unavailable, -1);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : m_status(other.m_status), m_fd(std::exchange(other.m_fd, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) close(m_fd);
        m_status = other.m_status;
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0) close(m_fd);
}

}  // namespace morvane
