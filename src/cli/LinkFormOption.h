#pragma once

#include <optional>
#include <string_view>

#include "cli/Args.h"
#include "link/LinkComposer.h"

namespace morvane::cli {

// If the next argument is "--form classic|today", consumes it and returns the form. Throws
// UsageError for any other value.
std::optional<LinkForm> TakeFormOption(ArgCursor& cursor);

}  // namespace morvane::cli
