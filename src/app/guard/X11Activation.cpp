#include "app/guard/X11Activation.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace morvane {
namespace {

struct ConnectionCloser {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> Own(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

// The raw bytes of a property, or nothing when it is missing. Titles are short; 4096 32-bit units
// bound what a hostile client can make us read.
std::string PropertyBytes(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    if (property == XCB_ATOM_NONE) return {};
    auto reply = Own(xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 4096), nullptr));
    if (!reply || reply->format != 8) return {};
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

// A property of 32-bit values (windows, atoms, cardinals), or nothing when it is missing.
std::vector<std::uint32_t> Values(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    if (property == XCB_ATOM_NONE) return {};
    auto reply = Own(xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 65536), nullptr));
    if (!reply || reply->format != 32) return {};
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<std::uint32_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

std::vector<xcb_window_t> WindowList(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
    return Values(c, w, property, XCB_ATOM_WINDOW);
}

std::vector<xcb_window_t> RootChildren(xcb_connection_t* c, xcb_window_t root) {
    auto reply = Own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!reply) return {};
    const xcb_window_t* children = xcb_query_tree_children(reply.get());
    return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(reply.get()));
}

bool IsViewable(xcb_connection_t* c, xcb_window_t w) {
    auto reply = Own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

struct Atoms {
    xcb_atom_t clientList, wmName, utf8, activeWindow, wmCheck, wmState, netWmState, hidden, demandsAttention;
};

// All requests first, then all replies: one round trip to the server instead of nine.
Atoms InternAtoms(xcb_connection_t* c) {
    constexpr std::array<std::string_view, 9> kNames = {"_NET_CLIENT_LIST",
                                                        "_NET_WM_NAME",
                                                        "UTF8_STRING",
                                                        "_NET_ACTIVE_WINDOW",
                                                        "_NET_SUPPORTING_WM_CHECK",
                                                        "WM_STATE",
                                                        "_NET_WM_STATE",
                                                        "_NET_WM_STATE_HIDDEN",
                                                        "_NET_WM_STATE_DEMANDS_ATTENTION"};
    std::array<xcb_intern_atom_cookie_t, kNames.size()> cookies{};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        cookies[i] = xcb_intern_atom(c, 1, static_cast<std::uint16_t>(kNames[i].size()), kNames[i].data());
    }
    std::array<xcb_atom_t, kNames.size()> atoms{};
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        auto reply = Own(xcb_intern_atom_reply(c, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
    return {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5], atoms[6], atoms[7], atoms[8]};
}

// EWMH: a running window manager names a check window of its own in the root's
// _NET_SUPPORTING_WM_CHECK, and that window's own _NET_SUPPORTING_WM_CHECK names itself. A window
// manager that crashed leaves the root's property behind, pointing at a window that is gone (or,
// its id reused, at a window that does not name itself): then none runs.
bool HasWindowManager(xcb_connection_t* c, xcb_window_t root, const Atoms& atoms) {
    const std::vector<xcb_window_t> check = WindowList(c, root, atoms.wmCheck);
    if (check.empty()) return false;
    const std::vector<xcb_window_t> self = WindowList(c, check.front(), atoms.wmCheck);
    return !self.empty() && self.front() == check.front();
}

// Whether the window manager keeps `w` minimised: WM_STATE Iconic (ICCCM) or _NET_WM_STATE_HIDDEN.
bool IsMinimised(xcb_connection_t* c, xcb_window_t w, const Atoms& atoms) {
    constexpr std::uint32_t kIconicState = 3;
    const std::vector<std::uint32_t> wmState = Values(c, w, atoms.wmState, atoms.wmState);
    if (!wmState.empty() && wmState.front() == kIconicState) return true;
    const std::vector<std::uint32_t> states = Values(c, w, atoms.netWmState, XCB_ATOM_ATOM);
    return atoms.hidden != XCB_ATOM_NONE && std::find(states.begin(), states.end(), atoms.hidden) != states.end();
}

// A client message to the window manager about `w`, as EWMH asks: sent to the root window.
void SendToWindowManager(xcb_connection_t* c, xcb_window_t root, xcb_window_t w, xcb_atom_t type,
                         const std::array<std::uint32_t, 5>& data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = w;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// Source indication 2: a pager-like tool acting for the user, which window managers honour.
constexpr std::uint32_t kSourcePager = 2;

std::string TitleOf(xcb_connection_t* c, xcb_window_t w, const Atoms& atoms) {
    std::string title = PropertyBytes(c, w, atoms.wmName, atoms.utf8);
    return title.empty() ? PropertyBytes(c, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY) : title;
}

// The window manager's client list is trusted only while it runs: a crashed one leaves it stale.
xcb_window_t FindTitled(xcb_connection_t* c, xcb_window_t root, const Atoms& atoms, bool managed,
                        std::string_view title) {
    std::vector<xcb_window_t> windows;
    if (managed) windows = WindowList(c, root, atoms.clientList);
    if (windows.empty()) windows = RootChildren(c, root);
    xcb_window_t hidden = XCB_WINDOW_NONE;
    for (xcb_window_t w : windows) {
        if (TitleOf(c, w, atoms) != title) continue;
        if (IsViewable(c, w)) return w;
        if (hidden == XCB_WINDOW_NONE) hidden = w;
    }
    return hidden;
}

void RequestActivation(xcb_connection_t* c, xcb_window_t root, const Atoms& atoms, bool managed, xcb_window_t w) {
    if (managed) {
        SendToWindowManager(c, root, w, atoms.activeWindow, {kSourcePager, XCB_CURRENT_TIME, 0, 0, 0});
        return;
    }
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    if (IsViewable(c, w)) xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
}

// Activating a minimised window would make the window manager restore it; the user left it
// minimised, so it only asks for attention (its taskbar entry flashes).
void RequestAttention(xcb_connection_t* c, xcb_window_t root, const Atoms& atoms, xcb_window_t w) {
    constexpr std::uint32_t kAdd = 1;
    SendToWindowManager(c, root, w, atoms.netWmState, {kAdd, atoms.demandsAttention, 0, kSourcePager, 0});
}

}  // namespace

bool ActivateWindowTitled(std::string_view title) noexcept {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    int screenNumber = 0;
    Connection c(xcb_connect(display, &screenNumber));
    if (xcb_connection_has_error(c.get())) return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return false;
    const xcb_window_t root = screens.data->root;
    const Atoms atoms = InternAtoms(c.get());
    const bool managed = HasWindowManager(c.get(), root, atoms);
    const xcb_window_t w = FindTitled(c.get(), root, atoms, managed, title);
    if (w == XCB_WINDOW_NONE) return false;
    if (managed && IsMinimised(c.get(), w, atoms)) {
        RequestAttention(c.get(), root, atoms, w);
    } else {
        RequestActivation(c.get(), root, atoms, managed, w);
    }
    // One round trip, so that the server has handled the requests before we disconnect.
    std::free(xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr));
    return true;
}

}  // namespace morvane
