/*
 * Takes address texts apart, resolves them against a current address and puts them together again.
 * Split does the cutting for both SplitAddress and ResolveAddress, and also reports whether "://"
 * was found, which decides what ResolveAddress takes over from the current address. Parts keep
 * their own marks where AddressText relies on it: the query holds its "?" and the directory its
 * slashes, so they are simply joined.
 */
#include "lookup/Address.h"

#include <algorithm>
#include <charconv>

#include "link/TextReplace.h"
#include "lookup/HttpText.h"
#include "lookup/RelativePath.h"

namespace morvane {
namespace {

constexpr std::string_view kSchemeMark = "://";

// Cuts `text` at the first `mark`: returns what follows it (mark excluded when `dropMark`) and
// leaves the part before it in `text`.
std::string CutTail(std::string& text, std::size_t at, bool dropMark) {
    // Callers pass the result of a find straight in; with no mark the text stays whole and the
    // tail is empty.
    if (at == std::string::npos) return {};
    std::string tail = text.substr(dropMark ? at + 1 : at);
    text.erase(at);
    return tail;
}

// The colons inside an IPv6 literal are not port marks, so after "[" only a colon right behind "]"
// counts: "[::1]:81" gives host "[::1]" and port "81".
void SplitHostPort(std::string_view hostPort, Address& out) {
    std::size_t colon = std::string_view::npos;
    if (hostPort.starts_with('[')) {
        const std::size_t close = hostPort.find(']');
        if (close != std::string_view::npos && close + 1 < hostPort.size() && hostPort[close + 1] == ':') {
            colon = close + 1;
        }
    } else {
        colon = hostPort.find(':');
    }
    out.Host = hostPort.substr(0, colon);
    if (colon != std::string_view::npos) out.Port = hostPort.substr(colon + 1);
}

void SplitAuthority(std::string_view authority, Address& out) {
    // The last "@" divides, so a password may hold one: "u:p@q@h" gives password "p@q" and host
    // "h".
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view user = authority.substr(0, at);
        const std::size_t colon = user.find(':');
        out.UserName = user.substr(0, colon);
        if (colon != std::string_view::npos) out.Password = user.substr(colon + 1);
        authority.remove_prefix(at + 1);
    }
    SplitHostPort(authority, out);
}

void SplitPath(std::string_view path, Address& out) {
    const std::size_t slash = path.rfind('/');
    const std::size_t documentAt = slash == std::string_view::npos ? 0 : slash + 1;
    out.Directory = path.substr(0, documentAt);
    out.Document = path.substr(documentAt);
}

[[nodiscard]] std::string DefaultPort(std::string_view scheme) {
    if (EqualsIgnoringCase(scheme, "http")) return "80";
    if (EqualsIgnoringCase(scheme, "https")) return "443";
    return {};
}

// A port that a relative address keeps: a number other than 0, 80 and 443.
[[nodiscard]] bool IsKeptPort(std::string_view port) {
    // The whole text must be a number: "81x" fails the end test and a value too large sets the
    // error. Comparing numbers, not text, means "0443" is not kept either.
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    return !port.empty() && error == std::errc() && end == port.data() + port.size() && value != 0 && value != 80 &&
           value != 443;
}

struct SplitResult {
    Address parts;
    bool absolute = false;  // "://" stands before the query and the fragment
};

SplitResult Split(std::string_view text) {
    std::string rest(text);
    // Must come before any search, so that "http:\\h\a" is seen to have a "://".
    std::ranges::replace(rest, '\\', '/');
    SplitResult result;
    Address& out = result.parts;
    // The fragment goes first, so a "?" inside it starts no query: "a#b?c" has the fragment "b?c"
    // and an empty query.
    out.Fragment = CutTail(rest, rest.find('#'), true);
    const std::size_t question = rest.find('?');
    out.Query = CutTail(rest, question != std::string::npos ? question : rest.find('='), false);
    // A view into `rest`, which must not change from here on.
    std::string_view path = rest;
    const std::size_t mark = path.find(kSchemeMark);
    result.absolute = mark != std::string_view::npos;
    if (result.absolute) {
        out.Scheme = path.substr(0, mark);
        path.remove_prefix(mark + kSchemeMark.size());
        const std::size_t slash = path.find('/');
        SplitAuthority(path.substr(0, slash), out);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    SplitPath(path, out);
    return result;
}

}  // namespace

Address SplitAddress(std::string_view text) { return Split(text).parts; }

Address ResolveAddress(const Address& current, std::string_view text, bool keepHttps) {
    auto [next, absolute] = Split(text);
    if (!absolute) {
        next.UserName = current.UserName;
        next.Password = current.Password;
        next.Host = current.Host;
    }
    // The scheme has to be settled before the port, because DefaultPort looks at it.
    if (next.Scheme.empty()) {
        const bool secure = !absolute && keepHttps && EqualsIgnoringCase(current.Scheme, "https");
        next.Scheme = secure ? current.Scheme : "http";
    }
    if (next.Port.empty()) {
        const bool namesHost = absolute && !next.Host.empty();
        // A current port of 443 is not carried over: when the scheme falls back to "http", the
        // port becomes "80" with it.
        next.Port = !namesHost && IsKeptPort(current.Port) ? current.Port : DefaultPort(next.Scheme);
    }
    if (absolute && next.Directory.empty()) {
        next.Directory.push_back('/');  // empty here
    } else if (!next.Directory.starts_with('/')) {
        // Only a relative text gets here, since the path of an absolute one is either empty or
        // begins with "/".
        next.Directory = MergeDirectory(current.Directory, next.Directory, next.Document);
    }
    return next;
}

std::string AddressText(const Address& address) {
    std::string text = address.Scheme;
    text.append("://").append(address.Host);
    if (!address.Port.empty()) text.append(":").append(address.Port);
    return text.append(address.Directory).append(address.Document).append(address.Query);
}

std::string DestinationText(const Address& address) {
    if (address.Port != "443" || !EqualsIgnoringCase(address.Scheme, "https")) {
        return StringAllReplace(AddressText(address), ":80", "");
    }
    Address shown = address;
    // With the port empty, AddressText leaves out its colon too. An http address on port 443 does
    // not come this way and keeps the port.
    shown.Port.clear();
    return StringAllReplace(AddressText(shown), ":80", "");
}

}  // namespace morvane
