/*
 * Picks the command and turns the way it ends into an exit status. Dispatch parses the options
 * before the command's name, FindCommand looks the name up in kCommands, and RunCommand runs it
 * with the remaining arguments. Help, version and usage errors travel as exceptions to the nearest
 * handler, while OutputError passes through to main.
 */
#include <array>
#include <exception>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "cli/Args.h"
#include "cli/Commands.h"
#include "cli/Output.h"

#ifndef MORVANE_VERSION
#define MORVANE_VERSION "unknown"
#endif

namespace {

using morvane::cli::Command;
using morvane::cli::Option;
using morvane::cli::UsageError;

// Declared ahead because kHelpCommand needs its address, while its body needs kCommands, which in
// turn lists kHelpCommand.
int RunHelp(std::span<char* const> args);

const Command kHelpCommand{"help", "print the usage of a command, or this list",
                           "usage: morvane-cli help [COMMAND]\n"
                           "\n"
                           "Prints the usage of COMMAND, or without COMMAND the list of commands: the\n"
                           "same text as the option -h prints after COMMAND, or before it.\n"
                           "Exit status: 0 on success, 2 for a usage error.\n",
                           RunHelp};

// The order here is the order in the printed list.
constexpr std::array kCommands{
    &morvane::cli::kComposeCommand,  &morvane::cli::kBatchCommand,  &morvane::cli::kEscapeCommand,
    &morvane::cli::kUnescapeCommand, &morvane::cli::kLookupCommand, &morvane::cli::kAuditCommand, &kHelpCommand,
};

// --version (-V) wherever the program's own options stand: the version is printed, status 0.
struct VersionRequested {};

std::string Usage() {
    std::string usage =
        "usage: morvane-cli COMMAND [ARGS...]\n"
        "       morvane-cli COMMAND --help\n"
        "       morvane-cli help [COMMAND]\n"
        "       morvane-cli --version\n"
        "\n"
        "Writes affiliate link markup for scripts. Options may follow operands; after\n"
        "\"--\" every argument is an operand. A long option may be shortened to any prefix\n"
        "that names one option only.\n"
        "\n"
        "Commands:\n";
    for (const Command* command : kCommands) {
        // Pads the name to 12 columns: "help" gets 8 blanks. The subtraction is unsigned, so a
        // name must not be longer than 12 characters.
        usage.append("  ").append(command->name).append(12 - command->name.size(), ' ');
        usage.append(command->summary).append("\n");
    }
    return usage;
}

// One line for the mistake and one that points to the help, as the usual tools print them.
int ReportUsageError(const UsageError& e, std::string_view helpCall) {
    std::cerr << "morvane-cli: " << e.what() << "\nTry 'morvane-cli " << helpCall << "--help'.\n";
    return 2;
}

int RunCommand(const Command& command, std::span<char* const> args) {
    try {
        return command.run(args);
    } catch (const morvane::cli::HelpRequested&) {
        morvane::cli::WriteOut(command.usage);
        return 0;
    } catch (const UsageError& e) {
        // Names the command, so an unknown name given to help points to 'morvane-cli help --help'.
        return ReportUsageError(e, std::string(command.name) + ' ');
    } catch (const morvane::cli::OutputError&) {
        // OutputError is itself a std::exception, so this handler must stand before the general
        // one for main to receive it and add its own wording.
        throw;
    } catch (const std::exception& e) {
        std::cerr << "morvane-cli: " << e.what() << '\n';
        return 1;
    }
}

const Command& FindCommand(std::string_view name) {
    for (const Command* command : kCommands) {
        if (command->name == name) return *command;
    }
    throw UsageError("unknown command " + morvane::cli::Quoted(name));
}

int RunHelp(std::span<char* const> args) {
    const std::vector<std::string> operands = morvane::cli::ParseArguments(args, {});
    morvane::cli::ExpectAtMost(operands, 1);
    morvane::cli::WriteOut(operands.empty() ? Usage() : std::string(FindCommand(operands.front()).usage));
    return 0;
}

// The program's own options, up to the command's name; the rest belongs to the command.
int Dispatch(std::span<char* const> args) {
    // Throwing leaves ParseArguments at once, so a missing command is not reported when --version
    // is given.
    const Option options[] = {{"version", 'V', false, [](std::string_view) { throw VersionRequested(); }}};
    try {
        const std::vector<std::string> rest =
            morvane::cli::ParseArguments(args, options, morvane::cli::OptionOrder::BeforeOperands);
        if (rest.empty()) throw UsageError("missing command");
        // rest begins with the command's name, so its arguments are the last rest.size() - 1 of
        // args: "lookup --json X" gives a rest of three and passes on "--json X". A name that
        // FindCommand rejects is reported by the handler below, since RunCommand has not been
        // entered yet.
        return RunCommand(FindCommand(rest.front()), args.last(rest.size() - 1));
    } catch (const morvane::cli::HelpRequested&) {
        morvane::cli::WriteOut(Usage());
        return 0;
    } catch (const VersionRequested&) {
        morvane::cli::WriteOut("morvane-cli " MORVANE_VERSION "\n");
        return 0;
    } catch (const UsageError& e) {
        return ReportUsageError(e, "");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Leaves out the program's name; an argc of 0 gives an empty span instead of a negative
    // length.
    const std::span<char* const> args(argv + 1, argc > 0 ? argc - 1 : 0);
    try {
        const int status = Dispatch(args);
        // Runs before the status is returned, so output lost in a buffer still turns a success
        // into status 1.
        morvane::cli::FinishOutput();
        return status;
    } catch (const morvane::cli::OutputError& e) {
        std::cerr << "morvane-cli: cannot write the output: " << e.what() << '\n';
        return 1;
    }
}
