#include "audit/StatusHandler.h"

namespace morvane::audit {
namespace {

bool IsScriptSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t SkipSpaces(std::string_view text, std::size_t at) {
    while (at < text.size() && IsScriptSpace(text[at])) ++at;
    return at;
}

// The end of a string body that starts at `at`: the index of its closing quote, or none.
std::optional<std::size_t> StringEnd(std::string_view text, std::size_t at, char quote) {
    for (; at < text.size(); ++at) {
        if (text[at] == '\\') {
            ++at;
        } else if (text[at] == quote) {
            return at;
        } else if (text[at] == '\n' || text[at] == '\r') {
            return std::nullopt;  // a script string cannot hold a raw line break
        }
    }
    return std::nullopt;
}

bool IsNamePart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// The first "window.status" that is the whole property name (not "window.statusbar").
std::size_t FindTarget(std::string_view handler, std::string_view target) {
    for (std::size_t found = handler.find(target); found != std::string_view::npos;
         found = handler.find(target, found + 1)) {
        const std::size_t after = found + target.size();
        if (after == handler.size() || !IsNamePart(handler[after])) return found;
    }
    return std::string_view::npos;
}

}  // namespace

std::optional<StatusString> FindStatusString(std::string_view handler) {
    constexpr std::string_view kTarget = "window.status";
    const std::size_t found = FindTarget(handler, kTarget);
    if (found == std::string_view::npos) return std::nullopt;
    std::size_t at = SkipSpaces(handler, found + kTarget.size());
    if (at >= handler.size() || handler[at] != '=') return std::nullopt;
    at = SkipSpaces(handler, at + 1);
    if (at >= handler.size() || (handler[at] != '\'' && handler[at] != '"')) return std::nullopt;
    const char quote = handler[at];
    const std::optional<std::size_t> end = StringEnd(handler, at + 1, quote);
    if (!end) return std::nullopt;
    return StatusString{at + 1, *end - at - 1, quote};
}

}  // namespace morvane::audit
