#include "cli/FailureKind.h"

#include <array>

#include "lookup/DestinationLookup.h"

namespace morvane::cli {
namespace {

constexpr FailureKind kOther{"other", 1, "any other failure: a broken response or body"};
constexpr FailureKind kAddress{"address", 3, "the address cannot be requested"};

constexpr std::array kRows{
    FailureKindRow{FailureCause::NameNotFound, {"name-not-found", 6, "the host name was not found"}},
    FailureKindRow{FailureCause::Connection, {"connect", 7, "no connection, or it broke before the answer"}},
    FailureKindRow{FailureCause::TimeLimit, {"timeout", 28, "a time limit ran out"}},
    FailureKindRow{FailureCause::Tls, {"tls", 35, "the secure connection failed"}},
    FailureKindRow{FailureCause::Certificate, {"certificate", 60, "the server's certificate was refused"}},
    FailureKindRow{FailureCause::TlsModule, {"tls-module", 1, "the TLS module is missing or damaged"}},
    FailureKindRow{FailureCause::TooManyRedirects, {"too-many-redirects", 47, "still redirected at request 15"}},
    FailureKindRow{FailureCause::Status, {"http-status", 22, "the server answered with an error status"}},
    FailureKindRow{FailureCause::Address, kAddress},
    FailureKindRow{FailureCause::HttpsOff, {"scheme", 1, "an https address while --https is off"}},
    FailureKindRow{FailureCause::ProxySetting, {"proxy-setting", 1, "the proxy's address cannot be used"}},
    FailureKindRow{FailureCause::ProxyConnection, {"proxy-connect", 7, "no connection to the proxy"}},
    FailureKindRow{FailureCause::ProxyAuth, {"proxy-auth", 56, "the proxy asks for a password, or refused it"}},
    FailureKindRow{FailureCause::ProxyRefused, {"proxy-refused", 56, "the proxy refused the tunnel"}},
    FailureKindRow{FailureCause::Other, kOther},
};

}  // namespace

std::span<const FailureKindRow> FailureKindTable() { return kRows; }

FailureKind KindOfCause(FailureCause cause) {
    for (const FailureKindRow& row : kRows) {
        if (row.cause == cause) return row.kind;
    }
    return kOther;
}

FailureKind KindOfFailure(const std::exception_ptr& failure) {
    if (!failure) return kOther;
    try {
        std::rethrow_exception(failure);
    } catch (const FetchError& e) {
        // A status line without a number is a broken response, not an error status.
        if (e.Cause() == FailureCause::Status && !e.Status()) return kOther;
        return KindOfCause(e.Cause());
    } catch (const AddressTextError&) {
        return kAddress;
    } catch (...) {
        return kOther;
    }
}

}  // namespace morvane::cli
