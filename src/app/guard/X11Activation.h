#pragma once

#include <string_view>

namespace morvane {

// Looks on the X display named by DISPLAY for a top-level window whose title is exactly `title`
// (_NET_WM_NAME, else WM_NAME, compared byte for byte) and asks for it to become the active
// window: through the window manager's _NET_ACTIVE_WINDOW when one runs, else by raising it and
// giving it the input focus directly. Top-level windows are those of _NET_CLIENT_LIST, or the
// root's children when no window manager keeps that list; a shown window wins over a hidden one.
// A window manager runs only when its EWMH check window exists and names itself; properties that
// a crashed one left on the root are ignored.
// A window that the window manager keeps minimised (WM_STATE Iconic or _NET_WM_STATE_HIDDEN) is
// not activated, which would restore it: it is asked to demand attention instead
// (_NET_WM_STATE_DEMANDS_ATTENTION, which flashes its taskbar entry). Nothing else is done to the
// window (it is not restored, moved or resized).
// Returns whether a window was found and asked; without a display (pure Wayland, none at all)
// it does nothing and returns false. Never throws.
//
//   ActivateWindowTitled("モルヴェーン");
bool ActivateWindowTitled(std::string_view title) noexcept;

}  // namespace morvane
