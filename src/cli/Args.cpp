#include "cli/Args.h"

namespace morvane::cli {

std::optional<std::string> ArgCursor::TakeOption(std::string_view name) {
    if (AtEnd()) return std::nullopt;
    const std::string_view arg = Peek();
    if (!arg.starts_with(name)) return std::nullopt;
    const std::string_view rest = arg.substr(name.size());
    if (rest.starts_with('=')) {
        ++m_next;
        return std::string(rest.substr(1));
    }
    if (!rest.empty()) return std::nullopt;
    ++m_next;
    if (AtEnd()) throw UsageError(std::string(name) + " needs a value");
    return std::string(Take());
}

bool IsHelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

}  // namespace morvane::cli
