// SQL Server through a test tunnel with verified TLS: the relay's TLS checks the URL's host, and
// a host the certificate does not name fails before the login is sent.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../dbclient/server_fixture.h"
#include "fixtures/tds_peer.h"
#include "support/test_env.h"
#include "test_hop.h"

namespace vantel::db {
namespace {

using fixtures::TdsLogEntry;
using fixtures::TdsPeer;
using fixtures::TdsPeerOptions;
using fixtures::TdsReply;
using fixtures::TdsType;
using namespace testing;

TEST(TunnelTDS, VerifiedTLSChecksTheURLsHost) {
  TdsPeer peer({.encryption = TdsPeerOptions::Encryption::kOn});
  peer.AddReply("SELECT 1", TdsReply::Rows({{"one", TdsType::kInt}}, {{"1"}}));
  peer.Start();
  vantel::testing::EnvGuard roots("SSL_CERT_FILE", peer.ca_file().string());
  struct Case {
    const char* host;
    bool trusted;
  } cases[] = {{"localhost", true}, {"db.internal", false}, {"127.0.0.2", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    const size_t logins = peer.Log(TdsLogEntry::Kind::kLogin).size();
    auto tunnel = std::make_shared<ForwardTunnel>(peer.port());
    auto client = OpenURL(
        fmt::format("sqlserver://sa:secret@{}:{}/?encrypt=true", c.host, peer.port()), 0, tunnel);
    if (!c.trusted) {
      EXPECT_EQ(ErrorOf(client),
                "Database connection: the server's certificate was not trusted; check the CA "
                "file or choose another TLS mode");
      EXPECT_EQ(peer.Log(TdsLogEntry::Kind::kLogin).size(), logins) << "no LOGIN7 was sent";
      continue;
    }
    ASSERT_TRUE(client.has_value()) << ErrorOf(client);
    EXPECT_EQ((*client)->Database(), "localhost via SSH");
    auto s = (*client)->openSession(Context::Background(), false);
    ASSERT_TRUE(s.has_value()) << s.error().message();
    EXPECT_EQ(Scalar(**s, "SELECT 1"), "1");
    EXPECT_GT(peer.Log(TdsLogEntry::Kind::kLogin).size(), logins);
    const auto handshakes = peer.Log(TdsLogEntry::Kind::kTlsHandshake);
    ASSERT_FALSE(handshakes.empty());
    EXPECT_EQ(handshakes.back().detail, "completed");
  }
}

}  // namespace
}  // namespace vantel::db
