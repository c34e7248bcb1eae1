/*
 * Ends a second start in order of cost: one search for the window, then the running instance's
 * note, then repeated searches for up to five seconds. That last wait is entered only when the
 * note equals this process's DISPLAY. Each failed step falls through to the message and exit code
 * 1.
 */
#include "app/guard/SecondStart.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/AppTitle.h"
#include "app/guard/TerminalText.h"
#include "app/guard/X11Activation.h"

namespace morvane {
namespace {

using namespace std::chrono_literals;

// The running instance answers from its event loop, which runs even during a lookup.
constexpr auto kNoteWait = 2s;
// A window that is being created on this display is shown within this time.
constexpr auto kShowWait = 5s;
constexpr auto kShowRetry = 50ms;

bool ActivateOnceShown() {
    const auto stop = std::chrono::steady_clock::now() + kShowWait;
    while (std::chrono::steady_clock::now() < stop) {
        // Sleeps before searching, because the caller's own search has just failed.
        std::this_thread::sleep_for(kShowRetry);
        if (ActivateWindowTitled(kAppTitle)) return true;
    }
    return false;
}

std::string Explanation(const std::string& theirs, const std::string& ours) {
    const std::string running = "morvane: " + std::string(kAppTitle) + " is already running";
    if (theirs.empty()) return running + ", but its window cannot be found on this display\n";
    // The empty note was handled above, so with ":0" against ":1" this names ":0".
    if (theirs != ours) return running + " on another display (" + ForTerminal(theirs) + ")\n";
    return running + " on this display (" + ForTerminal(theirs) + "), but its window cannot be found\n";
}

}  // namespace

int AnswerSecondStart(const InstanceLock& lock) {
    if (ActivateWindowTitled(kAppTitle)) return 0;
    const std::string theirs = lock.HolderNote(kNoteWait);
    const char* display = std::getenv("DISPLAY");
    // An unset DISPLAY becomes empty, since std::string must not be built from null.
    const std::string ours = display != nullptr ? display : "";
    if (!theirs.empty() && theirs == ours && ActivateOnceShown()) return 0;
    std::fputs(Explanation(theirs, ours).c_str(), stderr);
    return 1;
}

}  // namespace morvane
