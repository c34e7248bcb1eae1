#include "cli/Args.h"

#include "lookup/HttpText.h"

namespace morvane::cli {

std::string Quoted(std::string_view arg) { return '\'' + Printable(arg) + '\''; }

bool ArgCursor::OptionsDone() {
    if (m_optionsEnded || AtEnd()) return true;
    const std::string_view arg = Peek();
    if (arg == "--") {
        ++m_next;
        m_optionsEnded = true;
        return true;
    }
    m_optionsEnded = arg.size() < 2 || arg[0] != '-';
    return m_optionsEnded;
}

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
    if (AtEnd()) throw UsageError("option " + Quoted(name) + " needs a value");
    return std::string(m_args[m_next++]);
}

bool ArgCursor::TakeFlag(std::string_view name) {
    if (AtEnd()) return false;
    const std::string_view arg = Peek();
    if (!arg.starts_with(name)) return false;
    const std::string_view rest = arg.substr(name.size());
    if (rest.starts_with('=')) throw UsageError("option " + Quoted(name) + " takes no value");
    if (!rest.empty()) return false;
    ++m_next;
    return true;
}

void ArgCursor::RejectOption() const {
    const std::string_view arg = Peek();
    if (arg == "-h" || arg == "--help") throw HelpRequested();
    throw UsageError("unknown option " + Quoted(arg));
}

std::vector<std::string> ArgCursor::Operands() {
    std::vector<std::string> operands(m_args.begin() + static_cast<std::ptrdiff_t>(m_next), m_args.end());
    m_next = m_args.size();
    return operands;
}

std::optional<std::string> ArgCursor::OptionalOperand() {
    if (AtEnd()) return std::nullopt;
    std::string operand(m_args[m_next++]);
    ExpectEnd();
    return operand;
}

void ArgCursor::ExpectEnd() const {
    if (!AtEnd()) throw UsageError("unexpected argument " + Quoted(Peek()));
}

}  // namespace morvane::cli
