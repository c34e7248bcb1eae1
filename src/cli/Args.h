#pragma once

#include <functional>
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

// One option of a command: one row of its table.
struct Option {
    std::string_view name;  // the long name without "--": "timeout" for --timeout
    char letter = '\0';     // the short name, 'V' for -V; '\0' for none
    bool takesValue = false;
    // Called with the value ("" for an option without one) each time the option is given, in the
    // order of the arguments; it throws UsageError for a value it does not accept.
    std::function<void(std::string_view value)> apply;
};

// Whether the options end at the first operand (as for the program's own options, before the
// command's name) or may stand anywhere among the operands.
enum class OptionOrder { Anywhere, BeforeOperands };

// Reads `args` as GNU getopt_long does with `options`, and returns the operands in their order.
//   - Options and operands may be mixed (OptionOrder::Anywhere); "--" ends the options, and
//     everything after it is an operand. "-" is an operand.
//   - "--name=value" or "--name value" for an option that takes a value, which may begin with
//     "-"; "--name=value" for one that takes none is an error.
//   - A long name may be shortened to any prefix that only one option's name begins with; a
//     name given whole always wins. "--t" with --trace and --timeout is ambiguous.
//   - Short options may be grouped ("-hV"); a short option's value is the rest of its group or
//     the next argument ("-jK", "-j K").
//   - "-h" and "--help" stand for themselves in every table: they throw HelpRequested.
// Throws UsageError: "unknown option '--x'", "option '--t' is ambiguous; possibilities:
// '--trace' '--timeout'", "option '--address' needs a value", "option '--trace' takes no value".
//
//   ParseArguments({"a", "--json", "--", "--b"}, {{"json", 0, false, set}}) == {"a", "--b"}
[[nodiscard]] std::vector<std::string> ParseArguments(std::span<char* const> args, std::span<const Option> options,
                                                      OptionOrder order = OptionOrder::Anywhere);

// Throws UsageError "unexpected argument '...'" for the first of `operands` past the first `most`.
void ExpectAtMost(const std::vector<std::string>& operands, std::size_t most);

}  // namespace morvane::cli
