#include "cli/FailureText.h"

#include "lookup/HttpSettings.h"
#include "lookup/HttpText.h"

namespace morvane::cli {
namespace {

// Where the request went through a proxy, its name: the fault may be the proxy's.
std::string Through(const LookupFailure& failure) {
    return failure.Proxy().empty() ? std::string() : " through the proxy " + Printable(failure.Proxy());
}

std::string DescribeProxyFailure(const LookupFailure& failure, const std::string& detail) {
    const std::string proxy = Printable(failure.Proxy());
    switch (failure.Cause()) {
        case FailureCause::ProxySetting:
            return "the proxy setting cannot be used (" + detail + "); --proxy sets another, --proxy '' none";
        case FailureCause::ProxyConnection:
            return "no connection to the proxy " + proxy + " (" + detail + ")";
        case FailureCause::ProxyAuth:
            return detail + ": the user name and password go in the proxy address, http://USER:PASSWORD@HOST:PORT";
        default:
            return "the proxy " + proxy + " refused the tunnel with status " +
                   (failure.Status() ? std::to_string(*failure.Status()) : "(none)");
    }
}

}  // namespace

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
            return "no connection to the server (" + detail + ")" + Through(failure);
        case FailureCause::Tls:
        case FailureCause::Certificate:
            return "the secure connection failed (" + detail + ")";
        case FailureCause::TimeLimit:
            return "no answer within the time limit (" + detail + ")" + Through(failure) +
                   "; --timeout sets the limit";
        case FailureCause::Status:
            if (failure.Status()) {
                return "the server answered with status " + std::to_string(*failure.Status()) + Through(failure);
            }
            return detail + Through(failure);
        case FailureCause::TooManyRedirects:
            return "too many redirects: request " + std::to_string(http::kRedirectMaximum) +
                   ", the last allowed, was redirected too";
        case FailureCause::ProxySetting:
        case FailureCause::ProxyConnection:
        case FailureCause::ProxyAuth:
        case FailureCause::ProxyRefused:
            return DescribeProxyFailure(failure, detail);
        case FailureCause::TlsModule:  // its message says what is wrong with the install
        case FailureCause::Other:
            break;
    }
    return detail + Through(failure);
}

}  // namespace morvane::cli
