// A database reached through an AWS SSM session of a fake aws script, which reports the port
// of a loopback relay to the PostgreSQL test server; the session's end and its restart.
#include <gtest/gtest.h>

#include "../dbclient/server_fixture.h"
#include "dbclient/core/loopback_relay.h"
#include "dbclient/core/workspace.h"
#include "dbclient/net/ssm_tunnel.h"
#include "dbclient/net/tcp_dial.h"
#include "fake_aws.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using testing::FakeAws;

// The route's request through the tunnel the fake serves: "db.internal:5432" seen from the
// target, the test server's port here.
TEST(SSMTunnelServer, QueriesRunThroughTheSessionAndItRestartsAfterItEnds) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  const size_t at = url.find('@') + 1;
  const std::string pgAddr = url.substr(at, url.find('/', at) - at);
  auto relayTo = [&] {
    return LoopbackRelay::Start([&](const Context& ctx) { return tcpDial(ctx, pgAddr); },
                                std::chrono::seconds(10));
  };
  FakeAws aws(R"(read port < "$D/port"
printf 'Port %s opened for sessionId s-1.\nWaiting for connections...\n' "$port"
echo $$ > "$D/pid"
while [ ! -e "$D/stop" ]; do sleep 0.02; done
rm -f "$D/stop")");
  auto relay = relayTo();
  ASSERT_TRUE(relay) << relay.error().message();
  std::ofstream(aws.dir() / "port") << (*relay)->port() << "\n";

  auto tunnel = std::make_shared<SSMTunnel>();
  tunnel->Profile = "dev";
  tunnel->Region = "eu-west-1";
  tunnel->Target = "i-0123456789abcdef0";
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = url.substr(0, at) + "db.internal:5432" + url.substr(url.find('/', at));
  connect.Tunnel = tunnel;
  Response c = w.Execute(Context::Background(), nullptr, connect);
  ASSERT_EQ(c.Error, "");
  EXPECT_EQ(c.Database, "vantel_test via AWS SSM");
  Request q;
  q.Action = "query";
  q.Query = "SELECT 42";
  Response first = w.Execute(Context::Background(), nullptr, q);
  ASSERT_EQ(first.Error, "");
  EXPECT_EQ(first.Rows.at(0).at(0).Data, "42");
  EXPECT_EQ(aws.argv(),
            "ssm start-session --target i-0123456789abcdef0 --document-name "
            "AWS-StartPortForwardingSessionToRemoteHost --parameters "
            R"({"host":["db.internal"],"portNumber":["5432"]} --profile dev --region eu-west-1)");
  EXPECT_EQ(aws.env("AWS_PAGER"), "");
  EXPECT_TRUE(aws.env("PATH").value_or("").ends_with(":" + aws.tools().string()));

  // The session ends: the process exits and its forwarded connections drop with it.
  const int pid = aws.pidIn("pid");
  std::ofstream(aws.dir() / "stop") << "";
  ASSERT_TRUE(testing::eventually([&] { return testing::processGone(pid); }));
  (*relay)->close();
  auto second = relayTo();
  ASSERT_TRUE(second) << second.error().message();
  std::ofstream(aws.dir() / "port") << (*second)->port() << "\n";
  EXPECT_EQ(w.Execute(Context::Background(), nullptr, q).Error,
            "Database connection: AWS SSM tunnel ended (idle timeout, session limit or aws "
            "process exited); it restarts on the next request");
  Response again = w.Execute(Context::Background(), nullptr, q);
  ASSERT_EQ(again.Error, "");
  EXPECT_EQ(again.Rows.at(0).at(0).Data, "42");
  EXPECT_EQ(aws.starts(), 2);
  std::ofstream(aws.dir() / "stop") << "";
}

}  // namespace
}  // namespace vantel::db
