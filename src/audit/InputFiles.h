#pragma once

#include <functional>
#include <string>
#include <vector>

namespace morvane::audit {

enum class InputKind { Html, WordPressExport, StandardInput };

struct InputFile {
    std::string Path;  // as given, or joined below a folder given; "-" for standard input
    InputKind Kind = InputKind::Html;
};

// The files that the operands name, in order: "-" is standard input; a folder gives every
// regular *.html and *.htm file below it (any case), sorted by path, symbolic links not followed
// and folders whose name begins with "." skipped; a file named *.xml (any case) is read as a
// WordPress export (and reported when it is none); any other file is read as HTML. An operand that does not
// exist or a folder that cannot be read is handed to `problem` with strerror's words, and the
// rest go on. A file named twice ("site site/a.html") is listed once, where first named.
//
//   ListInputFiles({"site"}, report) == {{"site/a.html", Html}, {"site/b/c.htm", Html}}
[[nodiscard]] std::vector<InputFile> ListInputFiles(
    const std::vector<std::string>& operands,
    const std::function<void(const std::string& path, const std::string& cause)>& problem);

}  // namespace morvane::audit
