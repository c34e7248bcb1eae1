#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::cli {

// A mistake in how the program was called. main() prints "morvane-cli: MESSAGE" and a hint to
// the command's --help on standard error, and ends with status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "-h" or "--help" where an option may stand: main() prints the command's usage, status 0.
class HelpRequested : public std::exception {};

// `arg` in single quotes for a message, its control bytes shown as \xNN: "'--adress'".
[[nodiscard]] std::string Quoted(std::string_view arg);

// Walks a command's arguments the way the usual command-line tools do: options first, then
// operands. An option with a value takes it as "--name value" or "--name=value"; "--" ends the
// options; "-" and anything that does not begin with "-" is the first operand.
//
//   ArgCursor c(args);
//   while (!c.OptionsDone()) {
//       if (c.TakeFlag("--trace")) trace = true;
//       else c.RejectOption();
//   }
//   const auto file = c.OptionalOperand();
class ArgCursor {
public:
    explicit ArgCursor(std::span<char* const> args) : m_args(args) {}

    // True when no option is next: at the end, at an operand, or after "--" (which it consumes).
    bool OptionsDone();

    // If the next argument is the option `name`, consumes it with its value and returns the value.
    // Throws UsageError when the value is missing.
    std::optional<std::string> TakeOption(std::string_view name);

    // If the next argument is the flag `name`, consumes it. Throws UsageError for "--name=VALUE".
    bool TakeFlag(std::string_view name);

    // For an option that nothing took: throws HelpRequested for "-h" and "--help", else
    // UsageError "unknown option '...'".
    [[noreturn]] void RejectOption() const;

    // Every argument left, as operands.
    std::vector<std::string> Operands();

    // The one operand left, if any. Throws UsageError "unexpected argument '...'" for a second.
    std::optional<std::string> OptionalOperand();

    // Throws UsageError "unexpected argument '...'" when any argument is left.
    void ExpectEnd() const;

private:
    [[nodiscard]] std::string_view Peek() const { return m_args[m_next]; }
    [[nodiscard]] bool AtEnd() const { return m_next >= m_args.size(); }

    std::span<char* const> m_args;
    std::size_t m_next = 0;
    bool m_optionsEnded = false;
};

}  // namespace morvane::cli
