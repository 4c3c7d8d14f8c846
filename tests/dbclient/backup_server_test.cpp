// Backups of the real PostgreSQL and MariaDB test servers with the real pg_dump and
// mariadb-dump, loaded back with psql and mariadb into fresh databases and compared table by
// table; also through a test tunnel, and with a home folder whose option files would steer the
// programs elsewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../net/test_hop.h"
#include "dbclient/transfer/backup.h"
#include "engine_cli.h"
#include "server_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using vantel::testing::EnvGuard;
using vantel::testing::ReadFile;
using vantel::testing::RunCli;
using vantel::testing::RunPsql;
using vantel::testing::TempDir;

// Nothing is checked here: the URL must parse and carry a numeric port, since stoi throws on text
// that does not start with a number.
int PortOf(const std::string& url) { return std::stoi(parseConnectionURL(url)->Port); }

// An empty table asks for the whole database. Otherwise the name is passed on exactly as the test
// spells it, quotes included.
BackupOptions Options(const fs::path& out, std::string table = "") {
  BackupOptions o;
  o.OutputPath = out.string();
  o.Table = std::move(table);
  return o;
}

// A home folder and inherited variables that would lead the programs to another server, another
// password or no rows, if they were read.
class HostileEnvironment {
 public:
  HostileEnvironment() {
    // PGSERVICE below selects this section. A host that starts with a slash is a socket directory
    // to libpq, so a program that followed it would fail to connect.
    std::ofstream(home_ / ".pg_service.conf") << "[evil]\nhost=/nonexistent\nport=1\n";
    // The wrong password would stop a dump at login. The where=1=0 lines are subtler: the dump
    // would succeed but hold no rows, which only the later table comparison can reveal.
    std::ofstream(home_ / ".my.cnf") << "[client]\npassword=wrong\nport=1\n"
                                     << "[mysqldump]\nwhere=1=0\n[mariadb-dump]\nwhere=1=0\n";
  }

 private:
  // Must stay the first member: homeVar_ takes its path while being constructed, and members go in
  // reverse order, so the HOME guard ends before the folder does.
  TempDir home_;
  EnvGuard homeVar_{"HOME", home_.path().string()};
  EnvGuard service_{"PGSERVICE", "evil"};
  EnvGuard pgHost_{"PGHOST", "/nonexistent"};
  EnvGuard pgPassword_{"PGPASSWORD", "wrong"};
  EnvGuard pgDatabase_{"PGDATABASE", "nonexistent"};
  EnvGuard mysqlPwd_{"MYSQL_PWD", "wrong"};
};

// Each test gets its own source database. Databases are created and dropped through url_, because
// PostgreSQL does not let a session drop the database it is connected to.
class BackupPostgresServer : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
    url_ = url;
    src_ = Unique("bk_src");
    // An empty answer means both statements succeeded and printed nothing; a failure would come
    // back as text and show up in the assertion message.
    ASSERT_EQ(Psql(url_, "DROP DATABASE IF EXISTS " + src_ + "; CREATE DATABASE " + src_ + ";"),
              "");
    // The rows aim at what a dump can garble: quotes, a line break, NULLs, raw bytes and a table
    // name holding a space and double quotes. For g = 7 the order has customer 8, a NULL note,
    // amount 8.75 and 16 bytes of binary data.
    ASSERT_EQ(Psql(At(src_), R"(
      CREATE TABLE customers (id int PRIMARY KEY, name text NOT NULL);
      CREATE TABLE orders (id int PRIMARY KEY, customer int, note text, amount numeric(12, 2),
                           data bytea);
      CREATE TABLE "Odd ""Name""" (k text);
      INSERT INTO customers SELECT g, 'customer ' || g FROM generate_series(1, 50) g;
      INSERT INTO orders
        SELECT g, 1 + g % 50, CASE WHEN g % 7 = 0 THEN NULL ELSE 'it''s ' || g END, g * 1.25,
               decode(md5(g::text), 'hex') FROM generate_series(1, 2000) g;
      INSERT INTO "Odd ""Name""" VALUES ('a'), (E'line\nbreak');
    )"),
              "");
  }
  void TearDown() override {
    // A test's clients are locals and are destroyed before this runs, which matters because
    // PostgreSQL will not drop a database that still has connections. Results are ignored so that
    // one failed drop does not stop the others.
    for (const std::string& db : made_) (void)Psql(url_, "DROP DATABASE IF EXISTS " + db + ";");
    // googletest calls TearDown even when SetUp ended early, and src_ is then still empty if no
    // name had been chosen.
    if (!src_.empty()) (void)Psql(url_, "DROP DATABASE IF EXISTS " + src_ + ";");
  }

  std::string At(const std::string& db) const { return WithDatabase(url_, db); }

  // psql's output of `sql` on `url`, or its error output.
  std::string Psql(const std::string& url, const std::string& sql) {
    // Lowering the message level hides the notice that DROP DATABASE IF EXISTS gives for an absent
    // database; callers compare the output with an empty string.
    const auto r = RunPsql(url, "SET client_min_messages = warning;\n" + sql, scratch_.path());
    // The prefix is how callers tell a failure from ordinary output, so Restore and the tests
    // search for it.
    return r.status == 0 ? r.output : "psql failed: " + r.output;
  }

  // A fresh database loaded from `dump` by psql.
  std::string Restore(const fs::path& dump) {
    // The count keeps the names of several restores in one test apart: bk_dst0, then bk_dst1.
    const std::string db = Unique("bk_dst" + std::to_string(made_.size()));
    // Recorded before the database is created, so TearDown drops it even when loading the dump
    // fails.
    made_.push_back(db);
    EXPECT_EQ(Psql(url_, "DROP DATABASE IF EXISTS " + db + "; CREATE DATABASE " + db + ";"), "");
    // Only the failure marker is looked for, not empty output, because a pg_dump script contains a
    // SELECT that sets the search path and prints a row.
    EXPECT_EQ(Psql(At(db), ReadFile(dump)).find("psql failed"), std::string::npos);
    return db;
  }

  // Row count and checksum of a table, or "missing".
  std::string Sum(const std::string& db, const std::string& table) {
    // to_regclass gives NULL for an unknown table instead of raising an error, and it reads the
    // name as an SQL identifier, so a quoted name works. The name sits inside a string literal
    // here and must not contain a single quote.
    if (Psql(At(db), "SELECT to_regclass('" + table + "') IS NULL;") == "t\n") return "missing";
    // Sorting the rows by their text makes the checksum independent of storage order. An empty
    // table has no aggregate, hence the coalesce, and yields a count of 0 with no checksum.
    return Psql(At(db),
                "SELECT count(*) || ' ' || coalesce(md5(string_agg(t::text, ',' ORDER BY "
                "t::text)), '') FROM " +
                    table + " t;");
  }

  std::string url_;
  std::string src_;
  std::vector<std::string> made_;
  TempDir scratch_;
};

TEST_F(BackupPostgresServer, DumpLoadsIntoAFreshDatabaseWithEqualTables) {
  // Set up before the client opens and declared first, so the misleading settings last through the
  // backups and the restores.
  HostileEnvironment hostile;
  auto client = OpenURL(At(src_));
  ASSERT_TRUE(client.has_value()) << ErrorOf(client);
  std::vector<BackupProgress> reports;
  auto r = Backup(Context::Background(), client->get(), Options(scratch_ / "all.sql"),
                  [&](const BackupProgress& p) { reports.push_back(p); });
  ASSERT_TRUE(r.has_value()) << Chain(r.error());
  EXPECT_EQ(r->Method, "pg_dump");
  ASSERT_FALSE(reports.empty());
  // The last report must carry the final size, so a progress display ends on the same number as
  // the result.
  EXPECT_EQ(reports.back().Bytes, r->Bytes);
  EXPECT_EQ(static_cast<int64_t>(fs::file_size(r->Path)), r->Bytes);
  const std::string copy = Restore(r->Path);
  for (const char* t : {"customers", "orders", "\"Odd \"\"Name\"\"\""}) {
    EXPECT_EQ(Sum(copy, t), Sum(src_, t)) << t;
    // Equal sums alone prove little, as two missing tables or two failed queries would also match.
    // These two checks show that the source side was really read.
    EXPECT_EQ(Sum(src_, t).find("missing"), std::string::npos);
    EXPECT_EQ(Sum(src_, t).find("failed"), std::string::npos);
  }

  // One table named as the catalog shows it.
  auto one = Backup(Context::Background(), client->get(),
                    Options(scratch_ / "orders.sql", "\"public\".\"orders\""), nullptr);
  ASSERT_TRUE(one.has_value()) << Chain(one.error());
  const std::string only = Restore(one->Path);
  EXPECT_EQ(Sum(only, "customers"), "missing");
  EXPECT_EQ(Sum(only, "orders"), Sum(src_, "orders"));
}

TEST_F(BackupPostgresServer, ThroughATunnelTheProgramStillVerifiesTheRealHostName) {
  VANTEL_REQUIRE_SERVER(ca, "VANTEL_TEST_CA");
  // The tunnel leads to the port of the test server, whatever host name the connection URL then
  // carries.
  auto tunnel = std::make_shared<ForwardTunnel>(PortOf(url_));
  // With verify-full, libpq also checks that the certificate names the host it was asked for. The
  // name localhost must therefore reach pg_dump even though the connection itself takes another
  // route.
  const std::string far = WithQuery(WithHost(At(src_), "localhost"),
                                    "sslmode=verify-full&sslrootcert=" + urlEscape(ca));
  auto client = OpenURL(far, 0, tunnel);
  ASSERT_TRUE(client.has_value()) << ErrorOf(client);
  // Counted after OpenURL, so dials made while the client was opening cannot satisfy the check
  // below.
  const int before = tunnel->last()->dials;
  auto r = Backup(Context::Background(), client->get(), Options(scratch_ / "hop.sql"), nullptr);
  ASSERT_TRUE(r.has_value()) << Chain(r.error());
  EXPECT_GT(tunnel->last()->dials, before);  // pg_dump came through the hop
  EXPECT_EQ(Sum(Restore(r->Path), "orders"), Sum(src_, "orders"));
}

// The same scheme as the PostgreSQL fixture, with the mariadb program in place of psql.
class BackupMariaDBServer : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_MARIADB_URL");
    url_ = url;
    src_ = Unique("bk_shop");
    ASSERT_EQ(Sql("", "DROP DATABASE IF EXISTS " + src_ + "; CREATE DATABASE " + src_ + ";"), "");
    // The seq_1_to_N tables come from MariaDB's sequence engine and need no setup. For seq = 7 the
    // order has customer 8, a NULL note and amount 8.75. The procedure is there to tell a whole
    // backup from a one-table backup.
    ASSERT_EQ(Sql(src_, R"(
      CREATE TABLE customers (id INT PRIMARY KEY, name VARCHAR(40) NOT NULL);
      CREATE TABLE orders (id INT AUTO_INCREMENT PRIMARY KEY, customer INT, note TEXT,
                           amount DECIMAL(12, 2), data VARBINARY(64));
      CREATE PROCEDURE noop() SELECT 1;
      INSERT INTO customers SELECT seq, CONCAT('customer ', seq) FROM seq_1_to_50;
      INSERT INTO orders (customer, note, amount, data)
        SELECT 1 + seq % 50, IF(seq % 7 = 0, NULL, CONCAT('it''s ', seq)), seq * 1.25,
               UNHEX(MD5(seq)) FROM seq_1_to_2000;
    )"),
              "");
  }
  void TearDown() override {
    for (const std::string& db : made_) (void)Sql("", "DROP DATABASE IF EXISTS " + db + ";");
    if (!src_.empty()) (void)Sql("", "DROP DATABASE IF EXISTS " + src_ + ";");
  }

  // The mariadb program's output of `sql` in database `db`, or its error output.
  std::string Sql(const std::string& db, const std::string& sql) {
    const auto u = parseConnectionURL(url_);
    // The client accepts --no-defaults only as its first option; it keeps the planted .my.cnf out
    // of these checks. TCP is forced because the client would otherwise use a socket for localhost
    // and ignore the port. Batch mode without column names gives bare tab-separated values.
    std::vector<std::string> argv{"mariadb",          "--no-defaults", "--protocol=TCP",
                                  "-h" + u->Host,     "-P" + u->Port,  "-u" + u->User,
                                  "-p" + u->Password, "--batch",       "-N"};
    if (!db.empty()) argv.push_back(db);
    const auto r = RunCli(argv, sql, {}, scratch_.path());
    return r.status == 0 ? r.output : "mariadb failed: " + r.output;
  }

  std::string Restore(const fs::path& dump) {
    const std::string db = Unique("bk_copy" + std::to_string(made_.size()));
    made_.push_back(db);
    EXPECT_EQ(Sql("", "DROP DATABASE IF EXISTS " + db + "; CREATE DATABASE " + db + ";"), "");
    // Stricter than the PostgreSQL version: loading must print nothing at all.
    EXPECT_EQ(Sql(db, ReadFile(dump)), "");
    return db;
  }

  // Row count and checksum of a table ("missing" when it is not there).
  std::string Sum(const std::string& db, const std::string& table) {
    const std::string exists = Sql(db,
                                   "SELECT COUNT(*) FROM information_schema.tables WHERE "
                                   "table_schema = DATABASE() AND table_name = '" +
                                       table + "';");
    if (exists == "0\n") return "missing";
    const std::string count = Sql(db, "SELECT COUNT(*) FROM " + table + ";");
    const std::string sum = Sql(db, "CHECKSUM TABLE " + table + ";");
    // CHECKSUM TABLE answers with database.table, a tab and the sum. The name differs between
    // source and copy, so only the part from the tab on is kept.
    return count + sum.substr(sum.find('\t'));
  }

  std::string url_;
  std::string src_;
  std::vector<std::string> made_;
  TempDir scratch_;
};

TEST_F(BackupMariaDBServer, DumpLoadsIntoAFreshDatabaseWithEqualTables) {
  HostileEnvironment hostile;
  auto client = OpenURL(WithDatabase(url_, src_));
  ASSERT_TRUE(client.has_value()) << ErrorOf(client);
  auto r = Backup(Context::Background(), client->get(), Options(scratch_ / "all.sql"), nullptr);
  ASSERT_TRUE(r.has_value()) << Chain(r.error());
  EXPECT_EQ(r->Method, "mysqldump");
  const std::string text = ReadFile(r->Path);
  EXPECT_NE(text.find("PROCEDURE"), std::string::npos);  // routines come along
  const std::string copy = Restore(r->Path);
  for (const char* t : {"customers", "orders"}) {
    EXPECT_EQ(Sum(copy, t), Sum(src_, t)) << t;
    // Guards against a match between two missing tables or two failed queries.
    EXPECT_NE(Sum(src_, t), "missing");
    EXPECT_EQ(Sum(src_, t).find("failed"), std::string::npos);
  }

  // A table named with its database, from a client of another database.
  auto other = OpenURL(url_);
  // This client is opened with the server URL unchanged, so the table is found only if the
  // database part of its name is honoured.
  ASSERT_TRUE(other.has_value()) << ErrorOf(other);
  auto one = Backup(Context::Background(), other->get(),
                    Options(scratch_ / "orders.sql", "`" + src_ + "`.`orders`"), nullptr);
  ASSERT_TRUE(one.has_value()) << Chain(one.error());
  // Routines belong to the whole database and must stay out of a one-table dump.
  EXPECT_EQ(ReadFile(one->Path).find("PROCEDURE"), std::string::npos);
  const std::string only = Restore(one->Path);
  EXPECT_EQ(Sum(only, "customers"), "missing");
  EXPECT_EQ(Sum(only, "orders"), Sum(src_, "orders"));
}

}  // namespace
}  // namespace vantel::db
