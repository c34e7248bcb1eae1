#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace morvane::cli {

// A mistake in how the program was called: the caller prints the message and the usage, exit 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Walks a command's arguments. Options take their value as "--name value" or "--name=value".
class ArgCursor {
public:
    explicit ArgCursor(std::span<char* const> args) : m_args(args) {}

    [[nodiscard]] bool AtEnd() const { return m_next >= m_args.size(); }
    [[nodiscard]] std::string_view Peek() const { return m_args[m_next]; }
    std::string_view Take() { return m_args[m_next++]; }

    // If the next argument is the option `name`, consumes it with its value and returns the value.
    std::optional<std::string> TakeOption(std::string_view name);

private:
    std::span<char* const> m_args;
    std::size_t m_next = 0;
};

[[nodiscard]] bool IsHelp(std::string_view arg);

}  // namespace morvane::cli
