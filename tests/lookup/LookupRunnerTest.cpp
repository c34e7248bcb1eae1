#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "LookupTestUtil.h"
#include "lookup/DestinationLookup.h"
#include "lookup/LookupRunner.h"

namespace morvane {
namespace {

using test::HeaderOf;
using test::HttpReply;
using test::LoopbackHttpServer;
using test::ReceivedRequest;
using test::TargetOf;

// Hands out `addresses` one by one, as `next` does.
struct Feed {
    std::vector<std::string> addresses;
    std::size_t taken = 0;
    std::optional<std::string> operator()() {
        if (taken == addresses.size()) return std::nullopt;
        return addresses[taken++];
    }
};

// Runs `addresses` and returns every outcome in the order delivered.
std::vector<LookupOutcome> RunAll(std::vector<std::string> addresses, int jobs) {
    RunnerOptions options;
    options.Jobs = jobs;
    std::vector<LookupOutcome> outcomes;
    Feed feed{std::move(addresses)};
    LookupRunner(options).Run(std::ref(feed), [&](LookupOutcome&& o) { outcomes.push_back(std::move(o)); });
    return outcomes;
}

std::string FailureText(const LookupOutcome& outcome) {
    if (!outcome.Failure) return "(none)";
    try {
        std::rethrow_exception(outcome.Failure);
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Holds the answer to one request until another has arrived (or a generous time passed, so that
// a runner without concurrency fails the check rather than hangs).
class Gate {
public:
    void Open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void Wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(5), [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// /gN/start redirects to /gN/dir/; every other target answers 200. A relative address resolves
// against the lookup before it in its own group, whichever worker runs it.
TEST(LookupRunner, RelativeAddressesRunAfterTheirGroupsAbsoluteOne) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        const std::string target = TargetOf(r);
        if (target.ends_with("/start")) return test::RedirectReply(target.substr(0, target.size() - 5) + "dir/");
        return test::OkReply("page");
    });
    const std::string base = server.Url("");
    for (int jobs : {1, 2, 4}) {
        SCOPED_TRACE(jobs);
        std::vector<std::string> input, want;
        for (int g = 0; g < 12; ++g) {
            const std::string dir = base + "/g" + std::to_string(g) + "/";
            input.insert(input.end(), {dir + "start", "a", "../up", "", "b?q=" + std::to_string(g)});
            want.insert(want.end(), {dir + "dir/", dir + "dir/a", dir + "up", dir, dir + "b?q=" + std::to_string(g)});
        }
        const std::vector<LookupOutcome> outcomes = RunAll(input, jobs);
        ASSERT_EQ(outcomes.size(), input.size());
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(outcomes[i].Index, i);
            EXPECT_EQ(outcomes[i].Address, input[i]);
            EXPECT_EQ(outcomes[i].Destination.value_or("(failed: " + FailureText(outcomes[i]) + ")"), want[i]);
        }
    }
}

// The first lookup cannot end before the fourth group's request has come, so the run must run
// groups at once, and still deliver the first outcome first.
TEST(LookupRunner, DeliversInInputOrderWhileLaterGroupsFinishFirst) {
    Gate fourthArrived;
    std::mutex answeredMutex;
    std::vector<std::string> answered;  // in the order the handlers answered
    const auto noteAnswered = [&](const std::string& target) {
        std::lock_guard lock(answeredMutex);
        answered.push_back(target);
    };
    LoopbackHttpServer server([&](const ReceivedRequest& r, int) {
        const std::string target = TargetOf(r);
        if (target == "/0") fourthArrived.Wait();
        noteAnswered(target);  // before the gate opens, so /3 is noted ahead of /0
        if (target == "/3") fourthArrived.Open();
        return test::OkReply("page");
    });
    std::vector<std::string> input;
    for (int i = 0; i < 8; ++i) input.push_back(server.Url("/" + std::to_string(i)));
    std::vector<std::size_t> order;
    RunnerOptions options;
    options.Jobs = 4;
    Feed feed{input};
    LookupRunner(options).Run(std::ref(feed), [&](LookupOutcome&& o) {
        EXPECT_TRUE(o.Destination) << FailureText(o);
        order.push_back(o.Index);
    });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    // Run one at a time, /0 would wait out its gate and be answered before /3 was even asked.
    std::lock_guard lock(answeredMutex);
    const auto third = std::ranges::find(answered, "/3");
    const auto first = std::ranges::find(answered, "/0");
    ASSERT_NE(first, answered.end());
    EXPECT_LT(third, first) << "the fourth lookup was answered after the first: no two ran at once";
}

// Each group is a new visitor: a cookie set in one group goes back within it and nowhere else;
// with one job the one client keeps it, as the window does.
TEST(LookupRunner, CookiesStayWithinTheirGroupWhenJobsRunAtOnce) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        const std::string target = TargetOf(r);
        if (target.ends_with("/set")) {
            return test::OkReply("", "Set-Cookie: v=" + target.substr(1, target.size() - 5) + "; Path=/\r\n");
        }
        return test::OkReply("page");
    });
    struct Case {
        int line;
        int jobs;
        bool carriesOver;
    };
    const Case cases[] = {{__LINE__, 1, true}, {__LINE__, 2, false}, {__LINE__, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::size_t before = server.Requests().size();
        std::vector<std::string> input;
        for (int g = 0; g < 6; ++g) {
            input.push_back(server.Url("/g" + std::to_string(g) + "/set"));
            input.push_back("/g" + std::to_string(g) + "/check");
            input.push_back(server.Url("/g" + std::to_string(g) + "/fresh"));
        }
        (void)RunAll(input, c.jobs);
        const std::vector<ReceivedRequest> requests = server.Requests();
        ASSERT_EQ(requests.size() - before, input.size());
        for (std::size_t i = before; i < requests.size(); ++i) {
            const std::string target = TargetOf(requests[i]);
            SCOPED_TRACE(target);
            const std::string group = target.substr(1, target.find('/', 1) - 1);
            std::string want = "(any)";
            if (target.ends_with("/check")) {
                want = "v=" + group;
            } else if (!c.carriesOver) {
                want = "(none)";
            } else if (target == "/g3/fresh") {
                want = "v=g3";
            }
            if (want != "(any)") {
                EXPECT_EQ(HeaderOf(requests[i], "Cookie"), want);
            }
        }
    }
}

// While the first lookup is held, the others finish and wait for it: the input is read no
// further than 4 K addresses ahead of what was delivered.
TEST(LookupRunner, ReadsNoFurtherThanTheWindowAhead) {
    for (int jobs : {2, 3}) {
        SCOPED_TRACE(jobs);
        const std::size_t window = 4 * static_cast<std::size_t>(jobs);
        Gate othersDone;
        std::atomic<std::size_t> answered{0};
        LoopbackHttpServer server([&](const ReceivedRequest& r, int) {
            if (TargetOf(r) == "/0") {
                othersDone.Wait();
            } else if (++answered == window - 1) {
                othersDone.Open();
            }
            return test::OkReply("page");
        });
        std::atomic<std::size_t> taken{0}, delivered{0}, widest{0};
        auto next = [&]() -> std::optional<std::string> {
            if (taken == 200) return std::nullopt;
            const std::size_t ahead = ++taken - delivered;
            widest = std::max(widest.load(), ahead);
            return server.Url("/" + std::to_string(taken - 1));
        };
        RunnerOptions options;
        options.Jobs = jobs;
        LookupRunner(options).Run(next, [&](LookupOutcome&&) { ++delivered; });
        EXPECT_EQ(delivered, 200u);
        EXPECT_EQ(widest, window);
    }
}

// A refused item is reported in its place with its own failure and never requested.
TEST(LookupRunner, RefusedInputKeepsItsPlaceAndIsNeverRequested) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply("page"); });
    for (int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        const std::size_t before = server.Requests().size();
        const std::vector<RunnerInput> input = {
            {server.Url("/a/"), nullptr},
            {"x", std::make_exception_ptr(std::runtime_error("refused"))},
            {server.Url("/b/"), nullptr},
            {"c", nullptr},
        };
        std::size_t taken = 0;
        std::vector<LookupOutcome> outcomes;
        RunnerOptions options;
        options.Jobs = jobs;
        LookupRunner(options).RunInputs(
            [&]() -> std::optional<RunnerInput> {
                return taken < input.size() ? std::optional(input[taken++]) : std::nullopt;
            },
            [&](LookupOutcome&& o) { outcomes.push_back(std::move(o)); });
        ASSERT_EQ(outcomes.size(), 4u);
        EXPECT_EQ(outcomes[1].Address, "x");
        EXPECT_EQ(FailureText(outcomes[1]), "refused");
        EXPECT_EQ(outcomes[3].Destination.value_or("(failed)"), server.Url("/b/c"));
        std::vector<std::string> targets;
        for (std::size_t i = before; i < server.Requests().size(); ++i) targets.push_back(TargetOf(server.Requests()[i]));
        std::ranges::sort(targets);
        EXPECT_EQ(targets, (std::vector<std::string>{"/a/", "/b/", "/b/c"}));
    }
}

// A failure of the input or of the delivery ends the run with it; what was read before an input
// failure is still delivered.
TEST(LookupRunner, AFailingInputOrDeliveryEndsTheRunWithItsError) {
    LoopbackHttpServer server([](const ReceivedRequest&, int) { return test::OkReply("page"); });
    struct Case {
        int line;
        int jobs;
        bool inputFails;
        std::size_t wantDelivered;
    };
    const Case cases[] = {
        {__LINE__, 1, true, 5}, {__LINE__, 4, true, 5}, {__LINE__, 1, false, 3}, {__LINE__, 4, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::size_t taken = 0, delivered = 0;
        auto next = [&]() -> std::optional<std::string> {
            if (c.inputFails && taken == 5) throw std::runtime_error("input broke");
            if (taken == 50) return std::nullopt;
            return server.Url("/" + std::to_string(taken++));
        };
        auto deliver = [&](LookupOutcome&& o) {
            EXPECT_EQ(o.Index, delivered);
            if (!c.inputFails && delivered == 2) throw std::runtime_error("output broke");
            ++delivered;
        };
        RunnerOptions options;
        options.Jobs = c.jobs;
        try {
            LookupRunner(options).Run(next, deliver);
            ADD_FAILURE() << "the run ended without the failure";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.inputFails ? "input broke" : "output broke");
        }
        EXPECT_EQ(delivered + (c.inputFails ? 0 : 1), c.wantDelivered);
    }
}

// A new visitor keeps the client's connection but none of the old visitor's cookies or address.
TEST(HttpClient, ForgetVisitorDropsCookiesAndTheCurrentAddressButKeepsTheConnection) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        if (TargetOf(r) == "/d/set") return test::OkReply("", "Set-Cookie: v=1; Path=/\r\n");
        return test::OkReply("page");
    });
    HttpClient client;
    ASSERT_EQ(LookUpDestination(client, server.Url("/d/set")), server.Url("/d/set"));
    client.ForgetVisitor();
    EXPECT_EQ(client.CurrentAddress(), Address());
    ASSERT_EQ(LookUpDestination(client, server.Url("/d/again")), server.Url("/d/again"));
    const std::vector<ReceivedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(HeaderOf(requests[1], "Cookie"), "(none)");
    EXPECT_EQ(requests[1].connection, 0);
}

}  // namespace
}  // namespace morvane
