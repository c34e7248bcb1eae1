#include "cli/FailureCode.h"

#include "cli/FailureText.h"
#include "lookup/DestinationLookup.h"

namespace morvane::cli {
namespace {

std::string CauseCode(FailureCause cause) {
    switch (cause) {
        case FailureCause::HttpsOff:
            return "https-off";
        case FailureCause::Address:
            return "address";
        case FailureCause::NameNotFound:
            return "name-not-found";
        case FailureCause::Connection:
            return "connection";
        case FailureCause::Tls:
            return "tls";
        case FailureCause::TimeLimit:
            return "time-limit";
        case FailureCause::Status:
            return "status";
        case FailureCause::TooManyRedirects:
            return "too-many-redirects";
        case FailureCause::Other:
            break;
    }
    return "other";
}

}  // namespace

std::string FailureCode(const std::exception_ptr& failure) {
    if (!failure) return {};
    try {
        std::rethrow_exception(failure);
    } catch (const LookupFailure& e) {
        return CauseCode(e.Cause());
    } catch (const AddressTextError&) {
        return "address";
    } catch (...) {
        return "other";
    }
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
