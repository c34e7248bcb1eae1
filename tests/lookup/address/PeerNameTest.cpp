/*
 * Checks how a host is classified before a TLS connection: as a numeric address, rewritten in its
 * usual form, or as a name without its final dot. TlsPeerNameOf gives the text and the verdict,
 * and Ipv4Literal gives the IPv4 value in network byte order or nothing.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "lookup/address/PeerName.h"

namespace morvane {
namespace {

TEST(PeerName, AddressesInEveryFormTheResolverTakesAndNamesWithoutTheirFinalDot) {
    struct Case {
        int line;
        std::string_view host, name;
        bool isAddress;
    };
    // The last part fills the bytes that remain, so "127.1" is 127.0.0.1. A leading "0" means
    // octal: "0177" is 127, but "08" is no number, so that host is a name. Just one final dot is
    // removed, and a lone "." stays.
    const Case cases[] = {
        {__LINE__, "127.0.0.1", "127.0.0.1", true},
        {__LINE__, "127.1", "127.0.0.1", true},
        {__LINE__, "127.0.1", "127.0.0.1", true},
        {__LINE__, "2130706433", "127.0.0.1", true},
        {__LINE__, "0x7f000001", "127.0.0.1", true},
        {__LINE__, "0x7F.0.0.1", "127.0.0.1", true},
        {__LINE__, "0177.0.0.1", "127.0.0.1", true},
        {__LINE__, "0", "0.0.0.0", true},
        {__LINE__, "4294967295", "255.255.255.255", true},
        {__LINE__, "::1", "::1", true},
        {__LINE__, "0:0:0:0:0:0:0:1", "::1", true},
        {__LINE__, "::ffff:127.0.0.1", "::ffff:127.0.0.1", true},
        {__LINE__, "fe80::1%lo", "fe80::1%lo", true},
        // Not addresses to the resolver: names, checked and sent as such.
        {__LINE__, "4294967296", "4294967296", false},
        {__LINE__, "256.0.0.1", "256.0.0.1", false},
        {__LINE__, "1.2.3.4.5", "1.2.3.4.5", false},
        {__LINE__, "127.0.0.1.", "127.0.0.1", false},
        {__LINE__, "0x", "0x", false},
        {__LINE__, "08.0.0.1", "08.0.0.1", false},
        {__LINE__, "127.0.0.1 x", "127.0.0.1 x", false},
        {__LINE__, "127.0.0.1\t", "127.0.0.1\t", false},
        {__LINE__, "1..2", "1..2", false},
        {__LINE__, "cafe", "cafe", false},
        {__LINE__, "example.test.", "example.test", false},
        {__LINE__, "example.test..", "example.test.", false},
        {__LINE__, "Example.Test", "Example.Test", false},
        {__LINE__, ".", ".", false},
        {__LINE__, "", "", false},
        {__LINE__, "xn--fsq.test.", "xn--fsq.test", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const TlsPeerName peer = TlsPeerNameOf(c.host);
        EXPECT_EQ(peer.Name, c.name);
        EXPECT_EQ(peer.IsAddress, c.isAddress);
        // The IPv6 rows are addresses too, but hold a colon, so Ipv4Literal must return nothing
        // for them.
        EXPECT_EQ(Ipv4Literal(c.host).has_value(), c.isAddress && c.host.find(':') == std::string_view::npos);
    }
}

// The same verdict as the system's resolver (inet_aton with nothing after the address).
TEST(PeerName, Ipv4LiteralAgreesWithTheResolversForm) {
    EXPECT_EQ(Ipv4Literal("10.1"), htonl(0x0a000001));
    EXPECT_EQ(Ipv4Literal("10.1.2"), htonl(0x0a010002));
    EXPECT_EQ(Ipv4Literal("0xa.0x1.0x2.0x3"), htonl(0x0a010203));
    EXPECT_EQ(Ipv4Literal("012.1"), htonl(0x0a000001));
    // After "10." three bytes remain, which hold at most 16777215 (0xffffff); one more is refused
    // rather than wrapped.
    EXPECT_FALSE(Ipv4Literal("10.16777216"));
    EXPECT_EQ(Ipv4Literal("10.16777215"), htonl(0x0affffff));
}

}  // namespace
}  // namespace morvane
