#include "cli/LinkFormOption.h"

namespace morvane::cli {

std::optional<LinkForm> TakeFormOption(ArgCursor& cursor) {
    const auto value = cursor.TakeOption("--form");
    if (!value) return std::nullopt;
    if (*value == "classic") return LinkForm::Classic;
    if (*value == "today") return LinkForm::Today;
    throw UsageError("--form takes classic or today, not " + Quoted(*value));
}

}  // namespace morvane::cli
