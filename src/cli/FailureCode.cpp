#include "cli/FailureCode.h"

#include "cli/FailureKind.h"
#include "cli/FailureText.h"
#include "lookup/DestinationLookup.h"

namespace morvane::cli {

std::string FailureCode(const std::exception_ptr& failure) {
    if (!failure) return {};
    return std::string(KindOfFailure(failure).code);
}

std::string FailureDescription(const std::exception_ptr& failure) {
    if (!failure) return {};
    try {
        std::rethrow_exception(failure);
    } catch (const LookupFailure& e) {
        return DescribeFailure(e);
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace morvane::cli
