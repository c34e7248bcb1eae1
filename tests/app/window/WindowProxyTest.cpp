// The window's lookups go through the proxy that Qt names from the environment.
#include <cstdlib>

#include "BoxCloser.h"
#include "WindowFixture.h"
#include "lookup/LookupTestUtil.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackProxy.h"

namespace morvane::test {
namespace {

// http_proxy for the test's life; the window asks Qt, which reads it at each query.
class ProxyVariable {
public:
    explicit ProxyVariable(const std::string& value) { ::setenv("http_proxy", value.c_str(), 1); }
    ~ProxyVariable() { ::unsetenv("http_proxy"); }
    ProxyVariable(const ProxyVariable&) = delete;
    ProxyVariable& operator=(const ProxyVariable&) = delete;
};

// shop.invalid resolves nowhere: the lookup reaches the server only through the proxy.
TEST_F(WindowTest, LookupGoesThroughTheEnvironmentsProxy) {
    LoopbackHttpServer server([](const ReceivedRequest&, int index) {
        return index == 0 ? RedirectReply("/landing") : OkReply("welcome");
    });
    LoopbackProxy proxy;
    const ProxyVariable variable(proxy.Address());
    const std::string shop = "http://shop.invalid:" + std::to_string(server.Port());
    Edit("e1")->setText(QString::fromStdString(shop + "/aff"));
    BoxCloser closer(Edit("e2"));
    Click("bAuto");
    EXPECT_FALSE(closer.seen.shown) << closer.seen.informative.toStdString();
    EXPECT_EQ(Edit("e2")->text().toStdString(), shop + "/landing");
    ASSERT_EQ(proxy.Requests().size(), 2u);
    EXPECT_EQ(TargetOf(proxy.Requests()[0]), shop + "/aff");
}

TEST_F(WindowTest, TheFailureBoxNamesAProxyThatAsksForAPassword) {
    LoopbackProxy proxy({.credentials = std::pair<std::string, std::string>("u", "right")});
    const ProxyVariable variable("http://u:wrong-secret@" + proxy.HostPort());
    Edit("e1")->setText(QStringLiteral("http://shop.invalid/aff"));
    BoxCloser closer(Edit("e2"));
    Click("bAuto");
    ASSERT_TRUE(closer.seen.shown);
    EXPECT_EQ(closer.seen.informative,
              QStringLiteral("プロキシ %1 がユーザー名とパスワードを求めています。プロキシの設定を確かめてください。")
                  .arg(QString::fromStdString(proxy.HostPort())));
    EXPECT_FALSE(closer.seen.informative.contains(QStringLiteral("secret")));
}

}  // namespace
}  // namespace morvane::test
