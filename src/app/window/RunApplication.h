#pragma once

namespace morvane {

// Runs the application: creates it with the application title, holds the instance lock's
// listening socket (`lockSocket`, -1 for none) answered, creates the main window and runs the
// event loop until the window is closed. Returns 0 after a normal run, 1 when the application or
// its main window cannot be created (no display, for instance), with a message on standard error.
[[nodiscard]] int RunApplication(const char* programPath, int lockSocket);

}  // namespace morvane
