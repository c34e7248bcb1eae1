#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace morvane::test {

// A program started in the background, with the test's environment less `unset` and plus `set`
// ("NAME=value" entries, which replace variables of the same name); its standard error goes to a
// temporary file. The destructor kills it if it still runs.
class Child {
public:
    explicit Child(const std::string& program, const std::vector<std::string>& unset = {},
                   const std::vector<std::string>& set = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The exit code once it has ended within `limit` (-1 when killed by a signal), else nothing.
    std::optional<int> WaitExit(std::chrono::milliseconds limit);
    [[nodiscard]] std::string Stderr() const;
    // Whether it has started a process of its own (the web engine's helpers, for the window).
    [[nodiscard]] bool HasChildProcess() const;

private:
    pid_t m_pid = -1;
    std::string m_errPath;
};

// Polls `condition` every 20 ms until it holds or `limit` has passed; returns whether it held.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit);

}  // namespace morvane::test

#include <thread>

template <typename Condition>
bool morvane::test::WaitUntil(Condition condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
