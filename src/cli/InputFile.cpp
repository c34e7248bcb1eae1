#include "cli/InputFile.h"

#include <cerrno>
#include <cstring>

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

}  // namespace morvane::cli
