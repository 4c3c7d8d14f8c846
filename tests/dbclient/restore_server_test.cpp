// Restores into fresh databases on the real PostgreSQL and MariaDB test servers with the real
// pg_restore, psql and mariadb, compared table by table with the source; the safety switches
// against the files' own shell commands; and stand-in tools on a temporary PATH for the failure
// summaries, the partly-restored mark and the stop of a tool that ignores the first signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "dbclient/transfer/restore.h"
#include "dbclient/transfer/restore_tools.h"
#include "engine_cli.h"
#include "server_fixture.h"
#include "sqlite_fixture.h"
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
using vantel::testing::WriteFile;

// getenv gives a null pointer when PATH is unset, and a std::string must not be built from one.
std::string PathEnv() {
  const char* p = std::getenv("PATH");
  return p ? p : "";
}

// A folder of stand-in tools put first on PATH. Each logs its arguments, its standard input
// and its environment, writes the file "stderr" to its error output and exits with "status";
// with "slow" it ignores SIGTERM and waits.
class StandIns {
 public:
  // Each name gets the same script in one shared folder, so the logs show the last run of
  // whichever tool it was, and the control files apply to all of them.
  explicit StandIns(const std::vector<std::string>& names) {
    fs::create_directory(bin_);
    for (const std::string& n : names) {
      const fs::path p = bin_ / n;
      const std::string d = bin_.string();
      // The --version answer exits before the logs are touched, so a version probe does not
      // overwrite argv. Other programs are called by full path and do not depend on the PATH the
      // child gets. In slow mode the script takes input before it writes begun, so that file tells
      // that the signal is already ignored and that data has arrived. The loop after it has no end
      // of its own.
      std::ofstream(p) << "#!/bin/sh\n"
                       << "d='" << d << "'\n"
                       << "if [ \"$1\" = --version ]; then echo 'stand-in Ver 15.1 Distrib "
                          "10.11.19-MariaDB'; exit 0; fi\n"
                       << ": > \"$d/argv\"\n"
                       << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$d/argv\"; done\n"
                       << "/usr/bin/env > \"$d/env\"\n"
                       << "if [ -f \"$d/slow\" ]; then trap '' TERM; /usr/bin/head -c 10 > "
                          "\"$d/stdin\"; echo started > \"$d/begun\"; while :; do /bin/sleep 1; "
                          "done; fi\n"
                       << "/bin/cat > \"$d/stdin\"\n"
                       << "[ -f \"$d/stderr\" ] && /bin/cat \"$d/stderr\" >&2\n"
                       << "[ -f \"$d/status\" ] && exit \"$(/bin/cat \"$d/status\")\"\n"
                       << "exit 0\n";
      fs::permissions(p, fs::perms::owner_all);
    }
  }
  void Set(const std::string& file, const std::string& content) {
    std::ofstream(bin_ / file) << content;
  }
  std::string Get(const std::string& file) { return ReadFile(bin_ / file); }
  std::vector<std::string> Argv() {
    std::vector<std::string> out;
    std::istringstream in(Get("argv"));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  bool Exists(const std::string& file) { return fs::exists(bin_ / file); }

 private:
  // The order matters: bin_ is built from dir_, and path_ from bin_. Destruction runs backwards,
  // so the PATH guard ends before the folder goes.
  TempDir dir_;
  fs::path bin_ = dir_.path() / "bin";
  EnvGuard path_{"PATH", bin_.string() + ":" + PathEnv()};
};

class RestoreServer : public ::testing::Test {
 protected:
  // When the inspection refuses the file, its error is returned and Restore is not called. The
  // review is not handed out, so tests that check it call the two steps themselves.
  Result<RestoreResult> Run(Client& client, const fs::path& file,
                            const Context& ctx = Context::Background(),
                            const RestoreProgressFunc& progress = nullptr) {
    auto review = InspectRestore(&client, file.string());
    if (!review) return Fail(std::move(review).error());
    return Restore(ctx, &client, progress, *review);
  }
  TempDir scratch_;
};

class RestorePostgres : public RestoreServer {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
    url_ = url;
    src_ = Unique("rs_src");
    ASSERT_EQ(Psql(url_, "DROP DATABASE IF EXISTS " + src_ + "; CREATE DATABASE " + src_ + ";"),
              "");
    // 1 + g % 50 stays between 1 and 50, so each order has its customer: g = 49 gives 50 and g =
    // 50 gives 1. NULLs, quotes and raw bytes are in the rows because a dump has to write them in
    // a special form.
    ASSERT_EQ(Psql(At(src_), R"(
      CREATE TABLE customers (id int PRIMARY KEY, name text NOT NULL);
      CREATE TABLE orders (id int PRIMARY KEY, customer int REFERENCES customers, note text,
                           data bytea);
      INSERT INTO customers SELECT g, 'customer ' || g FROM generate_series(1, 50) g;
      INSERT INTO orders SELECT g, 1 + g % 50, CASE WHEN g % 7 = 0 THEN NULL ELSE 'it''s ' || g
                         END, decode(md5(g::text), 'hex') FROM generate_series(1, 2000) g;
    )"),
              "");
  }
  void TearDown() override {
    for (const std::string& db : made_) (void)Psql(url_, "DROP DATABASE IF EXISTS " + db + ";");
    // GoogleTest runs TearDown even when SetUp ended early. src_ is then still empty, and a DROP
    // DATABASE without a name would be a syntax error.
    if (!src_.empty()) (void)Psql(url_, "DROP DATABASE IF EXISTS " + src_ + ";");
  }
  std::string At(const std::string& db) const { return WithDatabase(url_, db); }
  // A failure is turned into text, so one comparison covers both exit status and output. The
  // setting hides notices, such as the one for dropping a database that does not exist, which have
  // no place in output that is compared with an empty string.
  std::string Psql(const std::string& url, const std::string& sql) {
    const auto r = RunPsql(url, "SET client_min_messages = warning;\n" + sql, scratch_.path());
    return r.status == 0 ? r.output : "psql failed: " + r.output;
  }
  // A fresh database made for the test and a client on it.
  std::shared_ptr<Client> Fresh() {
    // The count of databases made so far is part of the name, so a test may call this more than
    // once. The name is noted before the database is created, so TearDown drops it even if a later
    // step fails.
    const std::string db = Unique("rs_dst" + std::to_string(made_.size()));
    made_.push_back(db);
    EXPECT_EQ(Psql(url_, "DROP DATABASE IF EXISTS " + db + "; CREATE DATABASE " + db + ";"), "");
    auto c = OpenURL(At(db));
    EXPECT_TRUE(c.has_value());
    return c ? *c : nullptr;
  }
  std::string Sum(const std::string& db, const std::string& table) {
    if (Psql(At(db), "SELECT to_regclass('" + table + "') IS NULL;") == "t\n") return "missing";
    // Rows are hashed as text in text order, so their physical order does not matter. string_agg
    // over no rows is NULL and would make the whole result NULL; with coalesce an empty table
    // gives a count of 0 and an empty hash.
    return Psql(At(db),
                "SELECT count(*) || ' ' || coalesce(md5(string_agg(t::text, ',' ORDER BY "
                "t::text)), '') FROM " +
                    table + " t;");
  }

  std::string url_;
  std::string src_;
  std::vector<std::string> made_;
};

TEST_F(RestorePostgres, ArchiveAndPlainDumpsRoundTrip) {
  struct Case {
    std::string format;
    std::string method;
    std::string kind;
  } cases[] = {{"--format=custom", "pg_restore", "pg_dump custom format"},
               {"--format=tar", "pg_restore", "pg_dump tar format"},
               {"--format=plain", "psql", "SQL script"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // All three formats are written to the same name without an extension, so the inspection has
    // to tell them apart by their content.
    const fs::path out = scratch_.path() / "dump";
    const auto dumped =
        RunCli({"pg_dump", c.format, "-f", out.string(), At(src_)}, "", {}, scratch_.path());
    ASSERT_EQ(dumped.status, 0) << dumped.output;
    auto client = Fresh();
    auto review = InspectRestore(client.get(), out.string());
    ASSERT_TRUE(review.has_value()) << review.error().message();
    EXPECT_EQ(review->Method, c.method);
    EXPECT_EQ(review->Format, c.kind);
    EXPECT_TRUE(review->Atomic);
    std::vector<RestoreProgress> reports;
    auto r = Restore(
        Context::Background(), client.get(),
        [&](const RestoreProgress& p) { reports.push_back(p); }, *review);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    for (const char* t : {"customers", "orders"}) EXPECT_EQ(Sum(made_.back(), t), Sum(src_, t));
    ASSERT_FALSE(reports.empty());
    // The last report must reach the full file size for pg_restore too, which opens the archive by
    // itself and gets nothing on its standard input.
    EXPECT_EQ(reports.back().Bytes, review->Size);
    EXPECT_EQ(reports.back().Total, review->Size);
    fs::remove(out);
  }
}

TEST_F(RestorePostgres, InspectionOnAPostgresConnection) {
  auto client = Fresh();
  Script(scratch_.path() / "s.db", "CREATE TABLE t (x);");
  // An empty error means that the file is accepted. both.sql carries both markers: the MySQL one
  // decides here, while the MariaDB test refuses the same bytes for the PostgreSQL one, so the
  // marker foreign to the connection wins. END is PostgreSQL's other word for COMMIT, which is why
  // ends.sql is not atomic.
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;
    bool atomic = true;
  } cases[] = {
      {"s.db", "", "this is a SQLite database file; open it as a SQLite connection instead"},
      {"my.sql", "-- MySQL dump 10.13\n",
       "this is a MySQL dump; restore it into a MySQL or "
       "MariaDB connection"},
      {"both.sql", "-- MySQL dump\n-- PostgreSQL database dump\n",
       "this is a MySQL dump; restore it into a MySQL or MariaDB connection"},
      {"any.txt", "SELECT 1;\n", ""},
      {"commits.sql", "CREATE TABLE a (x int);\nCOMMIT;\nCREATE TABLE b (x int);\n", "", false},
      {"ends.sql", "BEGIN;\nCREATE TABLE a (x int);\nEND;\n", "", false},
  };
  for (const Case& c : cases) {
    const fs::path p = scratch_.path() / c.name;
    // s.db was made above as a real database and must not be overwritten with the empty bytes of
    // its case.
    if (!fs::exists(p)) WriteFile(p, c.bytes);
    auto r = InspectRestore(client.get(), p.string());
    if (!c.error.empty()) {
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(r.error().message(), c.error);
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message();
    EXPECT_EQ(r->Method, "psql") << c.name;
    // The command is the same for files that commit on their own. --single-transaction cannot take
    // back what a COMMIT in the file has kept, so the difference shows in Atomic and in the note.
    EXPECT_EQ(r->Command, "psql --single-transaction --set=ON_ERROR_STOP=1 --no-psqlrc");
    EXPECT_EQ(r->Atomic, c.atomic) << c.name;
    const bool noted =
        std::find(r->Notes.begin(), r->Notes.end(),
                  "The file commits on its own, so a failure or cancel may leave part of it "
                  "applied.") != r->Notes.end();
    EXPECT_EQ(noted, !c.atomic) << c.name;
    EXPECT_FALSE(r->tool.empty());
  }
}

// Shell commands in the file never run, and a failure keeps none of the statements before it.
TEST_F(RestorePostgres, ScriptsCannotRunShellCommandsAndFailWhole) {
  auto client = Fresh();
  const fs::path touched = scratch_.path() / "touched";
  // The first script puts a shell command between two tables. The second tries to leave psql's
  // restricted mode with a key that is not the one in force. The third fails at its last
  // statement, which creates a again.
  struct Case {
    std::string script;
  } cases[] = {
      {"CREATE TABLE a (x int);\n\\! touch " + touched.string() + "\nCREATE TABLE b (x int);\n"},
      {"\\unrestrict x\n\\! touch " + touched.string() + "\n"},
      {"CREATE TABLE a (x int);\nCREATE TABLE b (x int);\nCREATE TABLE a (x int);\n"},
  };
  // One database serves all three cases. That works because a failed run leaves nothing behind; a
  // table kept by one case would show in the check of the next.
  for (const Case& c : cases) {
    WriteFile(scratch_.path() / "s.sql", c.script);
    auto r = Run(*client, scratch_.path() / "s.sql");
    ASSERT_FALSE(r.has_value()) << c.script;
    EXPECT_TRUE(r.error().message().starts_with("psql failed: ")) << r.error().message();
    EXPECT_FALSE(fs::exists(touched));
    EXPECT_EQ(Sum(made_.back(), "a"), "missing") << r.error().message();
  }
}

TEST_F(RestorePostgres, StandInsSeeTheirArgumentsAndFailuresAreSummed) {
  auto client = Fresh();
  StandIns tools({"psql", "pg_restore"});
  const std::string password = parseConnectionURL(url_)->Password;
  WriteFile(scratch_.path() / "s.sql", "\\restrict oldkey\nSELECT 1;\n\\unrestrict oldkey\n");
  // Four of the lines are errors and the summary keeps the last three, so the first goes, as do
  // the NOTICE and DETAIL lines. The connection's password is put into the second to see it
  // masked.
  tools.Set("stderr", "NOTICE: fine\nERROR:  one\nERROR:  two " + password +
                          "\nDETAIL: x\nFATAL:  three\nERROR:  four\n");
  tools.Set("status", "3");
  auto r = Run(*client, scratch_.path() / "s.sql");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(),
            "psql failed: ERROR:  two [REDACTED] / FATAL:  three / ERROR:  four");
  const auto argv = tools.Argv();
  ASSERT_GE(argv.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(argv.end() - 5, argv.end()),
            (std::vector<std::string>{"--no-psqlrc", "--quiet", "--single-transaction",
                                      "--set=ON_ERROR_STOP=1", "--file=-"}));
  // The restore's own key comes first; the file's switches are gone.
  const std::string in = tools.Get("stdin");
  EXPECT_TRUE(in.starts_with("\\restrict ")) << in;
  // The switch and the space after it take ten characters, so the key runs from position 10 to the
  // line end.
  const std::string key = in.substr(10, in.find('\n') - 10);
  EXPECT_EQ(key.size(), 32u);
  EXPECT_TRUE(std::all_of(key.begin(), key.end(), ::isalnum));
  EXPECT_EQ(in.substr(in.find('\n') + 1), "SELECT 1;\n");

  // pg_restore gets the file as its last argument and no input.
  const fs::path archive = scratch_.path() / "a.dump";
  WriteFile(archive, "PGDMP fake");
  tools.Set("status", "0");
  tools.Set("stderr", "pg_restore: creating TABLE\n");
  std::vector<RestoreProgress> reports;
  auto ok = Run(*client, archive, Context::Background(),
                [&](const RestoreProgress& p) { reports.push_back(p); });
  ASSERT_TRUE(ok.has_value()) << ok.error().message();
  EXPECT_EQ(tools.Argv().back(), archive.string());
  // The script rewrites its logs on each run, so the empty input is that of pg_restore and not a
  // leftover of psql.
  EXPECT_EQ(tools.Get("stdin"), "");
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().Step, "pg_restore: creating TABLE");
}

// A tool that ignores the first stop is killed a second later; the run ends with the cancel.
TEST_F(RestorePostgres, ACancelStopsAToolThatIgnoresTheFirstSignal) {
  auto client = Fresh();
  StandIns tools({"psql"});
  tools.Set("slow", "");
  WriteFile(scratch_.path() / "s.sql", "SELECT 1;\nSELECT 2;\n");
  auto [ctx, cancel] = WithCancel(Context::Background());
  // Waiting for begun puts the cancel after the script has set its trap. An earlier signal could
  // end the script at once, and the second, stronger stop would go untested.
  std::thread stopper([&, c = cancel] {
    while (!tools.Exists("begun")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    c();
  });
  auto r = Run(*client, scratch_.path() / "s.sql", ctx);
  // The thread is joined before the first ASSERT, because leaving the test with a joinable thread
  // would end the process through std::terminate.
  stopper.join();
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(kCanceled)) << r.error().message();
  // The file runs in one transaction, so a stopped psql keeps nothing and the mark must be absent.
  // The MariaDB test with the same steps expects it.
  EXPECT_FALSE(r.error().Is(errPartlyRestored));
}

class RestoreMariaDB : public RestoreServer {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_MARIADB_URL");
    url_ = url;
    src_ = Unique("rs_shop");
    ASSERT_EQ(Sql("", "DROP DATABASE IF EXISTS " + src_ + "; CREATE DATABASE " + src_ + ";"), "");
    // The seq_1_to_N tables are virtual ones of MariaDB's sequence engine, so no loop or recursion
    // is needed to fill the rows.
    ASSERT_EQ(Sql(src_, R"(
      CREATE TABLE customers (id INT PRIMARY KEY, name VARCHAR(40) NOT NULL);
      CREATE TABLE orders (id INT AUTO_INCREMENT PRIMARY KEY, customer INT, note TEXT,
                           data VARBINARY(64));
      INSERT INTO customers SELECT seq, CONCAT('customer ', seq) FROM seq_1_to_50;
      INSERT INTO orders (customer, note, data)
        SELECT 1 + seq % 50, IF(seq % 7 = 0, NULL, CONCAT('it''s ', seq)), UNHEX(MD5(seq))
        FROM seq_1_to_2000;
    )"),
              "");
  }
  void TearDown() override {
    for (const std::string& db : made_) (void)Sql("", "DROP DATABASE IF EXISTS " + db + ";");
    if (!src_.empty()) (void)Sql("", "DROP DATABASE IF EXISTS " + src_ + ";");
  }
  // --no-defaults has to be the first option, so these go right after the program name; it keeps
  // option files on the machine out of the run. TCP is forced because the clients otherwise use a
  // socket for localhost.
  std::vector<std::string> Args() {
    const auto u = parseConnectionURL(url_);
    return {"--no-defaults", "--protocol=TCP", "-h" + u->Host,
            "-P" + u->Port,  "-u" + u->User,   "-p" + u->Password};
  }
  std::string Sql(const std::string& db, const std::string& sql) {
    std::vector<std::string> argv{"mariadb"};
    for (auto& a : Args()) argv.push_back(a);
    argv.emplace_back("--batch");
    argv.emplace_back("-N");
    if (!db.empty()) argv.push_back(db);
    const auto r = RunCli(argv, sql, {}, scratch_.path());
    return r.status == 0 ? r.output : "mariadb failed: " + r.output;
  }
  std::shared_ptr<Client> Fresh() {
    const std::string db = Unique("rs_copy" + std::to_string(made_.size()));
    made_.push_back(db);
    EXPECT_EQ(Sql("", "DROP DATABASE IF EXISTS " + db + "; CREATE DATABASE " + db + ";"), "");
    auto c = OpenURL(WithDatabase(url_, db));
    EXPECT_TRUE(c.has_value());
    return c ? *c : nullptr;
  }
  std::string Sum(const std::string& db, const std::string& table) {
    const std::string exists = Sql(db,
                                   "SELECT COUNT(*) FROM information_schema.tables WHERE "
                                   "table_schema = DATABASE() AND table_name = '" +
                                       table + "';");
    if (exists == "0\n") return "missing";
    // CHECKSUM TABLE prints the database and table name, a tab and the sum. The database differs
    // between source and copy, so the text is cut to begin at the tab before the two are compared.
    const std::string sum = Sql(db, "CHECKSUM TABLE " + table + ";");
    return Sql(db, "SELECT COUNT(*) FROM " + table + ";") + sum.substr(sum.find('\t'));
  }

  std::string url_;
  std::string src_;
  std::vector<std::string> made_;
};

TEST_F(RestoreMariaDB, DumpRoundTripsThroughTheClient) {
  const fs::path out = scratch_.path() / "dump.sql";
  std::vector<std::string> argv{"mariadb-dump"};
  for (auto& a : Args()) argv.push_back(a);
  argv.push_back("--result-file=" + out.string());
  // A database named without --databases gives a dump with no CREATE DATABASE or USE in it, so it
  // loads into the client's database and not back into the source.
  argv.push_back(src_);
  const auto dumped = RunCli(argv, "", {}, scratch_.path());
  ASSERT_EQ(dumped.status, 0) << dumped.output;
  auto client = Fresh();
  auto review = InspectRestore(client.get(), out.string());
  ASSERT_TRUE(review.has_value()) << review.error().message();
  // Debian's mysql is a link to mariadb, and is found first.
  EXPECT_EQ(review->Method, "mysql");
  // MySQL and MariaDB commit by themselves at statements such as CREATE TABLE, so a dump cannot be
  // undone as a whole.
  EXPECT_FALSE(review->Atomic);
  EXPECT_EQ(review->Command, "mysql --batch (statements commit as they run)");
  auto r = Restore(Context::Background(), client.get(), nullptr, *review);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  for (const char* t : {"customers", "orders"}) EXPECT_EQ(Sum(made_.back(), t), Sum(src_, t));

  // A file with the PostgreSQL marker is refused here even beside the MySQL one.
  WriteFile(scratch_.path() / "both.sql", "-- MySQL dump\n-- PostgreSQL database dump\n");
  EXPECT_EQ(InspectRestore(client.get(), (scratch_.path() / "both.sql").string()).error().message(),
            "this is a PostgreSQL dump; restore it into a PostgreSQL connection");

  // A mariadb-dump file is refused on a SQLite connection as a MySQL dump.
  Script(scratch_.path() / "l.db", "CREATE TABLE t (x);");
  Config c;
  c.Path = (scratch_.path() / "l.db").string();
  auto lite = Client::Open(Context::Background(), c);
  ASSERT_TRUE(lite.has_value());
  EXPECT_EQ(InspectRestore(lite->get(), out.string()).error().message(),
            "this is a MySQL dump; restore it into a MySQL or MariaDB connection");
}

TEST_F(RestoreMariaDB, FailuresAfterTheStartAreMarkedPartlyRestored) {
  auto client = Fresh();
  const fs::path touched = scratch_.path() / "touched";
  WriteFile(scratch_.path() / "s.sql",
            "CREATE TABLE a (x INT);\nINSERT INTO a VALUES (1);\nINSERT INTO a VALUES (;\n");
  auto r = Run(*client, scratch_.path() / "s.sql");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(errPartlyRestored));
  EXPECT_TRUE(r.error().message().starts_with(
      "the database may be partly restored: mysql failed: ERROR 1064"))
      << r.error().message();
  EXPECT_EQ(Sql(made_.back(), "SELECT x FROM a;"), "1\n");

  // The client's own shell command is refused by its sandbox.
  WriteFile(scratch_.path() / "s.sql", "SELECT 1;\n\\! touch " + touched.string() + "\n");
  // The client has to stop at the refused command, not skip it, so a successful run would be wrong
  // even without the touched file.
  auto shell = Run(*client, scratch_.path() / "s.sql");
  ASSERT_FALSE(shell.has_value());
  EXPECT_FALSE(fs::exists(touched));

  // With only mariadb on PATH, it is the method.
  {
    TempDir only;
    fs::create_symlink("/usr/bin/mariadb", only.path() / "mariadb");
    // The folder with the one link is the whole PATH here, so no mysql can be found before
    // mariadb.
    EnvGuard path{"PATH", only.path().string()};
    auto review = InspectRestore(client.get(), (scratch_.path() / "s.sql").string());
    ASSERT_TRUE(review.has_value());
    EXPECT_EQ(review->Method, "mariadb");
  }
}

TEST_F(RestoreMariaDB, StandInsForSignInFailuresAndCancels) {
  auto client = Fresh();
  // Only mysql is replaced, so the Sql helper, which calls mariadb, still reaches the server.
  StandIns tools({"mysql"});
  WriteFile(scratch_.path() / "s.sql", "INSERT INTO a VALUES (1);\nINSERT INTO a VALUES (2);\n");
  // A refused sign-in means that no statement ran, so the error must come without the
  // partly-restored mark although the tool was started.
  tools.Set("stderr", "ERROR 1045 (28000): Access denied for user 'vantel'@'localhost'\n");
  tools.Set("status", "1");
  auto denied = Run(*client, scratch_.path() / "s.sql");
  ASSERT_FALSE(denied.has_value());
  EXPECT_EQ(denied.error().message(),
            "mysql failed: ERROR 1045 (28000): Access denied for user 'vantel'@'localhost'");
  EXPECT_FALSE(denied.error().Is(errPartlyRestored));
  // The stand-in answers --version as MariaDB's client, so it runs sandboxed.
  const auto argv = tools.Argv();
  ASSERT_GE(argv.size(), 3u);
  EXPECT_EQ(argv[argv.size() - 3], "--sandbox");
  EXPECT_EQ(argv[argv.size() - 2], "--batch");
  EXPECT_EQ(argv.back(), made_.back());

  tools.Set("slow", "");
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread stopper([&, c = cancel] {
    while (!tools.Exists("begun")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    c();
  });
  auto r = Run(*client, scratch_.path() / "s.sql", ctx);
  stopper.join();
  ASSERT_FALSE(r.has_value());
  // Statements commit as they run and the client had already taken input, so the error carries
  // both marks: the state the database may be in, and the cancel as the cause.
  EXPECT_TRUE(r.error().Is(errPartlyRestored)) << r.error().message();
  EXPECT_TRUE(r.error().Is(kCanceled));
}

TEST(RestoreToolPieces, ConnectFailureTestAndRestrictFilter) {
  // In the first two the client was turned away or found no server, so no statement can have run.
  // The last two answer a statement that did reach the server, where earlier ones may have taken
  // effect.
  struct Case {
    std::string text;
    bool connect;
  } cases[] = {
      {"ERROR 1045 (28000): Access denied", true},
      {"ERROR 2003 (HY000): Can't connect", true},
      {"ERROR 1064 (42000) at line 3: syntax", false},
      {"ERROR 1146 (42S02): Table doesn't exist", false},
  };
  for (const Case& c : cases) EXPECT_EQ(mysqlConnectFailure(c.text), c.connect) << c.text;

  psqlRestrictFilter f;
  std::string out;
  // A switch at the start of a line is dropped and the same word inside a line stays. \res is only
  // the beginning of a switch, so it has to come out once the line end shows that no more follows.
  // The last switch has no line end.
  const std::string in = "\\restrict abc\nSELECT '\\restrict';\n\\res\n\\unrestrict abc";
  // Byte by byte, as a worst case of chunk borders.
  for (char ch : in) f.feed(std::string_view(&ch, 1), out);
  // The input ends inside a line, so the filter has to be told that nothing more comes before the
  // output is complete.
  f.finish(out);
  EXPECT_EQ(out, "SELECT '\\restrict';\n\\res\n");
}

}  // namespace
}  // namespace vantel::db
