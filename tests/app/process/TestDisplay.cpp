#include "TestDisplay.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace morvane::test {
namespace {

template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> Own(Reply* reply) {
    return {reply, &std::free};
}

}  // namespace

TestDisplay::TestDisplay() : m_connection(xcb_connect(nullptr, nullptr)) {
    if (Connected()) m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection.get())).data->root;
}

bool TestDisplay::Connected() const { return m_connection && xcb_connection_has_error(m_connection.get()) == 0; }

xcb_atom_t TestDisplay::Atom(std::string_view name) {
    xcb_connection_t* c = m_connection.get();
    auto reply =
        Own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : 0;
}

void TestDisplay::Sync() {
    std::free(xcb_get_input_focus_reply(m_connection.get(), xcb_get_input_focus(m_connection.get()), nullptr));
}

std::vector<xcb_window_t> TestDisplay::ShownWindowsTitled(std::string_view title) {
    xcb_connection_t* c = m_connection.get();
    const xcb_atom_t name = Atom("_NET_WM_NAME"), utf8 = Atom("UTF8_STRING");
    auto tree = Own(xcb_query_tree_reply(c, xcb_query_tree(c, m_root), nullptr));
    std::vector<xcb_window_t> found;
    if (!tree) return found;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        auto attributes = Own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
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
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, w, XCB_CURRENT_TIME);
    Sync();
    return w;
}

void TestDisplay::AskToClose(xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom("WM_PROTOCOLS");
    event.data.data32[0] = Atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_connection.get(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    Sync();
}

}  // namespace morvane::test
