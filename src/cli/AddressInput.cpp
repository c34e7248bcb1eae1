/*
 * Hands out the addresses of a lookup run one at a time, first the arguments and then the lines of
 * the input. Next and CountItems sort lines with the same Classify, so both go by one rule.
 * CountItems adds up only what is still left, so it gives the total only when called before Next.
 */
#include "cli/AddressInput.h"

#include <sys/stat.h>

#include <cstdio>
#include <utility>

namespace morvane::cli {
namespace {

// The reader's limit leaves room for the CR that a line of kMaxLine bytes may end with.
constexpr std::size_t kReaderLimit = AddressInput::kMaxLine + 1;

enum class LineKind { Skipped, Address, TooLong };

// Sorts a line, leaving in `text` the address it holds.
LineKind Classify(const LineReader::Line& line, std::string_view& text) {
    if (line.tooLong) return LineKind::TooLong;
    text = line.text;
    // A last line without a line feed keeps its CR as part of the address.
    if (line.endsInLineFeed && text.ends_with('\r')) text.remove_suffix(1);
    // A line of 1048577 bytes is within the reader's limit; it passes here only if its last byte
    // was the CR just dropped.
    if (text.size() > AddressInput::kMaxLine) return LineKind::TooLong;
    return text.empty() || text.starts_with('#') ? LineKind::Skipped : LineKind::Address;
}

bool IsRegularFile(std::FILE* stream) {
    struct stat status {};
    return ::fstat(::fileno(stream), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

AddressInput::AddressInput(std::vector<std::string> arguments, const std::optional<std::string>& inputName)
    : m_arguments(std::move(arguments)) {
    if (!inputName) return;
    m_file.emplace(inputName);
    m_reader.emplace(m_file->Stream(), kReaderLimit);
}

std::optional<RunnerInput> AddressInput::Next() {
    if (m_nextArgument < m_arguments.size()) return RunnerInput{std::move(m_arguments[m_nextArgument++]), nullptr};
    if (!m_reader) return std::nullopt;
    return NextLine();
}

std::optional<RunnerInput> AddressInput::NextLine() {
    while (std::optional<LineReader::Line> line = m_reader->Next()) {
        // Skipped lines count too, so the number in a message is the line's place in the file.
        ++m_lineNumber;
        std::string_view text;
        switch (Classify(*line, text)) {
            case LineKind::Skipped:
                break;
            case LineKind::Address:
                return RunnerInput{std::string(text), nullptr};
            case LineKind::TooLong:
                // The error travels inside the item instead of being thrown, so the lines after it
                // still get their turn.
                return RunnerInput{{}, std::make_exception_ptr(InputLineError(
                                           m_file->Name() + ':' + std::to_string(m_lineNumber) +
                                           ": a line longer than 1 MiB (1048576 bytes), not looked up"))};
        }
    }
    m_file->CheckRead();
    return std::nullopt;
}

std::optional<std::size_t> AddressInput::CountItems() {
    std::size_t count = m_arguments.size() - m_nextArgument;
    if (!m_file) return count;
    std::FILE* stream = m_file->Stream();
    const off_t start = IsRegularFile(stream) ? ::ftello(stream) : -1;
    if (start < 0) return std::nullopt;
    LineReader counter(stream, kReaderLimit);
    while (std::optional<LineReader::Line> line = counter.Next()) {
        std::string_view text;
        // Lines that are too long count, because Next gives an item for them as well.
        if (Classify(*line, text) != LineKind::Skipped) ++count;
    }
    // Read before clearerr wipes it; the clearing lets the real pass start afresh.
    const bool readWell = std::ferror(stream) == 0;
    std::clearerr(stream);
    if (::fseeko(stream, start, SEEK_SET) != 0 || !readWell) return std::nullopt;
    return count;
}

}  // namespace morvane::cli
