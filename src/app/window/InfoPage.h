#pragma once

namespace morvane {

// The address of the page shown in the information panel, fixed when the program is built
// (CMake cache setting InfoPageAddress); by default a page bundled in the program's resources.
inline constexpr char InfoPageAddress[] = MORVANE_INFO_PAGE_ADDRESS;

}  // namespace morvane
