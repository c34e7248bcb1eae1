#pragma once

#include <exception>
#include <span>
#include <string_view>

#include "lookup/FetchError.h"

namespace morvane::cli {

// How a script tells one kind of lookup failure from another: the exit status (curl's number
// where curl has a failure of the same kind) and the word that lookup --json gives as "code".
struct FailureKind {
    std::string_view code;     // "name-not-found"
    int exit = 1;              // 6
    std::string_view meaning;  // "the host name was not found", for the usage text
};

// One row per cause. A cause that no row names is "other", status 1.
struct FailureKindRow {
    FailureCause cause;
    FailureKind kind;
};
[[nodiscard]] std::span<const FailureKindRow> FailureKindTable();

// The kind of `cause`:  KindOfCause(FailureCause::TimeLimit).exit == 28
[[nodiscard]] FailureKind KindOfCause(FailureCause cause);

// The kind of a lookup outcome's failure: a LookupFailure by its cause (a status line without a
// number as "other"), an AddressTextError (an address without scheme or host) as "address";
// "other" for anything else and for none.
[[nodiscard]] FailureKind KindOfFailure(const std::exception_ptr& failure);

}  // namespace morvane::cli
