#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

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
// The holder answers each connection with a short note (the display its window is on) and closes
// it; a later start reads it with HolderNote.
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

    // While HeldByThisUser: the note that the holder writes to each connection before closing it,
    // read for at most `limit` and cut to kLockNoteLimit bytes; empty when it writes none in time
    // or cannot be reached.
    [[nodiscard]] std::string HolderNote(std::chrono::milliseconds limit) const;

private:
    InstanceLock(Status status, int fd, std::string name = {}, int attempt = 0)
        : m_status(status), m_fd(fd), m_name(std::move(name)), m_attempt(attempt) {}

    Status m_status;
    int m_fd;
    std::string m_name;  // the lock's name and the attempt at which the holder was found
    int m_attempt;
};

// The longest note a holder writes and a start reads.
inline constexpr std::size_t kLockNoteLimit = 256;

}  // namespace morvane
