#include "cli/FailureText.h"

#include "lookup/HttpSettings.h"
#include "lookup/HttpText.h"

namespace morvane::cli {

std::string DescribeFailure(const LookupFailure& failure) {
    const std::string detail = Printable(failure.what());
    switch (failure.Cause()) {
        case FailureCause::HttpsOff:
            return "an https address, and https is off: run again with --https to follow it";
        case FailureCause::Address:
            return "the address cannot be requested: " + detail;
        case FailureCause::NameNotFound:
            return "the host name was not found (" + detail + ")";
        case FailureCause::Connection:
            return "no connection to the server (" + detail + ")";
        case FailureCause::Tls:
        case FailureCause::Certificate:
            return "the secure connection failed (" + detail + ")";
        case FailureCause::TimeLimit:
            return "no answer within the time limit (" + detail + "); --timeout sets the limit";
        case FailureCause::Status:
            if (failure.Status()) return "the server answered with status " + std::to_string(*failure.Status());
            return detail;
        case FailureCause::TooManyRedirects:
            return "too many redirects: request " + std::to_string(http::kRedirectMaximum) +
                   ", the last allowed, was redirected too";
        case FailureCause::TlsModule:  // its message says what is wrong with the install
        case FailureCause::Other:
            break;
    }
    return detail;
}

}  // namespace morvane::cli
