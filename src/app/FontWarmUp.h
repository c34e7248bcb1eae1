#pragma once

#include <thread>

namespace morvane {

// Loads the system's font configuration and font cache (fontconfig) on a thread of its own and
// returns that thread. Qt needs them for the window's first paint and would load them on the
// user-interface thread; started before the application object, the loading overlaps Qt's own
// start (display connection, plugins), and Qt then finds them ready. Keep the returned thread
// until the application ends; it joins on destruction.
[[nodiscard]] std::jthread WarmUpFonts();

}  // namespace morvane
