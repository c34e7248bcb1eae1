// The per-user lock on its own, with names of the test's own so a running Morvane plays no part.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/guard/InstanceLock.h"

namespace morvane {
namespace {

std::string TestName() { return "MorvaneLockTest" + std::to_string(getpid()); }

// Ends the test's child processes however the test ends: a failed assertion returns at once, and
// a child waiting in pause() would otherwise outlive the whole test run.
class Children {
public:
    Children() = default;
    Children(const Children&) = delete;
    Children& operator=(const Children&) = delete;
    ~Children() {
        for (const pid_t pid : m_pids) Reap(pid);
    }

    pid_t Add(pid_t pid) {
        if (pid > 0) m_pids.push_back(pid);
        return pid;
    }
    // Kills one child now, without any clean-up of its own, and waits for it.
    void End(pid_t pid) {
        Reap(pid);
        m_pids.erase(std::remove(m_pids.begin(), m_pids.end(), pid), m_pids.end());
    }

private:
    static void Reap(pid_t pid) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    std::vector<pid_t> m_pids;
};

// Both ends of a pipe, closed with the test's scope.
struct Pipe {
    Pipe() {
        if (pipe2(fds, O_CLOEXEC) != 0) fds[0] = fds[1] = -1;
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        CloseWrite();
        if (fds[0] >= 0) close(fds[0]);
    }
    void CloseWrite() {
        if (fds[1] >= 0) close(fds[1]);
        fds[1] = -1;
    }
    int fds[2];
};

TEST(InstanceLock, HeldUntilItsHolderGoesAway) {
    const std::string name = TestName();
    std::optional<InstanceLock> first = InstanceLock::Take(name);
    ASSERT_EQ(first->State(), InstanceLock::Status::Acquired);
    EXPECT_GE(first->ListeningSocket(), 0);
    for (int i = 0; i < 40; ++i) {  // many checks in a row, none of them accepted by the holder
        EXPECT_EQ(InstanceLock::Take(name).State(), InstanceLock::Status::HeldByThisUser) << i;
    }
    first.reset();
    EXPECT_EQ(InstanceLock::Take(name).State(), InstanceLock::Status::Acquired);
}

TEST(InstanceLock, IsGoneWhenTheHoldingProcessEnds) {
    const std::string name = TestName() + "exit";
    Pipe ready;
    ASSERT_GE(ready.fds[0], 0);
    Children children;
    const pid_t holder = children.Add(fork());
    if (holder == 0) {
        const InstanceLock lock = InstanceLock::Take(name);
        const char state = lock.State() == InstanceLock::Status::Acquired ? 'y' : 'n';
        (void)!write(ready.fds[1], &state, 1);
        pause();
        _exit(0);
    }
    ASSERT_GT(holder, 0);
    char state = 0;
    ASSERT_EQ(read(ready.fds[0], &state, 1), 1);
    ASSERT_EQ(state, 'y');
    EXPECT_EQ(InstanceLock::Take(name).State(), InstanceLock::Status::HeldByThisUser);
    children.End(holder);  // no clean-up runs; the kernel still drops the name
    EXPECT_EQ(InstanceLock::Take(name).State(), InstanceLock::Status::Acquired);
}

// Binds the lock's first name as another user (nobody), listening on it or not, and keeps it
// until killed.
pid_t SquatAsNobody(const std::string& name, bool listens, int readyFd) {
    const pid_t squatter = fork();
    if (squatter != 0) return squatter;
    const std::string full = name + "." + std::to_string(getuid());
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, full.data(), full.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + full.size());
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    const char ok = bound && (!listens || listen(fd, 4) == 0) ? 'y' : 'n';
    (void)!write(readyFd, &ok, 1);
    pause();
    _exit(0);
}

struct SquatCase {
    int line;
    bool listens;
};

// A squatter that listens is told apart by its user id; one that only binds refuses like a start
// between bind and listen, and is passed over once the wait for it has run out.
TEST(InstanceLock, AnotherUsersSocketOnTheNameDoesNotStopUs) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const SquatCase cases[] = {{__LINE__, true}, {__LINE__, false}};
    for (const SquatCase& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string name = TestName() + "squat" + std::to_string(c.line);
        Pipe ready;
        ASSERT_GE(ready.fds[0], 0);
        Children children;
        ASSERT_GT(children.Add(SquatAsNobody(name, c.listens, ready.fds[1])), 0);
        char ok = 0;
        ASSERT_EQ(read(ready.fds[0], &ok, 1), 1);
        ASSERT_EQ(ok, 'y');
        const InstanceLock mine = InstanceLock::Take(name);
        EXPECT_EQ(mine.State(), InstanceLock::Status::Acquired);
        // A later start of ours walks the same names and finds our holder behind the squatter.
        EXPECT_EQ(InstanceLock::Take(name).State(), InstanceLock::Status::HeldByThisUser);
    }
}

// Reads exactly `count` bytes from `fd`, giving up after 60 seconds without any (a hang guard).
std::string ReadBytes(int fd, std::size_t count) {
    std::string bytes;
    while (bytes.size() < count) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 60'000) != 1) break;
        char buffer[64];
        const ssize_t n = read(fd, buffer, std::min(sizeof(buffer), count - bytes.size()));
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

// Starts `count` instance_lock_taker processes on `name`, lets them take the lock at the same
// moment and returns their outcomes, one letter each, sorted. They keep what they took until
// `children` ends them. With `slowListen`, every listen() in them waits 20 ms first.
std::string TakeAtOnce(const std::string& name, int count, bool slowListen, Children& children) {
    Pipe go, outcome;
    if (go.fds[0] < 0 || outcome.fds[0] < 0) return "pipe failed";
    std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
    asan += ":verify_asan_link_order=0";  // the shim is preloaded ahead of the sanitizer runtime
    for (int i = 0; i < count; ++i) {
        const pid_t pid = children.Add(fork());
        if (pid < 0) return "fork failed";
        if (pid > 0) continue;
        dup2(go.fds[0], 0);
        dup2(outcome.fds[1], 1);
        setenv("ASAN_OPTIONS", asan.c_str(), 1);
        if (slowListen) setenv("LD_PRELOAD", MORVANE_SLOW_LISTEN, 1);
        execl(MORVANE_LOCK_TAKER, MORVANE_LOCK_TAKER, name.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    outcome.CloseWrite();
    const auto n = static_cast<std::size_t>(count);
    if (ReadBytes(outcome.fds[0], n) != std::string(n, 'r')) return "a taker did not get ready";
    if (write(go.fds[1], std::string(n, 'g').data(), n) != static_cast<ssize_t>(n)) return "no start signal";
    std::string outcomes = ReadBytes(outcome.fds[0], n);
    std::sort(outcomes.begin(), outcomes.end());
    return outcomes;
}

// Binds the lock's first name without listening, as another user can (a refusal does not tell
// who bound it); closed with the test's scope.
class Squatter {
public:
    explicit Squatter(const std::string& name) : m_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const std::string full = name + "." + std::to_string(getuid());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, full.data(), full.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + full.size());
        m_bound = m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    }
    Squatter(const Squatter&) = delete;
    Squatter& operator=(const Squatter&) = delete;
    ~Squatter() {
        if (m_fd >= 0) close(m_fd);
    }
    [[nodiscard]] bool Bound() const { return m_bound; }

private:
    int m_fd;
    bool m_bound = false;
};

struct AtOnceCase {
    int line;
    bool slowListen;
    bool firstNameSquatted;
    int rounds;
};

// Starts that come at the same moment, as from a double click on a launcher: whoever is refused
// while another start sits between its bind and its listen must wait for it, not take the next
// name as well; also on the next name, after waiting out a first name that never listens.
TEST(InstanceLock, StartsAtTheSameMomentMakeExactlyOneHolder) {
    constexpr int kTakers = 6;
    const AtOnceCase cases[] = {
        {__LINE__, false, false, 12},
        {__LINE__, true, false, 12},
        {__LINE__, true, true, 5},  // each round waits out the squatted name once
    };
    const std::string want = "A" + std::string(kTakers - 1, 'H');
    for (const AtOnceCase& c : cases) {
        SCOPED_TRACE(c.line);
        for (int round = 0; round < c.rounds; ++round) {
            const std::string name = TestName() + "once" + std::to_string(c.line);
            std::optional<Squatter> squatter;
            if (c.firstNameSquatted) {
                ASSERT_TRUE(squatter.emplace(name).Bound());
            }
            Children children;
            ASSERT_EQ(TakeAtOnce(name, kTakers, c.slowListen, children), want) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// A holder that answers every connection as the window does: with `note`, then closes it; with
// `answers` off it never accepts, as a holder that is stuck.
class NoteWriter {
public:
    NoteWriter(int listening, std::string note, bool answers)
        : m_thread([this, listening, note = std::move(note), answers](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  pollfd wait{listening, POLLIN, 0};
                  if (!answers || poll(&wait, 1, 10) <= 0) {
                      usleep(10000);
                      continue;
                  }
                  const int connection = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
                  if (connection < 0) continue;
                  [[maybe_unused]] const ssize_t sent = send(connection, note.data(), note.size(), MSG_NOSIGNAL);
                  close(connection);
              }
          }) {}

private:
    std::jthread m_thread;
};

TEST(InstanceLock, ALaterStartReadsTheHoldersNoteAsItIsUpToTheLimit) {
    struct Case {
        int line;
        std::string note;
        bool answers;
        std::string want;
    };
    const std::string longNote(kLockNoteLimit + 40, 'd');
    const Case cases[] = {
        {__LINE__, ":0", true, ":0"},
        {__LINE__, std::string("\x1b]0;\n\0\xff", 7), true, std::string("\x1b]0;\n\0\xff", 7)},
        {__LINE__, longNote, true, longNote.substr(0, kLockNoteLimit)},
        {__LINE__, "", true, ""},
        {__LINE__, ":0", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string name = TestName() + "note";
        const InstanceLock holder = InstanceLock::Take(name);
        ASSERT_EQ(holder.State(), InstanceLock::Status::Acquired);
        const NoteWriter writer(holder.ListeningSocket(), c.note, c.answers);
        const InstanceLock later = InstanceLock::Take(name);
        ASSERT_EQ(later.State(), InstanceLock::Status::HeldByThisUser);
        EXPECT_EQ(later.HolderNote(std::chrono::milliseconds(300)), c.want);
        EXPECT_EQ(holder.HolderNote(std::chrono::milliseconds(300)), "") << "the holder asks nobody";
    }
}

}  // namespace
}  // namespace morvane
