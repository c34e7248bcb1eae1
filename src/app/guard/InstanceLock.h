#pragma once

#include <string>
#include <string_view>

namespace morvane {

// A per-user lock that lives exactly as long as the process holding it, like a named mutex.
//
// It is a listening Unix socket in Linux's abstract namespace named "<name>.<uid>". The kernel
// drops the name when the process ends, however it ends, so there is nothing to clean up. A
// name already taken counts as this user's running instance only when the listener's user id,
// read with SO_PEERCRED, is ours: a socket that another user squats on our name never stops
// our start; the lock then tries a few numbered names after it in a fixed order, so that every
// start of this user walks the same names and finds the same holder. A name that is bound but
// refuses connections belongs to a start that has bound it and not yet listened: Take tries that
// same name again for up to a second (never moving on meanwhile, which would make two holders),
// and treats it as foreign after that. Every name tried gets that second, so a name squatted
// without listening costs a start one second.
//
//   InstanceLock lock = InstanceLock::Take("EX_Morvane");
//   if (lock.State() == InstanceLock::Status::HeldByThisUser) { /* another instance runs */ }
class InstanceLock final {
public:
    enum class Status {
        Acquired,        // this process holds the lock until it ends
        HeldByThisUser,  // a process of this user holds it: another instance runs
        Unavailable,     // neither could be established (every name squatted, no sockets): run unguarded
    };

    [[nodiscard]] static InstanceLock Take(std::string_view name);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    [[nodiscard]] Status State() const { return m_status; }
    // The listening socket while Acquired (else -1). The holder may accept and close connections
    // on it so that checks by later starts never fill its backlog.
    [[nodiscard]] int ListeningSocket() const { return m_fd; }

private:
    InstanceLock(Status status, int fd) : m_status(status), m_fd(fd) {}

    Status m_status;
    int m_fd;
};

}  // namespace morvane
