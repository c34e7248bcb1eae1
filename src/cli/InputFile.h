#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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
//   InputFile input(std::optional<std::string>("rows.tsv"));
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

class BufferedOutput;

// Reads the FILE operands of a command in order, as cat does: standard input when there are none,
// and for "-", which may stand once (throws UsageError for a second one). `read` gets each file
// opened in turn. A file that cannot be opened or read (InputError) is reported on standard
// error as "morvane-cli: NAME: cause", after `out` is flushed so that the report stands after the
// output before it, and the others are still read. Returns false when any file failed.
//
//   const bool allRead = ReadInputs(files, out, [&](const InputFile& input) { ... });
bool ReadInputs(const std::vector<std::string>& files, BufferedOutput& out,
                const std::function<void(const InputFile&)>& read);

}  // namespace morvane::cli
