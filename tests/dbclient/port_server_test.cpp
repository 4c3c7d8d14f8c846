// The port table against the loopback PostgreSQL and MariaDB servers: the server's own port
// connects, other valid ports fail to connect (nothing listens there) without "invalid port",
// and every invalid text gives "invalid port" before anything is dialled.
#include <gtest/gtest.h>

#include <string>

#include "server_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using namespace testing;

// `url` with the text after its host's colon (up to the path) replaced by `port`.
std::string WithPort(const std::string& url, const std::string& port) {
  const size_t at = url.find('@') + 1;
  const size_t colon = url.find(':', at);
  const size_t slash = url.find('/', colon);
  return url.substr(0, colon + 1) + port + url.substr(slash);
}

std::string PortOf(const std::string& url) {
  const size_t colon = url.find(':', url.find('@') + 1);
  return url.substr(colon + 1, url.find('/', colon) - colon - 1);
}

class PortServerTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PortServerTest, EachPortConnectsOrIsInvalid) {
  VANTEL_REQUIRE_SERVER(url, GetParam());
  const std::string own = PortOf(url);
  struct Case {
    std::string port;
    bool valid;
  };
  const Case cases[] = {{"", false},      {"0", false},     {"1", true},   {"65535", true},
                        {"65536", false}, {"70000", false}, {"-1", false}, {"abc", false},
                        {"3306x", false}, {" 3306", false}, {own, true}};
  for (const Case& c : cases) {
    auto client = OpenURL(WithPort(url, c.port), 2);
    if (c.port == own) {
      ASSERT_TRUE(client) << ErrorOf(client);
      (void)(*client)->Close();
    } else if (c.valid) {
      ASSERT_FALSE(client) << c.port;
      EXPECT_FALSE(client.error().Is(kInvalidPort)) << c.port;
    } else {
      ASSERT_FALSE(client) << '"' << c.port << '"';
      EXPECT_TRUE(client.error().Is(kInvalidPort)) << c.port << ": " << Chain(client.error());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Servers, PortServerTest,
                         ::testing::Values("VANTEL_TEST_PG_URL", "VANTEL_TEST_MARIADB_URL"));

}  // namespace
}  // namespace vantel::db
