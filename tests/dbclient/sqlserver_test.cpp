// The SQL Server driver (FreeTDS db-lib) against the loopback TDS peer: kinds and texts, RPC
// parameters, the auth reason, cancellation by ATTENTION, a dropped connection, the SHOWPLAN
// check with and without permission, and the TLS modes.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "dbclient/core/workspace.h"
#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/drivers/sqlserver/sqlserver_driver.h"
#include "dbclient/writes/script_run.h"
#include "fixtures/tds_peer.h"
#include "server_fixture.h"

namespace vantel::db {
namespace {

using fixtures::TdsColumn;
using fixtures::TdsLogEntry;
using fixtures::TdsPeer;
using fixtures::TdsPeerOptions;
using fixtures::TdsReply;
using fixtures::TdsRow;
using fixtures::TdsType;
using ::testing::HasSubstr;
using namespace testing;

std::string urlOf(const TdsPeer& peer, const std::string& password = "secret",
                  const std::string& encrypt = "disable") {
  return fmt::format("sqlserver://sa:{}@127.0.0.1:{}/?encrypt={}", password, peer.port(), encrypt);
}

// The statements of the peer's log, batches and sp_executesql calls alike, in order.
std::vector<std::string> Statements(const TdsPeer& peer) {
  std::vector<std::string> out;
  for (const TdsLogEntry& e : peer.Log()) {
    if (e.kind == TdsLogEntry::Kind::kBatch || e.kind == TdsLogEntry::Kind::kRpc) {
      out.push_back(e.request.sql);
    }
  }
  return out;
}

class SqlServerTest : public ::testing::Test {
 protected:
  void SetUp() override { peer_.Start(); }
  void TearDown() override {
    if (session_) (void)session_->Close();
    if (client_) (void)client_->Close();
  }
  void Open(const std::string& url) {
    auto c = OpenURL(url);
    ASSERT_TRUE(c.has_value()) << Chain(c.error());
    client_ = *c;
    auto s = client_->openSession(Context::Background(), false);
    ASSERT_TRUE(s.has_value()) << s.error().message();
    session_ = *s;
  }
  Result<std::vector<Row>> Read(const std::string& sql, std::vector<Arg> args = {},
                                const Context& ctx = Context::Background()) {
    Events events;
    Statement st = testing::Read(sql);
    st.Args = std::move(args);
    auto r = session_->query(ctx, false, Duration::zero(), events.handler(), st);
    if (!r) return Fail(std::move(r).error());
    return events.rows();
  }

  TdsPeer peer_;
  std::shared_ptr<Client> client_;
  std::shared_ptr<Session> session_;
};

TEST_F(SqlServerTest, ValuesGiveTheirKindsAndTexts) {
  peer_.AddReply(
      "SELECT * FROM kinds",
      TdsReply::Rows({{"i", TdsType::kInt},
                      {"big", TdsType::kBigInt},
                      {"dec", TdsType::kDecimal, 12, 3},
                      {"name", TdsType::kNVarChar},
                      {"raw", TdsType::kVarBinary},
                      {"flag", TdsType::kBit},
                      {"at", TdsType::kDateTime2, 0, 7},
                      {"id", TdsType::kUniqueIdentifier},
                      {"n", TdsType::kInt}},
                     {{"-2147483648", "9007199254740993", "-123456789.125", "O'Brien \xE2\x98\x83",
                       std::string("\x00\xff", 2), "1", "2024-02-29 13:14:15.1234567",
                       "6F9619FF-8B86-D011-B42D-00C04FC964FF", std::nullopt}}));
  Open(urlOf(peer_));
  EXPECT_EQ(client_->Dialect(), "sqlserver");
  auto rows = Read("SELECT * FROM kinds");
  ASSERT_TRUE(rows.has_value()) << Chain(rows.error());
  ASSERT_EQ(rows->size(), 1u);
  const std::vector<std::pair<Kind, std::string>> want = {
      {Kind::Int, "-2147483648"},
      {Kind::Int, "9007199254740993"},
      {Kind::Decimal, "-123456789.125"},
      {Kind::Text, "O'Brien \xE2\x98\x83"},
      {Kind::Binary, std::string("\x00\xff", 2)},
      {Kind::Bool, "true"},
      {Kind::Temporal, "2024-02-29T13:14:15.1234567"},
      {Kind::Text, "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
      {Kind::Null, ""},
  };
  const Row& row = (*rows)[0];
  ASSERT_EQ(row.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(row[i].Kind, want[i].first) << i;
    EXPECT_EQ(row[i].Data, want[i].second) << i;
  }
}

TEST_F(SqlServerTest, ABoundValueTravelsAsAnRpcParameter) {
  peer_.SetHandler([](const fixtures::TdsRequest& r) -> std::optional<TdsReply> {
    if (r.kind != fixtures::TdsRequest::Kind::kRpc || r.params.empty()) return std::nullopt;
    return TdsReply::Rows({{"echo", TdsType::kNVarChar}}, {{r.params[0].value}});
  });
  Open(urlOf(peer_));
  auto rows = Read("SELECT name FROM people WHERE name = @p1", {std::string("O'Brien")});
  ASSERT_TRUE(rows.has_value()) << Chain(rows.error());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0][0].Data, "O'Brien");
  bool seen = false;
  for (const TdsLogEntry& e : peer_.Log()) {
    if (e.kind == TdsLogEntry::Kind::kBatch) {
      EXPECT_THAT(e.request.sql, Not(HasSubstr("O'Brien")));
    }
    if (e.kind != TdsLogEntry::Kind::kRpc) continue;
    seen = true;
    EXPECT_EQ(e.request.procedure, "sp_executesql");
    EXPECT_EQ(e.request.sql, "SELECT name FROM people WHERE name = @p1");
    EXPECT_EQ(e.request.declarations, "@p1 nvarchar(4000)");
    ASSERT_EQ(e.request.params.size(), 1u);
    EXPECT_EQ(e.request.params[0].name, "@p1");
    EXPECT_EQ(e.request.params[0].value, "O'Brien");
  }
  EXPECT_TRUE(seen);
}

TEST_F(SqlServerTest, ABadPasswordGets18456AndTheAuthReason) {
  auto c = OpenURL(urlOf(peer_, "wrong"));
  EXPECT_THAT(ErrorOf(c), HasSubstr(errAuthFailed.name));
  EXPECT_EQ(peer_.Log(TdsLogEntry::Kind::kLoginRefused).size(), 1u);
}

TEST_F(SqlServerTest, ACancelledSlowBatchSendsAttention) {
  TdsReply slow = TdsReply::Rows({{"n", TdsType::kInt}}, {{"1"}});
  slow.delay = std::chrono::minutes(5);
  peer_.AddReply("SELECT slow FROM t", slow);
  Open(urlOf(peer_));
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread canceller([&, c = cancel] {
    // The statement goes once under SHOWPLAN_XML (answered at once) and once to run.
    auto runs = [&] {
      auto s = Statements(peer_);
      return std::count(s.begin(), s.end(), "SELECT slow FROM t");
    };
    while (runs() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    c();
  });
  auto r = Read("SELECT slow FROM t", {}, ctx);
  canceller.join();
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(errCancelled)) << Chain(r.error());
  EXPECT_EQ(peer_.Log(TdsLogEntry::Kind::kAttention).size(), 1u);
  // The connection answers the next read, and the read wrapper was rolled back.
  peer_.AddReply("SELECT 2", TdsReply::Rows({{"n", TdsType::kInt}}, {{"2"}}));
  auto next = Read("SELECT 2");
  ASSERT_TRUE(next.has_value()) << Chain(next.error());
  EXPECT_EQ((*next)[0][0].Data, "2");
}

TEST_F(SqlServerTest, ADroppedConnectionFailsOnceAndReopens) {
  peer_.AddReply("SELECT 1 AS one", TdsReply::Rows({{"one", TdsType::kInt}}, {{"1"}}));
  Open(urlOf(peer_));
  ASSERT_TRUE(Read("SELECT 1 AS one").has_value());
  peer_.DropConnections();
  auto lost = Read("SELECT 1 AS one");
  ASSERT_FALSE(lost.has_value());
  EXPECT_EQ(lost.error().message(), errSessionConnectionFailed.name);
  auto again = Read("SELECT 1 AS one");
  ASSERT_TRUE(again.has_value()) << Chain(again.error());
}

TEST_F(SqlServerTest, TheShowplanCheckRefusesAStatementThatIsNotOneSelect) {
  Open(urlOf(peer_));
  const std::string sql = "WITH x AS (SELECT 1 AS n) INSERT INTO t SELECT n FROM x";
  auto r = Read(sql);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(errReadOnlyRefusal)) << Chain(r.error());
  // It was only planned, never run: it went once, between SHOWPLAN_XML ON and OFF.
  auto s = Statements(peer_);
  auto at = std::find(s.begin(), s.end(), sql);
  ASSERT_NE(at, s.end());
  EXPECT_EQ(std::count(s.begin(), s.end(), sql), 1);
  EXPECT_EQ(*(at - 1), "SET SHOWPLAN_XML ON");
  EXPECT_EQ(*(at + 1), "SET SHOWPLAN_XML OFF");
}

TEST(SqlServerExplain, ThroughExecuteGivesTheShowplanNodesWithoutRunningIt) {
  TdsPeer peer;
  peer.Start();
  Workspace w;
  Request c;
  c.Action = "connect";
  c.Path = urlOf(peer);
  ASSERT_EQ(w.Execute(Context::Background(), nullptr, c).Error, "");
  Request e;
  e.Action = "explain";
  e.Query = "SELECT * FROM t";
  Response r = w.Execute(Context::Background(), nullptr, e);
  ASSERT_EQ(r.Error, "");
  ASSERT_EQ(r.Plan.Nodes.size(), 1u);
  EXPECT_EQ(r.Plan.Nodes[0].Title, "SELECT");
  EXPECT_EQ(r.Plan.Nodes[0].Detail, "SELECT * FROM t");
  auto s = Statements(peer);
  auto at = std::find(s.begin(), s.end(), "SELECT * FROM t");
  ASSERT_NE(at, s.end());
  EXPECT_EQ(std::count(s.begin(), s.end(), "SELECT * FROM t"), 1);
  EXPECT_EQ(*(at - 1), "SET SHOWPLAN_XML ON");
  (void)w.Close();
}

TEST(SqlServerShowplan, WithoutPermissionTheFlagIsSetAndReadsStillRollBack) {
  TdsPeer peer({.showplan_permission = false});
  peer.AddReply("SELECT n FROM t", TdsReply::Rows({{"n", TdsType::kInt}}, {{"7"}}));
  peer.Start();
  connectTarget t;
  t.url = urlOf(peer);
  auto conn = sqlserverDriver().connect(Context::Background(), t);
  ASSERT_TRUE(conn.has_value()) << Chain(conn.error());
  EXPECT_FALSE(sqlserverShowplanDenied(**conn));
  {
    auto rows = (*conn)->query("SELECT n FROM t", {}, readOptions{});
    ASSERT_TRUE(rows.has_value()) << Chain(rows.error());
    Row row;
    int64_t clipped = 0;
    auto more = (*rows)->next(row, clipped);
    ASSERT_TRUE(more.has_value() && *more);
    EXPECT_EQ(row[0].Data, "7");
    EXPECT_FALSE(*(*rows)->next(row, clipped));
  }
  EXPECT_TRUE(sqlserverShowplanDenied(**conn));
  auto s = Statements(peer);
  const std::vector<std::string> tail(s.end() - 3, s.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"BEGIN TRANSACTION", "SELECT n FROM t",
                                            "ROLLBACK TRANSACTION"}));
}

TEST(SqlServerShowplan, AWrapperThatIsNotRolledBackFailsTheRead) {
  TdsPeer peer({.showplan_permission = false});
  peer.AddReply("SELECT n FROM t", TdsReply::Rows({{"n", TdsType::kInt}}, {{"7"}}));
  peer.AddReply("ROLLBACK TRANSACTION", TdsReply::Fail(3903, "no corresponding BEGIN"));
  peer.Start();
  connectTarget t;
  t.url = urlOf(peer);
  auto conn = sqlserverDriver().connect(Context::Background(), t);
  ASSERT_TRUE(conn.has_value()) << Chain(conn.error());
  auto rows = (*conn)->query("SELECT n FROM t", {}, readOptions{});
  ASSERT_TRUE(rows.has_value()) << Chain(rows.error());
  Row row;
  int64_t clipped = 0;
  ASSERT_TRUE(*(*rows)->next(row, clipped));
  auto end = (*rows)->next(row, clipped);
  ASSERT_FALSE(end.has_value());
  EXPECT_TRUE(end.error().Is(errConnectionLost)) << Chain(end.error());
  rows->reset();
  // The connection is not used again: the next request reopens it.
  EXPECT_FALSE((*conn)->query("SELECT n FROM t", {}, readOptions{}).has_value());
}

TEST(SqlServerLogin, ALoginEndsWithItsContextAndLoginsRunSideBySide) {
  SilentListener silent;
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread stopper([c = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    c();
  });
  connectTarget t;
  t.url = fmt::format("sqlserver://sa:x@127.0.0.1:{}/?encrypt=disable", silent.port());
  t.connectTimeout = std::chrono::seconds(30);
  const auto start = std::chrono::steady_clock::now();
  auto hung = sqlserverDriver().connect(ctx, t);
  stopper.join();
  ASSERT_FALSE(hung.has_value());
  EXPECT_TRUE(hung.error().Is(kCanceled)) << Chain(hung.error());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  // Meanwhile that login still waits on the silent server; another one is not held up by it.
  TdsPeer peer;
  peer.AddReply("SELECT 1 AS one", TdsReply::Rows({{"one", TdsType::kInt}}, {{"1"}}));
  peer.Start();
  connectTarget ok;
  ok.url = urlOf(peer);
  auto conn = sqlserverDriver().connect(Context::Background(), ok);
  EXPECT_TRUE(conn.has_value()) << Chain(conn.error());
}

TEST(SqlServerShowplan, OnlyOneSelectStatementPasses) {
  const auto plan = [](const std::string& sql) { return TdsPeer::ShowplanXml(sql); };
  EXPECT_TRUE(planIsOneSelect({plan("SELECT 1")}));
  EXPECT_TRUE(planIsOneSelect({plan("WITH x AS (SELECT 1) SELECT * FROM x")}));
  EXPECT_FALSE(planIsOneSelect({plan("SELECT 1; SELECT 2")}));
  EXPECT_FALSE(planIsOneSelect({plan("SELECT 1"), plan("SELECT 2")}));
  EXPECT_FALSE(planIsOneSelect({plan("UPDATE t SET x = 1")}));
  EXPECT_FALSE(planIsOneSelect({}));
  EXPECT_FALSE(planIsOneSelect({"<not xml"}));
}

TEST(SqlServerTls, VerifiedModeNeverFallsBackToPlaintext) {
  TdsPeer peer;  // offers no encryption
  peer.Start();
  auto c = OpenURL(urlOf(peer, "secret", "true"));
  EXPECT_FALSE(c.has_value());
  EXPECT_THAT(ErrorOf(c), HasSubstr(errTLSHandshake.name));
  EXPECT_EQ(peer.Log(TdsLogEntry::Kind::kPrelogin).size(), 1u);
  EXPECT_TRUE(peer.Log(TdsLogEntry::Kind::kLogin).empty()) << "the password never travelled";

  auto strict = OpenURL(urlOf(peer, "secret", "strict"));
  EXPECT_EQ(ErrorOf(strict), std::string("Database connection: ") + kSQLServerStrictTLS);
}

TEST(SqlServerLogin, AClosedPortIsRefused) {
  auto c = OpenURL(fmt::format("sqlserver://sa:x@127.0.0.1:{}/?encrypt=disable", ClosedPort()));
  EXPECT_THAT(ErrorOf(c), HasSubstr(errConnectRefused.name));
}

TEST(SqlServerTls, VerifiedModeTrustsThePeersCA) {
  TdsPeer peer({.encryption = TdsPeerOptions::Encryption::kOn});
  peer.AddReply("SELECT 1 AS one", TdsReply::Rows({{"one", TdsType::kInt}}, {{"1"}}));
  peer.Start();
  TdsPeer other({.encryption = TdsPeerOptions::Encryption::kOn});
  std::optional<std::string> old;
  if (const char* v = std::getenv("SSL_CERT_FILE")) old = v;
  ::setenv("SSL_CERT_FILE", peer.ca_file().c_str(), 1);
  auto trusted = OpenURL(urlOf(peer, "secret", "true"));
  EXPECT_TRUE(trusted.has_value()) << ErrorOf(trusted);
  auto handshakes = peer.Log(TdsLogEntry::Kind::kTlsHandshake);
  ASSERT_FALSE(handshakes.empty());
  EXPECT_EQ(handshakes[0].detail, "completed");
  if (trusted) (void)(*trusted)->Close();
  const size_t logins = peer.Log(TdsLogEntry::Kind::kLogin).size();
  ::setenv("SSL_CERT_FILE", other.ca_file().c_str(), 1);
  auto untrusted = OpenURL(urlOf(peer, "secret", "true"));
  EXPECT_FALSE(untrusted.has_value());
  EXPECT_EQ(peer.Log(TdsLogEntry::Kind::kLogin).size(), logins);
  if (old) {
    ::setenv("SSL_CERT_FILE", old->c_str(), 1);
  } else {
    ::unsetenv("SSL_CERT_FILE");
  }
}

}  // namespace
}  // namespace vantel::db

namespace vantel::db {
namespace {

// A read-only Run All names the missing SHOWPLAN permission in its outcome.
TEST(SqlServerShowplan, RunAllSaysWhenTheParseCheckIsOff) {
  const std::string denied =
      "Ran 1 read-only statement(s). This account has no SHOWPLAN permission, so the "
      "server-side one-SELECT parse is off. Read-only enforcement stands on the app's statement "
      "check, the nested wrapper transaction and its rollback. SECURITY.md has the details.";
  for (bool permission : {true, false}) {
    SCOPED_TRACE(permission ? "with permission" : "without permission");
    TdsPeer peer({.showplan_permission = permission});
    peer.AddReply("SELECT n FROM t", TdsReply::Rows({{"n", TdsType::kInt}}, {{"7"}}));
    peer.Start();
    Workspace w;
    Request c;
    c.Action = "connect";
    c.Path = urlOf(peer);
    ASSERT_EQ(w.Execute(Context::Background(), nullptr, c).Error, "");
    auto statements = SplitScript("SELECT n FROM t", "sqlserver", 0, 0);
    ASSERT_TRUE(statements.has_value());
    ScriptResult r = runScript(w, Context::Background(), *statements, false, false);
    ASSERT_EQ(r.Statements[0].Error, "");
    EXPECT_EQ(r.Statements[0].Rows.size(), 1u);
    EXPECT_EQ(r.Outcome, permission ? "Ran 1 read-only statement(s)." : denied);
    (void)w.Close();
  }
}

}  // namespace
}  // namespace vantel::db
