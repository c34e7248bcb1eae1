// A second start under a window manager (openbox), as on a desktop: a shown window is activated;
// a minimised one stays minimised and only asks for attention.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Child.h"
#include "app/guard/InstanceLock.h"
#include "support/RunProcess.h"

namespace morvane::test {
namespace {

using namespace std::chrono_literals;

// Checks what a second start does to the first start's window while openbox manages the display,
// by reading the properties the window manager keeps and sending it client messages. The fixture
// opens its own X connection, brings openbox up and then launches the program; both tests get a
// settled window from StartFirst, put it in a starting state, run the program again to its end and
// compare the properties. Openbox and the program act asynchronously, so state is polled with
// WaitUntil before a test builds on it.
constexpr std::string_view kTitle = "モルヴェーン";
// ICCCM's iconic state, used both as the request in WM_CHANGE_STATE and as the value then expected
// in WM_STATE.
constexpr std::uint32_t kIconicState = 3;

// XCB hands replies over as malloc'ed memory that the caller frees. A failed request gives a null
// reply, which is held without calling free, so callers test the pointer first.
template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> Own(Reply* reply) {
    return {reply, &std::free};
}

class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(xcb_connection_has_error(m_c.get()), 0) << "run these tests under xvfb-run -a";
        // The lock taken here is a temporary, destroyed before StartFirst launches the program.
        ASSERT_NE(InstanceLock::Take("EX_Morvane").State(), InstanceLock::Status::HeldByThisUser)
            << "a Morvane of this user is running; close it before running these tests";
        ASSERT_EQ(std::string_view(MORVANE_OPENBOX).find("NOTFOUND"), std::string_view::npos)
            << "openbox is missing; scripts/setup.sh installs it";
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c.get())).data->root;
        m_wm = std::make_unique<Child>(MORVANE_OPENBOX);
        // The property on the root shows that a window manager has taken over; a window mapped
        // earlier could go unmanaged and miss the client list.
        ASSERT_TRUE(
            WaitUntil([&] { return !Values(m_root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).empty(); }, 30s))
            << "openbox did not start: " << m_wm->Stderr();
    }

    xcb_atom_t Atom(std::string_view name) {
        // The 0 asks the server to create a missing atom, so a name nobody has used yet still
        // yields a valid one. The length is passed explicitly because a string_view need not end
        // in a null.
        auto r = Own(xcb_intern_atom_reply(
            m_c.get(), xcb_intern_atom(m_c.get(), 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
        return r ? r->atom : 0;
    }

    std::vector<std::uint32_t> Values(xcb_window_t w, std::string_view property, xcb_atom_t type) {
        auto r = Own(xcb_get_property_reply(m_c.get(), xcb_get_property(m_c.get(), 0, w, Atom(property), type, 0, 1024),
                                            nullptr));
        // An absent property comes back with format 0, so it reads as an empty list, as does a
        // failed request.
        if (!r || r->format != 32) return {};
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(r.get()));
        // The length is in bytes: a list of two windows reports 8, giving 2 values.
        return {data, data + xcb_get_property_value_length(r.get()) / 4};
    }

    // The limit of 256 counts four-byte units, so up to 1024 bytes are read. A window destroyed
    // after it was listed yields an empty title and simply doesn't match in Clients.
    std::string Title(xcb_window_t w) {
        auto r = Own(xcb_get_property_reply(
            m_c.get(), xcb_get_property(m_c.get(), 0, w, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 0, 256), nullptr));
        if (!r) return {};
        return {static_cast<const char*>(xcb_get_property_value(r.get())),
                static_cast<std::size_t>(xcb_get_property_value_length(r.get()))};
    }

    // The managed windows titled モルヴェーン, from the window manager's client list.
    std::vector<xcb_window_t> Clients() {
        std::vector<xcb_window_t> found;
        for (xcb_window_t w : Values(m_root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
            if (Title(w) == kTitle) found.push_back(w);
        }
        return found;
    }

    bool HasState(xcb_window_t w, std::string_view state) {
        const std::vector<std::uint32_t> states = Values(w, "_NET_WM_STATE", XCB_ATOM_ATOM);
        return std::find(states.begin(), states.end(), Atom(state)) != states.end();
    }
    // Returns 0 when the property is absent. The state is the first value; an icon window may
    // follow it.
    std::uint32_t WmState(xcb_window_t w) {
        const std::vector<std::uint32_t> state = Values(w, "WM_STATE", Atom("WM_STATE"));
        return state.empty() ? 0 : state.front();
    }
    xcb_window_t ActiveWindow() {
        const std::vector<std::uint32_t> active = Values(m_root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        return active.empty() ? 0 : active.front();
    }

    // A client message to the window manager, as a pager or the window itself sends it.
    void Send(xcb_window_t w, std::string_view type, const std::array<std::uint32_t, 5>& data) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = w;
        event.type = Atom(type);
        std::copy(data.begin(), data.end(), event.data.data32);
        // Window managers select these two masks on the root, which is how a message sent there
        // reaches them although its window field names another window.
        xcb_send_event(m_c.get(), 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(m_c.get());
    }

    // Starts the program and returns its window once the web engine has joined it (Qt makes the
    // window anew once then) and the window has stayed the same for 1.5 seconds.
    xcb_window_t StartFirst() {
        m_first = std::make_unique<Child>(MORVANE_PROGRAM);
        const auto started = std::chrono::steady_clock::now();
        xcb_window_t window = 0;
        auto since = started;
        const bool settled = WaitUntil(
            [&] {
                const std::vector<xcb_window_t> clients = Clients();
                const xcb_window_t now = clients.size() == 1 ? clients.front() : 0;
                const auto at = std::chrono::steady_clock::now();
                // The quiet period restarts when the window changes, and on every poll until the
                // program has a child process or 20 seconds have passed. With a child seen at 2 s
                // and a steady window it settles just after 3.5 s; with none, after about 21.5 s.
                // No match or several matches count as 0, which never settles.
                if (now != window || !(m_first->HasChildProcess() || at - started > 20s)) since = at;
                window = now;
                return window != 0 && at - since > 1500ms;
            },
            60s);
        EXPECT_TRUE(settled) << m_first->Stderr();
        return settled ? window : 0;
    }

    struct Disconnect {
        void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
    };
    std::unique_ptr<xcb_connection_t, Disconnect> m_c{xcb_connect(nullptr, nullptr)};
    xcb_window_t m_root = 0;
    // Members are destroyed in reverse order: the program's Child first, then openbox's, and the
    // connection last.
    std::unique_ptr<Child> m_wm, m_first;
};

TEST_F(WindowManagerTest, SecondStartLeavesAMinimisedWindowMinimisedAndAsksForAttention) {
    const xcb_window_t window = StartFirst();
    ASSERT_NE(window, 0u);
    Send(window, "WM_CHANGE_STATE", {kIconicState, 0, 0, 0, 0});  // the user minimises it
    // Both signs are awaited before the second start, so that the later checks compare against a
    // completed minimise.
    ASSERT_TRUE(
        WaitUntil([&] { return WmState(window) == kIconicState && HasState(window, "_NET_WM_STATE_HIDDEN"); }, 10s));

    const ProcessResult second = RunProcess(MORVANE_PROGRAM, {});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    // This wait has to come before the checks below: once the attention state is visible, openbox
    // has processed the second start's request.
    EXPECT_TRUE(WaitUntil([&] { return HasState(window, "_NET_WM_STATE_DEMANDS_ATTENTION"); }, 10s));
    // The window manager handles requests in order: whatever the second start asked is done now.
    EXPECT_EQ(WmState(window), kIconicState);
    EXPECT_TRUE(HasState(window, "_NET_WM_STATE_HIDDEN"));
    // The same single id shows that the second start neither added a window nor replaced the
    // first.
    EXPECT_EQ(Clients(), std::vector<xcb_window_t>{window});
}

TEST_F(WindowManagerTest, SecondStartActivatesAShownWindow) {
    const xcb_window_t window = StartFirst();
    ASSERT_NE(window, 0u);
    // Another program's window takes the focus.
    xcb_connection_t* c = m_c.get();
    const xcb_window_t other = xcb_generate_id(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // The window gets no title, so Clients ignores it. Creation and mapping are queued on the
    // connection that Send uses, so the server handles them before the activation message.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, other, m_root, 0, 0, 80, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_map_window(c, other);
    Send(other, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0, 0, 0});
    // Focus must really have left the program's window, or the later check for its activation
    // would pass without the second start doing anything.
    ASSERT_TRUE(WaitUntil([&] { return ActiveWindow() == other; }, 10s));

    const ProcessResult second = RunProcess(MORVANE_PROGRAM, {});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(WaitUntil([&] { return ActiveWindow() == window; }, 10s));
    EXPECT_FALSE(HasState(window, "_NET_WM_STATE_DEMANDS_ATTENTION"));
    EXPECT_EQ(WmState(window), 1u);  // NormalState
}

}  // namespace
}  // namespace morvane::test
