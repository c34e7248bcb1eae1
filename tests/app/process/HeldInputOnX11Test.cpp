// Input made while a lookup waits, on the X11 platform under a window manager (openbox), as a
// user meets it: keys, a click, a shortcut and a close request take effect after the lookup, and
// after its failure box when it fails, in the order they were made.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "StartupFixture.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunProcess.h"

namespace morvane::test {
namespace {

using namespace std::chrono_literals;

struct Point {
    int x, y;
};
// Places in the window (client coordinates) from the layout.
constexpr Point kE1{130, 44}, kE2{130, 95}, kE3{130, 211}, kMemo{200, 360}, kAuto{345, 95}, kClear{157, 443};

struct Outcome {
    bool fails;
};
void PrintTo(const Outcome& o, std::ostream* out) { *out << (o.fails ? "fails" : "succeeds"); }

class HeldInputOnX11Test : public StartupTest, public ::testing::WithParamInterface<Outcome> {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        ASSERT_EQ(std::string_view(MORVANE_OPENBOX).find("NOTFOUND"), std::string_view::npos)
            << "openbox is missing; scripts/setup.sh installs it";
        m_wm = std::make_unique<Child>(MORVANE_OPENBOX);
        // The current desktop is a property only a window manager keeps.
        ASSERT_TRUE(WaitUntil([] { return RunProcess("/usr/bin/xdotool", {"get_desktop"}).exitCode == 0; }, 30s))
            << "openbox did not start: " << m_wm->Stderr();
    }

    // The server answers after 3 seconds: a redirect to /landing, or a closed connection.
    std::unique_ptr<LoopbackHttpServer> SlowServer(bool fails) {
        return std::make_unique<LoopbackHttpServer>([this, fails](const ReceivedRequest&, int index) {
            if (index > 0) return OkReply("landed");
            std::this_thread::sleep_for(3s);
            m_answered = true;
            return fails ? HttpReply{.then = HttpReply::Then::Close} : RedirectReply("/landing");
        });
    }

    // The program's shown windows titled モルヴェーン: the main window, and the failure box while it is open.
    static std::vector<std::string> Shown() {
        std::istringstream ids(
            RunProcess("/usr/bin/xdotool", {"search", "--onlyvisible", "--name", "^モルヴェーン$"}).out);
        std::vector<std::string> found;
        for (std::string id; ids >> id;) found.push_back(id);
        return found;
    }

    // Starts the program and returns its window once shown and active.
    std::string Start() {
        m_program = std::make_unique<Child>(MORVANE_PROGRAM);
        EXPECT_TRUE(WaitUntil([] { return Shown().size() == 1; }, 60s)) << m_program->Stderr();
        const std::vector<std::string> shown = Shown();
        if (shown.size() != 1) return {};
        Xdotool({"windowactivate", "--sync", shown.front()});
        return shown.front();
    }

    // Clicks bAuto and waits until the server has the request.
    void StartLookup(const std::string& window, const LoopbackHttpServer& server) {
        Click(window, kAuto);
        ASSERT_TRUE(WaitUntil([&] { return !server.Requests().empty(); }, 30s)) << "the lookup did not start";
    }

    // When the lookup fails: waits for its box, checks `whileOpen`, and answers it with Enter.
    void AnswerTheBoxIfItFails(const std::function<void()>& whileOpen) {
        if (!GetParam().fails) return;
        ASSERT_TRUE(WaitUntil([] { return Shown().size() == 2; }, 30s)) << "no failure box";
        whileOpen();
        Xdotool({"key", "Return"});
        ASSERT_TRUE(WaitUntil([] { return Shown().size() <= 1; }, 10s)) << "the box did not close";
    }

    static void Xdotool(const std::vector<std::string>& args) {
        const ProcessResult result = RunProcess("/usr/bin/xdotool", args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    static void Click(const std::string& window, Point at) {
        Xdotool({"mousemove", "--sync", "--window", window, std::to_string(at.x), std::to_string(at.y), "click", "1"});
    }
    static void Type(const std::string& text) { Xdotool({"type", "--delay", "5", text}); }
    static std::string Clipboard() { return RunProcess("/usr/bin/xclip", {"-selection", "clipboard", "-o"}).out; }
    static void SetClipboard(const std::string& text) {
        RunProcess("/usr/bin/xclip", {"-selection", "clipboard", "-i"}, text);
    }

    std::unique_ptr<Child> m_wm, m_program;
    std::atomic<bool> m_answered{false};
};

TEST_P(HeldInputOnX11Test, AClickKeysAndShortcutsActAfterTheLookupInOrder) {
    const std::unique_ptr<LoopbackHttpServer> server = SlowServer(GetParam().fails);
    const std::string window = Start();
    ASSERT_FALSE(window.empty());
    Click(window, kE1);
    Type(server->Url("/aff"));
    Click(window, kE2);
    Type("before");
    Click(window, kMemo);
    Type("memo");
    Click(window, kE3);
    SetClipboard("untouched");
    StartLookup(window, *server);

    // クリア, then keys into e3, then the copy shortcut: copied after クリア, the clipboard is empty.
    Click(window, kClear);
    Type("Zz");
    Xdotool({"key", "ctrl+shift+c"});
    EXPECT_FALSE(m_answered) << "made only after the lookup; the test proves nothing";
    AnswerTheBoxIfItFails([] { EXPECT_EQ(Clipboard(), "untouched") << "the shortcut acted under the box"; });
    EXPECT_TRUE(WaitUntil([] { return Clipboard().empty(); }, 10s)) << Clipboard();

    // The line now generated carries e2 as the lookup left it and e3 with the keys.
    Xdotool({"key", "ctrl+g", "ctrl+shift+c"});
    const std::string status = GetParam().fails ? std::string() : server->Url("/landing");
    ASSERT_TRUE(WaitUntil([] { return !Clipboard().empty(); }, 10s));
    const std::string line = Clipboard();
    EXPECT_NE(line.find("window.status='" + status + "'"), std::string::npos) << line;
    EXPECT_NE(line.find(">Zz</A>"), std::string::npos) << line;
    m_display.AskToClose(static_cast<xcb_window_t>(std::stoul(window)));
    const std::optional<int> code = m_program->WaitExit(30s);
    ASSERT_TRUE(code.has_value()) << "still running after its window was closed";
    EXPECT_EQ(*code, 0) << m_program->Stderr();
}

TEST_P(HeldInputOnX11Test, AWindowClosedDuringTheLookupClosesAfterIt) {
    const std::unique_ptr<LoopbackHttpServer> server = SlowServer(GetParam().fails);
    const std::string window = Start();
    ASSERT_FALSE(window.empty());
    Click(window, kE1);
    Type(server->Url("/aff"));
    StartLookup(window, *server);
    m_display.AskToClose(static_cast<xcb_window_t>(std::stoul(window)));
    EXPECT_FALSE(m_program->WaitExit(1s).has_value()) << "closed during the lookup";
    AnswerTheBoxIfItFails([&] { EXPECT_FALSE(m_program->WaitExit(0ms).has_value()) << "closed under the box"; });
    const std::optional<int> code = m_program->WaitExit(15s);
    ASSERT_TRUE(code.has_value()) << "the close asked for during the lookup was dropped";
    EXPECT_EQ(*code, 0) << m_program->Stderr();
}

INSTANTIATE_TEST_SUITE_P(BothOutcomes, HeldInputOnX11Test, ::testing::Values(Outcome{false}, Outcome{true}),
                         [](const auto& info) { return info.param.fails ? "Fails" : "Succeeds"; });

}  // namespace
}  // namespace morvane::test
