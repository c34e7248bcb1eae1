/*
 * Writes the text of GET and CONNECT requests and decides whether an address may be requested at
 * all. AppendEncoded does the percent-encoding for the path, the target and EncodeForTarget alike,
 * so a path compared with cookies has the same bytes as the one sent. CheckRequestable has to pass
 * before BuildRequest is called: the builder checks nothing itself, and the encoding leaves
 * control bytes as they are.
 */
#include "lookup/http/HttpRequest.h"

#include <algorithm>
#include <cstdint>

#include "lookup/FetchError.h"
#include "lookup/HttpSettings.h"
#include "lookup/HttpText.h"

namespace morvane {
namespace {

[[nodiscard]] bool HasControlByte(std::string_view text) {
    return std::ranges::any_of(text, [](char c) {
        // Where char is signed, a byte from 0x80 up is negative and would count as below 0x20, so
        // that any UTF-8 address would be refused; the cast prevents this.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// "%" is not in this set, so an address that is already encoded is not encoded twice: "%20" stays
// "%20".
[[nodiscard]] bool MayNotStandInATarget(unsigned char u) {
    return u == ' ' || u >= 0x80 || u == '"' || u == '<' || u == '>' || u == '^' || u == '`' || u == '{' || u == '|' ||
           u == '}';
}

void AppendEncoded(std::string& target, std::string_view bytes) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (!MayNotStandInATarget(u)) {
            target += c;
            continue;
        }
        // The high four bits give the first digit, the low four the second: "|" is 0x7C and
        // becomes "%7C".
        target += '%';
        target += kHex[u >> 4];
        target += kHex[u & 0x0F];
    }
}

// RFC 4648 section 4, with padding.
[[nodiscard]] std::string Base64(std::string_view bytes) {
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    encoded.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            // Missing bytes of the last group count as zero, so the shifts below are the same for
            // one, two or three bytes.
            group = group << 8 | (k < count ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // `count` bytes fill `count` + 1 letters, the rest is padding: "a:" gives the group
            // 0x613A00, whose six-bit values 24, 19 and 40 are "YTo", then "=".
            encoded += k <= count ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
        }
    }
    return encoded;
}

}  // namespace

std::string EncodeForTarget(std::string_view bytes) {
    std::string encoded;
    encoded.reserve(bytes.size());
    AppendEncoded(encoded, bytes);
    return encoded;
}

std::string RequestPath(const Address& address) {
    std::string path;
    path.reserve(address.Directory.size() + address.Document.size());
    // Nothing is put between the two parts: the directory brings its own final "/", as the query
    // brings its "?".
    AppendEncoded(path, address.Directory);
    AppendEncoded(path, address.Document);
    return path;
}

std::string RequestTarget(const Address& address) {
    std::string target = RequestPath(address);
    AppendEncoded(target, address.Query);
    return target;
}

std::string HostHeaderValue(const Address& address) {
    const std::uint16_t usual = EqualsIgnoringCase(address.Scheme, "https") ? 443 : 80;
    const std::optional<std::uint16_t> port = PortValue(address.Port);
    if (!port) return address.Host + ':' + address.Port;  // never requested: CheckRequestable refuses it
    return *port == usual ? address.Host : address.Host + ':' + std::to_string(*port);
}

void CheckRequestable(const Address& address, bool httpsAllowed) {
    // Comes first because the messages further down quote the scheme and the port, which must not
    // carry a control byte into them.
    if (HasControlByte(AddressText(address))) throw FetchError("a control byte in the address", FailureCause::Address);
    if (!httpsAllowed && EqualsIgnoringCase(address.Scheme, "https"))
        throw FetchError("https is not allowed", FailureCause::HttpsOff);
    // An empty port is told apart from a malformed one, so that the message can name the scheme as
    // the cause.
    if (address.Port.empty())
        throw FetchError("unknown scheme \"" + address.Scheme + "\" and no port", FailureCause::Address);
    if (!PortValue(address.Port)) throw FetchError("the port is not a number: " + address.Port, FailureCause::Address);
    if (address.Host.empty() || address.Host == "[]")
        throw FetchError("the address names no host", FailureCause::Address);
}

std::string BuildRequest(const Address& address, std::string_view cookies, const RequestRoute& route) {
    std::string request;
    request.reserve(256 + cookies.size());
    request.append("GET ");
    if (route.ViaProxy) request.append("http://").append(HostHeaderValue(address));
    request.append(RequestTarget(address)).append(" HTTP/").append(http::kProtocolVersion);
    // Each header begins with the CR LF that ends the line before it, so an optional header can be
    // left out without leaving an empty line, which would end the request early.
    request.append("\r\nContent-Type: ").append(http::kContentType);
    request.append("\r\nHost: ").append(HostHeaderValue(address));
    request.append("\r\nAccept: ").append(http::kAccept);
    request.append("\r\nUser-Agent: ").append(http::kUserAgent);
    if (!cookies.empty()) request.append("\r\nCookie: ").append(cookies);
    if (!route.ProxyAuthorization.empty()) request.append("\r\nProxy-Authorization: ").append(route.ProxyAuthorization);
    request.append("\r\n\r\n");
    return request;
}

std::string BuildConnectRequest(std::string_view host, std::uint16_t port, std::string_view proxyAuthorization) {
    // The port is written even when it is the usual one, unlike in HostHeaderValue.
    const std::string authority = std::string(host) + ':' + std::to_string(port);
    std::string request = "CONNECT " + authority + " HTTP/" + std::string(http::kProtocolVersion);
    request.append("\r\nHost: ").append(authority);
    request.append("\r\nUser-Agent: ").append(http::kUserAgent);
    if (!proxyAuthorization.empty()) request.append("\r\nProxy-Authorization: ").append(proxyAuthorization);
    request.append("\r\n\r\n");
    return request;
}

// The receiver splits at the first ":", so `user` may not hold one, while `password` may.
std::string BasicAuthorization(std::string_view user, std::string_view password) {
    return "Basic " + Base64(std::string(user) + ':' + std::string(password));
}

}  // namespace morvane
