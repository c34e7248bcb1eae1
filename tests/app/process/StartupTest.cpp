// The program as a user starts it, on the X display of xvfb-run: one window, the single-instance
// guard and its activation, and a start without any display.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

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
