/*
 * Finds a window by its exact title over an X connection of its own and asks for it to be brought
 * forward. ActivateWindowTitled connects, picks the root window of the display's screen and looks
 * up the atoms once, then hands them to FindTitled and RequestActivation. The query helpers each
 * send a request, wait for its reply and turn a failed one into an empty, false or none result, so
 * a window that closes during the search raises no error.
 */
#include "app/X11Activation.h"

#include <xcb/xcb.h>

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

// libxcb allocates replies with malloc and leaves them to the caller, hence free; a null reply,
// which means the request failed, is fine to wrap.
template <typename Reply>
ReplyPtr<Reply> Own(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

// The 1 asks only for atoms that already exist. None therefore means that no client has used the
// name on this server, and the property readers answer empty for it without a request.
xcb_atom_t Atom(xcb_connection_t* c, std::string_view name) {
    auto reply = Own(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The raw bytes of a property, or nothing when it is missing. Titles are short; 4096 32-bit units
// bound what a hostile client can make us read.
std::string PropertyBytes(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
    if (property == XCB_ATOM_NONE) return {};
    auto reply = Own(xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 4096), nullptr));
    // A missing property comes back as a valid reply with format 0, so this test catches it as
    // well as items that are not bytes.
    if (!reply || reply->format != 8) return {};
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

std::vector<xcb_window_t> WindowList(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
    if (property == XCB_ATOM_NONE) return {};
    auto reply =
        Own(xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_ATOM_WINDOW, 0, 65536), nullptr));
    if (!reply || reply->format != 32) return {};
    const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes and a window id takes four: 12 bytes give 3 windows.
    return std::vector<xcb_window_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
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
    xcb_atom_t clientList, wmName, utf8, activeWindow, wmCheck;
};

// Prefers the UTF-8 title and falls back to the older WM_NAME in whatever type it has. The bytes
// are not converted, so a title in another encoding matches only where its bytes agree.
std::string TitleOf(xcb_connection_t* c, xcb_window_t w, const Atoms& atoms) {
    std::string title = PropertyBytes(c, w, atoms.wmName, atoms.utf8);
    return title.empty() ? PropertyBytes(c, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY) : title;
}

xcb_window_t FindTitled(xcb_connection_t* c, xcb_window_t root, const Atoms& atoms, std::string_view title) {
    std::vector<xcb_window_t> windows = WindowList(c, root, atoms.clientList);
    // Without a window manager that publishes a client list, the root's direct children are the
    // candidates.
    if (windows.empty()) windows = RootChildren(c, root);
    xcb_window_t hidden = XCB_WINDOW_NONE;
    for (xcb_window_t w : windows) {
        if (TitleOf(c, w, atoms) != title) continue;
        if (IsViewable(c, w)) return w;
        // A viewable match wins at once; the first hidden one is kept in case no viewable one
        // follows.
        if (hidden == XCB_WINDOW_NONE) hidden = w;
    }
    return hidden;
}

void RequestActivation(xcb_connection_t* c, xcb_window_t root, const Atoms& atoms, xcb_window_t w) {
    // This property on the root marks a window manager that takes activation requests. Sent to the
    // root with the two substructure masks, the event reaches that manager, which decides what to
    // do.
    if (!WindowList(c, root, atoms.wmCheck).empty()) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = w;
        event.type = atoms.activeWindow;
        event.data.data32[0] = 2;  // source: a pager-like tool acting for the user, which WMs honour
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        return;
    }
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // The server refuses focus to a window that is not viewable, so a hidden one is only
    // restacked.
    if (IsViewable(c, w)) xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
}

}  // namespace

bool ActivateWindowTitled(std::string_view title) noexcept {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    int screenNumber = 0;
    Connection c(xcb_connect(display, &screenNumber));
    // xcb_connect returns an object even on failure, and it still has to be disconnected; the
    // owner does that on this return too.
    if (xcb_connection_has_error(c.get())) return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
    // For DISPLAY ":0.1" the screen number is 1, so the iterator advances once; running out of
    // screens leaves rem at 0.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) return false;
    const xcb_window_t root = screens.data->root;
    const Atoms atoms{Atom(c.get(), "_NET_CLIENT_LIST"), Atom(c.get(), "_NET_WM_NAME"), Atom(c.get(), "UTF8_STRING"),
                      Atom(c.get(), "_NET_ACTIVE_WINDOW"), Atom(c.get(), "_NET_SUPPORTING_WM_CHECK")};
    const xcb_window_t w = FindTitled(c.get(), root, atoms, title);
    if (w == XCB_WINDOW_NONE) return false;
    RequestActivation(c.get(), root, atoms, w);
    // One round trip, so that the server has handled the requests before we disconnect.
    std::free(xcb_get_input_focus_reply(c.get(), xcb_get_input_focus(c.get()), nullptr));
    // True means that the request was sent, not that the window came to the front.
    return true;
}

}  // namespace morvane
