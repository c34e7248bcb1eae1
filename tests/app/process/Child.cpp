/*
 * Runs a program as a child process and observes it from outside, through its exit status, its
 * captured standard error and /proc. The constructor creates the capture file, builds the
 * environment and spawns the program; m_pid then guides waiting and clean-up. It is positive while
 * there is a process to reap, and -1 after a failed spawn or once WaitExit has collected the exit.
 */
#include "Child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace morvane::test {

Child::Child(const std::string& program, const std::vector<std::string>& unset, const std::vector<std::string>& set) {
    char pattern[] = "/tmp/morvane-child-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    m_errPath = pattern;
    std::vector<std::string> dropped = unset;
    for (const std::string& entry : set) dropped.push_back(entry.substr(0, entry.find('=')));
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        // The "=" in the prefix spares longer names: dropping PATH removes "PATH=/bin" but keeps
        // "PATHEXT=x".
        const bool drop = std::any_of(dropped.begin(), dropped.end(),
                                      [&](const std::string& name) { return entry.rfind(name + "=", 0) == 0; });
        if (!drop) env.push_back(*e);
    }
    for (const std::string& entry : set) env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // mkstemp has already made the file, so it is opened without O_CREAT and the mode 0 goes
    // unused.
    posix_spawn_file_actions_addopen(&actions, 2, m_errPath.c_str(), O_WRONLY | O_TRUNC, 0);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, env.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    std::remove(m_errPath.c_str());
}

std::optional<int> Child::WaitExit(std::chrono::milliseconds limit) {
    if (m_pid <= 0) return std::nullopt;
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, limit);
    if (!ended) return std::nullopt;
    // The pid is reaped and may be reused, so the destructor must not signal it; a later WaitExit
    // returns nothing.
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Child::Stderr() const {
    std::ifstream in(m_errPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace morvane::test

bool morvane::test::Child::HasChildProcess() const {
    // The fourth field of /proc/PID/stat is the parent's pid; the name before it is in parentheses.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // A process name may itself hold spaces and parentheses, so the last one counts: "42 (a)
        // b) S 7" yields state S and parent 7.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        if (rest >> state >> parent && parent == m_pid) return true;
    }
    return false;
}
