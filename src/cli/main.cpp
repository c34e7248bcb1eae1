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

constexpr std::array kCommands{
    &morvane::cli::kComposeCommand,
    &morvane::cli::kBatchCommand,
    &morvane::cli::kEscapeCommand,
    &morvane::cli::kUnescapeCommand,
    &morvane::cli::kLookupCommand,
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

int RunCommand(const Command& command, std::span<char* const> args) {
    // Only in first place: later, "-h" may be a value ("--text -h") or an address.
    if (!args.empty() && morvane::cli::IsHelp(args[0])) {
        morvane::cli::WriteOut(command.usage);
        return 0;
    }
    try {
        return command.run(args);
    } catch (const morvane::cli::UsageError& e) {
        std::cerr << "morvane-cli " << command.name << ": " << e.what() << "\n\n" << command.usage;
        return 2;
    }
}

int Dispatch(std::span<char* const> args) {
    if (args.empty()) {
        std::cerr << Usage();
        return 2;
    }
    const std::string_view first = args[0];
    if (morvane::cli::IsHelp(first)) {
        morvane::cli::WriteOut(Usage());
        return 0;
    }
    if (first == "--version") {
        morvane::cli::WriteOut("morvane-cli " MORVANE_VERSION "\n");
        return 0;
    }
    for (const Command* command : kCommands) {
        if (command->name != first) continue;
        try {
            return RunCommand(*command, args.subspan(1));
        } catch (const morvane::cli::OutputError&) {
            throw;
        } catch (const std::exception& e) {
            std::cerr << "morvane-cli " << command->name << ": " << e.what() << '\n';
            return 1;
        }
    }
    std::cerr << "morvane-cli: unknown command: " << first << "\n\n" << Usage();
    return 2;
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
