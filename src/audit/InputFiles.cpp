/*
 * Turns the operands into one list of files, each tagged with how it is to be read. Operands are
 * taken in order and classified by their form and by what the file system says of them; a folder
 * is walked and its pages sorted before they join the list. What cannot be listed goes to the
 * callback and the loop carries on. Repeats are dropped last, over the whole list, so the first
 * naming keeps its place, spelling and kind.
 */
#include "audit/InputFiles.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>


namespace morvane::audit {
namespace {

namespace fs = std::filesystem;

std::string LowerExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    // Only ASCII capitals change, whatever the locale: 'H' (0x48) gains the bit 0x20 and becomes
    // 'h' (0x68).
    std::ranges::transform(extension, extension.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c | 0x20 : c; });
    return extension;
}

bool IsPageName(const fs::path& path) {
    const std::string extension = LowerExtension(path);
    return extension == ".html" || extension == ".htm";
}

void ListFolder(const std::string& folder, std::vector<InputFile>& files,
                const std::function<void(const std::string&, const std::string&)>& problem) {
    std::vector<std::string> pages;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::directory_entry& entry = *it;
        // Kept apart from `error`, which ends the walk: an entry whose type cannot be queried is
        // merely left out.
        std::error_code ignored;
        // Must come first, because is_directory and is_regular_file follow links.
        if (entry.is_symlink(ignored)) continue;
        if (entry.is_directory(ignored)) {
            // Applies to entries below the operand only; a folder named as an operand is walked
            // even if its own name begins with a dot.
            if (entry.path().filename().string().starts_with('.')) it.disable_recursion_pending();
            continue;
        }
        if (entry.is_regular_file(ignored) && IsPageName(entry.path())) pages.push_back(entry.path().string());
    }
    // Pages found before the failure are still listed.
    if (error) problem(folder, error.message());
    std::ranges::sort(pages);
    for (std::string& page : pages) files.push_back({std::move(page), InputKind::Html});
}

// Each file once, however often the operands name it ("site site/a.html"): a second reading
// would be judged twice and, with --write, find its file already changed.
std::vector<InputFile> WithoutRepeats(std::vector<InputFile> files) {
    std::set<std::string> seen;
    std::erase_if(files, [&](const InputFile& file) {
        std::error_code error;
        // Resolves links and dots, so "site/../site/a.html" and "site/a.html" share one key. If
        // that fails, the path as written is the key.
        const fs::path canonical = file.Kind == InputKind::StandardInput ? fs::path("-") : fs::weakly_canonical(file.Path, error);
        return !seen.insert(error ? file.Path : canonical.string()).second;
    });
    return files;
}

}  // namespace

std::vector<InputFile> ListInputFiles(const std::vector<std::string>& operands,
                                      const std::function<void(const std::string&, const std::string&)>& problem) {
    std::vector<InputFile> files;
    for (const std::string& operand : operands) {
        std::error_code error;
        if (operand == "-") {
            files.push_back({operand, InputKind::StandardInput});
        } else if (fs::is_directory(operand, error)) {
            ListFolder(operand, files, problem);
        } else if (!fs::exists(operand, error)) {
            // For a path that is simply absent, exists() returns false with no error set, so the
            // words are made here.
            problem(operand, error ? error.message() : std::make_error_code(std::errc::no_such_file_or_directory).message());
        } else if (LowerExtension(operand) == ".xml") {
            files.push_back({operand, InputKind::WordPressExport});
        } else {
            files.push_back({operand, InputKind::Html});
        }
    }
    return WithoutRepeats(std::move(files));
}

}  // namespace morvane::audit
