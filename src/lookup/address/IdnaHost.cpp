#include "lookup/address/IdnaHost.h"

#include <dlfcn.h>
#include <idn2.h>

#include <algorithm>
#include <cstdint>

#include "lookup/FetchError.h"
#include "lookup/HttpText.h"

namespace morvane {
namespace {

// The three functions of libidn2 the conversion needs; the library stays loaded for the process.
struct Idn2 {
    decltype(&idn2_lookup_u8) lookup = nullptr;
    decltype(&idn2_free) release = nullptr;
    decltype(&idn2_strerror) describe = nullptr;
};

template <typename Function>
void Bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
}

// Loaded once, on the first call, by whichever thread comes first.
const Idn2* LoadIdn2() {
    static const Idn2 idn2 = [] {
        Idn2 loaded;
        void* library = ::dlopen("libidn2.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return loaded;
        Bind(library, "idn2_lookup_u8", loaded.lookup);
        Bind(library, "idn2_free", loaded.release);
        Bind(library, "idn2_strerror", loaded.describe);
        return loaded;
    }();
    return idn2.lookup && idn2.release && idn2.describe ? &idn2 : nullptr;
}

[[nodiscard]] bool IsAscii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The WHATWG URL standard's forbidden domain code points: UTS #46 maps some characters to them
// (a no-break space to " ", a full-width solidus to "/"), which must not reach the name lookup or
// the Host header.
[[nodiscard]] bool IsForbiddenInDomain(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F || std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos;
}

// A host as written with percent-encoding, decoded; an ASCII result must hold no forbidden byte,
// since no conversion follows that would refuse it.
[[nodiscard]] std::string DecodedHost(std::string_view host) {
    std::string decoded = PercentDecode(host);
    if (IsAscii(decoded) && std::ranges::any_of(decoded, IsForbiddenInDomain)) {
        throw FetchError("the host name \"" + Printable(host) + "\" decodes to \"" + Printable(decoded) +
                             "\", which holds a byte no host name may hold",
                         FailureCause::Address);
    }
    return decoded;
}

// libidn2's conversion of a host with bytes from 0x80 up.
std::string IdnaAscii(std::string_view host) {
    if (host.find('\0') != std::string_view::npos) {
        throw FetchError("a NUL byte in the host name", FailureCause::Address);  // the library reads C strings
    }
    const Idn2* idn2 = LoadIdn2();
    if (idn2 == nullptr) {
        throw FetchError(
            "the host name \"" + Printable(host) + "\" needs libidn2 (libidn2.so.0), which is not installed",
            FailureCause::Address);
    }
    const std::string name(host);
    std::uint8_t* converted = nullptr;
    const int result = idn2->lookup(reinterpret_cast<const std::uint8_t*>(name.c_str()), &converted,
                                    IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    if (result != IDN2_OK) {
        throw FetchError(
            "the host name \"" + Printable(host) + "\" is no valid international name: " + idn2->describe(result),
            FailureCause::Address);
    }
    std::string ascii(reinterpret_cast<const char*>(converted));
    idn2->release(converted);
    if (std::ranges::any_of(ascii, IsForbiddenInDomain)) {
        throw FetchError("the host name \"" + Printable(host) + "\" becomes \"" + Printable(ascii) +
                             "\", which holds a byte no host name may hold",
                         FailureCause::Address);
    }
    return ascii;
}

}  // namespace

std::string AsciiHost(std::string_view written) {
    const bool encoded = written.find('%') != std::string_view::npos && !written.starts_with('[');
    const std::string decoded = encoded ? DecodedHost(written) : std::string();
    const std::string_view host = encoded ? std::string_view(decoded) : written;
    if (IsAscii(host)) return std::string(host);
    return IdnaAscii(host);
}

}  // namespace morvane
