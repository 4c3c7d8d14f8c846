// Plug-in engines behind the driver seam: the test engine in the engine table and through the
// workspace, and its driver connections (lost plug-ins, cancel, sign-in errors, clipping).
#include "driverrpc/plugin_driver.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "dbclient/core/workspace.h"
#include "dbclient/drivers/config.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/net/profile_config.h"
#include "dbclient/sqlite_fixture.h"
#include "engine_harness.h"

namespace vantel::rpc {
namespace {

using db::Request;
using db::Response;
using testing::GroupGone;
using testing::ReadJsonFile;

// Lives for the whole test program, as the registered engine does.
vantel::testing::TempDir& ReportDir() {
  // Allocated once and never deleted, so no destructor at program exit takes the folder away.
  static auto* dir = new vantel::testing::TempDir();
  return *dir;
}

PluginSpec EngineSpec(const std::filesystem::path& report) {
  PluginSpec spec;
  spec.argv = {testing::TestEnginePath(), "--serve"};
  spec.env = DefaultPluginEnv();
  spec.env.push_back("VANTEL_TEST_ENGINE_REPORT=" + report.string());
  // The log path is the report path with .log added; Logged builds it the same way, so both must
  // change together.
  spec.env.push_back("VANTEL_TEST_ENGINE_LOG=" + report.string() + ".log");
  spec.cancel_grace = std::chrono::milliseconds(500);
  return spec;
}

// The test engine as engine "vtest", registered once for the program.
const db::Engine* TestEngine() {
  // The lambda runs on the first call only, as a second registration of the same ID would be
  // refused. If it fails, the null is kept and SetUp stops each test.
  static const db::Engine* engine = [] {
    EngineEntry entry;
    entry.ID = "vtest";
    entry.Name = "Test Engine";
    entry.Dialect = "sqlite";
    entry.Schemes = {"vtest"};
    entry.Version = "1.0.0";
    auto added = RegisterPluginEngine(entry, EngineSpec(ReportDir() / "registered.json"));
    EXPECT_TRUE(added.has_value()) << added.error().message();
    return added ? *added : nullptr;
  }();
  return engine;
}

// A route that is never dialled: plug-in engines refuse tunnels before any hop starts.
struct dummyTunnel : db::Tunnel {
  Result<std::shared_ptr<db::hop>> start(const Context&, std::string_view,
                                         std::string_view) override {
    // This text would appear in the error if a hop were started, which makes a wrong path easy to
    // tell from the expected refusal.
    return Fail("a plug-in connection must never start a hop");
  }
  // Passes, so the refusal must come from the engine's lack of tunnel support and not from a
  // faulty tunnel.
  Status validate() const override { return Ok(); }
  std::string via() const override { return " via SSH"; }
};

class PluginDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(TestEngine(), nullptr);
    file_ = dir_ / "shop.db";
    // Fills rows 1 to 30, since the recursion adds i + 1 as long as i is below 30. Tests compare
    // against that count, and each gets a file of its own.
    db::testing::Script(
        file_,
        "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, big BLOB);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30)"
        " INSERT INTO items SELECT i, 'item ' || i, NULL FROM n;");
  }

  std::string URL(std::string_view password = "s3cret-pw") const {
    return fmt::format("vtest://tester:{}@localhost{}", password, file_.string());
  }

  Response Run(db::Workspace& w, Request r, const Context& ctx = Context::Background()) {
    return w.Execute(ctx, nullptr, r);
  }

  Response Connect(db::Workspace& w, std::string url = "") {
    Request r;
    r.Action = "connect";
    r.Path = url.empty() ? URL() : url;
    return Run(w, r);
  }

  static Request Query(std::string sql) {
    Request r;
    r.Action = "query";
    r.Query = std::move(sql);
    return r;
  }

  // A driver connection of the test engine reporting into report.json of this test.
  std::unique_ptr<db::driverConn> Open(std::string_view password = "s3cret-pw") {
    // Kept in the fixture so that the driver outlives the connection returned. A further Open
    // replaces it, so the earlier connection should be gone by then.
    driver_ = MakePluginDriver("sqlite", EngineSpec(dir_ / "report.json"));
    db::connectTarget target;
    target.url = URL(password);
    auto conn = driver_->connect(Context::Background(), target);
    EXPECT_TRUE(conn.has_value()) << conn.error().message();
    return conn ? std::move(*conn) : nullptr;
  }

  // A new engine process writes the file again, so the pid read here is that of the latest
  // process.
  Json Report() { return ReadJsonFile(dir_ / "report.json"); }

  // Every row of a query on a driver connection, as display texts.
  static Result<std::vector<std::vector<std::string>>> All(db::driverConn& c, std::string_view sql,
                                                           int64_t* clippedOut = nullptr) {
    // Runs as an ordinary read, where long values may be clipped. An error from the query or from
    // any row ends the function and drops the texts gathered so far.
    VANTEL_TRY(auto rows, c.query(sql, {}, db::readOptions{}));
    std::vector<std::vector<std::string>> out;
    db::Row row;
    int64_t clipped = 0;
    for (;;) {
      VANTEL_TRY(bool more, rows->next(row, clipped));
      if (!more) break;
      auto& texts = out.emplace_back();
      for (const db::Cell& cell : row) texts.push_back(cell.Display());
    }
    // Set only when the whole result was read; after an error the caller's variable is unchanged.
    if (clippedOut) *clippedOut = clipped;
    return out;
  }

  vantel::testing::TempDir dir_;
  std::filesystem::path file_;
  std::unique_ptr<db::engineDriver> driver_;
};

TEST_F(PluginDriverTest, EngineTableKeepsTheBuiltInsFirstAndRefusesClashes) {
  auto engines = db::Engines();
  ASSERT_GE(engines.size(), 7u);
  // The last of the six built-ins at index 0 to 5, so plug-ins begin at index 6.
  EXPECT_EQ(engines[5].ID, "turso");
  // Built-ins keep their places; every entry after them is a plug-in (other tests of this
  // program may have added theirs).
  for (size_t i = 0; i < engines.size(); ++i) {
    EXPECT_EQ(engines[i].Plugin != nullptr, i >= 6) << engines[i].ID;
  }
  const db::Engine* vtest = db::EngineByScheme("vtest");
  ASSERT_EQ(vtest, TestEngine());
  // Subtracting the pointers works only because Engines gives a view of the table itself and not a
  // copy.
  EXPECT_GE(vtest - engines.data(), 6);
  EXPECT_EQ(vtest->Plugin->Executable, testing::TestEnginePath());
  EXPECT_EQ(vtest->Plugin->Version, "1.0.0");

  EngineEntry clash;
  // First a taken ID with a free scheme, then a free ID with the scheme of a built-in; either
  // clash alone is enough for a refusal.
  clash.ID = "vtest";
  clash.Schemes = {"other"};
  EXPECT_FALSE(RegisterPluginEngine(clash, EngineSpec(dir_ / "r.json")).has_value());
  clash.ID = "vtest2";
  clash.Schemes = {"postgres"};
  EXPECT_FALSE(RegisterPluginEngine(clash, EngineSpec(dir_ / "r.json")).has_value());
  // A refused registration must not leave a partial entry behind.
  EXPECT_EQ(db::EngineByID("vtest2"), nullptr);
}

TEST_F(PluginDriverTest, ConnectAndQueryThroughTheWorkspace) {
  db::Workspace w;
  Response c = Connect(w);
  ASSERT_EQ(c.Error, "");
  EXPECT_EQ(c.Dialect, "sqlite");
  EXPECT_EQ(c.Tables, std::vector<std::string>{"items"});

  Response q = Run(w, Query("SELECT id, name FROM items WHERE id <= 3 ORDER BY id"));
  ASSERT_EQ(q.Error, "");
  ASSERT_EQ(q.Columns.size(), 2u);
  EXPECT_EQ(q.Columns[1].Name, "name");
  ASSERT_EQ(q.Rows.size(), 3u);
  EXPECT_EQ(q.Rows[2][1].Data, "item 3");
  EXPECT_EQ(q.Rows[2][0].Kind, db::Kind::Int);

  // The password reached the engine in the open request alone.
  Json report = ReadJsonFile(ReportDir() / "registered.json");
  EXPECT_EQ(report["open_password"], "s3cret-pw");
  // Only the first part of the password is searched for, so a shortened or partly masked copy
  // would be found too.
  EXPECT_EQ(report["open_url"].get<std::string>().find("s3cret"), std::string::npos)
      << report["open_url"];
  EXPECT_EQ(report["argv"].dump().find("s3cret"), std::string::npos);
  EXPECT_EQ(report["env"].dump().find("s3cret"), std::string::npos);
}

// The requests a test engine logged beside `report`, as "op", "op sql" or "op sql readOnly".
std::vector<std::string> Logged(const std::filesystem::path& report) {
  std::vector<std::string> out;
  // If there is no log, the first getline fails and the result is empty.
  std::ifstream in(report.string() + ".log");
  for (std::string line; std::getline(in, line);) {
    const Json j = Json::parse(line);
    std::string item = j.value("op", "");
    if (j.contains("sql")) item += " " + j["sql"].get<std::string>();
    // For example {"op":"query","sql":"SELECT 1","readOnly":true} becomes "query SELECT 1
    // readOnly"; a missing or false flag adds nothing.
    if (j.value("readOnly", false)) item += " readOnly";
    out.push_back(std::move(item));
  }
  return out;
}

TEST_F(PluginDriverTest, ReadsRunBetweenTheEnginesBeginAndRollback) {
  using Lines = std::vector<std::string>;
  // The first three come from the driver wrapping a single read, the last three from the user's
  // own BEGIN and ROLLBACK, which reach the engine as its begin and rollback operations.
  const Lines wrapped = {"begin", "query SELECT count(*) FROM items readOnly", "rollback",
                         "begin", "query SELECT count(*) FROM items readOnly", "rollback"};
  // Without transactions the read is only marked; inside the user's transaction it is never
  // wrapped twice.
  const Lines marked = {"query SELECT count(*) FROM items readOnly", "begin",
                        "query SELECT count(*) FROM items readOnly", "rollback"};
  for (bool transactions : {true, false}) {
    SCOPED_TRACE(transactions ? "with transactions" : "without");
    // Each pass reports to its own file, so the log of one cannot mix with the lines of the other.
    const auto report = dir_ / (transactions ? "tx.json" : "notx.json");
    driver_ = MakePluginDriver("sqlite", EngineSpec(report), transactions);
    db::connectTarget target;
    target.url = URL();
    auto conn = driver_->connect(Context::Background(), target);
    ASSERT_TRUE(conn.has_value()) << conn.error().message();
    auto rows = All(**conn, "SELECT count(*) FROM items");
    ASSERT_TRUE(rows.has_value()) << rows.error().message();
    EXPECT_EQ((*rows)[0][0], "30");
    ASSERT_TRUE((*conn)->exec("BEGIN", {}).has_value());
    ASSERT_TRUE(All(**conn, "SELECT count(*) FROM items").has_value());
    ASSERT_TRUE((*conn)->exec("ROLLBACK", {}).has_value());
    EXPECT_EQ(Logged(report), transactions ? wrapped : marked);
  }
}

TEST_F(PluginDriverTest, AWriteInReadingModeNeverReachesTheEngine) {
  db::Workspace w;
  ASSERT_EQ(Connect(w).Error, "");
  // The engine's log is shared by all tests that use the registered engine, so the pid makes this
  // statement distinct from others in it.
  const std::string marker = fmt::format("DELETE FROM items WHERE name = 'marker {}'", ::getpid());
  Response r = Run(w, Query(marker));
  EXPECT_NE(r.Error, "");
  // The workspace turns the write down itself and tells the caller that write mode is needed.
  EXPECT_TRUE(r.NeedsWrite);
  for (const std::string& line : Logged(ReportDir() / "registered.json")) {
    EXPECT_EQ(line.find(marker), std::string::npos) << line;
  }
  EXPECT_EQ(Run(w, Query("SELECT count(*) FROM items")).Rows[0][0].Data, "30");
}

TEST_F(PluginDriverTest, ACrashMidQueryFailsItAndTheNextQueryRunsOnAFreshProcess) {
  db::Workspace w;
  ASSERT_EQ(Connect(w).Error, "");
  // The trigger sits inside a SELECT so that the workspace takes it for a read and passes it on;
  // the engine still finds it in the text.
  Response crashed = Run(w, Query("SELECT 'vantel-test:crash'"));
  EXPECT_NE(crashed.Error.find("session connection failed; it reopens on the next request"),
            std::string::npos)
      << crashed.Error;
  // The failed query is not repeated on its own. Only this next request starts a new process, and
  // it finds the data in the file unchanged.
  Response next = Run(w, Query("SELECT count(*) FROM items"));
  ASSERT_EQ(next.Error, "");
  ASSERT_EQ(next.Rows.size(), 1u);
  EXPECT_EQ(next.Rows[0][0].Data, "30");
}

TEST_F(PluginDriverTest, ACancelledRequestStopsTheSlowQuery) {
  db::Workspace w;
  ASSERT_EQ(Connect(w).Error, "");
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread stopper([&] {
    // Gives the query time to reach the engine, so that a running statement is cancelled and not
    // one still waiting to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel();
  });
  Response slow = Run(w, Query("SELECT 'vantel-test:slow'"), ctx);
  stopper.join();
  EXPECT_NE(slow.Error.find("operation cancelled"), std::string::npos) << slow.Error;
  // Runs with a fresh context, as the cancelled one would stop it too.
  Response next = Run(w, Query("SELECT 7"));
  ASSERT_EQ(next.Error, "");
  EXPECT_EQ(next.Rows.at(0).at(0).Data, "7");
}

TEST_F(PluginDriverTest, ATunnelIsRefusedWithTheEnginesOwnText) {
  db::Workspace w;
  Request r;
  r.Action = "connect";
  r.Path = URL();
  // The tunnel can come in with the request, as here, or from a saved profile, as below. Both ways
  // must give the same text.
  r.Tunnel = std::make_shared<dummyTunnel>();
  EXPECT_EQ(Run(w, r).Error,
            "engine Test Engine does not support SSH or SSM tunnels; connect directly");

  db::Profile p;
  p.ID = "t";
  p.Name = "t";
  p.Environment = "development";
  p.Engine = "vtest";
  p.Host = "localhost";
  p.Tunnel = "ssh";
  p.SSHHost = "jump";
  p.SSHUser = "me";
  // Refused while the configuration is being built, before any connection is tried.
  auto config = db::ConfigOf(p, "", "");
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error().message(),
            "engine Test Engine does not support SSH or SSM tunnels; connect directly");
}

TEST_F(PluginDriverTest, BrokenFramingLosesThePluginAndTheNextStatementStartsAFreshOne) {
  struct Case {
    std::string sql;
    std::string cause;
  };
  for (const Case& tc :
       std::vector<Case>{{"vantel-test:announce 33554433", "33,554,433"},
                         {"vantel-test:garbage", "not JSON"},
                         {"vantel-test:lost", "the database connection dropped"}}) {
    SCOPED_TRACE(tc.sql);
    auto conn = Open();
    ASSERT_NE(conn, nullptr);
    // Noted before the fault, to check later that this process is gone and that another one has
    // taken over.
    const pid_t first = Report()["pid"].get<pid_t>();
    auto broken = All(*conn, tc.sql);
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error().message(), kSessionConnectionFailed);
    EXPECT_TRUE(broken.error().Is(kPluginLost));
    EXPECT_NE(broken.error().cause()->message().find(tc.cause), std::string::npos)
        << broken.error().cause()->message();
    EXPECT_TRUE(GroupGone(first));
    // A ping must report the state as it is; if it reopened the connection, the loss would go
    // unnoticed.
    EXPECT_FALSE(conn->ping(Context::Background()).has_value()) << "ping never reopens";

    // A statement outside a transaction may start a new process, unlike on a bare PluginConn,
    // which stays lost for good.
    auto again = All(*conn, "SELECT name FROM items WHERE id = 2");
    ASSERT_TRUE(again.has_value()) << again.error().message();
    EXPECT_EQ(*again, (std::vector<std::vector<std::string>>{{"item 2"}}));
    EXPECT_NE(Report()["pid"].get<pid_t>(), first);
  }
}

TEST_F(PluginDriverTest, ALossInsideATransactionIsNotHiddenByAFreshProcess) {
  auto conn = Open();
  ASSERT_NE(conn, nullptr);
  ASSERT_TRUE(conn->exec("BEGIN", {}).has_value());
  // Not committed, so the row is gone once the process dies.
  ASSERT_TRUE(
      conn->exec("INSERT INTO items (name) VALUES (?)", std::vector<db::Arg>{"new"}).has_value());
  EXPECT_FALSE(All(*conn, "vantel-test:crash").has_value());
  // A new process would answer 30 as if the insert had never been made, and later statements would
  // run outside the transaction the caller believes is open. The loss is therefore reported again.
  auto after = All(*conn, "SELECT count(*) FROM items");
  ASSERT_FALSE(after.has_value());
  EXPECT_TRUE(after.error().Is(kPluginLost));
  EXPECT_FALSE(conn->ping(Context::Background()).has_value());
}

TEST_F(PluginDriverTest, ExactFrameLimitPassesAndIsClippedToThePreview) {
  auto conn = Open();
  ASSERT_NE(conn, nullptr);
  auto rows = conn->query("vantel-test:frame 33554432", {}, db::readOptions{});
  ASSERT_TRUE(rows.has_value()) << rows.error().message();
  db::Row row;
  int64_t clipped = 0;
  auto more = (*rows)->next(row, clipped);
  ASSERT_TRUE(more.has_value()) << more.error().message();
  ASSERT_TRUE(*more);
  // One value was cut to the preview size, while Bytes still tells its full length of over 33
  // million.
  EXPECT_EQ(clipped, 1);
  EXPECT_TRUE(row[0].Truncated);
  EXPECT_EQ(row[0].Data.size(), static_cast<size_t>(db::kPreviewBytes));
  EXPECT_GT(row[0].Bytes, 33'000'000);
  // Ends the first statement before the next query runs on the same connection.
  rows->reset();

  // A full read refuses the value over the cell limit instead of clipping it.
  db::readOptions full;
  full.full = true;
  auto whole = conn->query("vantel-test:frame 33554432", {}, full);
  ASSERT_TRUE(whole.has_value());
  auto refused = (*whole)->next(row, clipped);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().Is(db::errFullReadLimit));
}

TEST_F(PluginDriverTest, InterruptStopsARunningQueryAndStaysUntilCleared) {
  auto conn = Open();
  ASSERT_NE(conn, nullptr);
  const pid_t pid = Report()["pid"].get<pid_t>();
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Called from another thread while the query below is blocked on this connection.
    conn->interrupt();
  });
  auto slow = All(*conn, "vantel-test:slow");
  stopper.join();
  ASSERT_FALSE(slow.has_value());
  EXPECT_TRUE(slow.error().Is(db::errInterrupted)) << slow.error().message();
  // The interrupt outlasts the statement it stopped, so one that lands between two statements is
  // not lost. The owner must call clearInterrupt before using the connection again.
  auto held = conn->exec("SELECT 1", {});
  ASSERT_FALSE(held.has_value()) << "an interrupt stays in force until cleared";
  EXPECT_TRUE(held.error().Is(db::errInterrupted));
  conn->clearInterrupt();
  auto after = All(*conn, "SELECT 1");
  ASSERT_TRUE(after.has_value()) << after.error().message();
  EXPECT_EQ(Report()["pid"].get<pid_t>(), pid) << "the plug-in survived the cancel";

  // Leaving rows unread ends the statement; the connection goes on.
  {
    auto rows = conn->query("SELECT id FROM items", {}, db::readOptions{});
    ASSERT_TRUE(rows.has_value());
  }
  EXPECT_TRUE(conn->ping(Context::Background()).has_value());

  // Destroying the connection must be enough to end the engine; no separate close call is made.
  conn.reset();
  EXPECT_TRUE(GroupGone(pid)) << "closing ends the process group";
}

TEST_F(PluginDriverTest, AnAuthMarkedRefusalIsARemoteAuthError) {
  driver_ = MakePluginDriver("sqlite", EngineSpec(dir_ / "report.json"));
  db::connectTarget target;
  target.url = URL("wrong");
  auto conn = driver_->connect(Context::Background(), target);
  ASSERT_FALSE(conn.has_value());
  EXPECT_TRUE(IsRemoteAuthError(conn.error()));
  EXPECT_NE(conn.error().message().find("password authentication failed"), std::string::npos);
  // A refused sign-in must not leave the engine running, though no connection was returned that
  // could close it.
  EXPECT_TRUE(GroupGone(Report()["pid"].get<pid_t>()));

  // Through a client, whose first catalog connection signs in, the refusal keeps its mark
  // under the connection failure and reads as the credentials reason.
  db::Config config;
  config.Path = URL("wrong");
  auto client = db::Client::Open(Context::Background(), config);
  ASSERT_FALSE(client.has_value());
  EXPECT_TRUE(IsRemoteAuthError(client.error())) << client.error().message();
  // The driver's error above keeps the engine's own words, while the client shows a fixed
  // sentence; the mark is still found underneath.
  EXPECT_EQ(client.error().message(),
            "Database connection: the database refused the user name or password; check the "
            "credentials");

  // A statement error of the engine is a database error, and no sign-in failure.
  auto ok = Open();
  ASSERT_NE(ok, nullptr);
  auto bad = All(*ok, "SELECT nope FROM items");
  ASSERT_FALSE(bad.has_value());
  // The engine's refusal of an unknown column must not be mistaken for bad credentials, or the
  // user would be sent to check the password.
  EXPECT_TRUE(bad.error().Is(db::errDatabase));
  EXPECT_FALSE(IsRemoteAuthError(bad.error()));
}

}  // namespace
}  // namespace vantel::rpc
