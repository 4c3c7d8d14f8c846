// propose_write and the performance tool on the PostgreSQL and MariaDB test servers, with psql
// and the mariadb shell as the outside view: an approved write commits what psql then reads, a
// failing statement rolls the script back, a session opened for the run is gone afterwards even
// when the run is cancelled; the statistics areas answer from the servers' own views.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dbclient/engine_cli.h"
#include "dbclient/server_fixture.h"
#include "sqlagent/toolbox.h"
#include "sqlagent/write_proposal.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

using db::testing::RawExec;
using db::testing::Unique;
using vantel::testing::RunMariaDB;
using vantel::testing::RunPsql;

Decision Approve() {
  Decision d;
  d.Verdict = kVerdictApprove;
  return d;
}

// Polls `ready` until it holds; a guard against a hang, never a measure of speed.
bool Eventually(const std::function<bool()>& ready) {
  for (int i = 0; i < 600; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// A MariaDB server of this test alone with performance_schema on, in a folder of its own, on a
// port chosen free; stopped by its process id when the object goes.
class statisticsServer {
 public:
  explicit statisticsServer(const std::filesystem::path& dir) : dir_(dir) {}
  ~statisticsServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  statisticsServer(const statisticsServer&) = delete;
  statisticsServer& operator=(const statisticsServer&) = delete;

  // The URL of a database on it, or the reason it could not start.
  Result<std::string> Start() {
    const std::filesystem::path data = dir_ / "data";
    std::filesystem::create_directories(data);
    std::vector<std::string> user;
    if (::geteuid() == 0) {
      const passwd* mysql = ::getpwnam("mysql");
      if (mysql == nullptr) return Fail("no mysql account to run the server as");
      for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
        (void)::chown(entry.path().c_str(), mysql->pw_uid, mysql->pw_gid);
      }
      (void)::chown(dir_.c_str(), mysql->pw_uid, mysql->pw_gid);
      user = {"--user=mysql"};
    }
    std::vector<std::string> install = {"mariadb-install-db", "--no-defaults",
                                        "--datadir=" + data.string(),
                                        "--auth-root-authentication-method=normal"};
    install.insert(install.end(), user.begin(), user.end());
    const vantel::testing::CliResult installed = vantel::testing::RunCli(install, "", {}, dir_);
    if (installed.status != 0) return Fail("mariadb-install-db: " + installed.output);
    const int port = FreePort();
    const std::string socket = (dir_ / "sock").string();
    std::vector<std::string> args = {"mariadbd",
                                     "--no-defaults",
                                     "--datadir=" + data.string(),
                                     "--socket=" + socket,
                                     "--port=" + std::to_string(port),
                                     "--bind-address=127.0.0.1",
                                     "--skip-name-resolve",
                                     "--performance-schema=ON",
                                     "--log-error=" + (dir_ / "error.log").string()};
    args.insert(args.end(), user.begin(), user.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = 0;
      return Fail("mariadbd did not start");
    }
    const std::string setup =
        "CREATE DATABASE stats; CREATE USER 'agent'@'%' IDENTIFIED BY 'agent-test'; GRANT ALL "
        "PRIVILEGES ON *.* TO 'agent'@'%';";
    vantel::testing::CliResult made;
    const bool up = Eventually([&] {
      made = vantel::testing::RunCli(
          {"mariadb", "--no-defaults", "--socket=" + socket, "-uroot", "-e", setup}, "", {}, dir_);
      return made.status == 0;
    });
    if (!up) return Fail("the statistics server did not answer: " + made.output);
    return "mysql://agent:agent-test@127.0.0.1:" + std::to_string(port) + "/stats";
  }

 private:
  static int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    (void)::bind(fd, reinterpret_cast<sockaddr*>(&addr), size);
    (void)::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
    ::close(fd);
    return ntohs(addr.sin_port);
  }

  std::filesystem::path dir_;
  pid_t pid_ = 0;
};

class AgentServerTest : public ::testing::Test {
 protected:
  void Open(const std::string& url, db::Workspace& w, Toolbox& box) {
    db::Request connect;
    connect.Action = "connect";
    connect.Path = url;
    ASSERT_EQ(w.Execute(Context::Background(), nullptr, connect).Error, "");
    box.w = &w;
    box.access = kAccessResults;
    box.limit = 100;
    box.oversight.Audit = [this](const AuditEntry& e) { audit_.push_back(e); };
    box.oversight.Approve = [](const Context&, const Approval&) -> Result<Decision> {
      return Approve();
    };
  }
  Json Area(Toolbox& box, const std::string& area) {
    step_ = Step{};
    step_.OK = true;
    return box.performance(Context::Background(), area, step_);
  }
  static Json Write(Toolbox& box, const Json& args, const Context& ctx = Context::Background()) {
    Result<std::string> out = box.Call(ctx, "propose_write", args.dump());
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().message());
    return out ? Json::parse(*out) : Json();
  }

  vantel::testing::TempDir dir_;
  std::vector<AuditEntry> audit_;
  Step step_;
};

class PostgresAgentTest : public AgentServerTest {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
    url_ = url;
    ASSERT_TRUE(RawExec(
        url_, "CREATE TABLE " + t_ + " (id INT PRIMARY KEY, v INT, k TEXT UNIQUE, email TEXT)"));
    ASSERT_TRUE(RawExec(url_, "INSERT INTO " + t_ +
                                  " VALUES (7, 10, 'a', 'ada@mail.test'), (8, 20, 'b', NULL), (9, "
                                  "30, 'c', NULL)"));
    Open(url_, w_, box_);
  }
  void TearDown() override {
    (void)w_.Close();
    if (!url_.empty()) (void)RawExec(url_, "DROP TABLE IF EXISTS " + t_);
  }
  std::string Psql(const std::string& sql) {
    const vantel::testing::CliResult r = RunPsql(url_, sql, dir_.path());
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
  }

  std::string url_;
  const std::string t_ = Unique("agent_writes");
  db::Workspace w_;
  Toolbox box_;
};

TEST_F(PostgresAgentTest, ApprovedWritesCommitOrRollBackAsOne) {
  Json out = Write(box_, {{"sql", "UPDATE " + t_ + " SET v = v + 1 WHERE id = :id RETURNING v"},
                          {"params", {{"id", "7"}}}});
  EXPECT_EQ(out["outcome"],
            "Committed 1 statement(s). Retained table previews may be stale; refresh them to "
            "read current data.");
  EXPECT_EQ(out["statements"][0]["rows_affected"], -1);
  EXPECT_EQ(out["statements"][0]["returned"]["rows"][0][0]["data"], "11") << out.dump();
  EXPECT_EQ(Psql("SELECT v FROM " + t_ + " WHERE id = 7"), "11\n");
  EXPECT_EQ(w_.writer(), nullptr);

  // A masked column is listed for the user and never reaches the model.
  box_.privacy = ParsePrivacy("*email*", "");
  std::vector<Approval> asked;
  box_.oversight.Approve = [&](const Context&, const Approval& a) -> Result<Decision> {
    asked.push_back(a);
    return Approve();
  };
  out = Write(box_, {{"sql", "UPDATE " + t_ + " SET v = v WHERE id = 7 RETURNING email"}});
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Write->Masked, std::vector<std::string>{"email"});
  EXPECT_EQ(out["statements"][0]["returned"]["rows"][0][0]["data"], "[masked]") << out.dump();
  EXPECT_EQ(out.dump().find("ada@mail.test"), std::string::npos);

  // A value the user changed: named as user-supplied, and no rows returned.
  box_.oversight.Approve = [&](const Context&, const Approval&) -> Result<Decision> {
    Decision d = Approve();
    d.Params = {{"id", {"8", false}}};
    return d;
  };
  out = Write(box_, {{"sql", "UPDATE " + t_ + " SET v = v + 1 WHERE id = :id RETURNING v"},
                     {"params", {{"id", "7"}}}});
  EXPECT_EQ(out["user_supplied_values"], (Json{":id = [user-supplied]"}));
  EXPECT_FALSE(out["statements"][0].contains("returned")) << out.dump();
  EXPECT_EQ(Psql("SELECT v FROM " + t_ + " WHERE id = 8"), "21\n");
  box_.oversight.Approve = [](const Context&, const Approval&) -> Result<Decision> {
    return Approve();
  };

  audit_.clear();
  out =
      Write(box_, {{"sql", "UPDATE " + t_ + " SET v = 0 WHERE id = 7; UPDATE " + t_ +
                               " SET k = 'a' WHERE id = 8; DELETE FROM " + t_ + " WHERE id = 9"}});
  EXPECT_EQ(out["outcome"], "Statement 2 of 3 failed; nothing was committed (rolled back).");
  ASSERT_EQ(audit_.size(), 3u);
  EXPECT_EQ(audit_[0].Outcome, "approved, rolled back");
  EXPECT_EQ(audit_[1].Outcome, "approved, error");
  EXPECT_EQ(audit_[2].Outcome, "approved, not run");
  EXPECT_EQ(Psql("SELECT sum(v) FROM " + t_), "62\n");
}

TEST_F(PostgresAgentTest, NothingRunsWithoutApproval) {
  for (const bool writing : {false, true}) {
    db::Request mode;
    mode.Action = "write_mode";
    mode.WriteMode = writing;
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, mode).Error, "");
    // Refusal, taking the SQL to the editor, and asking that fails.
    std::vector<Result<Decision>> answers;
    for (const int verdict : {kVerdictRefuse, kVerdictEdit}) {
      Decision d;
      d.Verdict = verdict;
      answers.emplace_back(d);
    }
    answers.emplace_back(Fail("no answer came"));
    size_t next = 0;
    box_.oversight.Approve = [&](const Context&, const Approval& a) -> Result<Decision> {
      EXPECT_EQ(a.Write->Review.Phrase, "ALL ROWS");
      return answers[next++];
    };
    audit_.clear();
    for (size_t i = 0; i < answers.size(); ++i) {
      box_.failures.clear();  // the same refused call again is asked again
      Result<std::string> out = box_.Call(Context::Background(), "propose_write",
                                          Json{{"sql", "DELETE FROM " + t_}}.dump());
      EXPECT_EQ(out.has_value(), i < 2) << writing;
    }
    ASSERT_EQ(audit_.size(), 3u);
    EXPECT_EQ(audit_[0].Outcome, "refused");
    EXPECT_EQ(audit_[1].Outcome, "refused");
    EXPECT_EQ(audit_[2].Outcome, "not answered");
    EXPECT_EQ(Psql("SELECT count(*) FROM " + t_), "3\n") << writing;
    EXPECT_EQ(w_.writer() != nullptr, writing);
  }
}

TEST_F(PostgresAgentTest, ACancelledRunLeavesNoWriterBehind) {
  const std::string others =
      "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
      "pg_backend_pid()";
  const std::string before = Psql(others);
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread stopper([&, cancel = cancel] {
    (void)Eventually([&] {
      return Psql(
                 "SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%pg_sleep(30)%' AND "
                 "pid <> pg_backend_pid()") != "0\n";
    });
    cancel();
  });
  Result<std::string> out = box_.Call(
      ctx, "propose_write",
      Json{{"sql", "UPDATE " + t_ + " SET v = 1 WHERE (SELECT 1 FROM pg_sleep(30)) = 1"}}.dump());
  stopper.join();
  EXPECT_EQ(w_.writer(), nullptr);
  EXPECT_TRUE(Eventually([&] { return Psql(others) == before; })) << Psql(others);
  EXPECT_EQ(Psql("SELECT sum(v) FROM " + t_), "60\n");
}

TEST_F(PostgresAgentTest, StatisticsAreas) {
  Psql("SELECT pg_stat_statements_reset(); DO $$ BEGIN CREATE ROLE " + t_ +
       "_r; EXCEPTION WHEN duplicate_object THEN NULL; END $$; ALTER ROLE " + t_ +
       "_r PASSWORD 'hunter2'; DROP ROLE " + t_ + "_r;");
  Json out = Area(box_, "slow_statements");
  ASSERT_FALSE(out.contains("error")) << out.dump();
  EXPECT_EQ(out["note"],
            "Since pg_stat_statements was last reset; constants are normalized to $n.");
  EXPECT_EQ(step_.Summary, "slow statements, " + std::to_string(out["rows"].size()) + " rows");
  EXPECT_EQ(out.dump().find("hunter2"), std::string::npos) << out.dump();
  EXPECT_NE(out.dump().find("PASSWORD '[redacted]'"), std::string::npos) << out.dump();

  // A deny pattern drops the statements that read its table; the summary counts the rest.
  Psql("SELECT count(*) FROM " + t_ + ";");
  const std::string reads = "FROM " + t_;
  EXPECT_NE(Area(box_, "slow_statements").dump().find(reads), std::string::npos);
  const size_t all = step_.Result->Rows.size();
  box_.privacy = ParsePrivacy("", t_);
  out = Area(box_, "slow_statements");
  EXPECT_EQ(out.dump().find(reads), std::string::npos) << out.dump();
  EXPECT_LT(out["rows"].size(), all);
  EXPECT_EQ(step_.Summary, "slow statements, " + std::to_string(out["rows"].size()) + " rows");
  box_.privacy = Privacy{};

  // A database without the extension.
  db::Workspace plain;
  Toolbox plainBox;
  Open(db::testing::WithDatabase(url_, "postgres"), plain, plainBox);
  EXPECT_EQ(Area(plainBox, "slow_statements"),
            (Json{{"error",
                   "pg_stat_statements is not installed in this database; an "
                   "administrator can add it to shared_preload_libraries and run CREATE "
                   "EXTENSION pg_stat_statements"}}));
  (void)plain.Close();

  // A row lock held by one psql session and awaited by another.
  vantel::testing::TempDir holdDir, waitDir;
  std::thread holder([&] {
    (void)RunPsql(url_, "BEGIN; UPDATE " + t_ + " SET v = 1 WHERE id = 7; SELECT pg_sleep(30);",
                  holdDir.path());
  });
  const std::string sleeping =
      "SELECT count(*) FROM pg_stat_activity WHERE query LIKE '%pg_sleep(30)%' AND pid <> "
      "pg_backend_pid()";
  // The waiter starts once the holder has its row lock.
  EXPECT_TRUE(Eventually([&] { return Psql(sleeping) != "0\n"; }));
  std::thread waiter(
      [&] { (void)RunPsql(url_, "UPDATE " + t_ + " SET v = 2 WHERE id = 7;", waitDir.path()); });
  Json locks;
  EXPECT_TRUE(Eventually([&] {
    locks = Area(box_, "locks");
    return locks.contains("rows") && !locks["rows"].empty();
  })) << locks.dump();
  EXPECT_EQ(locks["note"], "");
  EXPECT_FALSE(locks.contains("statement_text"));

  struct accessCase {
    int access;
    bool statement;
  };
  for (const accessCase c : {accessCase{1, false}, accessCase{3, true}}) {
    box_.access = c.access;
    const Json running = Area(box_, "running");
    const std::string columns = running["columns"].dump();
    EXPECT_EQ(columns.find("\"statement\"") != std::string::npos, c.statement) << columns;
    EXPECT_EQ(running.contains("statement_text"), !c.statement) << running.dump();
    if (!c.statement) {
      EXPECT_EQ(running["statement_text"],
                "withheld: the connection's access level is Schema; statement text needs Queries");
    }
  }
  Psql(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query LIKE '%pg_sleep(30)%' "
      "AND pid <> pg_backend_pid()");
  holder.join();
  waiter.join();
}

TEST_F(PostgresAgentTest, IndexAnalyses) {
  const std::string p = t_ + "_p";
  ASSERT_TRUE(RawExec(url_, "CREATE TABLE " + p + " (a INT, b INT, c INT, x INT, y INT)"));
  for (const std::string& ddl :
       {"CREATE INDEX " + p + "_ab ON " + p + " (a, b)",
        "CREATE INDEX " + p + "_abc ON " + p + " (a, b, c)",
        "CREATE INDEX " + p + "_x ON " + p + " (x)",
        "CREATE INDEX " + p + "_yx ON " + p + " (y, x)",
        "CREATE INDEX " + p + "_c_hash ON " + p + " USING hash (c)",
        "CREATE INDEX " + p + "_cb ON " + p + " (c, b)",
        "CREATE INDEX " + p + "_qa ON " + p + " (y)", "CREATE INDEX " + p + "_qb ON " + p + " (y)",
        "CREATE UNIQUE INDEX " + p + "_u ON " + p + " (x, y)",
        "CREATE INDEX " + p + "_z ON " + p + " (x, y)"}) {
    ASSERT_TRUE(RawExec(url_, ddl)) << ddl;
  }
  const Json out = Area(box_, "redundant_indexes");
  std::vector<std::string> found;
  for (const Json& row : out["rows"]) {
    if (row[0] == p)
      found.push_back(row[1].get<std::string>() + " by " + row[3].get<std::string>());
  }
  // (x) is covered by the unique (x, y), not by (y, x); the hash index on (c) not by (c, b).
  EXPECT_EQ(found, (std::vector<std::string>{p + "_ab by " + p + "_abc", p + "_qa by " + p + "_yx",
                                             p + "_qb by " + p + "_qa", p + "_x by " + p + "_u",
                                             p + "_z by " + p + "_u"}))
      << out.dump();
  (void)RawExec(url_, "DROP TABLE " + p);
}

class MariaDBAgentTest : public AgentServerTest {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_MARIADB_URL");
    url_ = url;
    // A key left without an index: InnoDB adds one with the key, which only goes again with
    // the key checks off. The second key keeps the index InnoDB made for it.
    const vantel::testing::CliResult made =
        RunMariaDB(url_,
                   "SET foreign_key_checks = 0;\n"
                   "CREATE TABLE " +
                       parent_ +
                       " (id INT PRIMARY KEY, a INT, b INT, KEY (a, b));\n"
                       "CREATE TABLE " +
                       child_ +
                       " (id INT PRIMARY KEY, a INT, b INT, p INT);\n"
                       "ALTER TABLE " +
                       child_ + " ADD CONSTRAINT " + child_ +
                       "_ab FOREIGN KEY (a, b) "
                       "REFERENCES " +
                       parent_ +
                       " (a, b);\n"
                       "ALTER TABLE " +
                       child_ + " DROP INDEX " + child_ +
                       "_ab;\n"
                       "ALTER TABLE " +
                       child_ + " ADD CONSTRAINT " + child_ +
                       "_p FOREIGN KEY (p) "
                       "REFERENCES " +
                       parent_ + " (id);\n",
                   dir_.path());
    ASSERT_EQ(made.status, 0) << made.output;
    Open(url_, w_, box_);
  }
  void TearDown() override {
    (void)w_.Close();
    if (url_.empty()) return;
    (void)RawExec(url_, "DROP TABLE IF EXISTS " + child_);
    (void)RawExec(url_, "DROP TABLE IF EXISTS " + parent_);
  }

  std::string url_;
  const std::string parent_ = Unique("agent_parent");
  const std::string child_ = Unique("agent_child");
  db::Workspace w_;
  Toolbox box_;
};

TEST_F(MariaDBAgentTest, AreasWithPerformanceSchemaOff) {
  const std::string off =
      "performance_schema is off on this server (the MariaDB default), so there are no "
      "statement or index usage statistics; an administrator can set performance_schema=ON and "
      "restart";
  for (const std::string area : {"slow_statements", "unused_indexes"}) {
    EXPECT_EQ(Area(box_, area), (Json{{"error", off}})) << area;
  }
  for (const std::string area : {"running", "locks", "table_health"}) {
    const Json out = Area(box_, area);
    EXPECT_FALSE(out.contains("error")) << area << ": " << out.dump();
  }
  const Json missing = Area(box_, "missing_indexes");
  ASSERT_TRUE(missing.contains("note")) << missing.dump();
  EXPECT_EQ(missing["rows"],
            (Json{Json{child_, "foreign key without an index", "a, b -> " + parent_, ""}}));
  EXPECT_TRUE(missing["note"].get<std::string>().ends_with(
      " Scan statistics are unavailable: performance_schema is off Confirm with explain on the "
      "queries that touch these tables before adding an index."))
      << missing.dump();
}

// performance_schema on: statement digests and index usage are listed.
TEST_F(MariaDBAgentTest, ASecondServerWithStatisticsListsDigests) {
  vantel::testing::TempDir serverDir;
  statisticsServer server(serverDir.path());
  Result<std::string> url = server.Start();
  ASSERT_TRUE(url.has_value()) << url.error().message();
  ASSERT_TRUE(RawExec(*url, "CREATE TABLE s (id INT PRIMARY KEY, v INT, KEY v (v))"));
  ASSERT_TRUE(RawExec(*url, "SELECT count(*) FROM s WHERE id > 1"));
  db::Workspace w;
  Toolbox box;
  Open(*url, w, box);
  const Json slow = Area(box, "slow_statements");
  ASSERT_TRUE(slow.contains("rows")) << slow.dump();
  EXPECT_FALSE(slow["rows"].empty()) << slow.dump();
  EXPECT_NE(slow.dump().find("FROM `s` WHERE ID > ?"), std::string::npos) << slow.dump();
  EXPECT_EQ(step_.Summary, "slow statements, " + std::to_string(slow["rows"].size()) + " rows");
  const Json unused = Area(box, "unused_indexes");
  EXPECT_EQ(unused["rows"], Json::array({Json::array({"s", "v"})})) << unused.dump();
  (void)w.Close();
}

}  // namespace
}  // namespace vantel::agent
