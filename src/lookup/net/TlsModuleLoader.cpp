/*
 * Finds the TLS module by the running program's own path, loads it and asks its entry function for
 * clients. The load runs once and its outcome is kept for the process; MakeClient turns a kept
 * failure into a TlsError and otherwise makes a new client on each call.
 */
#include "lookup/net/TlsModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "lookup/FetchError.h"
#include "lookup/net/ElfCheck.h"

namespace morvane::tls {
namespace {

std::string ProgramFolder() {
    std::string path(4096, '\0');
    // readlink writes no terminating zero and returns the length, so the string is cut to it;
    // /opt/app/bin/tool then gives /opt/app/bin.
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return ".";
    path.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

struct LoadedModule {
    MakeClientFunction makeClient = nullptr;
    std::string failure;  // why makeClient is null
};

// Loaded once per process and never unloaded: OpenSSL keeps its own state until the exit.
LoadedModule Load() {
    const std::string path = ProgramFolder() + "/" MORVANE_TLS_MODULE_FROM_BIN;
    if (::access(path.c_str(), F_OK) != 0) {
        return {nullptr, "https needs the TLS module, which is missing: looked for " + path};
    }
    if (const auto damage = ElfDamage(path)) return {nullptr, "the TLS module is damaged: " + path + ": " + *damage};
    // RTLD_NOW binds every function at load, so an unresolved one fails here and not in the middle
    // of a connection.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return {nullptr, std::string("cannot load the TLS module: ") + ::dlerror()};
    auto entry = reinterpret_cast<MakeClientFunction>(::dlsym(handle, kMakeClientEntry));
    if (entry == nullptr)
        return {nullptr, "the TLS module " + path + " is of another build: it has no " + kMakeClientEntry};
    return {entry, {}};
}

}  // namespace

std::unique_ptr<Client> MakeClient() {
    // A failed load is kept too: later calls throw the same message without looking at the file
    // again.
    static const LoadedModule module = Load();
    if (module.makeClient == nullptr) throw TlsError(module.failure, FailureCause::TlsModule);
    std::string error;
    std::unique_ptr<Client> client(module.makeClient(error));
    if (!client) throw TlsError("cannot set up TLS: " + error);
    return client;
}

}  // namespace morvane::tls
