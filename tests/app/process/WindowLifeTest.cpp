// The running window seen from outside, as a window manager and a user see it: shown once and
// for good, answering while a lookup waits, a broken web engine installation, and the Tab chain
// once the engine has joined.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "StartupFixture.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunProcess.h"

namespace morvane::test {
namespace {

using namespace std::chrono_literals;

// Places in the window (client coordinates) that the tests click, from the layout.
struct Point {
    int x, y;
};
constexpr Point kE1{130, 44}, kE2{130, 95}, kE3{130, 211}, kAuto{345, 95}, kMake{200, 269}, kCopy{60, 443};

class WindowLifeTest : public StartupTest {
protected:
    static void Xdotool(const std::vector<std::string>& args) {
        const ProcessResult result = RunProcess("/usr/bin/xdotool", args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    static void Focus(xcb_window_t window) { Xdotool({"windowfocus", "--sync", std::to_string(window)}); }
    static void Click(xcb_window_t window, Point at) {
        Xdotool({"mousemove", "--sync", "--window", std::to_string(window), std::to_string(at.x), std::to_string(at.y),
                 "click", "1"});
    }
    static std::string Clipboard() { return RunProcess("/usr/bin/xclip", {"-selection", "clipboard", "-o"}).out; }

    // A new folder holding a resource file with `bytes`.
    static std::string PakFolder(const std::string& kind, const std::string& bytes) {
        std::string folder = "/tmp/morvane-" + kind + "-pak-XXXXXX";
        if (mkdtemp(folder.data()) == nullptr) return "/nonexistent";
        std::ofstream(folder + "/qtwebengine_resources.pak", std::ios::binary) << bytes;
        return folder;
    }
    static std::string ReadStart(const std::string& path, std::uintmax_t count) {
        std::string bytes(count, '\0');
        std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(count));
        return bytes;
    }
};

TEST_F(WindowLifeTest, TheWindowIsMappedOnceAndNeverMadeAnew) {
    const std::size_t from = m_display.Events().size();
    std::unique_ptr<Child> child;
    const xcb_window_t window = StartFirst(child);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitForEngine(*child, 3s)) << "the web engine did not start";
    std::vector<xcb_window_t> ours{window};
    int maps = 0, others = 0;
    const std::vector<WindowEvent>& events = m_display.Events();
    for (std::size_t i = from; i < events.size(); ++i) {
        const WindowEvent& e = events[i];
        const bool titled = e.kind == WindowEvent::Kind::Map && e.title == kTitle;
        if (titled) ++maps;
        if (titled && e.window != window) ++others;
        if (!titled && std::find(ours.begin(), ours.end(), e.window) != ours.end()) ++others;
    }
    EXPECT_EQ(maps, 1);
    EXPECT_EQ(others, 0) << "the window was unmapped, destroyed or replaced";
    EXPECT_EQ(m_display.ShownWindowsTitled(kTitle), std::vector<xcb_window_t>{window});
    CloseAndExpectExit0(*child);
}

TEST_F(WindowLifeTest, TheWindowAnswersThePingWhileALookupWaits) {
    constexpr auto kStall = 10s;
    LoopbackHttpServer server([&](const ReceivedRequest&, int) {
        return HttpReply{"", {}, HttpReply::Then::Stall, std::chrono::duration_cast<std::chrono::milliseconds>(kStall)};
    });
    std::unique_ptr<Child> child;
    const xcb_window_t window = StartFirst(child);
    ASSERT_NE(window, 0u);
    Focus(window);
    Click(window, kE1);
    Xdotool({"type", "--delay", "5", server.Url("/slow")});
    Click(window, kAuto);
    ASSERT_TRUE(WaitUntil([&] { return !server.Requests().empty(); }, 30s)) << "the lookup did not start";
    const auto asked = std::chrono::steady_clock::now();

    EXPECT_TRUE(m_display.Ping(window, 5s)) << "no answer to _NET_WM_PING during the lookup";
    EXPECT_LT(std::chrono::steady_clock::now() - asked, kStall) << "answered only after the lookup";
    CloseAndExpectExit0(*child);
}

TEST_F(WindowLifeTest, KeysTypedDuringALookupAreHandledAfterIt) {
    std::atomic<bool> answered{false};
    LoopbackHttpServer server([&](const ReceivedRequest&, int index) {
        if (index > 0) return OkReply("landed");
        std::this_thread::sleep_for(3s);
        answered = true;
        return RedirectReply("/landing");
    });
    std::unique_ptr<Child> child;
    const xcb_window_t window = StartFirst(child);
    ASSERT_NE(window, 0u);
    Focus(window);
    Click(window, kE1);
    const std::string address = server.Url("/aff");
    Xdotool({"type", "--delay", "5", address});
    Click(window, kE2);
    Click(window, kAuto);
    ASSERT_TRUE(WaitUntil([&] { return !server.Requests().empty(); }, 30s)) << "the lookup did not start";
    // Typed into e2 during the lookup: handled before the result, they would be overwritten by it.
    Xdotool({"type", "--delay", "5", "Zz"});
    EXPECT_FALSE(answered) << "typed only after the lookup; the test proves nothing";

    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 2; }, 30s));
    Click(window, kMake);
    Click(window, kCopy);
    // The generated line carries e1 and e2: the lookup's result followed by the keys.
    const std::string line = Clipboard();
    EXPECT_NE(line.find(address), std::string::npos) << line;
    EXPECT_NE(line.find(server.Url("/landing") + "Zz"), std::string::npos) << line;
    CloseAndExpectExit0(*child);
}

TEST_F(WindowLifeTest, ABrokenWebEngineInstallationLeavesThePanelEmptyAndTheWindowWorking) {
    struct Case {
        int line;
        std::string setting;
    };
    // Resources folders whose resource file is empty or cut short, as a full disk during an
    // upgrade leaves it, or overwritten with garbage of its own size.
    const std::string installed = "/usr/share/qt6/resources/qtwebengine_resources.pak";
    ASSERT_TRUE(std::filesystem::is_regular_file(installed));
    const std::uintmax_t size = std::filesystem::file_size(installed);
    const std::string emptied = PakFolder("empty", ""), cut = PakFolder("cut", ReadStart(installed, size / 2)),
                      garbage = PakFolder("garbage", std::string(size, '\x5A'));
    const Case cases[] = {
        {__LINE__, "QTWEBENGINE_PROCESS_PATH=/nonexistent/QtWebEngineProcess"},
        {__LINE__, "QTWEBENGINE_PROCESS_PATH=/tmp"},
        {__LINE__, "QTWEBENGINE_RESOURCES_PATH=/nonexistent"},
        {__LINE__, "QTWEBENGINE_RESOURCES_PATH=" + emptied},
        {__LINE__, "QTWEBENGINE_RESOURCES_PATH=" + cut},
        {__LINE__, "QTWEBENGINE_RESOURCES_PATH=" + garbage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::unique_ptr<Child> child;
        const xcb_window_t window = StartFirst(child, {c.setting});
        ASSERT_NE(window, 0u);
        // The engine is loaded after the first paint; its absence is reported then.
        std::optional<int> ended;
        const bool reported = WaitUntil(
            [&] {
                return child->Stderr().find("panel stays empty") != std::string::npos || (ended = child->WaitExit(0ms));
            },
            30s);
        ASSERT_FALSE(ended.has_value()) << "ended with " << *ended << ": " << child->Stderr();
        EXPECT_TRUE(reported) << child->Stderr();
        EXPECT_FALSE(child->HasChildProcess());
        EXPECT_TRUE(m_display.Ping(window, 5s));
        EXPECT_EQ(m_display.ShownWindowsTitled(kTitle), std::vector<xcb_window_t>{window});
        CloseAndExpectExit0(*child);
    }
    for (const std::string& folder : {emptied, cut, garbage}) std::filesystem::remove_all(folder);
}

TEST_F(WindowLifeTest, TabKeepsTheLayoutsChainAfterTheEngineJoined) {
    std::unique_ptr<Child> child;
    const xcb_window_t window = StartFirst(child);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitForEngine(*child, 3s)) << "the web engine did not start";
    Focus(window);

    // e3, Tab: Memo1 takes what is typed next; the copy command shows it.
    Click(window, kE3);
    Xdotool({"key", "--delay", "50", "Tab"});
    Xdotool({"type", "--delay", "5", "memo"});
    Click(window, kCopy);
    EXPECT_EQ(Clipboard(), "memo");

    // Memo1, Tab: the page; Tab again: e1, whose text the generated line carries.
    Xdotool({"key", "--delay", "50", "Tab", "Tab"});
    Xdotool({"type", "--delay", "5", "http://e1.example/"});
    Click(window, kMake);
    Click(window, kCopy);
    EXPECT_NE(Clipboard().find("http://e1.example/"), std::string::npos) << Clipboard();
    CloseAndExpectExit0(*child);
}

}  // namespace
}  // namespace morvane::test
