#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Child.h"
#include "TestDisplay.h"
#include "app/guard/InstanceLock.h"

namespace morvane::test {

inline constexpr std::string_view kTitle = "モルヴェーン";

// The program started as a user starts it, on the test's X display.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_display.Connected()) << "run these tests under xvfb-run -a";
        // The lock is per user, whatever the display: a Morvane of ours open elsewhere would make
        // every start here a second start.
        ASSERT_NE(InstanceLock::Take("EX_Morvane").State(), InstanceLock::Status::HeldByThisUser)
            << "a Morvane of this user is running; close it before running these tests";
    }

    // Starts the program with `set` added to the environment and returns its window once it is
    // mapped (0 when none is within a minute). The window is mapped once and stays, so its map
    // is the moment it is shown for good.
    xcb_window_t StartFirst(std::unique_ptr<Child>& child, const std::vector<std::string>& set = {}) {
        const std::size_t from = m_display.Events().size();
        child = std::make_unique<Child>(MORVANE_PROGRAM, std::vector<std::string>{}, set);
        const xcb_window_t window = m_display.WaitForMapTitled(kTitle, from, std::chrono::seconds(60));
        EXPECT_NE(window, 0u) << child->Stderr();
        return window;
    }

    // Waits until the web engine's helper processes run (the engine has joined the window) and
    // then `settle` more; false when they do not come within 30 seconds.
    static bool WaitForEngine(const Child& child, std::chrono::milliseconds settle) {
        const bool joined = WaitUntil([&] { return child.HasChildProcess(); }, std::chrono::seconds(30));
        if (joined) std::this_thread::sleep_for(settle);
        return joined;
    }

    // Closes the window as a user would and expects a normal end.
    void CloseAndExpectExit0(Child& child) {
        using namespace std::chrono_literals;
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

}  // namespace morvane::test
