#include <cstdio>

#include "cli/Args.h"
#include "cli/Commands.h"
#include "cli/InputFile.h"
#include "cli/Output.h"
#include "link/HtmlEscape.h"

namespace morvane::cli {
namespace {

constexpr std::size_t kChunk = 256 * 1024;
constexpr std::size_t kLongestEntity = 7;  // "&Aring;"

// How many bytes at the end of `text` to hold back for the next chunk, because a sequence
// that begins there may go on in it.
std::size_t HeldForEncode(std::string_view text) {
    // "A" or "a" at the very end may be the start of "A*" or "a*".
    return !text.empty() && (text.back() == 'A' || text.back() == 'a') ? 1 : 0;
}

std::size_t HeldForDecode(std::string_view text) {
    // An entity has no "&" but its first byte, so only the last "&" can start an unfinished one.
    const std::size_t amp = text.rfind('&');
    return amp != std::string_view::npos && text.size() - amp < kLongestEntity ? text.size() - amp : 0;
}

using Transform = std::string (*)(std::string_view);
using Holdback = std::size_t (*)(std::string_view);

// Copies what `stream` holds through `transform`, keeping in `pending` the bytes that may begin a
// sequence which the next read (of this file or the next) completes.
void CopyThrough(std::FILE* stream, std::string& pending, BufferedOutput& out, Transform transform, Holdback holdback) {
    for (;;) {
        const std::size_t kept = pending.size();
        pending.resize(kept + kChunk);
        const std::size_t got = std::fread(pending.data() + kept, 1, kChunk, stream);
        pending.resize(kept + got);
        if (got == 0) return;
        const std::size_t held = holdback(pending);
        out.Write(transform(std::string_view(pending).substr(0, pending.size() - held)));
        pending.erase(0, pending.size() - held);
    }
}

// The files are one stream, as their concatenation by cat would be.
int Stream(std::span<char* const> args, Transform transform, Holdback holdback) {
    const std::vector<std::string> files = ParseArguments(args, {});
    std::string pending;
    pending.reserve(kChunk + kLongestEntity);
    BufferedOutput out;
    const bool allRead = ReadInputs(
        files, out, [&](const InputFile& input) { CopyThrough(input.Stream(), pending, out, transform, holdback); });
    out.Write(transform(pending));
    out.Flush();
    return allRead ? 0 : 1;
}

int RunEscape(std::span<char* const> args) { return Stream(args, enc_esc, HeldForEncode); }

int RunUnescape(std::span<char* const> args) { return Stream(args, dec_esc, HeldForDecode); }

}  // namespace

const Command kEscapeCommand{"escape", "escape files or standard input for HTML text",
                             "usage: morvane-cli escape [--] [FILE...]\n"
                             "\n"
                             "Copies each FILE in turn (standard input when there is none, and for -,\n"
                             "which may stand once) to standard output with < > & ' \" A* a* turned into\n"
                             "&lt; &gt; &amp; &apos; &quot; &Aring; &aring;, as one stream, as cat would\n"
                             "join them. Bytes pass otherwise unchanged. A FILE that cannot be read is\n"
                             "named on standard error; the others still are.\n"
                             "Exit status: 0 on success, 1 when a FILE is unreadable or the output\n"
                             "unwritable, 2 for a usage error.\n",
                             RunEscape};

const Command kUnescapeCommand{"unescape", "undo escape",
                               "usage: morvane-cli unescape [--] [FILE...]\n"
                               "\n"
                               "Copies each FILE in turn (standard input when there is none, and for -,\n"
                               "which may stand once) to standard output, as one stream, with the seven\n"
                               "entities that escape writes turned back into what they stand for, one\n"
                               "level only. Any other entity stays as it is. A FILE that cannot be read\n"
                               "is named on standard error; the others still are.\n"
                               "Exit status: 0 on success, 1 when a FILE is unreadable or the output\n"
                               "unwritable, 2 for a usage error.\n",
                               RunUnescape};

}  // namespace morvane::cli
