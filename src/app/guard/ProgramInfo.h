#pragma once

namespace morvane {

// The two arguments the program answers without starting: "--help" prints a short usage and
// "--version" the version, on standard output. Only the first argument is looked at, and only
// these two spellings; any other argument is ignored, as the window reads none.
//
//   if (const int code = AnswerInfoRequest(argc, argv); code >= 0) return code;

// Returns -1 when the first argument asks for neither (start as usual); else prints the answer
// and returns the exit code: 0, or 1 with a message on standard error when the output fails.
[[nodiscard]] int AnswerInfoRequest(int argc, const char* const* argv);

}  // namespace morvane
