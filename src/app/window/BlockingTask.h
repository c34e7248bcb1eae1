#pragma once

#include <functional>
#include <optional>
#include <utility>

namespace morvane {

// Runs `work` on a thread of its own and returns when it has ended, as a blocking call does, while
// the calling (user-interface) thread goes on painting and answering the window manager. The
// user's input (keys, clicks, wheel) is held meanwhile and handled afterwards, in order, so what
// the user does during the work happens after it: nothing typed is lost and nothing the user
// does can start a second piece of work or cancel this one. A request to close a window made
// meanwhile is held too and carried out after the caller's handler has returned. The mouse shows
// the busy cursor over the program's windows. An exception that leaves `work` is thrown again
// here. Call it from the user-interface thread only.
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
