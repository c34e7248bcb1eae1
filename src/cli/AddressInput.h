#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/InputFile.h"
#include "cli/LineReader.h"
#include "lookup/LookupRunner.h"

namespace morvane::cli {

// A line of the address input that is too long to be held: it is reported in its place, never
// looked up. The message is "NAME:N: a line longer than 1 MiB (1048576 bytes), not looked up".
class InputLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The addresses of one lookup run: those given as arguments first, then those of the input file
// (or standard input for "-"), one a line, read as they are asked for, so a file of any length
// takes bounded memory. A line ends in LF, and a CR before that LF is dropped; empty lines and
// lines that begin with "#" are skipped; every other line is an address, byte for byte (nothing
// trimmed). A line of more than kMaxLine bytes becomes a refused item with an InputLineError.
//
//   AddressInput in({"http://a/"}, "list.txt");   // throws InputError when list.txt cannot be opened
//   while (auto item = in.Next()) ...             // throws InputError when a read fails
class AddressInput {
public:
    static constexpr std::size_t kMaxLine = 1024 * 1024;

    AddressInput(std::vector<std::string> arguments, const std::optional<std::string>& inputName);

    [[nodiscard]] std::optional<RunnerInput> Next();

    // How many items Next will give in all, where that can be known without consuming the input:
    // no input file, or one that is a regular file (read through once, then read again from where
    // it stood). None otherwise (a pipe, a terminal) or when the count fails.
    [[nodiscard]] std::optional<std::size_t> CountItems();

private:
    std::optional<RunnerInput> NextLine();

    std::vector<std::string> m_arguments;
    std::size_t m_nextArgument = 0;
    std::optional<InputFile> m_file;
    std::optional<LineReader> m_reader;
    std::size_t m_lineNumber = 0;
};

}  // namespace morvane::cli
