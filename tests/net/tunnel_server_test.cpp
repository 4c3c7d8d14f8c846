// Server connections through a test tunnel (a TCP forwarder hop behind the loopback relay): the
// display name, TLS verification of the real host name, a hop that ends under a session, a
// failed first catalog read, and MariaDB's verified TLS through the relay.
#include <gtest/gtest.h>

#include "../dbclient/server_fixture.h"
#include "dbclient/core/workspace.h"
#include "dbclient/drivers/session_errors.h"
#include "support/test_env.h"
#include "test_hop.h"

namespace vantel::db {
namespace {

using namespace testing;

int PortOf(const std::string& url) {
  const size_t at = url.find('@');
  const size_t colon = url.find(':', at);
  return std::stoi(url.substr(colon + 1, url.find('/', colon) - colon - 1));
}

TEST(TunnelServer, PostgresThroughAHopThatEnds) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  VANTEL_REQUIRE_SERVER(ca, "VANTEL_TEST_CA");
  auto tunnel = std::make_shared<ForwardTunnel>(PortOf(url));
  // The URL names a host only the far end knows; the hop forwards to the server, and
  // verify-full still checks the certificate against "localhost".
  std::string far =
      WithQuery(WithHost(url, "localhost"), "sslmode=verify-full&sslrootcert=" + urlEscape(ca));
  auto c = OpenURL(far, 0, tunnel);
  ASSERT_TRUE(c.has_value()) << ErrorOf(c);
  EXPECT_EQ((*c)->Database(), "vantel_test via SSH");
  EXPECT_EQ(tunnel->startedFor, "localhost:" + std::to_string(PortOf(url)));
  auto s = (*c)->openSession(Context::Background(), false);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(Scalar(**s, "SELECT ssl::text FROM pg_stat_ssl WHERE pid = pg_backend_pid()"), "true");

  tunnel->last()->end();
  auto lost = Rows(**s, "SELECT 1");
  ASSERT_FALSE(lost.has_value());
  EXPECT_EQ((*c)->explain(lost.error()).message(),
            "Database connection: SSH tunnel ended (the connection dropped or keep-alives went "
            "unanswered); it reconnects on the next request");
  EXPECT_EQ(Scalar(**s, "SELECT 2"), "2");
  EXPECT_EQ(tunnel->starts, 2);

  // Closing the client closes the route.
  (void)(*c)->Close();
  EXPECT_TRUE(tunnel->last()->ended());

  // Without the CA file the certificate is not trusted, relay or not.
  auto untrusted = OpenURL(WithQuery(WithHost(url, "localhost"), "sslmode=verify-full"), 0,
                           std::make_shared<ForwardTunnel>(PortOf(url)));
  EXPECT_EQ(ErrorOf(untrusted),
            "Database connection: the server's certificate was not trusted; check the CA file or "
            "choose another TLS mode");
}

TEST(TunnelServer, ExecuteNamesTheEndedTunnelAndStartsANewHop) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_MARIADB_URL");
  auto tunnel = std::make_shared<ForwardTunnel>(PortOf(url));
  Workspace w;
  Request connect;
  connect.Action = "connect";
  connect.Path = url;
  connect.Tunnel = tunnel;
  Response c = w.Execute(Context::Background(), nullptr, connect);
  ASSERT_EQ(c.Error, "");
  EXPECT_EQ(c.Database, "vantel_test via SSH");
  Request q;
  q.Action = "query";
  q.Query = "SELECT 42";
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, q).Error, "");
  tunnel->last()->end();
  EXPECT_EQ(w.Execute(Context::Background(), nullptr, q).Error,
            "Database connection: SSH tunnel ended (the connection dropped or keep-alives went "
            "unanswered); it reconnects on the next request");
  Response again = w.Execute(Context::Background(), nullptr, q);
  ASSERT_EQ(again.Error, "");
  EXPECT_EQ(again.Rows.at(0).at(0).Data, "42");
  EXPECT_EQ(tunnel->starts, 2);
}

TEST(TunnelServer, EveryRequestNamesTheEndedTunnel) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  const std::string table = Unique("vantel_tun");
  ASSERT_TRUE(RawExec(url, "CREATE TABLE " + table + " (id int)").has_value());
  struct Case {
    const char* action;
    std::string table;
    std::string query;
  } cases[] = {
      {"query", "", "SELECT 1"},
      {"browse", "\"public\".\"" + table + "\"", ""},
      {"catalog", "", ""},
      {"explain", "", "SELECT 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    auto tunnel = std::make_shared<ForwardTunnel>(PortOf(url));
    Workspace w;
    Request connect;
    connect.Action = "connect";
    connect.Path = url;
    connect.Tunnel = tunnel;
    ASSERT_EQ(w.Execute(Context::Background(), nullptr, connect).Error, "");
    Request q;
    q.Action = c.action;
    q.Table = c.table;
    q.Query = c.query;
    q.Refresh = true;  // a browse answered from the cache would not touch the connection
    // Each action works through the hop, then answers for the hop's end.
    ASSERT_EQ(w.Execute(Context::Background(), nullptr, q).Error, "");
    tunnel->last()->end();
    EXPECT_EQ(w.Execute(Context::Background(), nullptr, q).Error,
              "Database connection: SSH tunnel ended (the connection dropped or keep-alives went "
              "unanswered); it reconnects on the next request");
  }
  (void)RawExec(url, "DROP TABLE IF EXISTS " + table);
}

TEST(TunnelServer, AFailedFirstCatalogReadNamesItsPhase) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  // A database whose catalog views the test user may not read.
  const std::string name = Unique("vantel_nocat");
  (void)RawExec(url, "DROP DATABASE IF EXISTS " + name);
  (void)RawExec(url, "DROP ROLE IF EXISTS " + name);
  ASSERT_TRUE(RawExec(url, "CREATE DATABASE " + name).has_value());
  ASSERT_TRUE(RawExec(url, "CREATE ROLE " + name + " LOGIN PASSWORD 'nocat'").has_value());
  const std::string admin = WithDatabase(url, name);
  ASSERT_TRUE(RawExec(admin, "REVOKE USAGE ON SCHEMA information_schema FROM PUBLIC").has_value());
  std::string user = admin;
  user.replace(user.find("://") + 3, user.find('@') - user.find("://") - 3, name + ":nocat");
  auto tunnel = std::make_shared<ForwardTunnel>(PortOf(url));
  auto c = OpenURL(user, 0, tunnel);
  ASSERT_FALSE(c.has_value());
  EXPECT_TRUE(c.error().message().starts_with("Reading database catalog: ")) << c.error().message();
  EXPECT_TRUE(tunnel->last()->ended());
  (void)RawExec(url, "DROP DATABASE IF EXISTS " + name);
  (void)RawExec(url, "DROP ROLE IF EXISTS " + name);
}

// Verified TLS through the relay checks the URL's host, not the relay's address.
TEST(TunnelServer, MariaDBVerifiesTheURLsHostThroughTheRelay) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_MARIADB_URL");
  VANTEL_REQUIRE_SERVER(ca, "VANTEL_TEST_CA");
  const std::string untrusted =
      "Database connection: the server's certificate was not trusted; check the CA file or "
      "choose another TLS mode";
  struct Case {
    const char* host;
    std::string query;
    std::string error;  // empty: connects, and the session runs on TLS
  } cases[] = {
      {"localhost", "tls=true&ca=" + urlEscape(ca), ""},
      {"db.internal", "tls=true&ca=" + urlEscape(ca), untrusted},
      {"localhost", "tls=true", untrusted},  // the system roots do not hold the test CA
      {"db.internal", "tls=skip-verify", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + "?" + c.query);
    auto tunnel = std::make_shared<ForwardTunnel>(PortOf(url));
    auto client = OpenURL(WithQuery(WithHost(url, c.host), c.query), 0, tunnel);
    if (!c.error.empty()) {
      EXPECT_EQ(ErrorOf(client), c.error);
      continue;
    }
    ASSERT_TRUE(client.has_value()) << ErrorOf(client);
    EXPECT_EQ((*client)->Database(), "vantel_test via SSH");
    auto s = (*client)->openSession(Context::Background(), false);
    ASSERT_TRUE(s.has_value());
    // SHOW STATUS LIKE 'Ssl_cipher', in the form a read-only session runs.
    EXPECT_NE(Scalar(**s,
                     "SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                     "WHERE VARIABLE_NAME = 'SSL_CIPHER'"),
              "");
    EXPECT_EQ(tunnel->startedFor, std::string(c.host) + ":" + std::to_string(PortOf(url)));
  }
}

}  // namespace
}  // namespace vantel::db
