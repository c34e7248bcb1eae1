/*
 * Checks the parsing of a Strict-Transport-Security header value and how a store of such policies
 * answers for a host name. The parser runs alone over a table of values. The store is fed through
 * Note and asked through Applies; both take the time as an argument, so expiry is tested without
 * waiting.
 */
#include <gtest/gtest.h>

#include "lookup/state/HstsStore.h"

namespace morvane {
namespace {

using namespace std::chrono;

const sys_seconds kNow = sys_days(2026y / December / 15);

TEST(ParseHstsPolicy, ReadsTheDirectives) {
    struct Case {
        int line;
        std::string_view value;
        std::optional<long long> maxAge;  // none: the header is ignored
        bool subDomains;
    };
    // An age too large to hold is capped, not rejected: the long row of nines must give 100 * 366
    // * 24 * 3600 = 3162240000 seconds. A repeated directive rejects the whole value, while empty
    // and unknown ones are skipped.
    const Case cases[] = {
        {__LINE__, "max-age=31536000", 31536000, false},
        {__LINE__, "Max-Age=\"60\"; includeSubDomains", 60, true},
        {__LINE__, " includesubdomains ;max-age = 0 ; preload", 0, true},
        {__LINE__, "max-age=60;;unknown=\"x;y\"", 60, false},
        {__LINE__, "max-age=99999999999999999999999", 100LL * 366 * 24 * 3600, false},
        {__LINE__, "", std::nullopt, false},
        {__LINE__, "includeSubDomains", std::nullopt, false},
        {__LINE__, "max-age", std::nullopt, false},
        {__LINE__, "max-age=-1", std::nullopt, false},
        {__LINE__, "max-age=1x", std::nullopt, false},
        {__LINE__, "max-age=1; max-age=2", std::nullopt, false},
        {__LINE__, "max-age=1; includeSubDomains; includeSubDomains", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto policy = ParseHstsPolicy(c.value);
        // ASSERT ends the test on a mismatch, because the lines below read both optionals.
        ASSERT_EQ(policy.has_value(), c.maxAge.has_value());
        if (!policy) continue;
        EXPECT_EQ(policy->MaxAge.count(), *c.maxAge);
        EXPECT_EQ(policy->IncludeSubDomains, c.subDomains);
    }
}

TEST(HstsStore, AppliesToTheHostItsSubdomainsWhenAskedAndUntilItExpires) {
    HstsStore store;
    store.Note("Shop.Example", "max-age=60", kNow);
    store.Note("cdn.example", "max-age=60; includeSubDomains", kNow);
    store.Note("127.0.0.1", "max-age=60", kNow);
    store.Note("[::1]", "max-age=60", kNow);
    store.Note("bad.example", "max-age=x", kNow);
    store.Note("dot.example.", "max-age=60; includeSubDomains", kNow);
    struct Case {
        int line;
        std::string_view host;
        bool want;
    };
    // A subdomain match needs a whole label, so xcdn.example is not covered by cdn.example. One
    // final dot makes no difference, in Note or in Applies, but two do.
    const Case cases[] = {
        {__LINE__, "shop.example", true}, {__LINE__, "SHOP.EXAMPLE", true},    {__LINE__, "www.shop.example", false},
        {__LINE__, "cdn.example", true},  {__LINE__, "a.b.cdn.example", true}, {__LINE__, "xcdn.example", false},
        {__LINE__, "example", false},     {__LINE__, "127.0.0.1", false},      {__LINE__, "[::1]", false},
        {__LINE__, "bad.example", false},     {__LINE__, "shop.example.", true},   {__LINE__, "x.cdn.example.", true},
        {__LINE__, "dot.example", true},      {__LINE__, "x.dot.example.", true},  {__LINE__, "shop.example..", false},
        {__LINE__, ".", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(store.Applies(c.host, kNow), c.want);
    }
    // The end is exclusive: after exactly 60 seconds a max-age of 60 no longer holds.
    EXPECT_FALSE(store.Applies("shop.example", kNow + seconds(60)));
    // A zero age ends the policy noted earlier for that host and leaves the others alone.
    store.Note("cdn.example", "max-age=0", kNow);
    EXPECT_FALSE(store.Applies("cdn.example", kNow));
    EXPECT_TRUE(store.Applies("shop.example", kNow));
}

TEST(HstsStore, HoldsABoundedNumberOfHosts) {
    HstsStore store;
    // The <= notes one host more than the store holds, and h0 has the shortest age, 1000 seconds.
    for (std::size_t i = 0; i <= HstsStore::kMaxHosts; ++i) {
        store.Note("h" + std::to_string(i) + ".example", "max-age=" + std::to_string(1000 + i), kNow);
    }
    EXPECT_FALSE(store.Applies("h0.example", kNow));  // expired first, so went first
    EXPECT_TRUE(store.Applies("h1.example", kNow));
    EXPECT_TRUE(store.Applies("h" + std::to_string(HstsStore::kMaxHosts) + ".example", kNow));
}

}  // namespace
}  // namespace morvane
