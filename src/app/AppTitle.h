#pragma once

#include <string_view>

namespace morvane {

// The application title, in UTF-8: the main window's caption, the caption of the program's
// message boxes, and the title by which a second start finds the running window.
inline constexpr std::string_view kAppTitle = "モルヴェーン";

}  // namespace morvane
