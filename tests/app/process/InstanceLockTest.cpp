// The per-user lock on its own, with names of the test's own so a running Morvane plays no part.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "app/InstanceLock.h"

namespace morvane {
namespace {

std::string TestName() { return "MorvaneLockTest" + std::to_string(getpid()); }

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
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        const InstanceLock lock = InstanceLock::Take(name);
        const char state = lock.State() == InstanceLock::Status::Acquired ? 'y' : 'n';
        (void)!write(ready[1], &state, 1);
        pause();
        _exit(0);
    }
    char state = 0;
    ASSERT_EQ(read(ready[0], &state, 1), 1);
    ASSERT_EQ(state, 'y');
    EXPECT_EQ(InstanceLock::Take(name).State(), InstanceLock::Status::HeldByThisUser);
    kill(holder, SIGKILL);  // no clean-up runs; the kernel still drops the name
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(InstanceLock::Take(name).State(), InstanceLock::Status::Acquired);
    close(ready[0]);
    close(ready[1]);
}

// Binds the lock's first name as another user (nobody) and keeps it until killed.
pid_t SquatAsNobody(const std::string& name, int readyFd) {
    const pid_t squatter = fork();
    if (squatter != 0) return squatter;
    const std::string full = name + "." + std::to_string(getuid());
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, full.data(), full.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + full.size());
    const char ok = bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 4) == 0 ? 'y' : 'n';
    (void)!write(readyFd, &ok, 1);
    pause();
    _exit(0);
}

TEST(InstanceLock, AnotherUsersSocketOnTheNameDoesNotStopUs) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const std::string name = TestName() + "squat";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t squatter = SquatAsNobody(name, ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    {
        const InstanceLock mine = InstanceLock::Take(name);
        EXPECT_EQ(mine.State(), InstanceLock::Status::Acquired);
        // A later start of ours walks the same names and finds our holder behind the squatter.
        EXPECT_EQ(InstanceLock::Take(name).State(), InstanceLock::Status::HeldByThisUser);
    }
    kill(squatter, SIGKILL);
    waitpid(squatter, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
}  // namespace morvane
