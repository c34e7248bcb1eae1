#pragma once

#include <string>
#include <string_view>

namespace morvane {

// A host name as it goes out to the name lookup, the Host header, SNI and the certificate check.
// A host written with percent-encoding (not a bracketed one) is percent-decoded first, as browsers
// decode it ("b%C3%BCcher.example" is "bücher.example"); a decoded name that holds a byte no host
// name may hold ("%", "/", a control byte, ...) fails. Then: unchanged when every byte is below
// 0x80; otherwise converted to its ASCII form by IDNA 2008
// with UTS #46 processing (non-transitional, as browsers do) through GNU libidn2, which is loaded
// (dlopen "libidn2.so.0") only when the first such host comes, so no other lookup pays for it.
// Throws FetchError (FailureCause::Address) when the name cannot be converted or the library is
// not installed.
//
//   AsciiHost("ショップ.example") == "xn--xckya1d0c.example"
[[nodiscard]] std::string AsciiHost(std::string_view host);

}  // namespace morvane
