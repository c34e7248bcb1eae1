#include <array>
#include <exception>
#include <iostream>
#include <span>
#include <string>

#include "cli/Args.h"
#include "cli/Commands.h"
#include "cli/Output.h"

#ifndef MORVANE_VERSION
#define MORVANE_VERSION "unknown"
#endif

namespace {

using morvane::cli::Command;
using morvane::cli::UsageError;

constexpr std::array kCommands{
    &morvane::cli::kComposeCommand,  &morvane::cli::kBatchCommand,  &morvane::cli::kEscapeCommand,
    &morvane::cli::kUnescapeCommand, &morvane::cli::kLookupCommand, &morvane::cli::kAuditCommand,
};

std::string Usage() {
    std::string usage =
        "usage: morvane-cli COMMAND [ARGS...]\n"
        "       morvane-cli COMMAND --help\n"
        "       morvane-cli --version\n"
        "\n"
        "Writes affiliate link markup for scripts.\n"
        "\n"
        "Commands:\n";
    for (const Command* command : kCommands) {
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
        return ReportUsageError(e, std::string(command.name) + ' ');
    } catch (const morvane::cli::OutputError&) {
        throw;
    } catch (const std::exception& e) {
        std::cerr << "morvane-cli: " << e.what() << '\n';
        return 1;
    }
}

const Command& FindCommand(std::string_view name) {
    if (name.starts_with('-')) throw UsageError("unknown option " + morvane::cli::Quoted(name));
    for (const Command* command : kCommands) {
        if (command->name == name) return *command;
    }
    throw UsageError("unknown command " + morvane::cli::Quoted(name));
}

int Dispatch(std::span<char* const> args) {
    if (args.empty()) return ReportUsageError(UsageError("missing command"), "");
    const std::string_view first = args[0];
    if (first == "--help" || first == "-h") {
        morvane::cli::WriteOut(Usage());
        return 0;
    }
    if (first == "--version") {
        morvane::cli::WriteOut("morvane-cli " MORVANE_VERSION "\n");
        return 0;
    }
    try {
        return RunCommand(FindCommand(first), args.subspan(1));
    } catch (const UsageError& e) {
        return ReportUsageError(e, "");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::span<char* const> args(argv + 1, argc > 0 ? argc - 1 : 0);
    try {
        const int status = Dispatch(args);
        morvane::cli::FinishOutput();
        return status;
    } catch (const morvane::cli::OutputError& e) {
        std::cerr << "morvane-cli: cannot write the output: " << e.what() << '\n';
        return 1;
    }
}
