/*
 * Watches, searches and drives the top-level windows of other programs over an X connection of its
 * own. The constructor has the root window report on its children, Events() drains what has
 * arrived into m_events, and the waiting functions search that list by index. Entries are only
 * appended, so an index taken before an action separates later events from earlier ones. Changes
 * to windows and properties end with Sync(), so the server has handled them before the caller goes
 * on.
 */
#include "TestDisplay.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace morvane::test {
namespace {

// xcb hands out replies from malloc, hence free as the deleter. A null reply, as after an error,
// is held without harm, so callers test the result before reading it.
template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> Own(Reply* reply) {
    return {reply, &std::free};
}

}  // namespace

TestDisplay::TestDisplay() : m_connection(xcb_connect(nullptr, nullptr)) {
    // xcb_connect returns an object even when it fails, and without a working connection there is
    // no setup to read the root from.
    if (!Connected()) return;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection.get())).data->root;
    // Structure notify as well: Qt sends its ping answers to the root with that mask (and
    // substructure redirect, which only a window manager may select).
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection.get(), m_root, XCB_CW_EVENT_MASK, &mask);
    // The server must know the event mask before a test starts a program, or an early map could go
    // unreported.
    Sync();
}

// The length 256 counts 4-byte units, so at most 1024 bytes of a title are read. A window that is
// already gone gives an empty title.
std::string TestDisplay::Title(xcb_window_t window) {
    xcb_connection_t* c = m_connection.get();
    auto property = Own(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 0, 256), nullptr));
    if (!property) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(property.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(property.get())));
}

void TestDisplay::Record(const xcb_generic_event_t& event) {
    // The top bit marks events sent by another client, as ping answers are: 161 & 0x7f gives 33, a
    // client message.
    switch (event.response_type & 0x7f) {
        case XCB_MAP_NOTIFY: {
            const auto& map = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            // The title is read when the event is drained, not when the window was mapped.
            // Override-redirect windows, such as menus and tooltips, are left out.
            if (!map.override_redirect) m_events.push_back({WindowEvent::Kind::Map, map.window, Title(map.window)});
            break;
        }
        case XCB_UNMAP_NOTIFY:
            m_events.push_back(
                {WindowEvent::Kind::Unmap, reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window, {}});
            break;
        case XCB_DESTROY_NOTIFY:
            m_events.push_back(
                {WindowEvent::Kind::Destroy, reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window, {}});
            break;
        case XCB_CLIENT_MESSAGE: {
            const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
            // The answer is addressed to the root, so the window that answered is taken from
            // data32[2], where Ping() put it.
            if (message.window == m_root && message.data.data32[0] == Atom("_NET_WM_PING"))
                m_events.push_back({WindowEvent::Kind::PingAnswer, message.data.data32[2], {}});
            break;
        }
        // Errors of unchecked requests also arrive here, with type 0, and are dropped.
        default:
            break;
    }
}

const std::vector<WindowEvent>& TestDisplay::Events() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection.get())) {
        Record(*event);
        std::free(event);
    }
    return m_events;
}

xcb_window_t TestDisplay::WaitForMapTitled(std::string_view title, std::size_t from, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Kept across the polls, so each event is compared once and maps before `from` do not count.
    std::size_t seen = from;
    while (std::chrono::steady_clock::now() < end) {
        const std::vector<WindowEvent>& events = Events();
        for (; seen < events.size(); ++seen) {
            if (events[seen].kind == WindowEvent::Kind::Map && events[seen].title == title) return events[seen].window;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

bool TestDisplay::Ping(xcb_window_t window, std::chrono::milliseconds limit) {
    // Drains first, so that an answer to an earlier ping cannot pass for this one.
    const std::size_t before = Events().size();
    SendProtocolMessage(window, "_NET_WM_PING", window);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        const std::vector<WindowEvent>& events = Events();
        for (std::size_t i = before; i < events.size(); ++i) {
            if (events[i].kind == WindowEvent::Kind::PingAnswer && events[i].window == window) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool TestDisplay::Connected() const { return m_connection && xcb_connection_has_error(m_connection.get()) == 0; }

xcb_atom_t TestDisplay::Atom(std::string_view name) {
    xcb_connection_t* c = m_connection.get();
    auto reply =
        Own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : 0;
}

// The server handles a connection's requests in order, so the reply to this cheap query shows that
// those before it are done.
void TestDisplay::Sync() {
    std::free(xcb_get_input_focus_reply(m_connection.get(), xcb_get_input_focus(m_connection.get()), nullptr));
}

// Looks at direct children of the root only; a window that a window manager has put inside a frame
// is not found.
std::vector<xcb_window_t> TestDisplay::ShownWindowsTitled(std::string_view title) {
    xcb_connection_t* c = m_connection.get();
    const xcb_atom_t name = Atom("_NET_WM_NAME"), utf8 = Atom("UTF8_STRING");
    auto tree = Own(xcb_query_tree_reply(c, xcb_query_tree(c, m_root), nullptr));
    std::vector<xcb_window_t> found;
    if (!tree) return found;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        auto attributes = Own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        // A window may vanish between the tree query and this one; its missing reply just skips
        // it.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        auto property =
            Own(xcb_get_property_reply(c, xcb_get_property(c, 0, children[i], name, utf8, 0, 256), nullptr));
        if (!property) continue;
        const std::string text(static_cast<const char*>(xcb_get_property_value(property.get())),
                               static_cast<std::size_t>(xcb_get_property_value_length(property.get())));
        if (text == title) found.push_back(children[i]);
    }
    return found;
}

xcb_window_t TestDisplay::InputFocus() {
    auto reply = Own(xcb_get_input_focus_reply(m_connection.get(), xcb_get_input_focus(m_connection.get()), nullptr));
    return reply ? reply->focus : 0;
}

xcb_window_t TestDisplay::ShowFocusedWindow() {
    xcb_connection_t* c = m_connection.get();
    const xcb_window_t w = xcb_generate_id(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 50, 50, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    xcb_map_window(c, w);
    Sync();
    // The server refuses the focus to a window that is not viewable, so the map has to come first.
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    Sync();
    return w;
}

xcb_window_t TestDisplay::CreateUnmappedWindow() {
    xcb_connection_t* c = m_connection.get();
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    Sync();
    return w;
}

void TestDisplay::DestroyWindow(xcb_window_t window) {
    xcb_destroy_window(m_connection.get(), window);
    Sync();
}

void TestDisplay::SetWindowList(xcb_window_t on, std::string_view property, const std::vector<xcb_window_t>& windows) {
    xcb_connection_t* c = m_connection.get();
    // An empty list removes the property altogether instead of leaving one of length zero.
    if (windows.empty()) {
        xcb_delete_property(c, on, Atom(property));
    } else {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, on, Atom(property), XCB_ATOM_WINDOW, 32,
                            static_cast<uint32_t>(windows.size()), windows.data());
    }
    Sync();
}

// Only a request: the program that owns the window decides what to do, and nothing here waits for
// it to close.
void TestDisplay::AskToClose(xcb_window_t window) { SendProtocolMessage(window, "WM_DELETE_WINDOW", 0); }

void TestDisplay::SendProtocolMessage(xcb_window_t window, std::string_view protocol, xcb_window_t argument) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom("WM_PROTOCOLS");
    event.data.data32[0] = Atom(protocol);
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = argument;
    // With an empty event mask the server delivers to the client that created the window, whatever
    // events it selected.
    xcb_send_event(m_connection.get(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    Sync();
}

}  // namespace morvane::test
