#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace morvane::test {

struct ProcessResult {
    int exitCode = -1;  // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args`, feeding `input` on its standard input, and waits for it.
// Output is collected through temporary files, so a large output cannot block the child.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, std::string_view input = {});

}  // namespace morvane::test
