// The program started in a Wayland session: a headless Wayland compositor runs beside the X
// display of xvfb-run (which stands in for the session's XWayland), and the session says so.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "StartupFixture.h"

extern char** environ;

namespace morvane::test {
namespace {

using namespace std::chrono_literals;

// weston's headless backend on a socket in a runtime folder of its own; stopped and removed by
// the destructor.
class HeadlessWayland {
public:
    HeadlessWayland() {
        char dir[] = "/tmp/morvane-wayland-XXXXXX";
        if (mkdtemp(dir) == nullptr) return;
        m_dir = dir;
        const std::string runtime = "XDG_RUNTIME_DIR=" + m_dir, log = m_dir + "/log";
        std::vector<char*> env;
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string_view(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0) env.push_back(*e);
        }
        env.push_back(const_cast<char*>(runtime.c_str()));
        env.push_back(nullptr);
        std::vector<std::string> args{"weston",
                                      "--backend=headless-backend.so",
                                      "--socket=" + std::string(kSocket),
                                      "--shell=kiosk-shell.so",
                                      "--idle-time=0",
                                      "--no-config"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&m_pid, "weston", &actions, nullptr, argv.data(), env.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~HeadlessWayland() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        std::error_code ignored;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ignored);
    }
    HeadlessWayland(const HeadlessWayland&) = delete;
    HeadlessWayland& operator=(const HeadlessWayland&) = delete;

    // Whether the compositor takes clients: its socket exists.
    bool Ready() const {
        return m_pid > 0 && WaitUntil([&] { return std::filesystem::exists(m_dir + "/" + kSocket); }, 20s);
    }
    std::string Log() const {
        std::ifstream in(m_dir + "/log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The variables a program of the session finds.
    std::vector<std::string> Session() const {
        return {"XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=" + std::string(kSocket), "XDG_RUNTIME_DIR=" + m_dir};
    }

private:
    static constexpr const char* kSocket = "morvane-test-wayland";
    std::string m_dir;
    pid_t m_pid = -1;
};

TEST_F(StartupTest, InAWaylandSessionTheWindowIsOnTheXDisplayAndASecondStartActivatesIt) {
    unsetenv("QT_QPA_PLATFORM");  // the user's own choice would hold; this is the default
    const HeadlessWayland wayland;
    ASSERT_TRUE(wayland.Ready()) << wayland.Log();

    std::unique_ptr<Child> first;
    const xcb_window_t window = StartFirst(first, wayland.Session());
    ASSERT_NE(window, 0u) << "no window on the X display";
    const xcb_window_t other = m_display.ShowFocusedWindow();
    ASSERT_EQ(m_display.InputFocus(), other);

    Child second(MORVANE_PROGRAM, {}, wayland.Session());
    const std::optional<int> code = second.WaitExit(10s);  // a hang guard, not a speed goal
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0) << second.Stderr();
    EXPECT_EQ(m_display.ShownWindowsTitled(kTitle), std::vector<xcb_window_t>{window});
    EXPECT_EQ(m_display.InputFocus(), window);
    CloseAndExpectExit0(*first);
}

TEST_F(StartupTest, InAWaylandSessionWithoutXWaylandTheWindowOpensOnWayland) {
    unsetenv("QT_QPA_PLATFORM");
    const HeadlessWayland wayland;
    ASSERT_TRUE(wayland.Ready()) << wayland.Log();
    Child child(MORVANE_PROGRAM, {"DISPLAY"}, wayland.Session());
    // No X display to watch here: the program must still run once it has had ample time to fail.
    const std::optional<int> code = child.WaitExit(5s);
    EXPECT_FALSE(code.has_value()) << "ended with " << code.value_or(0) << ": " << child.Stderr();
}

}  // namespace
}  // namespace morvane::test
