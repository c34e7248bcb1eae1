/*
 * Maps the value of --form to a LinkForm by exact, case-sensitive comparison; the option holds a
 * reference to `form`, which must therefore outlive it.
 */
#include "cli/LinkFormOption.h"

namespace morvane::cli {

Option FormOption(LinkForm& form) {
    return {"form", '\0', true, [&form](std::string_view value) {
                if (value == "classic") {
                    form = LinkForm::Classic;
                } else if (value == "today") {
                    form = LinkForm::Today;
                } else {
                    throw UsageError("--form takes classic or today, not " + Quoted(value));
                }
            }};
}

}  // namespace morvane::cli
