#pragma once

#include <span>
#include <string_view>

namespace morvane::cli {

// One subcommand of morvane-cli. `run` gets the arguments after the command's name and returns
// the exit status; it throws UsageError for a bad call.
struct Command {
    std::string_view name;
    std::string_view summary;
    std::string_view usage;  // the full help text of the command
    int (*run)(std::span<char* const> args);
};

extern const Command kComposeCommand;
extern const Command kBatchCommand;
extern const Command kEscapeCommand;
extern const Command kUnescapeCommand;
extern const Command kLookupCommand;
extern const Command kAuditCommand;

}  // namespace morvane::cli
