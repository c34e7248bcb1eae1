#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace morvane::cli {

// A file given on the command line could not be opened or read. The message is "NAME: cause";
// main() reports it as "morvane-cli: NAME: cause" and ends with status 1.
class InputError : public std::runtime_error {
public:
    InputError(const std::string& name, int code);
};

// The input a command reads: the file `operand` names, or standard input when there is none or
// it is "-". Opened at construction (throws InputError), closed at destruction.
//
//   InputFile input(cursor.OptionalOperand());
//   ... std::fread(..., input.Stream()) ...
//   input.CheckRead();
class InputFile {
public:
    explicit InputFile(const std::optional<std::string>& operand);

    [[nodiscard]] std::FILE* Stream() const { return m_stream; }
    // As messages name it: the operand with control bytes shown as \xNN, or "(stdin)".
    [[nodiscard]] const std::string& Name() const { return m_name; }
    // Throws InputError when a read of the stream failed.
    void CheckRead() const;

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> m_opened;
    std::FILE* m_stream = stdin;
    std::string m_name = "(stdin)";
};

}  // namespace morvane::cli
