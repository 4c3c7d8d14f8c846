// Server ports in connection URLs and in the connection form, for every server engine: decimal
// digits from 1 to 65535, anything else "invalid port" (the form: its own message); never an
// exception, never a wrapped number that leads to another port.
#include <gtest/gtest.h>

#include <string>

#include "dbclient/core/client.h"
#include "dbclient/drivers/config.h"
#include "dbclient/net/profile_config.h"

namespace vantel::db {
namespace {

struct portCase {
  const char* text;
  int value;  // 0: invalid
};

// The table every driver's URL and the form are checked with.
constexpr portCase kPorts[] = {
    {"", 0},      {"0", 0},     {"1", 1},       {"65535", 65535},
    {"65536", 0}, {"70000", 0}, {"-1", 0},      {"abc", 0},
    {"3306x", 0}, {" 3306", 0}, {"3306", 3306}, {"99999999999999999999", 0},
    {"+80", 0},
};

// A URL of each server engine with `port` after the host's colon.
std::string URLWithPort(std::string_view scheme, std::string_view port) {
  std::string url = std::string(scheme) + "://reader@127.0.0.1:" + std::string(port);
  if (scheme == "sqlserver") return url + "/?database=app";
  if (scheme == "libsql") return url;
  return url + "/app";
}

constexpr const char* kSchemes[] = {"postgres", "postgresql", "mysql",
                                    "mariadb",  "sqlserver",  "libsql"};

TEST(PortTest, ParsedPortsAreOneToAllOnesInDecimal) {
  for (const portCase& c : kPorts) {
    auto port = parsePort(c.text);
    if (c.value == 0) {
      ASSERT_FALSE(port) << '"' << c.text << '"';
      EXPECT_TRUE(port.error().Is(kInvalidPort));
      EXPECT_EQ(port.error().message(), "invalid port \"" + std::string(c.text) + "\"");
    } else {
      ASSERT_TRUE(port) << c.text;
      EXPECT_EQ(*port, c.value);
    }
  }
}

TEST(PortTest, EveryEnginesURLTakesTheSameTable) {
  for (const char* scheme : kSchemes) {
    for (const portCase& c : kPorts) {
      const std::string url = URLWithPort(scheme, c.text);
      auto parsed = parseConnectionURL(url);
      if (c.value == 0) {
        ASSERT_FALSE(parsed) << url;
        EXPECT_TRUE(parsed.error().Is(kInvalidPort)) << url << ": " << parsed.error().message();
        Config config;
        config.Path = url;
        auto opened = Client::Open(Context::Background(), config);
        ASSERT_FALSE(opened) << url;
        EXPECT_TRUE(opened.error().Is(kInvalidPort)) << url << ": " << opened.error().message();
      } else {
        ASSERT_TRUE(parsed) << url << ": " << parsed.error().message();
        EXPECT_EQ(parsed->Port, c.text);
      }
    }
  }
  // No port at all is the engine's default, and an IPv6 host's port is checked the same way.
  EXPECT_TRUE(parseConnectionURL("postgres://reader@127.0.0.1/app"));
  EXPECT_TRUE(parseConnectionURL("postgres://reader@[::1]:5432/app"));
  EXPECT_TRUE(parseConnectionURL("postgres://reader@[::1]:70000/app").error().Is(kInvalidPort));
}

TEST(PortTest, TheFormsPortTakesTheSameTable) {
  for (const char* engine : {"postgres", "mysql", "mariadb", "sqlserver"}) {
    for (const portCase& c : kPorts) {
      // An empty form field means the engine's default; one over the field's 15 bytes is
      // refused by the capacity rule first.
      if (c.text[0] == '\0' || std::string_view(c.text).size() > 15) continue;
      Profile p;
      p.ID = "00000000000000000000000000000001";
      p.Name = "form";
      p.Environment = "development";
      p.Engine = engine;
      p.Host = "127.0.0.1";
      p.Port = c.text;
      p.Database = "app";
      p.Username = "reader";
      auto config = ConfigOf(p, "", "");
      Result<Locator> where = config ? config->locator() : Fail(config.error());
      if (c.value == 0) {
        // The form says it in its own words, before any URL is made.
        ASSERT_FALSE(where) << engine << " \"" << c.text << '"';
        EXPECT_EQ(where.error().message(), "port must be a number from 1 to 65535");
      } else {
        ASSERT_TRUE(where) << engine << " " << c.text << ": " << where.error().message();
      }
    }
  }
}

}  // namespace
}  // namespace vantel::db
