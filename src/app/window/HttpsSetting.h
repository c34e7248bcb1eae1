#pragma once

namespace morvane {

// The user's one stored choice: whether the window's lookups also follow https addresses. It lives
// in the INI file morvane/morvane.conf of the user's configuration folder ($XDG_CONFIG_HOME, else
// ~/.config), group [lookup], key https, "true" or "false":
//
//   [lookup]
//   https=true
//
// A missing, unreadable or malformed file, anything but a small regular file (a FIFO, a device,
// a file of more than 64 KiB), or any value but "true", reads as false.
[[nodiscard]] bool ReadFollowHttps();

// Writes the choice at once, keeping the file's other groups and keys. Throws std::runtime_error,
// naming the file, when it cannot be written (or is not a small regular file).
void StoreFollowHttps(bool follow);

}  // namespace morvane
