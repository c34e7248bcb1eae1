#pragma once

#include <exception>
#include <string>

namespace morvane::cli {

// A short fixed name for why a lookup failed, for scripts that read --json: "https-off",
// "address", "name-not-found", "connection", "tls", "time-limit", "status", "too-many-redirects",
// "other"; "address" also for an AddressTextError. Empty for a null failure.
[[nodiscard]] std::string FailureCode(const std::exception_ptr& failure);

// The cause in one line of English, as lookup prints it after "自動取得不能！".
[[nodiscard]] std::string FailureDescription(const std::exception_ptr& failure);

}  // namespace morvane::cli
