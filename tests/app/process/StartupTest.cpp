// The program as a user starts it, on the X display of xvfb-run: one window, the single-instance
// guard and its activation, and a start without any display.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Child.h"
#include "TestDisplay.h"
#include "app/InstanceLock.h"
#include "support/RunProcess.h"

namespace morvane::test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kTitle = "モルヴェーン";

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_display.Connected()) << "run these tests under xvfb-run -a";
        // The lock is per user, whatever the display: a Morvane of ours open elsewhere would make
        // every start here a second start.
        ASSERT_NE(InstanceLock::Take("EX_Morvane").State(), InstanceLock::Status::HeldByThisUser)
            << "a Morvane of this user is running; close it before running these tests";
    }

    // Starts the program and waits until its one window is shown and settled; returns that window.
    // Qt makes the window anew once when the web engine joins it after the first paint, which on
    // a busy machine can take seconds. So a window counts as settled once the engine's helper
    // processes exist (or 20 seconds have gone by without them) and it has then stayed the same
    // for 1.5 seconds.
    xcb_window_t StartFirst(std::unique_ptr<Child>& child) {
        child = std::make_unique<Child>(MORVANE_PROGRAM);
        const auto started = std::chrono::steady_clock::now();
        xcb_window_t window = 0;
        auto since = started;
        const bool settled = WaitUntil(
            [&] {
                const std::vector<xcb_window_t> shown = m_display.ShownWindowsTitled(kTitle);
                EXPECT_LE(shown.size(), 1u);
                const xcb_window_t now = shown.size() == 1 ? shown.front() : 0;
                const auto at = std::chrono::steady_clock::now();
                const bool engineJoined = child->HasChildProcess() || at - started > 20s;
                if (now != window || !engineJoined) since = at;
                window = now;
                return window != 0 && at - since > 1500ms;
            },
            60s);
        EXPECT_TRUE(settled) << child->Stderr();
        return settled ? window : 0;
    }

    // Closes the window as a user would and expects a normal end.
    void CloseAndExpectExit0(Child& child) {
        std::optional<int> code;
        WaitUntil(
            [&] {
                for (xcb_window_t w : m_display.ShownWindowsTitled(kTitle)) m_display.AskToClose(w);
                return (code = child.WaitExit(500ms)).has_value();
            },
            30s);
        ASSERT_TRUE(code.has_value()) << "still running after its window was closed";
        EXPECT_EQ(*code, 0) << child.Stderr();
    }

    TestDisplay m_display;
};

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

TEST_F(StartupTest, AStartAfterTheFirstEndedStartsNormally) {
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        std::unique_ptr<Child> instance;
        const xcb_window_t window = StartFirst(instance);
        ASSERT_NE(window, 0u);
        CloseAndExpectExit0(*instance);
    }
}

TEST_F(StartupTest, AStartWithoutADisplayEndsWith1AndSaysWhy) {
    Child child(MORVANE_PROGRAM, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    const std::optional<int> code = child.WaitExit(30s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 1);
    EXPECT_NE(child.Stderr().find("no display"), std::string::npos) << child.Stderr();
}

}  // namespace
}  // namespace morvane::test
