#pragma once

namespace morvane {

// The arguments the program reads: none to start the window; "--help" prints a short usage and
// "--version" the version, on standard output, and end. When every argument is one of these two,
// the first one is answered. Any other argument (the window takes none) is a usage error: one
// line on standard error that names it, control bytes and bytes that are not UTF-8 shown as \xNN,
// with a hint to --help, and exit status 2, before the single-instance lock is looked at.
//
//   if (const int code = AnswerInfoRequest(argc, argv); code >= 0) return code;

// Returns -1 when there is no argument (start as usual); else prints the answer or the error and
// returns the exit code: 0; 1 with a message on standard error when the output fails; 2 for an
// argument the program does not take.
[[nodiscard]] int AnswerInfoRequest(int argc, const char* const* argv);

}  // namespace morvane
