// The program as a user starts it, on the X display of xvfb-run: one window, the single-instance
// guard and its activation, a start without any display, what it prints, and --help and --version.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "StartupFixture.h"
#include "support/RunProcess.h"

namespace morvane::test {
namespace {

using namespace std::chrono_literals;

TEST_F(StartupTest, FirstStartShowsOneWindowAndEndsWith0WhenClosed) {
    std::unique_ptr<Child> first;
    const xcb_window_t window = StartFirst(first);
    ASSERT_NE(window, 0u);
    CloseAndExpectExit0(*first);
    EXPECT_TRUE(m_display.ShownWindowsTitled(kTitle).empty());
}

TEST_F(StartupTest, SecondStartActivatesTheFirstWindowAndEndsAt0) {
    std::unique_ptr<Child> first;
    const xcb_window_t window = StartFirst(first);
    ASSERT_NE(window, 0u);
    const xcb_window_t other = m_display.ShowFocusedWindow();
    ASSERT_EQ(m_display.InputFocus(), other);

    const auto started = std::chrono::steady_clock::now();
    const ProcessResult second = RunProcess(MORVANE_PROGRAM, {});
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(second.exitCode, 0) << second.err;
    // A hang guard, not a speed goal (bench/startup.sh measures that): the second start must not
    // wait for the first to end.
    EXPECT_LT(took, 10s);
    EXPECT_EQ(m_display.ShownWindowsTitled(kTitle), std::vector<xcb_window_t>{window});
    EXPECT_EQ(m_display.InputFocus(), window);
    CloseAndExpectExit0(*first);
}

// A second start that cannot find the window on its own display (none, or another one) says
// where the running instance is and ends with 1, leaving that window alone.
TEST_F(StartupTest, SecondStartOnAnotherDisplaySaysWhereTheWindowIsAndEndsWith1) {
    std::unique_ptr<Child> first;
    const xcb_window_t window = StartFirst(first);
    ASSERT_NE(window, 0u);
    const xcb_window_t other = m_display.ShowFocusedWindow();
    const std::string ours = getenv("DISPLAY");
    struct Case {
        int line;
        std::vector<std::string> env;
    };
    const Case cases[] = {
        {__LINE__, {"-u", "DISPLAY"}},
        {__LINE__, {"DISPLAY=:9999"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> args = c.env;
        args.push_back(MORVANE_PROGRAM);
        const ProcessResult second = RunProcess("/usr/bin/env", args);
        EXPECT_EQ(second.exitCode, 1);
        EXPECT_EQ(second.out, "");
        EXPECT_EQ(second.err,
                  "morvane: " + std::string(kTitle) + " is already running on another display (" + ours + ")\n");
    }
    EXPECT_EQ(m_display.InputFocus(), other);
    CloseAndExpectExit0(*first);
}

// A window manager that crashed leaves its EWMH properties on the root: a check window that is
// gone, or (its id taken again) one that does not name itself, and a client list that no longer
// holds our window. The second start must act as with no window manager.
TEST_F(StartupTest, SecondStartIgnoresWhatACrashedWindowManagerLeftOnTheRoot) {
    struct Case {
        int line;
        bool checkWindowGone;
    };
    for (const Case& c : {Case{__LINE__, true}, Case{__LINE__, false}}) {
        SCOPED_TRACE(c.line);
        const xcb_window_t check = m_display.CreateUnmappedWindow();
        if (c.checkWindowGone) m_display.DestroyWindow(check);
        m_display.SetWindowList(m_display.Root(), "_NET_SUPPORTING_WM_CHECK", {check});
        m_display.SetWindowList(m_display.Root(), "_NET_CLIENT_LIST", {check});
        std::unique_ptr<Child> first;
        const xcb_window_t window = StartFirst(first);
        ASSERT_NE(window, 0u);
        m_display.ShowFocusedWindow();

        const ProcessResult second = RunProcess(MORVANE_PROGRAM, {});
        EXPECT_EQ(second.exitCode, 0) << second.err;
        EXPECT_EQ(m_display.InputFocus(), window);
        CloseAndExpectExit0(*first);
        m_display.SetWindowList(m_display.Root(), "_NET_SUPPORTING_WM_CHECK", {});
        m_display.SetWindowList(m_display.Root(), "_NET_CLIENT_LIST", {});
        if (!c.checkWindowGone) m_display.DestroyWindow(check);
    }
}

TEST_F(StartupTest, AStartAfterTheFirstEndedStartsNormally) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        std::unique_ptr<Child> instance;
        const xcb_window_t window = StartFirst(instance);
        ASSERT_NE(window, 0u);
        CloseAndExpectExit0(*instance);
    }
}

// Nothing of Qt's or the engine's: their explanations (plugins, reinstalling) would mislead.
TEST_F(StartupTest, AStartWithoutADisplayEndsWith1AndPrintsOnlyWhy) {
    Child child(MORVANE_PROGRAM, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    const std::optional<int> code = child.WaitExit(30s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 1);
    EXPECT_EQ(child.Stderr(),
              "morvane: no display: start it from a desktop session, or under xvfb-run (the window cannot be "
              "created)\n");
}

// As in a desktop session, whose runtime folder the engine expects; the start up to the page in
// the panel and the end print nothing.
TEST_F(StartupTest, ANormalStartPrintsNothing) {
    char runtime[] = "/tmp/morvane-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    std::unique_ptr<Child> child;
    const xcb_window_t window = StartFirst(child, {"XDG_RUNTIME_DIR=" + std::string(runtime)});
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitForEngine(*child, 3s)) << "the web engine did not start: " << child->Stderr();
    CloseAndExpectExit0(*child);
    EXPECT_EQ(child->Stderr(), "");
    std::filesystem::remove_all(runtime);
}

// --help and --version answer on standard output and end: with or without a display, and while
// an instance runs, whose window they leave alone.
TEST_F(StartupTest, HelpAndVersionAnswerAndTouchNoWindow) {
    std::unique_ptr<Child> first;
    const xcb_window_t window = StartFirst(first);
    ASSERT_NE(window, 0u);
    const xcb_window_t other = m_display.ShowFocusedWindow();
    struct Case {
        int line;
        std::vector<std::string> args;
        std::string_view outStart;
    };
    const Case cases[] = {
        {__LINE__, {"--version"}, "morvane " MORVANE_VERSION "\n"},
        {__LINE__, {"--help"}, "usage: morvane\n"},
        {__LINE__, {"--help", "--version"}, "usage: morvane\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        for (const bool display : {true, false}) {
            const std::string program = display ? MORVANE_PROGRAM : "/usr/bin/env";
            std::vector<std::string> args = c.args;
            if (!display) args.insert(args.begin(), {"-u", "DISPLAY", MORVANE_PROGRAM});
            const ProcessResult r = RunProcess(program, args);
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.out.rfind(c.outStart, 0), 0u) << r.out;
            EXPECT_EQ(r.err, "");
        }
    }
    EXPECT_NE(RunProcess(MORVANE_PROGRAM, {"--help"}).out.find("morvane-cli"), std::string::npos);
    EXPECT_EQ(m_display.InputFocus(), other);
    EXPECT_EQ(RunProcess("/bin/sh", {"-c", MORVANE_PROGRAM " --version >/dev/full"}).exitCode, 1);

    CloseAndExpectExit0(*first);
}

// Any other argument is a usage error: one line that names it, status 2, and neither a start nor
// an activation of the running window.
TEST_F(StartupTest, AnUnknownArgumentIsAUsageErrorThatTouchesNoWindow) {
    std::unique_ptr<Child> first;
    const xcb_window_t window = StartFirst(first);
    ASSERT_NE(window, 0u);
    const xcb_window_t other = m_display.ShowFocusedWindow();
    struct Case {
        int line;
        std::vector<std::string> args;
        std::string_view shown;
    };
    const Case cases[] = {
        {__LINE__, {"--bogus"}, "--bogus"},
        {__LINE__, {"--Help"}, "--Help"},
        {__LINE__, {"--help", "-x"}, "-x"},
        {__LINE__, {"--version", "--help", "extra"}, "extra"},
        {__LINE__, {""}, ""},
        {__LINE__, {"\x1b[2J\n"}, "\\x1B[2J\\x0A"},
        {__LINE__, {"\xe8\x87\xaa\xff\xc3"}, "\xe8\x87\xaa\\xFF\\xC3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ProcessResult r = RunProcess(MORVANE_PROGRAM, c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "morvane: unknown argument '" + std::string(c.shown) +
                             "' (the window takes none; see morvane --help)\n");
    }
    EXPECT_EQ(m_display.InputFocus(), other);
    EXPECT_EQ(m_display.ShownWindowsTitled(kTitle), std::vector<xcb_window_t>{window});
    CloseAndExpectExit0(*first);
}

}  // namespace
}  // namespace morvane::test
