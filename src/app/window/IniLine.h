#pragma once

#include <string>
#include <string_view>

namespace morvane {

// The text of an INI file with one key set, every other byte as it was: comments, blank lines,
// other groups and keys, their order and spelling, the line endings.
//
// In `file`, a group begins at a line "[group]" (blanks around it ignored, the name compared
// exactly) and runs to the next line that begins with "[". Within the group, every line
// "key=..." (blanks around the key and the "=" kept as they are) gets `value` after its "=" and
// the blanks that follow it; the rest of such a line goes. A group without the key gets the line
// "key=value" after its last line that is not blank; a file without the group gets the group at
// its end, after a blank line unless the file is empty. Lines added end as the file's first line
// does (CRLF or LF); a last line without its end gets one first. `group`, `key` and `value` are
// plain text without line breaks or "=" in the key.
//
//   SetIniValue("; mine\n[lookup]\nhttps=false\n", "lookup", "https", "true")
//       == "; mine\n[lookup]\nhttps=true\n"
[[nodiscard]] std::string SetIniValue(std::string_view file, std::string_view group, std::string_view key,
                                      std::string_view value);

}  // namespace morvane
