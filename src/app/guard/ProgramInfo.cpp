/*
 * Answers the informational arguments before anything else of the program starts.
 * AnswerInfoRequest checks the whole command line first and only then lets Print write the text,
 * so a usage error leaves standard output empty.
 */
#include "app/guard/ProgramInfo.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "app/guard/TerminalText.h"

#ifndef MORVANE_VERSION
#define MORVANE_VERSION "unknown"
#endif

namespace morvane {
namespace {

constexpr std::string_view kUsage =
    "usage: morvane\n"
    "       morvane --help | --version\n"
    "\n"
    "Opens the window モルヴェーン, which writes the one line of HTML of an affiliate link\n"
    "for you to copy into a page. Only one window runs for each user: a later start brings\n"
    "it to the front and ends.\n"
    "\n"
    "For scripts, morvane-cli writes the same markup. The manual: man morvane.\n";

// Joined at compile time, so MORVANE_VERSION must be a string literal.
constexpr std::string_view kVersion = "morvane " MORVANE_VERSION "\n";

// A full disk or a closed pipe must not pass for success.
int Print(std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // fwrite may only fill the buffer; a write error can first show up at the flush.
    if (written && std::fflush(stdout) == 0) return 0;
    std::fputs("morvane: cannot write to standard output\n", stderr);
    return 1;
}

bool IsInfoRequest(std::string_view argument) { return argument == "--help" || argument == "--version"; }

}  // namespace

int AnswerInfoRequest(int argc, const char* const* argv) {
    if (argc < 2 || argv[1] == nullptr) return -1;
    // "--version x" ends here with 2, although its first argument is valid.
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        if (IsInfoRequest(argv[i])) continue;
        const std::string line =
            "morvane: unknown argument '" + ForTerminal(argv[i]) + "' (the window takes none; see morvane --help)\n";
        std::fputs(line.c_str(), stderr);
        return 2;
    }
    // Only the first argument chooses: "--version --help" prints the version.
    return Print(std::string_view(argv[1]) == "--help" ? kUsage : kVersion);
}

}  // namespace morvane
