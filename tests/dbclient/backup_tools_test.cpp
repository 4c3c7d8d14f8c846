// Dump runs against stand-in pg_dump, mysqldump and mariadb-dump programs on a temporary PATH
// that log their arguments and environment: what reaches the program (and what never does),
// the TLS arguments, error output, exit reports and cancellation.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "../net/test_hop.h"
#include "dbclient/core/route.h"
#include "dbclient/drivers/tls/system_roots.h"
#include "dbclient/transfer/backup.h"
#include "dbclient/transfer/dump_run.h"
#include "dbclient/transfer/tool_connection.h"
#include "fixtures/tds_peer.h"
#include "server_fixture.h"
#include "support/descriptors.h"
#include "support/test_env.h"

// Options are written with designated initializers naming only the fields a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vantel::db {
namespace {

namespace fs = std::filesystem;
using vantel::testing::EnvGuard;
using vantel::testing::ReadFile;
using vantel::testing::TempDir;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool Has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// An AWS sign-in that hands out a fixed IAM token.
class TokenAuth final : public AWSAuth {
 public:
  Result<Credentials> credentials(const Context&) override {
    return Credentials{"iam_user", "tok3n"};
  }
  bool usesIAMToken() const override { return true; }
};

class BackupToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(bin_);
    std::ofstream(ca_) << "not read by the stand-ins";
    for (const char* name : {"pg_dump", "mysqldump"}) Install(name);
  }

  // A stand-in that logs its arguments and environment, answers --version from the file
  // "version", writes "stderr" to its error output, exits with "status", and with "slow"
  // writes 300,000 bytes and then waits for a child while ignoring SIGTERM.
  void Install(const std::string& name) {
    const fs::path p = bin_ / name;
    const std::string d = bin_.string();
    std::ofstream(p) << "#!/bin/sh\n"
                     << "d='" << d << "'\n"
                     << "if [ \"$1\" = --version ]; then /bin/cat \"$d/version\"; exit 0; fi\n"
                     << ": > \"$d/argv\"\n"
                     << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$d/argv\"; done\n"
                     << "/usr/bin/env > \"$d/env\"\n"
                     << "echo $$ > \"$d/pid\"\n"
                     << "[ -f \"$d/stderr\" ] && /bin/cat \"$d/stderr\" >&2\n"
                     << "if [ -f \"$d/slow\" ]; then trap '' TERM; /usr/bin/head -c 300000 "
                        "/dev/zero; /bin/sleep 60 & echo $! > \"$d/child\"; wait; fi\n"
                     << "echo '-- dump'\n"
                     << "[ -f \"$d/status\" ] && exit \"$(/bin/cat \"$d/status\")\"\n"
                     << "exit 0\n";
    fs::permissions(p, fs::perms::owner_all);
  }

  void Set(const std::string& file, const std::string& content) {
    std::ofstream(bin_ / file) << content;
  }
  std::vector<std::string> Argv() { return Lines(ReadFile(bin_ / "argv")); }
  std::vector<std::string> Env() { return Lines(ReadFile(bin_ / "env")); }

  Result<BackupResult> Dump(const std::string& url, BackupOptions o = {},
                            std::shared_ptr<AWSAuth> auth = nullptr,
                            std::shared_ptr<route> via = nullptr,
                            const Context& ctx = Context::Background(),
                            const BackupProgressFunc& progress = nullptr) {
    Config c;
    c.Path = url;
    c.Auth = std::move(auth);
    if (o.OutputPath.empty()) o.OutputPath = (dir_ / "out.sql").string();
    auto target = validateBackupTarget(o.OutputPath, o.Overwrite);
    if (!target) return Fail(std::move(target).error());
    const toolSource source{c, std::move(via)};
    return url.starts_with("postgres") ? backupPostgres(ctx, source, *target, progress, o)
                                       : backupMySQL(ctx, source, *target, progress, o);
  }

  std::vector<std::string> Leftovers() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      const std::string n = e.path().filename().string();
      if (n.starts_with(".vantel-backup-")) out.push_back(n);
    }
    return out;
  }

  TempDir dir_;
  fs::path bin_ = dir_ / "bin";
  fs::path ca_ = dir_ / "ca.pem";
  EnvGuard path_{"PATH", bin_.string() + ":/usr/bin:/bin"};
  EnvGuard certFile_{"SSL_CERT_FILE", ca_.string()};
  // Inherited settings that must never steer the programs.
  EnvGuard pgHost_{"PGHOST", "elsewhere"};
  EnvGuard pgPassword_{"PGPASSWORD", "inherited-pg"};
  EnvGuard pgSSLMode_{"PGSSLMODE", "disable"};
  EnvGuard pgService_{"PGSERVICE", "evil"};
  EnvGuard pgOptions_{"PGOPTIONS", "-c search_path=evil"};
  EnvGuard mysqlPwd_{"MYSQL_PWD", "inherited-my"};
};

TEST_F(BackupToolsTest, PostgresGetsArgumentsAndOnlyItsOwnEnvironment) {
  auto r = Dump("postgres://alice:s3cret@localhost/o%27brien?sslmode=require");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->Method, "pg_dump");
  EXPECT_EQ(ReadFile(r->Path), "-- dump\n");
  EXPECT_EQ(Argv(), (std::vector<std::string>{"--host=localhost", "--port=5432", "--username=alice",
                                              "--dbname=dbname='o\\'brien'", "--no-password",
                                              "--format=plain"}));
  const auto env = Env();
  EXPECT_TRUE(Has(env, "PGPASSWORD=s3cret"));
  EXPECT_TRUE(Has(env, "PGSSLMODE=require"));
  // The process's PATH first, then the PostgreSQL folders.
  EXPECT_TRUE(std::any_of(env.begin(), env.end(), [&](const std::string& e) {
    return e.starts_with("PATH=" + bin_.string() + ":/usr/bin:/bin:") &&
           e.ends_with(":/usr/local/pgsql/bin:/usr/local/bin");
  }));
  for (const std::string& e : env) {
    EXPECT_FALSE(e.starts_with("PGHOST=") || e.starts_with("PGSERVICE=") ||
                 e.starts_with("PGOPTIONS=") || e.starts_with("MYSQL_PWD=") ||
                 e == "PGSSLMODE=disable" || e == "PGPASSWORD=inherited-pg")
        << e;
  }
  for (const std::string& a : Argv()) EXPECT_EQ(a.find("s3cret"), std::string::npos) << a;
}

TEST_F(BackupToolsTest, ThroughARoutePostgresNamesTheServerAndConnectsToTheRelay) {
  auto tunnel = std::make_shared<testing::ForwardTunnel>(0);
  auto via = std::make_shared<route>(tunnel, "localhost", "5432", std::chrono::seconds(5));
  auto r = Dump("postgres://u@localhost/shop?sslmode=verify-full&sslrootcert=%2Fca.pem", {},
                nullptr, via);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  const auto argv = Argv();
  EXPECT_EQ(argv.at(0), "--host=localhost");
  ASSERT_TRUE(argv.at(1).starts_with("--port="));
  EXPECT_NE(argv.at(1), "--port=5432");
  const auto env = Env();
  EXPECT_TRUE(Has(env, "PGHOSTADDR=127.0.0.1"));
  EXPECT_TRUE(Has(env, "PGSSLMODE=verify-full"));
  EXPECT_TRUE(Has(env, "PGSSLROOTCERT=/ca.pem"));
  EXPECT_EQ(tunnel->starts, 1);
  via->close();
}

TEST_F(BackupToolsTest, PostgresTablesDatabasesAndEmptyPasswords) {
  struct Case {
    std::string url;
    BackupOptions options;
    std::vector<std::string> tail;  // the arguments after --username/--port
  };
  const Case cases[] = {
      {"postgres://bob:@localhost/shop",
       {.Table = "\"public\".\"orders\""},
       {"--dbname=dbname='shop'", "--no-password", "--format=plain",
        "--table=\"public\".\"orders\""}},
      {"postgres://bob:@localhost/shop",
       {.SchemaOnly = true, .Table = "orders"},
       {"--dbname=dbname='shop'", "--no-password", "--format=plain", "--schema-only",
        "--table=\"orders\""}},
      {"postgres://bob:@localhost/a%5Cb",
       {.Table = "\"we\"\"ird\".\"t\""},
       {"--dbname=dbname='a\\\\b'", "--no-password", "--format=plain",
        "--table=\"we\"\"ird\".\"t\""}},
  };
  for (const Case& c : cases) {
    auto r = Dump(c.url, c.options);
    ASSERT_TRUE(r.has_value()) << c.url << ": " << r.error().message();
    const auto argv = Argv();
    ASSERT_GE(argv.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(argv.end() - static_cast<long>(c.tail.size()), argv.end()),
              c.tail)
        << c.url;
    EXPECT_TRUE(Has(Env(), "PGPASSWORD=")) << c.url;
    fs::remove(r->Path);
  }
}

TEST_F(BackupToolsTest, FailuresShowCleanedErrorOutputOrTheExitReport) {
  Set("status", "1");
  auto bare = Dump("postgres://alice:s3cret@localhost/shop");
  ASSERT_FALSE(bare.has_value());
  EXPECT_EQ(bare.error().message(), "pg_dump failed: exit status 1");

  const std::string noise(600, 'x');
  Set("stderr", "\n  FATAL: password s3cret rejected\x01 " + noise + "\n");
  auto loud = Dump("postgres://alice:s3cret@localhost/shop");
  ASSERT_FALSE(loud.has_value());
  // Trimmed, the password masked, cut at 512 bytes, the control byte escaped.
  EXPECT_EQ(loud.error().message(),
            "pg_dump failed: FATAL: password [REDACTED] rejected\\x01 " + noise.substr(0, 475));
  EXPECT_EQ(sanitizeDumpStderr(" \n ", "s3cret"), "");
  EXPECT_FALSE(fs::exists(dir_ / "out.sql"));
  EXPECT_TRUE(Leftovers().empty());
}

// The run's own failures before the program runs: each worded after the program, no file left.
TEST_F(BackupToolsTest, ARunThatCannotStartNamesTheStepThatFailed) {
  struct Case {
    const char* name;
    std::string program;
    int spareDescriptors;  // -1: all free
    std::string messageStart;
  } cases[] = {
      // First, so that the sanitizers have checked every call the second one makes: their
      // own check of a type needs a pipe too.
      {"a program that cannot start", (dir_ / "missing").string(), -1, "starting pg_dump: "},
      {"no pipe for its output", (bin_ / "pg_dump").string(), 2,
       "preparing pg_dump stdout: cannot make a pipe: too many open files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dumpRunInputs run;
    run.argv = {c.program};
    run.target = (dir_ / "out.sql").string();
    Result<BackupResult> got = Fail("not run");
    {
      std::optional<vantel::testing::DescriptorsUsedUp> full;
      if (c.spareDescriptors >= 0) full.emplace(c.spareDescriptors);
      got = runDumpCommand(Context::Background(), "pg_dump", "pg_dump", run);
    }
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().message().starts_with(c.messageStart)) << got.error().message();
    EXPECT_FALSE(fs::exists(bin_ / "argv"));
    EXPECT_FALSE(fs::exists(dir_ / "out.sql"));
    EXPECT_TRUE(Leftovers().empty());
  }
}

TEST_F(BackupToolsTest, TableIdentities) {
  struct Case {
    std::string dialect, text, schema, table, error;
  };
  const Case cases[] = {
      {"postgres", "orders", "", "orders", ""},
      {"postgres", "\"public\".\"orders\"", "public", "orders", ""},
      {"mysql", "`sh``op`.`orders`", "sh`op", "orders", ""},
      {"mysql", "`-x`", "", "-x", ""},
      {"postgres", "", "", "", "invalid or oversized table identity"},
      {"postgres", "a\nb", "", "", "invalid or oversized table identity"},
      {"postgres", std::string(32'769, 'a'), "", "", "invalid or oversized table identity"},
      {"postgres", "-orders", "", "",
       "table identity must be a quoted schema and table from the "
       "catalog"},
      {"postgres", "public.orders", "", "",
       "table identity must be a quoted schema and table from the catalog"},
      {"postgres", "\"a\".b", "", "",
       "table identity must be a quoted schema and table from the catalog"},
      {"postgres", "\"open", "", "", "invalid quoted table identity"},
      {"postgres", "\"\"", "", "", "invalid quoted table identity"},
      {"postgres", "\"a\"x", "", "", "invalid qualified table identity"},
      {"postgres", "\"a\".", "", "", "invalid qualified table identity"},
      {"postgres", "\"a\".\"b\".\"c\"", "", "", "table identity requires schema and table"},
  };
  for (const Case& c : cases) {
    auto r = parseBackupTableIdentity(c.dialect, c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().message();
      EXPECT_EQ(r->schema, c.schema);
      EXPECT_EQ(r->table, c.table);
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().message(), c.error) << c.text;
    }
  }
}

TEST_F(BackupToolsTest, MySQLDatabaseTableAndPasswordOnlyInTheEnvironment) {
  auto r = Dump("mysql://root:s3cret@localhost/other", {.Table = "`shop`.`orders`"});
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->Method, "mysqldump");
  EXPECT_EQ(Argv(), (std::vector<std::string>{"--no-defaults", "--host=localhost", "--port=3306",
                                              "--user=root", "--protocol=TCP",
                                              "--single-transaction", "shop", "orders"}));
  const auto env = Env();
  EXPECT_TRUE(Has(env, "MYSQL_PWD=s3cret"));
  EXPECT_FALSE(Has(env, "MYSQL_PWD=inherited-my"));

  auto whole = Dump("mysql://root@localhost/shop",
                    {.OutputPath = (dir_ / "w.sql").string(), .SchemaOnly = true});
  ASSERT_TRUE(whole.has_value());
  const auto argv = Argv();
  EXPECT_EQ(std::vector<std::string>(argv.end() - 3, argv.end()),
            (std::vector<std::string>{"--routines", "--no-data", "shop"}));
  for (const std::string& e : Env()) {
    EXPECT_FALSE(e.starts_with("MYSQL_PWD=") || e.starts_with("PG")) << e;
  }

  struct Refused {
    std::string url, table, message;
  };
  const Refused refused[] = {
      {"mysql://root@localhost/", "", "MySQL backup requires a database name"},
      {"mysql://root@localhost/shop", "`-x`",
       "mysqldump cannot back up a database or table whose name starts with '-'"},
      {"mysql://root@localhost/-shop", "",
       "mysqldump cannot back up a database or table whose name starts with '-'"},
      {"mysql://root@localhost/shop", "-x",
       "table identity must be a quoted schema and table from the catalog"},
  };
  for (const Refused& c : refused) {
    auto f = Dump(c.url, {.OutputPath = (dir_ / "f.sql").string(), .Table = c.table});
    ASSERT_FALSE(f.has_value()) << c.url;
    EXPECT_EQ(f.error().message(), c.message) << c.url;
  }
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(BackupToolsTest, MySQLTLSArgumentsByCAProgramAndRoute) {
  const std::string mariaVersion = "mysqldump  Ver 10.19 Distrib 10.11.6-MariaDB, for debian\n";
  const std::string mysqlVersion = "mysqldump  Ver 8.0.36 for Linux on x86_64 (MySQL)\n";
  const std::string ca = "/ca/server.pem";
  struct Case {
    bool withCA;
    bool maria;
    bool viaRoute;
    std::vector<std::string> tls;
  };
  const Case cases[] = {
      {false, true, false, {"--ssl"}},
      {false, false, true, {"--ssl-mode=REQUIRED"}},
      {true, true, false, {"--ssl", "--ssl-ca=" + ca, "--ssl-verify-server-cert"}},
      {true, true, true, {"--ssl", "--ssl-ca=" + ca}},
      {true, false, true, {"--ssl-mode=VERIFY_CA", "--ssl-ca=" + ca}},
      {true, false, false, {"--ssl-mode=VERIFY_IDENTITY", "--ssl-ca=" + ca}},
  };
  auto tunnel = std::make_shared<testing::ForwardTunnel>(0);
  for (const Case& c : cases) {
    Set("version", c.maria ? mariaVersion : mysqlVersion);
    const std::string url = c.withCA ? "mysql://u@localhost/shop?tls=true&ca=" + urlEscape(ca)
                                     : "mysql://u@localhost/shop?tls=skip-verify";
    auto via = c.viaRoute
                   ? std::make_shared<route>(tunnel, "localhost", "3306", std::chrono::seconds(5))
                   : nullptr;
    auto r = Dump(url, {.Overwrite = true}, nullptr, via);
    ASSERT_TRUE(r.has_value()) << url << ": " << r.error().message();
    const auto argv = Argv();
    const std::vector<std::string> tls(argv.begin() + 5,
                                       argv.begin() + 5 + static_cast<long>(c.tls.size()));
    EXPECT_EQ(tls, c.tls) << url << " maria=" << c.maria << " route=" << c.viaRoute;
    if (c.viaRoute) {
      EXPECT_EQ(argv[1], "--host=127.0.0.1");
      EXPECT_NE(argv[2], "--port=3306");
      via->close();
    }
  }
  // Debian's mysqldump is MariaDB's own.
  if (fs::exists("/usr/bin/mysqldump")) {
    EXPECT_TRUE(mariaDBTool(Context::Background(), "mysqldump", "/usr/bin/mysqldump",
                            {"PATH=/usr/bin:/bin"}));
  }
}

TEST_F(BackupToolsTest, VerifiedTLSWithoutAnyCAIsRefused) {
  EnvGuard none("SSL_CERT_FILE", (dir_ / "no-such-bundle.pem").string());
  auto r = Dump("mysql://u@localhost/shop?tls=true");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "no CA certificate file was found to verify the server's TLS certificate; set "
            "SSL_CERT_FILE to a PEM bundle and try again");
  EXPECT_FALSE(fs::exists(bin_ / "argv"));
}

TEST_F(BackupToolsTest, AnIAMSignInUsesTheTokenOverVerifiedTLS) {
  const auto auth = std::make_shared<TokenAuth>();
  Set("version", "mysqldump  Ver 8.0.36 for Linux (MySQL)\n");
  auto my = Dump("mysql://someone@localhost/shop", {}, auth);
  ASSERT_TRUE(my.has_value()) << my.error().message();
  EXPECT_EQ(Argv(), (std::vector<std::string>{
                        "--no-defaults", "--host=localhost", "--port=3306", "--user=iam_user",
                        "--protocol=TCP", "--enable-cleartext-plugin", "--ssl-mode=VERIFY_IDENTITY",
                        "--ssl-ca=" + ca_.string(), "--single-transaction", "--routines", "shop"}));
  EXPECT_TRUE(Has(Env(), "MYSQL_PWD=tok3n"));

  auto pg =
      Dump("postgres://someone@localhost/shop", {.OutputPath = (dir_ / "pg.sql").string()}, auth);
  ASSERT_TRUE(pg.has_value()) << pg.error().message();
  EXPECT_TRUE(Has(Argv(), "--username=iam_user"));
  const auto env = Env();
  EXPECT_TRUE(Has(env, "PGSSLMODE=verify-full"));
  EXPECT_TRUE(Has(env, "PGSSLROOTCERT=" + ca_.string()));
  EXPECT_TRUE(Has(env, "PGPASSWORD=tok3n"));
}

TEST_F(BackupToolsTest, OnlyMariaDBDumpRunsUnderTheMySQLLabel) {
  fs::remove(bin_ / "mysqldump");
  Install("mariadb-dump");
  EnvGuard onlyBin("PATH", bin_.string());
  auto r = Dump("mariadb://u@localhost/shop?tls=skip-verify");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->Method, "mysqldump");
  EXPECT_TRUE(Has(Argv(), "--ssl"));  // known as MariaDB's by its name

  fs::remove(bin_ / "mariadb-dump");
  auto none = Dump("mysql://u@localhost/shop", {.OutputPath = (dir_ / "n.sql").string()});
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(),
            "mysqldump (or mariadb-dump) not found on PATH; install MySQL or MariaDB client tools");
}

// Whether process `pid` is gone (or only waits to be reaped).
bool Gone(const std::string& pid) {
  const std::string stat = ReadFile("/proc/" + pid + "/stat");
  if (stat.empty()) return true;
  const size_t close = stat.rfind(')');
  return close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0;
}

TEST_F(BackupToolsTest, CancelMidDumpStopsTheWholeProgramGroupAndLeavesNothing) {
  Set("slow", "");
  auto [ctx, cancel] = WithCancel(Context::Background());
  int reports = 0;
  auto r =
      Dump("postgres://u@localhost/shop", {}, nullptr, nullptr, ctx, [&](const BackupProgress&) {
        ++reports;
        cancel();
      });
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(kCanceled)) << r.error().message();
  EXPECT_GE(reports, 1);
  EXPECT_FALSE(fs::exists(dir_ / "out.sql"));
  EXPECT_TRUE(Leftovers().empty());
  // The program ignored the stop and was killed with its child; the wait only guards a hang.
  for (const std::string file : {"pid", "child"}) {
    const std::string pid = Lines(ReadFile(bin_ / file)).at(0);
    for (int i = 0; i < 500 && !Gone(pid); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(Gone(pid)) << file << " " << pid;
  }
}

TEST(BackupEntryTest, RefusesNoClientAClosedOneAndOtherDialects) {
  TempDir dir;
  BackupOptions o;
  o.OutputPath = (dir / "out.bak").string();
  auto none = Backup(Context::Background(), nullptr, o, nullptr);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "open a SQLite file or PostgreSQL/MySQL connection first");

  fixtures::TdsPeer peer;
  peer.Start();
  auto client = testing::OpenURL("sqlserver://sa:secret@127.0.0.1:" + std::to_string(peer.port()) +
                                 "/?encrypt=disable");
  ASSERT_TRUE(client.has_value()) << client.error().message();
  auto other = Backup(Context::Background(), client->get(), o, nullptr);
  ASSERT_FALSE(other.has_value());
  EXPECT_EQ(other.error().message(), "backup is not supported for dialect \"sqlserver\"");
  (void)(*client)->Close();
  auto closed = Backup(Context::Background(), client->get(), o, nullptr);
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error().message(), "session is closed");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(SystemRootsTest, OneBlockPerCertificateInBundleOrder) {
  // Two certificates of the system bundle, the first listed twice.
  const std::string system = ReadFile(systemCABundle());
  std::vector<std::string> blocks;
  const std::string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----\n";
  for (size_t at = system.find(begin); at != std::string::npos && blocks.size() < 2;
       at = system.find(begin, at + 1)) {
    blocks.push_back(system.substr(at, system.find(end, at) + end.size() - at));
  }
  if (blocks.size() < 2) GTEST_SKIP() << "the system bundle holds fewer than two certificates";
  TempDir dir;
  std::ofstream(dir / "bundle.pem") << "# comment\n" << blocks[0] << blocks[1] << blocks[0];
  std::ofstream(dir / "empty.pem") << "";
  {
    EnvGuard file("SSL_CERT_FILE", (dir / "bundle.pem").string());
    EXPECT_EQ(systemRootsPEM(), blocks[0] + blocks[1] + blocks[0]);
  }
  EnvGuard empty("SSL_CERT_FILE", (dir / "empty.pem").string());
  EXPECT_EQ(systemRootsPEM(), "");
}

}  // namespace
}  // namespace vantel::db
