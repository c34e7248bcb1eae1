/*
 * Sets the key by copying the text line by line instead of parsing and reprinting it, so lines
 * that do not set the key pass through unchanged. SplitLines cuts the text into views that keep
 * each line's own end, and SetIniValue appends them to the output while tracking whether it is
 * inside the wanted group. Only when no line set the key is one added, at an offset remembered on
 * the way or in a new group at the end.
 */
#include "app/window/IniLine.h"

#include <cstddef>
#include <vector>

namespace morvane {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trimmed(std::string_view s) {
    const std::size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// One line of the file: its text and its end ("\n", "\r\n" or none for a last line without one).
struct Line {
    std::string_view text, end;
};

std::vector<Line> SplitLines(std::string_view file) {
    std::vector<Line> lines;
    while (!file.empty()) {
        const std::size_t feed = file.find('\n');
        if (feed == std::string_view::npos) {
            lines.push_back({file, {}});
            break;
        }
        // A "\r" belongs to the end only directly before "\n": "a\r\nb" gives "a" with "\r\n",
        // then "b" with no end.
        const std::size_t textEnd = feed > 0 && file[feed - 1] == '\r' ? feed - 1 : feed;
        lines.push_back({file.substr(0, textEnd), file.substr(textEnd, feed + 1 - textEnd)});
        file.remove_prefix(feed + 1);
    }
    return lines;
}

bool IsGroupLine(std::string_view text) { return Trimmed(text).starts_with('['); }

bool IsGroup(std::string_view text, std::string_view group) {
    const std::string_view t = Trimmed(text);
    // The size test comes first, so front() and back() never see an empty text; "[ lookup ]" does
    // not match "lookup".
    return t.size() == group.size() + 2 && t.front() == '[' && t.back() == ']' && t.substr(1, group.size()) == group;
}

// The position just behind "=" and the blanks after it, when the line sets `key`; else npos.
std::size_t ValueStart(std::string_view text, std::string_view key) {
    // For "https = false" this returns 8, where "false" begins. The commented "; https=false" does
    // not match, as its trimmed name is "; https".
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || Trimmed(text.substr(0, equals)) != key) return std::string_view::npos;
    const std::size_t value = text.find_first_not_of(kBlanks, equals + 1);
    return value == std::string_view::npos ? text.size() : value;
}

}  // namespace

std::string SetIniValue(std::string_view file, std::string_view group, std::string_view key, std::string_view value) {
    const std::vector<Line> lines = SplitLines(file);
    const std::string_view newline = !lines.empty() && lines.front().end == "\r\n" ? "\r\n" : "\n";
    const std::string added = std::string(key) + "=" + std::string(value);
    std::string out;
    bool inGroup = false, groupSeen = false, keySet = false;
    std::size_t insertAt = std::string::npos;  // where the group's last line that is not blank ends
    for (const Line& line : lines) {
        if (IsGroupLine(line.text)) {
            inGroup = IsGroup(line.text, group);
            groupSeen = groupSeen || inGroup;
        }
        const std::size_t valueAt = inGroup ? ValueStart(line.text, key) : std::string_view::npos;
        if (valueAt != std::string_view::npos) {
            out.append(line.text.substr(0, valueAt)).append(value);
            keySet = true;
        } else {
            out.append(line.text);
        }
        out.append(line.end);
        // The "[group]" line itself counts as not blank, so insertAt is set whenever groupSeen is.
        if (inGroup && !Trimmed(line.text).empty()) insertAt = out.size();
    }
    if (keySet) return out;
    std::string insert = added + std::string(newline);
    if (groupSeen) {
        // The group's last line was the file's, without its end.
        if (insertAt > 0 && out[insertAt - 1] != '\n') insert.insert(0, newline);
        return out.insert(insertAt, insert);
    }
    // First ends an unfinished last line, then adds the blank line before the new group.
    if (!out.empty() && out.back() != '\n') out.append(newline);
    if (!out.empty()) out.append(newline);
    return out.append("[").append(group).append("]").append(newline).append(added).append(newline);
}

}  // namespace morvane
