/*
 * Takes address texts apart, resolves them against a current address and puts them together again.
 * ParseReference does the cutting for SplitAddress, IsAbsoluteAddress and ResolveAddress, and
 * keeps the path whole, because dot segments must be resolved before SplitPath can tell directory
 * from document. ResolveAddress then fills in what the text left out from the current address or
 * from defaults. Nothing here rejects a bad scheme or port; PortValue gives callers the means to
 * check the latter. The functions share no state.
 */
#include "lookup/address/Address.h"

#include <algorithm>
#include <charconv>

#include "lookup/HttpText.h"
#include "lookup/address/RelativePath.h"

namespace morvane {
namespace {

// An address text taken apart (RFC 3986 section 5.2.2's R): the parts it gives, and the path whole.
struct Reference {
    Address parts;  // Directory and Document stay empty
    std::string path;
    bool absolute = false;  // "scheme://"
    bool hasAuthority = false;
};

// Cuts `text` at `at`: returns what follows it (the byte at `at` excluded when `dropMark`) and
// leaves the part before it in `text`.
std::string CutTail(std::string& text, std::size_t at, bool dropMark) {
    // A mark that was not found leaves `text` whole and the tail empty.
    if (at == std::string::npos) return {};
    // With "a?q" cut at 1, the tail is "?q", or "q" when the mark is dropped; `text` becomes "a"
    // either way.
    std::string tail = text.substr(dropMark ? at + 1 : at);
    text.erase(at);
    return tail;
}

[[nodiscard]] bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void SplitHostPort(std::string_view hostPort, Address& out) {
    std::size_t colon = std::string_view::npos;
    if (hostPort.starts_with('[')) {
        const std::size_t close = hostPort.find(']');
        // Colons inside the brackets belong to the IPv6 literal, so only one right after "]"
        // starts a port: "[::1]:81" gives "[::1]" and "81". Without a closing bracket the whole
        // text is the host.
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
    // The last "@" ends the user information, so "u@v:p@h" gives user "u@v", password "p" and host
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
    // Without a slash the directory is empty and the whole path is the document.
    const std::size_t documentAt = slash == std::string_view::npos ? 0 : slash + 1;
    out.Directory = path.substr(0, documentAt);
    out.Document = path.substr(documentAt);
}

// Takes "scheme:" off the front of `rest` when it makes the text absolute ("scheme://") or, as
// RFC 3986 section 5.2.2 allows in its non-strict form, when it equals `currentScheme`.
void TakeScheme(std::string& rest, std::string_view currentScheme, Reference& out) {
    const std::size_t length = SchemeLength(rest);
    if (length == 0) return;
    const std::string_view scheme = std::string_view(rest).substr(0, length);
    out.absolute = std::string_view(rest).substr(length + 1).starts_with("//");
    if (!out.absolute && !EqualsIgnoringCase(scheme, currentScheme)) return;
    if (out.absolute) out.parts.Scheme = scheme;
    // Removes the colon too but leaves the "//", by which ParseReference recognises the authority.
    rest.erase(0, length + 1);
}

// RFC 3986 section 5.2.2's R, with a backslash read as "/" and the query from the first "?".
Reference ParseReference(std::string_view text, std::string_view currentScheme) {
    std::string rest(text);
    // Covers the whole text, so backslashes in the query and fragment change as well.
    std::ranges::replace(rest, '\\', '/');
    Reference ref;
    ref.parts.Fragment = CutTail(rest, rest.find('#'), true);
    TakeScheme(rest, currentScheme, ref);
    ref.parts.Query = CutTail(rest, rest.find('?'), false);
    // A view into `rest`, which must not change from here on.
    std::string_view path = rest;
    ref.hasAuthority = path.starts_with("//");
    if (ref.hasAuthority) {
        path.remove_prefix(2);
        const std::size_t slash = path.find('/');
        SplitAuthority(path.substr(0, slash), ref.parts);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    ref.path = path;
    return ref;
}

[[nodiscard]] std::string DefaultPort(std::string_view scheme) {
    if (EqualsIgnoringCase(scheme, "http")) return "80";
    if (EqualsIgnoringCase(scheme, "https")) return "443";
    return {};
}

// A port that a relative address keeps: a number other than 0, 80 and 443.
[[nodiscard]] bool IsKeptPort(std::string_view port) {
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The comparison is by value, so "080" is not kept either. Trailing characters or a number too
    // large for the type also fail.
    return !port.empty() && error == std::errc() && end == port.data() + port.size() && value != 0 && value != 80 &&
           value != 443;
}

// RFC 3986 section 5.2.2, the branch of a reference without authority: the path and query that
// the target takes from the current address and the reference.
[[nodiscard]] std::string TargetPath(const Address& current, const Reference& ref) {
    // An empty path with a query, such as "?r", keeps the current document; with no query it asks
    // for the directory alone. The current query is not carried over in either case.
    if (ref.path.empty()) return ref.parts.Query.empty() ? current.Directory : current.Directory + current.Document;
    if (ref.path.starts_with('/')) return RemoveDotSegments(ref.path);
    return RemoveDotSegments(MergePaths(current.Directory + current.Document, ref.path));
}

}  // namespace

std::size_t SchemeLength(std::string_view text) {
    if (text.empty() || !IsAsciiLetter(text[0])) return 0;
    // The iterator points into the bytes of `text` itself, so its distance from text.begin()
    // counts the first letter too: "http:" gives 4.
    const auto end = std::ranges::find_if_not(text.substr(1), [](char c) {
        return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
    return end != text.end() && *end == ':' ? static_cast<std::size_t>(end - text.begin()) : 0;
}

Address SplitAddress(std::string_view text) {
    // With no current scheme to equal, "http:x" stays a path here.
    Reference ref = ParseReference(text, {});
    SplitPath(ref.path, ref.parts);
    return ref.parts;
}

bool IsAbsoluteAddress(std::string_view text) { return ParseReference(text, {}).absolute; }

Address ResolveAddress(const Address& current, std::string_view text, bool keepHttps) {
    Reference ref = ParseReference(text, current.Scheme);
    // Must come before the move below, since TargetPath still reads the reference's query.
    const std::string path = ref.hasAuthority ? RemoveDotSegments(ref.path) : TargetPath(current, ref);
    Address next = std::move(ref.parts);
    if (!ref.absolute) {
        const bool secure = keepHttps && EqualsIgnoringCase(current.Scheme, "https");
        next.Scheme = secure ? current.Scheme : "http";
    }
    // Host and user information are taken over together, so a text that names another host does
    // not inherit the current user name and password.
    if (!ref.hasAuthority) {
        next.UserName = current.UserName;
        next.Password = current.Password;
        next.Host = current.Host;
    }
    if (next.Port.empty()) {
        // An authority with an empty host, as in "//:/x", counts as naming none. With current port
        // 8080, "/x" keeps 8080 while "//g/x" gets the default of its scheme.
        const bool namesHost = ref.hasAuthority && !next.Host.empty();
        next.Port = !namesHost && IsKeptPort(current.Port) ? current.Port : DefaultPort(next.Scheme);
    }
    // Guarantees a directory of at least "/" where the path came out empty.
    SplitPath(path.empty() ? "/" : path, next);
    return next;
}

std::string AddressText(const Address& address) {
    std::string text = address.Scheme;
    text.append("://").append(address.Host);
    if (!address.Port.empty()) text.append(":").append(address.Port);
    return text.append(address.Directory).append(address.Document).append(address.Query);
}

std::string DestinationText(const Address& address) {
    const std::optional<std::uint16_t> port = PortValue(address.Port);
    const std::string usual = DefaultPort(address.Scheme);
    // Comparing values lets "0080" count as 80 for http. A port that is no valid number is shown
    // as it stands.
    if (!port || usual.empty() || std::to_string(*port) != usual) return AddressText(address);
    Address shown = address;
    shown.Port.clear();
    return AddressText(shown);
}

std::optional<std::uint16_t> PortValue(std::string_view port) {
    if (port.empty() || !std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    // For a text of zeros alone the search finds nothing, and the minimum turns that into an empty
    // view, which is refused below.
    const std::string_view significant = port.substr(std::min(port.find_first_not_of('0'), port.size()));
    // At most five digits remain for stoi, so it cannot overflow; 70000 passes here and fails the
    // range check.
    if (significant.empty() || significant.size() > 5) return std::nullopt;
    const int value = std::stoi(std::string(significant));
    if (value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace morvane
