#include <gtest/gtest.h>

#include "lookup/DestinationLookup.h"
#include "support/LoopbackHttpServer.h"

namespace morvane {
namespace {

using test::HttpReply;
using test::LoopbackHttpServer;
using test::ReceivedRequest;

TEST(Fetch, FollowsRedirectsToTheLastAddress) {
    LoopbackHttpServer server([](const ReceivedRequest& r, int) {
        if (r.bytes.starts_with("GET /a ")) return test::RedirectReply("/b");
        return test::OkReply("done");
    });
    HttpClient client;
    EXPECT_EQ(LookUpDestination(client, server.Url("/a")), "http://" + server.HostPort() + "/b");
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Connections(), 1);
}

}  // namespace
}  // namespace morvane
