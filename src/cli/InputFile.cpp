#include "cli/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "cli/Args.h"
#include "cli/Output.h"
#include "lookup/HttpText.h"

namespace morvane::cli {

InputError::InputError(const std::string& name, int code)
    : std::runtime_error(name + ": " + std::strerror(code != 0 ? code : EIO)) {}

InputFile::InputFile(const std::optional<std::string>& operand) {
    if (!operand || *operand == "-") return;
    m_name = Printable(*operand);
    m_opened.reset(std::fopen(operand->c_str(), "rb"));
    if (!m_opened) throw InputError(m_name, errno);
    m_stream = m_opened.get();
}

void InputFile::CheckRead() const {
    if (std::ferror(m_stream)) throw InputError(m_name, errno);
}

bool ReadInputs(const std::vector<std::string>& files, BufferedOutput& out,
                const std::function<void(const InputFile&)>& read) {
    if (std::ranges::count(files, "-") > 1) throw UsageError("standard input ('-') may be named once");
    const std::vector<std::string> each = files.empty() ? std::vector<std::string>{"-"} : files;
    bool allRead = true;
    for (const std::string& file : each) {
        try {
            const InputFile input(file);
            read(input);
            input.CheckRead();
        } catch (const InputError& e) {
            out.Flush();
            std::cerr << "morvane-cli: " << e.what() << '\n';
            allRead = false;
        }
    }
    return allRead;
}

}  // namespace morvane::cli
