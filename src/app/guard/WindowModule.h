#pragma once

namespace morvane {

// The window side of the program (Qt and everything built on it) is the module
// libmorvane_window.so in ../lib/morvane/modules relative to the program's folder. The program loads it
// only after its single-instance guard, so a second start never pays for loading Qt.

// Name of the module's entry: int morvane_run_window(const char* programPath, int lockSocket).
// It runs the application with its main window and returns the process's exit code; lockSocket
// is the held instance lock's listening socket, or -1.
inline constexpr char kWindowEntryName[] = "morvane_run_window";
using WindowEntry = int (*)(const char* programPath, int lockSocket);

// Loads the module and runs its entry. Returns the entry's exit code, or 1 with a message on
// standard error when the module cannot be loaded.
[[nodiscard]] int RunWindowModule(const char* programPath, int lockSocket);

}  // namespace morvane
