#include "lookup/state/PublicSuffix.h"

#include <dlfcn.h>
#include <libpsl.h>

#include <string>

namespace morvane {
namespace {

constexpr std::string_view kNoLibrary = "libpsl (libpsl.so.5) is not installed";
constexpr std::string_view kNoList = "libpsl has no public suffix list (the publicsuffix package is missing)";

// The one function a check needs, bound to the list it reads; the library stays loaded for the
// process.
struct Psl {
    decltype(&psl_is_public_suffix2) isPublicSuffix = nullptr;
    const psl_ctx_t* list = nullptr;
    std::string_view missing;  // why the above are unusable
};

template <typename Function>
void Bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
}

// Loaded once, on the first call, by whichever thread comes first.
const Psl& LoadPsl() {
    static const Psl psl = [] {
        Psl loaded;
        void* library = ::dlopen("libpsl.so.5", RTLD_NOW | RTLD_LOCAL);
        decltype(&psl_latest) latest = nullptr;
        decltype(&psl_builtin) builtin = nullptr;
        if (library != nullptr) {
            Bind(library, "psl_is_public_suffix2", loaded.isPublicSuffix);
            Bind(library, "psl_latest", latest);
            Bind(library, "psl_builtin", builtin);
        }
        if (!loaded.isPublicSuffix || !latest || !builtin) {
            loaded.missing = kNoLibrary;
            return loaded;
        }
        // The newest of the list built into the library and the system's file, never freed.
        loaded.list = latest(nullptr);
        if (loaded.list == nullptr) loaded.list = builtin();
        if (loaded.list == nullptr) loaded.missing = kNoList;
        return loaded;
    }();
    return psl;
}

}  // namespace

SuffixVerdict IsPublicSuffixWithoutList(std::string_view domain) {
    if (domain.ends_with('.')) domain.remove_suffix(1);
    return {domain.find('.') == std::string_view::npos, kNoLibrary};
}

SuffixVerdict IsPublicSuffix(std::string_view domain) {
    // "co.jp." is the name "co.jp" written in full, which the list knows only without the dot.
    if (domain.ends_with('.')) domain.remove_suffix(1);
    const Psl& psl = LoadPsl();
    if (psl.list == nullptr) return {IsPublicSuffixWithoutList(domain).PublicSuffix, psl.missing};
    if (domain.find('\0') != std::string_view::npos) return {true, {}};  // the library reads C strings
    const std::string name(domain);
    return {psl.isPublicSuffix(psl.list, name.c_str(), PSL_TYPE_ANY) != 0, {}};
}

}  // namespace morvane
