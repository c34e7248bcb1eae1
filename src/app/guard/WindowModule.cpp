#include "app/guard/WindowModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

namespace morvane {
namespace {

std::string ProgramFolder() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return ".";
    path.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The window needs the font configuration before it is shown, and Qt would load it (parse the
// fontconfig files) on the user-interface thread while it builds the window. Loaded on a side
// thread, it is ready when Qt asks: fontconfig builds its configuration once per process,
// atomically, and Qt links the same library. The thread's dlopen waits for the loader's lock
// until the module below is linked, so the loading overlaps the start of QApplication (which
// waits on the X server), not the linking; opening the library first, to overlap the linking,
// was measured no faster. Without the library nothing happens.
std::jthread WarmUpFonts() {
    return std::jthread([] {
        void* fontconfig = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
        if (fontconfig == nullptr) return;
        using GetCurrent = void* (*)();
        if (auto get = reinterpret_cast<GetCurrent>(dlsym(fontconfig, "FcConfigGetCurrent"))) get();
    });
}

}  // namespace

int RunWindowModule(const char* programPath, int lockSocket) {
    const std::jthread fonts = WarmUpFonts();
    const std::string module = ProgramFolder() + "/" MORVANE_MODULE_DIR_FROM_BIN "/libmorvane_window.so";
    void* handle = dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "morvane: cannot load the window module: %s\n", dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<WindowEntry>(dlsym(handle, kWindowEntryName));
    if (entry == nullptr) {
        std::fprintf(stderr, "morvane: %s has no entry %s\n", module.c_str(), kWindowEntryName);
        return 1;
    }
    // The module stays loaded until the process ends: Qt's exit handlers live in it.
    return entry(programPath, lockSocket);
}

}  // namespace morvane
