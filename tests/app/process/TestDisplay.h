#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::test {

// What happened to a top-level window, as the display reported it to the test.
struct WindowEvent {
    enum class Kind { Map, Unmap, Destroy, PingAnswer };
    Kind kind;
    xcb_window_t window;
    std::string title;  // _NET_WM_NAME when it was mapped; empty for the other kinds
};

// The test's own connection to the X display that xvfb-run started (no window manager runs
// there, so top-level windows are the root's children). From its creation it records every map,
// unmap and destroy of a top-level window (not override-redirect ones: menus, tool tips) and
// every answer to a _NET_WM_PING.
class TestDisplay {
public:
    TestDisplay();
    [[nodiscard]] bool Connected() const;

    // Everything recorded so far, in the order the display reported it.
    [[nodiscard]] const std::vector<WindowEvent>& Events();
    // Waits up to `limit` for the map of a top-level window titled `title`, looking at the events
    // from number `from` of Events() on; 0 when none came.
    xcb_window_t WaitForMapTitled(std::string_view title, std::size_t from, std::chrono::milliseconds limit);
    // Sends the window manager's _NET_WM_PING to `window` and waits up to `limit` for its answer.
    bool Ping(xcb_window_t window, std::chrono::milliseconds limit);

    // Shown top-level windows whose _NET_WM_NAME is exactly `title`.
    [[nodiscard]] std::vector<xcb_window_t> ShownWindowsTitled(std::string_view title);
    // The window that has the input focus.
    [[nodiscard]] xcb_window_t InputFocus();
    // Maps a small window of the test's own and gives it the input focus.
    xcb_window_t ShowFocusedWindow();
    // Asks a window to close, as a window manager's close button does (WM_DELETE_WINDOW).
    void AskToClose(xcb_window_t window);

    [[nodiscard]] xcb_window_t Root() const { return m_root; }
    // An unmapped window of the test's own, and its end.
    xcb_window_t CreateUnmappedWindow();
    void DestroyWindow(xcb_window_t window);
    // Sets a property of window ids (type WINDOW) on `on`; an empty list deletes it.
    void SetWindowList(xcb_window_t on, std::string_view property, const std::vector<xcb_window_t>& windows);

private:
    struct Closer {
        void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
    };
    xcb_atom_t Atom(std::string_view name);
    void Sync();
    // Sends a WM_PROTOCOLS message as a window manager does; `argument` goes into its third field.
    void SendProtocolMessage(xcb_window_t window, std::string_view protocol, xcb_window_t argument);
    void Record(const xcb_generic_event_t& event);
    std::string Title(xcb_window_t window);

    std::vector<WindowEvent> m_events;

    std::unique_ptr<xcb_connection_t, Closer> m_connection;
    xcb_window_t m_root = 0;
};

}  // namespace morvane::test
