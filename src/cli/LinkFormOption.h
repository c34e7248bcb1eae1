#pragma once

#include "cli/Args.h"
#include "link/LinkComposer.h"

namespace morvane::cli {

// The row of "--form classic|today" that sets `form`; any other value is a UsageError.
[[nodiscard]] Option FormOption(LinkForm& form);

}  // namespace morvane::cli
