#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <string_view>
#include <vector>

namespace morvane::test {

// The test's own connection to the X display that xvfb-run started (no window manager runs
// there, so top-level windows are the root's children).
class TestDisplay {
public:
    TestDisplay();
    [[nodiscard]] bool Connected() const;

    // Shown top-level windows whose _NET_WM_NAME is exactly `title`.
    [[nodiscard]] std::vector<xcb_window_t> ShownWindowsTitled(std::string_view title);
    // The window that has the input focus.
    [[nodiscard]] xcb_window_t InputFocus();
    // Maps a small window of the test's own and gives it the input focus.
    xcb_window_t ShowFocusedWindow();
    // Asks a window to close, as a window manager's close button does (WM_DELETE_WINDOW).
    void AskToClose(xcb_window_t window);

private:
    struct Closer {
        void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
    };
    xcb_atom_t Atom(std::string_view name);
    void Sync();

    std::unique_ptr<xcb_connection_t, Closer> m_connection;
    xcb_window_t m_root = 0;
};

}  // namespace morvane::test
