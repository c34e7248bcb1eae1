#pragma once

#include <QIcon>

namespace morvane {

// The program's icon at the sizes a window manager or task switcher asks of a window (16, 32, 48
// and 64 pixels); on X11 every size is sent with the window when it is shown, so the large ones
// are left to the installed icon theme. Reading the first image makes Qt load every image format
// plugin it has (it asks each whether it reads PNG) before its own PNG reader, a few
// milliseconds before the window can be shown.

// Starts reading the images on a side thread, to overlap the building of the window. Call it
// once, after the application object exists and before ProgramIcon().
void StartReadingProgramIcon();

// The icon, on the user-interface thread: the images read by StartReadingProgramIcon (waiting for
// them), or read here when it was not called. Null only if the resources are missing.
[[nodiscard]] QIcon ProgramIcon();

}  // namespace morvane
