#include <array>
#include <exception>
#include <iostream>
#include <span>

#include "cli/Args.h"
#include "cli/Commands.h"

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

void PrintUsage(std::ostream& out) {
    out << "usage: morvane-cli COMMAND [ARGS...]\n"
           "       morvane-cli COMMAND --help\n"
           "       morvane-cli --version\n"
           "\n"
           "Writes affiliate link markup for scripts.\n"
           "\n"
           "Commands:\n";
    for (const Command* command : kCommands) {
        out << "  " << command->name << std::string(12 - command->name.size(), ' ') << command->summary << '\n';
    }
}

int RunCommand(const Command& command, std::span<char* const> args) {
    for (const char* arg : args) {
        if (morvane::cli::IsHelp(arg)) {
            std::cout << command.usage;
            return 0;
        }
    }
    try {
        return command.run(args);
    } catch (const morvane::cli::UsageError& e) {
        std::cerr << "morvane-cli " << command.name << ": " << e.what() << "\n\n" << command.usage;
        return 2;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::span<char* const> args(argv + 1, argc > 0 ? argc - 1 : 0);
    if (args.empty()) {
        PrintUsage(std::cerr);
        return 2;
    }
    const std::string_view first = args[0];
    if (morvane::cli::IsHelp(first)) {
        PrintUsage(std::cout);
        return 0;
    }
    if (first == "--version") {
        std::cout << "morvane-cli " << MORVANE_VERSION << '\n';
        return 0;
    }
    for (const Command* command : kCommands) {
        if (command->name == first) {
            try {
                return RunCommand(*command, args.subspan(1));
            } catch (const std::exception& e) {
                std::cerr << "morvane-cli " << command->name << ": " << e.what() << '\n';
                return 1;
            }
        }
    }
    std::cerr << "morvane-cli: unknown command: " << first << "\n\n";
    PrintUsage(std::cerr);
    return 2;
}
