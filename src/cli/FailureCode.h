#pragma once

#include <exception>
#include <string>

namespace morvane::cli {

// The code that lookup --json gives the failure (FailureKind); empty for a null failure.
[[nodiscard]] std::string FailureCode(const std::exception_ptr& failure);

// The cause in one line of English, as lookup prints it after "自動取得不能！".
[[nodiscard]] std::string FailureDescription(const std::exception_ptr& failure);

}  // namespace morvane::cli
