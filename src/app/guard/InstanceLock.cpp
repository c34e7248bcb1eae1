#include "app/guard/InstanceLock.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

namespace morvane {
namespace {

// How many names after the first one a start tries when other users squat on them.
constexpr int kNameAttempts = 8;

// How long a start waits on a name that is bound but does not listen yet: an instance of ours
// between its bind and its listen. Each name tried gets the whole wait: starts at the same moment
// that found the first name squatted reach the next one together, and there too must wait for
// whichever of them binds it first. A name that another user binds without ever listening
// therefore delays a start by this much, for each such name.
constexpr std::chrono::milliseconds kStartingWait{1000};

enum class NameState { Taken, OursElsewhere, Foreign, Starting };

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

// Who answers on a name that is in use. A listener answers with its user id. A refusal means
// that the name is bound but nobody listens yet (a start between bind and listen) or that its
// holder has just gone; a full backlog means a busy listener: both are worth another try. Any
// other failure to tell counts as foreign.
NameState Probe(const AbstractAddress& a) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return NameState::Foreign;
    NameState state = NameState::Foreign;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) == 0) {
        ucred peer{};
        socklen_t size = sizeof(peer);
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid()) {
            state = NameState::OursElsewhere;
        }
    } else if (errno == ECONNREFUSED || errno == EAGAIN) {
        state = NameState::Starting;
    }
    close(fd);
    return state;
}

// Tries to take one name: returns the listening socket, or -1 with the reason in `state`.
int TryName(const AbstractAddress& a, NameState& state) {
    state = NameState::Foreign;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) == 0) {
        if (listen(fd, SOMAXCONN) == 0) {
            state = NameState::Taken;
            return fd;
        }
        close(fd);
        return -1;
    }
    const bool inUse = errno == EADDRINUSE;
    close(fd);
    if (inUse) state = Probe(a);
    return -1;
}

}  // namespace

InstanceLock InstanceLock::Take(std::string_view name) {
    using Clock = std::chrono::steady_clock;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const AbstractAddress address = MakeAddress(name, attempt);
        NameState state{};
        int fd = TryName(address, state);
        // The same name again while it is starting: moving on would make a second holder.
        const Clock::time_point stopWaiting = Clock::now() + kStartingWait;
        std::chrono::milliseconds pause{1};
        while (state == NameState::Starting && Clock::now() < stopWaiting) {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds{16});
            fd = TryName(address, state);
        }
        if (state == NameState::Taken) return InstanceLock(Status::Acquired, fd);
        if (state == NameState::OursElsewhere) {
            return InstanceLock(Status::HeldByThisUser, -1, std::string(name), attempt);
        }
    }
    return InstanceLock(Status::Unavailable, -1);
}

std::string InstanceLock::HolderNote(std::chrono::milliseconds limit) const {
    if (m_status != Status::HeldByThisUser) return {};
    const AbstractAddress a = MakeAddress(m_name, m_attempt);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    std::string note;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&a.address), a.length) == 0) {
        const auto stop = std::chrono::steady_clock::now() + limit;
        char buffer[kLockNoteLimit];
        pollfd wait{fd, POLLIN, 0};
        while (note.size() < kLockNoteLimit) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(stop - std::chrono::steady_clock::now());
            if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
            const ssize_t n = recv(fd, buffer, kLockNoteLimit - note.size(), 0);
            if (n <= 0) break;
            note.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    return note;
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : m_status(other.m_status),
      m_fd(std::exchange(other.m_fd, -1)),
      m_name(std::move(other.m_name)),
      m_attempt(other.m_attempt) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) close(m_fd);
        m_status = other.m_status;
        m_fd = std::exchange(other.m_fd, -1);
        m_name = std::move(other.m_name);
        m_attempt = other.m_attempt;
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0) close(m_fd);
}

}  // namespace morvane
