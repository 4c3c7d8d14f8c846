// Engines, profiles and connection settings: validation messages, the JSON form, saved and
// parsed locators, URL import and the client's limits at their boundaries.
#include <gtest/gtest.h>

#include <filesystem>

#include "dbclient/core/client.h"
#include "dbclient/drivers/config.h"
#include "dbclient/drivers/engines.h"
#include "dbclient/drivers/profile.h"
#include "dbclient/drivers/sqlite/sqlite_driver.h"
#include "dbclient/net/profile_config.h"
#include "sqlite_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

Profile ValidPostgres() {
  Profile p;
  p.Name = "main";
  p.Environment = "development";
  p.Engine = "postgres";
  p.Host = "db.example";
  p.Port = "5432";
  p.Database = "app";
  return p;
}

TEST(Validate, EveryMessage) {
  ASSERT_TRUE(Validate(ValidPostgres()).has_value());
  struct Case {
    const char* what;
    void (*edit)(Profile&);
    const char* want;
  };
  const char* kCapacity = "profile field exceeds the connection form's capacity; use advanced mode";
  const char* kTimeout =
      "query timeout must be between 1 and 3600 seconds (empty for the 15-second default)";
  const char* kRows = "row limit must be between 1 and 100000 (empty for the 1,000-row default)";
  const char* kPool = "max database connections must be between 2 and 8";
  const Case cases[] = {
      {"name 128", [](Profile& p) { p.Name = std::string(128, 'n'); }, kCapacity},
      {"port 16", [](Profile& p) { p.Port = std::string(16, '1'); }, kCapacity},
      {"timeout 3601", [](Profile& p) { p.QueryTimeout = 3601; }, kTimeout},
      {"timeout -1", [](Profile& p) { p.QueryTimeout = -1; }, kTimeout},
      {"rows 100001", [](Profile& p) { p.RowLimit = 100'001; }, kRows},
      {"rows -1", [](Profile& p) { p.RowLimit = -1; }, kRows},
      {"pool 1", [](Profile& p) { p.MaxConnections = 1; }, kPool},
      {"pool 9", [](Profile& p) { p.MaxConnections = 9; }, kPool},
      {"connect 61", [](Profile& p) { p.ConnectTimeout = 61; },
       "connect timeout must be between 1 and 60 seconds"},
      {"idle 24h+1", [](Profile& p) { p.IdleClose = 24 * 60 + 1; },
       "close after idle must be at most 24 hours"},
      {"prod", [](Profile& p) { p.Environment = "prod"; },
       "choose a development, staging or production label"},
      {"oracle", [](Profile& p) { p.Engine = "oracle"; },
       "choose SQLite, PostgreSQL, MySQL, MariaDB, SQL Server or Turso"},
      {"no host", [](Profile& p) { p.Host.clear(); }, "enter the database host"},
      {"port 0", [](Profile& p) { p.Port = "0"; }, "port must be a number from 1 to 65535"},
      {"tls", [](Profile& p) { p.TLS = "true"; }, "choose a TLS mode of this engine"},
      {"certs",
       [](Profile& p) {
         p.Engine = "turso";
         p.CA = "ca.pem";
       },
       "certificate files are not used by Turso"},
  };
  for (const Case& c : cases) {
    Profile p = ValidPostgres();
    c.edit(p);
    auto s = Validate(p);
    ASSERT_FALSE(s.has_value()) << c.what;
    EXPECT_EQ(s.error().message(), c.want) << c.what;
  }
  // The edges that pass.
  Profile edge = ValidPostgres();
  edge.Name = std::string(127, 'n');
  edge.QueryTimeout = 3600;
  edge.RowLimit = 100'000;
  edge.MaxConnections = 8;
  edge.ConnectTimeout = 60;
  edge.IdleClose = 24 * 60;
  EXPECT_TRUE(Validate(edge).has_value());
  edge.IdleClose = -1;  // never
  EXPECT_TRUE(Validate(edge).has_value());
}

TEST(ProfileJSON, DropsEmptyFieldsButNeverTheIdentity) {
  Profile empty;
  EXPECT_EQ(GoJSON(ProfileJSON(empty)), R"({"id":"","name":"","environment":"","engine":""})");
  Profile p = ValidPostgres();
  p.ID = "p1";
  p.Keychain = true;
  p.RowLimit = 500;
  p.SSHAgent = false;
  EXPECT_EQ(
      GoJSON(ProfileJSON(p)),
      R"({"id":"p1","name":"main","environment":"development","engine":"postgres",)"
      R"("host":"db.example","port":"5432","database":"app","keychain":true,"row_limit":500})");
  auto back = ParseProfileJSON(ProfileJSON(p));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, p);
  EXPECT_FALSE(ParseProfileJSON(Json::parse(R"({"row_limit":"5"})")).has_value());
}

TEST(Locator, Texts) {
  struct Case {
    const char* path;
    const char* want;  // the dialect, or the error
  };
  const Case cases[] = {
      {"", "a SQLite filename or PostgreSQL/MySQL URL is required"},
      {"data/app.db", "sqlite"},
      {"postgres://u:p@h:5432/db?sslmode=require", "postgres"},
      {"postgresql://h/db", "postgres"},
      {"mariadb://u@h/db?tls=true", "mysql"},
      {"sqlserver://h?database=x&encrypt=true", "sqlserver"},
      {"libsql://h?tls=false", "sqlite"},
      {"postgres://u:p%zz@h/db", "invalid connection URL (percent-encode special characters)"},
      {"postgres://h:port/db", "invalid port \"port\""},
      {"postgres://h/db?sslmode=require&x=1", "invalid connection URL query options"},
      {"mysql://h/db?sslmode=require", "invalid connection URL query options"},
      {"oracle://h/db",
       "supported connection URLs: postgres, postgresql, mysql, mariadb, sqlserver, libsql"},
      {"postgres:///db", "connection URL requires a host and must not contain a fragment"},
      {"postgres://h/db#frag", "connection URL requires a host and must not contain a fragment"},
  };
  for (const Case& c : cases) {
    Config config;
    config.Path = c.path;
    auto loc = config.locator();
    EXPECT_EQ(loc ? loc->Dialect : loc.error().message(), c.want) << c.path;
  }
}

TEST(Saved, KeepsUserAndDropsSecrets) {
  EXPECT_EQ(*SavedLocator("postgres://u:p@h/db?sslmode=require#x"), "postgres://u@h/db");
  EXPECT_EQ(*SavedLocator("mysql://h:3306/db"), "mysql://h:3306/db");
  EXPECT_EQ(*SavedLocator("sqlserver://sa:secret@h:1433?database=x"), "sqlserver://sa@h:1433");
  EXPECT_EQ(*SavedLocator("app.db"), (std::filesystem::current_path() / "app.db").string());
  EXPECT_FALSE(SavedLocator("").has_value());
  EXPECT_FALSE(SavedLocator("postgres://u:p@/db").has_value());
  EXPECT_FALSE(SavedLocator("postgres://u:%zz@h/db").has_value());
  EXPECT_FALSE(SavedLocator(std::string("a\0b", 3)).has_value());
}

TEST(ImportProfile, KeepsThePasswordOut) {
  auto imported =
      ImportProfile("postgres://alice:s%40cret@db.example:6543/sales?sslmode=verify-ca");
  ASSERT_TRUE(imported.has_value());
  const Profile& p = imported->Profile;
  EXPECT_EQ(p.Engine, "postgres");
  EXPECT_EQ(p.Host, "db.example");
  EXPECT_EQ(p.Port, "6543");
  EXPECT_EQ(p.Database, "sales");
  EXPECT_EQ(p.Username, "alice");
  EXPECT_EQ(p.TLS, "verify-ca");
  EXPECT_EQ(imported->Password, "s@cret");
  EXPECT_EQ(GoJSON(ProfileJSON(p)).find("cret"), std::string::npos);

  auto ms = ImportProfile("sqlserver://sa:pw@h?database=inv&encrypt=false");
  ASSERT_TRUE(ms.has_value());
  EXPECT_EQ(ms->Profile.Database, "inv");
  EXPECT_EQ(ms->Profile.TLS, "false");
  EXPECT_FALSE(ImportProfile("ftp://h/x").has_value());

  // And back: the profile with its password gives the same target.
  Profile back = p;
  back.Environment = "staging";
  back.Name = "sales";
  auto config = ConfigOf(back, "s@cret", "");
  ASSERT_TRUE(config.has_value()) << config.error().message();
  EXPECT_EQ(config->Path, "postgres://alice:s%40cret@db.example:6543/sales?sslmode=verify-ca");
  EXPECT_EQ(*SavedLocator(config->Path), "postgres://alice@db.example:6543/sales");
  back.QueryTimeout = 4000;
  EXPECT_FALSE(ConfigOf(back, "", "").has_value());
}

TEST(Engines, TableAndLookups) {
  auto engines = Engines();
  ASSERT_EQ(engines.size(), 6u);
  const char* ids[] = {"sqlite", "postgres", "mysql", "mariadb", "sqlserver", "turso"};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(engines[i].ID, ids[i]);
  EXPECT_TRUE(engines[0].File());
  EXPECT_EQ(EngineByScheme("postgresql")->ID, "postgres");
  struct Case {
    const char* name;
    const char* want;  // "" for none
  };
  const Case cases[] = {{"aurora-postgresql", "postgres"},
                        {"postgres", "postgres"},
                        {"aurora-mysql", "mysql"},
                        {"aurora", "mysql"},
                        {"mariadb", "mariadb"},
                        {"mariadb-x", ""},
                        {"sqlserver-ee", ""},
                        {"oracle-ee", ""}};
  for (const Case& c : cases) {
    const Engine* e = EngineByRDS(c.name);
    EXPECT_EQ(e ? e->ID : "", c.want) << c.name;
  }
  for (const Engine& e : engines) {
    EXPECT_LT(e.PreviewShort.size(), 160u);
    EXPECT_LT(e.PreviewDetail.size(), 384u);
    EXPECT_EQ(e.TLSModes.size(), e.TLSLabels.size());
  }
}

TEST(ClientLimits, Boundaries) {
  vantel::testing::TempDir dir;
  testing::Script(dir / "l.db", "CREATE TABLE t (x);");
  struct Case {
    int rowLimit;
    int want;
  };
  for (const Case& c : {Case{0, 1'000}, Case{-5, 1'000}, Case{1, 1}, Case{100'000, 100'000},
                        Case{100'001, 100'000}}) {
    Config config;
    config.Path = (dir / "l.db").string();
    config.RowLimit = c.rowLimit;
    auto client = Client::Open(Context::Background(), config);
    ASSERT_TRUE(client.has_value());
    EXPECT_EQ((*client)->RowLimit(), c.want) << c.rowLimit;
    EXPECT_EQ((*client)->QueryTimeout(), std::chrono::seconds(15));
  }
  EXPECT_EQ(kDefaultMaxBytes, 8 * 1024 * 1024);
  Config remote;
  remote.Path = "sqlserver://h/?encrypt=strict";
  auto none = Client::Open(Context::Background(), remote);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(),
            "Database connection: TLS mode strict (TDS 8.0) is not supported by this build; "
            "choose true");
}

}  // namespace
}  // namespace vantel::db
