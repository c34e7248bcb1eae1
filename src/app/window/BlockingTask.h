#pragma once

#include <functional>
#include <optional>
#include <utility>

namespace morvane {

// Runs `work` on a thread of its own and returns when it has ended, as a blocking call does, while
// the calling (user-interface) thread goes on painting and answering the window manager. The
// user's input, a request to close the window included, is held meanwhile (see HeldInput.h) and
// handled in order once the caller's handler has returned, so what the user does during the work
// happens after it: nothing typed is lost and nothing the user does can start a second piece of
// work or cancel this one. A caller that shows a box after the work holds the input over both
// with a UserInputHold of its own. The mouse shows the busy cursor over the program's windows. An
// exception that leaves `work` is thrown again here. Call it from the user-interface thread only.
//
//   const std::string destination = RunOffUiThread([&] { return lookUp(client, address); });
void RunAndWait(const std::function<void()>& work);

template <typename Work>
[[nodiscard]] auto RunOffUiThread(Work&& work) -> decltype(work()) {
    std::optional<decltype(work())> result;
    RunAndWait([&] { result.emplace(std::forward<Work>(work)()); });
    return std::move(*result);
}

}  // namespace morvane
