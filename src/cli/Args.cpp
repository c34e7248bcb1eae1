/*
 * Parses a command line against a table of options in one pass. Run tells by the leading dashes
 * whether an argument is a long option, a group of short ones or an operand; the Take methods then
 * find the row and call its apply function. They share the index of the next unread argument,
 * which NextValue moves on when a value stands in an argument of its own. Errors and calls for
 * help leave as exceptions, by which time the options further left have been applied.
 */
#include "cli/Args.h"

#include "lookup/HttpText.h"

namespace morvane::cli {
namespace {

// Every table answers to -h and --help; a command's own "help" row would take its place.
const Option kHelp{"help", 'h', false, [](std::string_view) { throw HelpRequested(); }};

// Walks the arguments once, left to right, handing each option to its row as it comes.
class Parser {
public:
    Parser(std::span<char* const> args, std::span<const Option> options) : m_args(args), m_options(options) {}

    std::vector<std::string> Run(OptionOrder order);

private:
    void TakeLong(std::string_view arg);
    void TakeShortGroup(std::string_view arg);
    [[nodiscard]] const Option& FindLong(std::string_view name, std::string_view arg) const;
    [[nodiscard]] const Option& FindShort(char letter, std::string_view shown) const;
    [[nodiscard]] std::string_view NextValue(std::string_view shownName);

    std::span<char* const> m_args;
    std::span<const Option> m_options;
    std::size_t m_next = 0;
};

std::vector<std::string> Parser::Run(OptionOrder order) {
    std::vector<std::string> operands;
    while (m_next < m_args.size()) {
        const std::string_view arg = m_args[m_next++];
        if (arg == "--") break;
        if (arg.starts_with("--")) {
            TakeLong(arg);
        } else if (arg.size() > 1 && arg[0] == '-') {
            TakeShortGroup(arg);
        } else {
            operands.emplace_back(arg);
            if (order == OptionOrder::BeforeOperands) break;
        }
    }
    // Takes the rest over unread: what follows "--" or, with BeforeOperands, the first operand.
    // When the arguments ran out, this adds nothing.
    operands.insert(operands.end(), m_args.begin() + static_cast<std::ptrdiff_t>(m_next), m_args.end());
    return operands;
}

void Parser::TakeLong(std::string_view arg) {
    const std::size_t equals = arg.find('=');
    // For "--jobs=4" the "=" is at 6, so 4 characters are taken: "jobs". Without "=", npos - 2 is
    // still a huge count, which substr cuts down to the rest of the argument.
    const Option& option = FindLong(arg.substr(2, equals - 2), arg);
    // The row's full name, so a message about "--time" speaks of --timeout.
    const std::string shown = "--" + std::string(option.name);
    if (!option.takesValue) {
        if (equals != std::string_view::npos) throw UsageError("option " + Quoted(shown) + " takes no value");
        option.apply({});
    } else if (equals != std::string_view::npos) {
        option.apply(arg.substr(equals + 1));
    } else {
        option.apply(NextValue(shown));
    }
}

void Parser::TakeShortGroup(std::string_view arg) {
    for (std::size_t i = 1; i < arg.size(); ++i) {
        // The whole argument where it begins unknown: its first byte may start a longer character.
        const std::string shown = i == 1 ? std::string(arg) : std::string{'-', arg[i]};
        const Option& option = FindShort(arg[i], shown);
        if (!option.takesValue) {
            option.apply({});
        } else if (i + 1 < arg.size()) {
            // The rest of the group is the value, not more letters, so the walk ends here.
            return option.apply(arg.substr(i + 1));
        } else {
            return option.apply(NextValue(std::string{'-', arg[i]}));
        }
    }
}

// The row whose whole name is `name`, else the only row whose name begins with it. Messages
// quote `arg`, the argument as given.
const Option& Parser::FindLong(std::string_view name, std::string_view arg) const {
    std::vector<const Option*> rows;
    // Pointers to the table's own rows, so the reference returned stays good after this vector is
    // gone.
    for (const Option& option : m_options) rows.push_back(&option);
    // Help takes part in prefix matching: with the audit command's table, "--h" is ambiguous
    // between https and help.
    rows.push_back(&kHelp);
    std::vector<const Option*> candidates;
    for (const Option* option : rows) {
        if (option->name == name) return *option;
        // An empty name would be a prefix of every row; shutting it out makes "--=x" an unknown
        // option, not an ambiguous one.
        if (!name.empty() && option->name.starts_with(name)) candidates.push_back(option);
    }
    if (candidates.empty()) throw UsageError("unknown option " + Quoted(arg));
    if (candidates.size() == 1) return *candidates.front();
    std::string message = "option " + Quoted(arg) + " is ambiguous; possibilities:";
    for (const Option* option : candidates) message.append(" ").append(Quoted(std::string("--").append(option->name)));
    throw UsageError(message);
}

const Option& Parser::FindShort(char letter, std::string_view shown) const {
    for (const Option& option : m_options) {
        // Rows without a short name hold '\0', which cannot match, as an argument has no zero byte
        // before its end.
        if (option.letter == letter) return option;
    }
    if (letter == kHelp.letter) return kHelp;
    throw UsageError("unknown option " + Quoted(shown));
}

std::string_view Parser::NextValue(std::string_view shownName) {
    // The next argument is taken whatever it looks like, even "--".
    if (m_next == m_args.size()) throw UsageError("option " + Quoted(shownName) + " needs a value");
    return m_args[m_next++];
}

}  // namespace

std::string Quoted(std::string_view arg) { return '\'' + Printable(arg) + '\''; }

std::vector<std::string> ParseArguments(std::span<char* const> args, std::span<const Option> options,
                                        OptionOrder order) {
    return Parser(args, options).Run(order);
}

void ExpectAtMost(const std::vector<std::string>& operands, std::size_t most) {
    if (operands.size() > most) throw UsageError("unexpected argument " + Quoted(operands[most]));
}

}  // namespace morvane::cli
