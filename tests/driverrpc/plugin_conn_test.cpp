/*
 * Exercises PluginConn, the host's end of one plug-in process, against the real test engine
 * program. Spec builds the launch settings, Connect starts the process and signs in, and Rows
 * gathers the batches of a query. Statements beginning with vantel-test: make the engine misbehave
 * on demand, for example by crashing or sending garbage. The tests tell apart failures that leave
 * the connection usable, shown by a later Ping or query, from those that lose it, shown by
 * ExpectLost, lost() and an empty process group.
 */
#include "driverrpc/plugin_conn.h"

#include <gtest/gtest.h>

#include <atomic>

#include "base/context.h"
#include "driverrpc/frame.h"
#include "engine_harness.h"

namespace vantel::rpc {
namespace {

using testing::GroupGone;
using testing::ReadJsonFile;

class PluginConnTest : public ::testing::Test {
 protected:
  // Gives equal settings on each call with the same arguments, which the password test relies on
  // when it compares the engine's environment with a new Spec().
  PluginSpec Spec(std::vector<std::string> extra_env = {}) {
    PluginSpec spec;
    spec.argv = {testing::TestEnginePath(), "--serve"};
    spec.env = DefaultPluginEnv();
    // The engine writes what it received to this file: arguments, environment, process IDs and the
    // password from the open request.
    spec.env.push_back("VANTEL_TEST_ENGINE_REPORT=" + (dir_ / "report.json").string());
    for (auto& e : extra_env) spec.env.push_back(std::move(e));
    // Short, so that the test with an engine that ignores a cancel does not have to wait long
    // before the process is ended.
    spec.cancel_grace = std::chrono::milliseconds(500);
    return spec;
  }

  // Returns null only when the process does not start, so callers must check it. A failed Open is
  // recorded as a test failure, yet the connection is still returned.
  std::unique_ptr<PluginConn> Connect(PluginSpec spec, const std::string& password = "pw") {
    auto conn = PluginConn::Start(spec);
    EXPECT_TRUE(conn.has_value()) << conn.error().message();
    if (!conn) return nullptr;
    ConnectConfig config;
    config.URL = (dir_ / "db.sqlite").string();
    config.User = "tester";
    config.Password = password;
    Status st = (*conn)->Open(Context::Background(), config);
    EXPECT_TRUE(st.has_value()) << st.error().message();
    return std::move(*conn);
  }

  std::unique_ptr<PluginConn> Connect() { return Connect(Spec()); }

  Result<std::vector<std::vector<Cell>>> Rows(PluginConn& c, std::string_view sql,
                                              const Context& ctx = Context::Background()) {
    std::vector<std::vector<Cell>> rows;
    QueryHandler h;
    h.on_rows = [&](std::vector<std::vector<Cell>> batch) {
      for (auto& r : batch) rows.push_back(std::move(r));
      return Ok();
    };
    // On an error this returns at once and the rows gathered so far are dropped; tests that count
    // rows before a failure use their own handler.
    VANTEL_TRY(QueryOutcome out, c.Query(ctx, sql, {}, 0, h));
    (void)out;
    return rows;
  }

  // A lost connection shows the user one fixed message and keeps the real reason one level down as
  // its cause. Callers turn an unexpected success into an empty Status, which fails the first
  // check here.
  static void ExpectLost(const Status& st, std::string_view cause_part) {
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), kSessionConnectionFailed);
    EXPECT_TRUE(st.error().Is(kPluginLost));
    ASSERT_NE(st.error().cause(), nullptr);
    EXPECT_NE(st.error().cause()->message().find(cause_part), std::string::npos)
        << st.error().cause()->message();
  }

  vantel::testing::TempDir dir_;
};

TEST_F(PluginConnTest, NineOperationsAgainstSQLite) {
  auto c = Connect();
  ASSERT_TRUE(c);
  const Context bg;
  ASSERT_TRUE(c->Ping(bg).has_value());
  ASSERT_TRUE(c->Exec(bg, "CREATE TABLE t (id INTEGER, name TEXT, b BLOB, f REAL)").has_value());
  // The three cells fill the placeholders from left to right: 1 and the text for the first row, 2
  // for the second. The text mixes a non-ASCII letter with angle brackets to show that it survives
  // the encoding.
  auto n = c->Exec(bg, "INSERT INTO t VALUES (?, ?, x'00ff', 1.5), (?, NULL, NULL, NULL)",
                   {IntCell(1), TextCell("ä<b>"), IntCell(2)});
  ASSERT_TRUE(n.has_value()) << n.error().message();
  EXPECT_EQ(*n, 2);

  // If this rollback did nothing, the query below would find no rows; if the later commit did
  // nothing, row 2 would not read 2.5.
  ASSERT_TRUE(c->Begin(bg).has_value());
  ASSERT_TRUE(c->Exec(bg, "DELETE FROM t").has_value());
  ASSERT_TRUE(c->Rollback(bg).has_value());
  ASSERT_TRUE(c->Begin(bg).has_value());
  ASSERT_TRUE(c->Exec(bg, "UPDATE t SET f = 2.5 WHERE id = 2").has_value());
  ASSERT_TRUE(c->Commit(bg).has_value());

  std::vector<Column> columns;
  std::vector<std::vector<Cell>> rows;
  QueryHandler h;
  h.on_columns = [&](int set, std::vector<Column> cols) {
    EXPECT_EQ(set, 0);
    columns = std::move(cols);
    return Ok();
  };
  h.on_rows = [&](std::vector<std::vector<Cell>> batch) {
    for (auto& r : batch) rows.push_back(std::move(r));
    return Ok();
  };
  auto out = c->Query(bg, "SELECT id, name, b, f FROM t ORDER BY id", {}, 0, h);
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(out->rows, 2);
  ASSERT_EQ(columns.size(), 4u);
  EXPECT_EQ(columns[1].Name, "name");
  EXPECT_EQ(columns[1].DatabaseType, "TEXT");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0].Data, "1");
  // Values arrive as text plus a numeric kind: in these rows the integer has 2, the blob 7 and the
  // NULL 0.
  EXPECT_EQ(rows[0][0].Kind, 2);
  EXPECT_EQ(rows[0][1].Data, "ä<b>");
  EXPECT_EQ(rows[0][2].Kind, 7);
  // The length is given because the first byte is zero and would otherwise end the literal.
  EXPECT_EQ(rows[0][2].Data, std::string("\x00\xff", 2));
  EXPECT_EQ(rows[1][1].Kind, 0);
  EXPECT_EQ(rows[1][3].Data, "2.5");

  // The fifth step of the argument list caps the rows: with 1 only one of the two rows comes back,
  // while 0 above returned both.
  auto limited = c->Query(bg, "SELECT id FROM t", {}, 1, h);
  ASSERT_TRUE(limited.has_value());
  EXPECT_EQ(limited->rows, 1);

  auto bad = c->Exec(bg, "SELEC nonsense");
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().Is(kPluginRemote));
  EXPECT_FALSE(c->lost().has_value()) << "a statement error keeps the connection";

  // Read before Close, since the group is looked up after the process has ended.
  const pid_t pgid = c->pid();
  ASSERT_TRUE(c->Close(bg).has_value());
  EXPECT_TRUE(GroupGone(pgid));
  ExpectLost(c->Ping(bg), "closed");
}

TEST_F(PluginConnTest, FrameOfExactly32MiBPasses) {
  auto c = Connect();
  ASSERT_TRUE(c);
  // 32 * 1024 * 1024 = 33,554,432 bytes for the whole frame. The cell is a little smaller, as the
  // JSON around it takes its share.
  auto rows = Rows(*c, "vantel-test:frame 33554432");
  ASSERT_TRUE(rows.has_value()) << rows.error().message();
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_GT((*rows)[0][0].Data.size(), 33554000u);
  EXPECT_TRUE(c->Ping(Context::Background()).has_value());
}

TEST_F(PluginConnTest, BrokenFramingEndsOnlyThatConnection) {
  struct Case {
    const char* sql;
    const char* cause;
  } cases[] = {
      {"vantel-test:announce 33554433", "33,554,433"},
      {"vantel-test:garbage", "not JSON"},
      {"vantel-test:noid", "without a numeric id"},
      {"vantel-test:lost", "the database connection dropped"},
  };
  // Stays open through all the cases to show that a fault in one plug-in process leaves another
  // connection alone.
  auto bystander = Connect();
  ASSERT_TRUE(bystander);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    auto c = Connect();
    ASSERT_TRUE(c);
    const pid_t pgid = c->pid();
    auto rows = Rows(*c, k.sql);
    ExpectLost(rows.has_value() ? Status() : Status(Fail(rows.error())), k.cause);
    ASSERT_TRUE(c->lost().has_value());
    // The loss is lasting: a later call reports the same cause again.
    ExpectLost(c->Ping(Context::Background()), k.cause);
    EXPECT_TRUE(GroupGone(pgid));
    EXPECT_TRUE(bystander->Ping(Context::Background()).has_value()) << "the host goes on";
  }
}

TEST_F(PluginConnTest, CrashMidQueryLosesTheConnectionAndAFreshOneWorks) {
  auto c = Connect();
  ASSERT_TRUE(c);
  const pid_t first = c->pid();
  int rows_seen = 0;
  QueryHandler h;
  h.on_rows = [&](std::vector<std::vector<Cell>> batch) {
    rows_seen += static_cast<int>(batch.size());
    return Ok();
  };
  auto out = c->Query(Context::Background(), "vantel-test:crash", {}, 0, h);
  // Signal 6 is SIGABRT on Linux, so the cause tells how the process died.
  ExpectLost(out.has_value() ? Status() : Status(Fail(out.error())), "signal 6");
  // The row sent before the crash was already handed to the handler and is not taken back.
  EXPECT_EQ(rows_seen, 1);

  auto fresh = Connect();
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh->pid(), first);
  auto rows = Rows(*fresh, "SELECT 42");
  ASSERT_TRUE(rows.has_value()) << rows.error().message();
  EXPECT_EQ((*rows)[0][0].Data, "42");
}

TEST_F(PluginConnTest, AuthMarkedErrorIsRecognised) {
  ConnectConfig config;
  config.Password = "wrong";
  config.User = "tester";
  auto again = PluginConn::Start(Spec());
  ASSERT_TRUE(again.has_value());
  Status st = (*again)->Open(Context::Background(), config);
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(IsRemoteAuthError(st.error()));
  EXPECT_EQ(st.error().message(), "password authentication failed for user \"tester\"");
  // The same words without the engine's mark do not count, so recognition does not rest on the
  // message text.
  EXPECT_FALSE(IsRemoteAuthError(Error("password authentication failed")));
  // After the refused sign-in a statement fails too, but that failure must not pass for a second
  // sign-in error.
  auto other = (*again)->Exec(Context::Background(), "SELECT 1");
  ASSERT_FALSE(other.has_value());
  EXPECT_FALSE(IsRemoteAuthError(other.error()));
}

TEST_F(PluginConnTest, CancelStopsASlowQueryAndKeepsTheConnection) {
  auto c = Connect();
  ASSERT_TRUE(c);
  auto [ctx, cancel] = WithCancel(Context::Background());
  QueryHandler h;
  h.on_columns = [cancel = cancel](int, std::vector<Column>) {
    // Cancelling from the columns callback ensures that the engine is already running the query.
    cancel();  // the query has started in the engine
    return Ok();
  };
  auto out = c->Query(ctx, "vantel-test:slow", {}, 0, h);
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(out.error().Is(kCanceled)) << out.error().message();
  EXPECT_FALSE(c->lost().has_value());
  auto rows = Rows(*c, "SELECT 7");
  ASSERT_TRUE(rows.has_value()) << rows.error().message();

  // Cancel from another thread, as a session's cancel function would.
  std::atomic<bool> started{false};
  QueryHandler h2;
  h2.on_columns = [&](int, std::vector<Column>) {
    started = true;
    return Ok();
  };
  std::thread canceller([&] {
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Unlike a cancelled context, which gives kCanceled, this asks the engine to stop and the
    // query returns the engine's own interrupt error.
    c->Cancel();
  });
  auto out2 = c->Query(Context::Background(), "vantel-test:slow", {}, 0, h2);
  // Joined before the first ASSERT, because leaving the test with a joinable thread would
  // terminate the program.
  canceller.join();
  ASSERT_FALSE(out2.has_value());
  EXPECT_TRUE(out2.error().Is(kPluginRemote));
  EXPECT_NE(out2.error().message().find("interrupt"), std::string::npos);
  EXPECT_TRUE(c->Ping(Context::Background()).has_value());
}

TEST_F(PluginConnTest, AFailingHandlerStopsTheQuery) {
  auto c = Connect();
  ASSERT_TRUE(c);
  QueryHandler h;
  int batches = 0;
  h.on_rows = [&](std::vector<std::vector<Cell>>) -> Status {
    ++batches;
    return Fail("the grid is full");
  };
  // The recursion has no end, so the query can finish only because the host stops it after the
  // handler's error.
  auto out = c->Query(Context::Background(),
                      "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) "
                      "SELECT x FROM n",
                      {}, 0, h);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().message(), "the grid is full");
  EXPECT_EQ(batches, 1);
  EXPECT_FALSE(c->lost().has_value());
  EXPECT_TRUE(c->Ping(Context::Background()).has_value());
}

TEST_F(PluginConnTest, AnOversizedRequestIsRefusedAndTheConnectionStays) {
  auto c = Connect();
  ASSERT_TRUE(c);
  // The statement alone fills the largest allowed body, so the request around it goes over the
  // limit.
  auto out = c->Exec(Context::Background(), std::string(kMaxFrameBody, 'x'));
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(out.error().Is(kFrameTooLarge));
  EXPECT_TRUE(c->Ping(Context::Background()).has_value());
}

TEST_F(PluginConnTest, AStubbornQueryIsEndedWithItsProcessGroup) {
  auto c = Connect(Spec({"VANTEL_TEST_ENGINE_GRANDCHILD=1"}));
  ASSERT_TRUE(c);
  Json report = ReadJsonFile(dir_ / "report.json");
  ASSERT_TRUE(report.contains("grandchild"));
  const pid_t pgid = report["pgid"].get<pid_t>();
  // The engine and its grandchild, both in the group led by the engine.
  EXPECT_EQ(testing::LiveGroupMembers(pgid).size(), 2u);

  auto [ctx, cancel] = WithCancel(Context::Background());
  QueryHandler h;
  std::thread later([cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel();
  });
  // This query does not stop when cancelled, so after the grace time the group is ended. The
  // caller still gets kCanceled, but the connection is lost.
  auto out = c->Query(ctx, "vantel-test:stubborn", {}, 0, h);
  later.join();
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(out.error().Is(kCanceled));
  ASSERT_TRUE(c->lost().has_value());
  EXPECT_TRUE(GroupGone(pgid)) << "the grandchild went with the group";
}

TEST_F(PluginConnTest, CloseEndsTheWholeProcessGroup) {
  auto c = Connect(Spec({"VANTEL_TEST_ENGINE_GRANDCHILD=1"}));
  ASSERT_TRUE(c);
  Json report = ReadJsonFile(dir_ / "report.json");
  const pid_t pgid = report["pgid"].get<pid_t>();
  EXPECT_EQ(pgid, c->pid()) << "the plug-in leads a group of its own";
  ASSERT_TRUE(c->Close(Context::Background()).has_value());
  EXPECT_TRUE(GroupGone(pgid));
}

TEST_F(PluginConnTest, CloseDuringARequestEndsIt) {
  auto c = Connect();
  ASSERT_TRUE(c);
  const pid_t pgid = c->pid();
  std::atomic<bool> started{false};
  // Starts as a failure so that it holds a value before the thread assigns it; it is read only
  // after the join.
  Result<QueryOutcome> out = Fail("not run");
  std::thread query([&] {
    QueryHandler h;
    h.on_columns = [&](int, std::vector<Column>) {
      started = true;
      return Ok();
    };
    out = c->Query(Context::Background(), "vantel-test:slow", {}, 0, h);
  });
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Close is called while Query still waits in another thread. It must wake that call with
  // kPluginLost, or the join below would never return.
  EXPECT_TRUE(c->Close(Context::Background()).has_value());
  query.join();
  ASSERT_FALSE(out.has_value());
  EXPECT_TRUE(out.error().Is(kPluginLost));
  EXPECT_TRUE(GroupGone(pgid));
}

TEST_F(PluginConnTest, PasswordReachesThePluginOnlyInTheOpenFrame) {
  const std::string secret = "s3cret-Pa55-word";
  auto c = Connect(Spec(), secret);
  ASSERT_TRUE(c);
  Json report = ReadJsonFile(dir_ / "report.json");
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["open_password"], secret);
  EXPECT_EQ(report["argv"], Json::array({testing::TestEnginePath(), "--serve"}));
  for (const Json& v : report["env"]) {
    EXPECT_EQ(v.get<std::string>().find(secret), std::string::npos) << v;
  }
  std::vector<std::string> env;
  for (const Json& v : report["env"]) env.push_back(v.get<std::string>());
  // Compares the order as well as the content, so a variable leaking in from the host would fail
  // here.
  EXPECT_EQ(env, Spec().env) << "the plug-in sees exactly the environment it was given";
  ASSERT_TRUE(c->Ping(Context::Background()).has_value());
  EXPECT_NE(c->log().find("test engine"), std::string::npos);
  EXPECT_EQ(c->log().find(secret), std::string::npos);
}

TEST_F(PluginConnTest, MissingProgramFailsToStart) {
  PluginSpec spec = Spec();
  // The fault must show up in Start itself, before there is a connection to open.
  spec.argv = {(dir_ / "no-such-engine").string()};
  auto c = PluginConn::Start(spec);
  EXPECT_FALSE(c.has_value());
}

}  // namespace
}  // namespace vantel::rpc
