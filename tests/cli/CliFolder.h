#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/RunProcess.h"

namespace morvane::test {

// A folder of its own under the temporary folder, removed with everything in it.
class Folder {
public:
    Folder() {
        std::string name = (std::filesystem::temp_directory_path() / "morvane-cli-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = name;
    }
    ~Folder() { std::filesystem::remove_all(m_path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string Write(const std::string& name, std::string_view bytes) const {
        const auto path = m_path / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    [[nodiscard]] std::string Path() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

// Runs `program` with `args` from inside `folder`, so that an operand may be a bare name.
inline ProcessResult RunIn(const Folder& folder, const std::string& program, const std::vector<std::string>& args,
                           std::string_view input = {}) {
    std::vector<std::string> shell = {"-c", "cd \"$0\" && exec \"$@\"", folder.Path(), program};
    shell.insert(shell.end(), args.begin(), args.end());
    return RunProcess("/bin/sh", shell, input);
}

}  // namespace morvane::test
