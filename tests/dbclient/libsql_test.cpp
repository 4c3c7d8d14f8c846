// The libSQL driver against the loopback Hrana peer over a real SQLite file: connect and catalog
// through Execute, typed cells, the auth and TLS reasons, the plain-http and tunnel refusals, the
// answer cap and row limit, cancellation of a slow answer and the read wrapper's rollback.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "dbclient/core/workspace.h"
#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/libsql/libsql_answer.h"
#include "dbclient/drivers/libsql/libsql_driver.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/drivers/tunnel.h"
#include "fixtures/http_server.h"
#include "fixtures/libsql_peer.h"
#include "server_fixture.h"

namespace vantel::db {
namespace {

using fixtures::LibsqlPeer;
using fixtures::LibsqlPeerOptions;
using namespace testing;

std::string urlOf(const LibsqlPeer& peer, const std::string& token, const std::string& tls) {
  return fmt::format("libsql://u:{}@127.0.0.1:{}?tls={}", token, peer.port(), tls);
}

// SSL_CERT_FILE set for one scope (the system store the verified mode trusts).
class CertFile {
 public:
  explicit CertFile(const std::string& path) {
    if (const char* old = std::getenv("SSL_CERT_FILE")) old_ = old;
    ::setenv("SSL_CERT_FILE", path.c_str(), 1);
  }
  ~CertFile() {
    if (old_) {
      ::setenv("SSL_CERT_FILE", old_->c_str(), 1);
    } else {
      ::unsetenv("SSL_CERT_FILE");
    }
  }

 private:
  std::optional<std::string> old_;
};

class LibsqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    peer_.Start();
    peer_.Exec(
        "CREATE TABLE kinds (i INTEGER, f REAL, t TEXT, b BLOB, n TEXT);"
        "INSERT INTO kinds VALUES (9007199254740993, 1.5, 'O''Brien', x'00ff', NULL);"
        "CREATE TABLE t (x INTEGER); CREATE VIEW v AS SELECT x FROM t;");
    for (int i = 0; i < 50; ++i) peer_.Exec(fmt::format("INSERT INTO t VALUES ({})", i));
  }
  void TearDown() override { (void)w_.Close(); }

  Response Run(const Request& r) { return w_.Execute(Context::Background(), nullptr, r); }
  Response Connect(const std::string& url) {
    Request c;
    c.Action = "connect";
    c.Path = url;
    return Run(c);
  }
  Response Query(const std::string& sql) {
    Request q;
    q.Action = "query";
    q.Query = sql;
    return Run(q);
  }

  LibsqlPeer peer_;
  Workspace w_;
};

TEST_F(LibsqlTest, ConnectListsTablesAndQueryGivesTypedCells) {
  Response c = Connect(urlOf(peer_, "test-token", "false"));
  ASSERT_EQ(c.Error, "");
  EXPECT_EQ(c.Dialect, "sqlite");
  EXPECT_EQ(c.Tables, (std::vector<std::string>{"kinds", "t", "v"}));

  Response q = Query("SELECT i, f, t, b, n FROM kinds");
  ASSERT_EQ(q.Error, "");
  ASSERT_EQ(q.Rows.size(), 1u);
  const Row& row = q.Rows[0];
  const std::vector<std::pair<Kind, std::string>> want = {
      {Kind::Int, "9007199254740993"},
      {Kind::Float, "1.5"},
      {Kind::Text, "O'Brien"},
      {Kind::Binary, std::string("\x00\xff", 2)},
      {Kind::Null, ""}};
  ASSERT_EQ(row.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(row[i].Kind, want[i].first) << i;
    EXPECT_EQ(row[i].Data, want[i].second) << i;
  }
  EXPECT_EQ(q.Columns[0].DatabaseType, "INTEGER");

  // The token goes as a bearer header on every request, and all requests share one stream per
  // connection.
  for (const auto& entry : peer_.Log()) EXPECT_EQ(entry.authorization, "Bearer test-token");
}

TEST_F(LibsqlTest, ExplainGivesTheQueryPlan) {
  ASSERT_EQ(Connect(urlOf(peer_, "test-token", "false")).Error, "");
  Request e;
  e.Action = "explain";
  e.Query = "SELECT * FROM t WHERE x = 3";
  Response r = Run(e);
  ASSERT_EQ(r.Error, "");
  ASSERT_FALSE(r.Plan.Nodes.empty());
  EXPECT_NE(r.Plan.Nodes[0].Title.find("t"), std::string::npos);
}

TEST_F(LibsqlTest, WrongTokenGivesTheAuthReason) {
  Response c = Connect(urlOf(peer_, "wrong", "false"));
  EXPECT_NE(c.Error.find(errAuthFailed.name), std::string::npos) << c.Error;
  EXPECT_EQ(peer_.Log().back().status, 401);
}

TEST_F(LibsqlTest, PlainHttpOnlyToThisComputerAndNoTunnels) {
  auto remote = OpenURL("libsql://u:tok@sqld.invalid:8080?tls=false");
  EXPECT_NE(ErrorOf(remote).find(kLibsqlPlainRemote), std::string::npos)
      << (remote ? "" : Chain(remote.error()));

  struct noTunnel final : Tunnel {
    Result<std::shared_ptr<hop>> start(const Context&, std::string_view,
                                       std::string_view) override {
      return Fail("not started");
    }
    Status validate() const override { return Ok(); }
    std::string via() const override { return " via SSH"; }
  };
  auto tunnelled = OpenURL(urlOf(peer_, "test-token", "false"), 0, std::make_shared<noTunnel>());
  EXPECT_EQ(ErrorOf(tunnelled),
            "Turso connections do not support SSH or SSM tunnels; connect directly");
  EXPECT_TRUE(peer_.Log().empty());
}

TEST(LibsqlTls, VerifiedHttpsTrustsOnlyTheConfiguredCA) {
  LibsqlPeerOptions o;
  o.scheme = fixtures::HttpServer::Scheme::kHttps;
  LibsqlPeer peer(o), other(o);
  peer.Start();
  other.Start();
  {
    CertFile trust(peer.ca_file().string());
    auto ok = OpenURL(urlOf(peer, "test-token", "true"));
    EXPECT_TRUE(ok.has_value()) << ErrorOf(ok);
  }
  CertFile wrong(other.ca_file().string());
  const size_t before = peer.Log().size();
  auto bad = OpenURL(urlOf(peer, "test-token", "true"));
  EXPECT_NE(ErrorOf(bad).find(errTLSUntrusted.name), std::string::npos) << ErrorOf(bad);
  EXPECT_EQ(peer.Log().size(), before) << "no request crossed an untrusted connection";
}

// Reads through a session of a client of the peer.
class LibsqlSessionTest : public LibsqlTest {
 protected:
  void SetUp() override {
    LibsqlTest::SetUp();
    auto c = OpenURL(urlOf(peer_, "test-token", "false"));
    ASSERT_TRUE(c.has_value()) << ErrorOf(c);
    client_ = *c;
    auto s = client_->openSession(Context::Background(), false);
    ASSERT_TRUE(s.has_value()) << s.error().message();
    session_ = *s;
  }
  void TearDown() override {
    if (session_) (void)session_->Close();
    if (client_) (void)client_->Close();
  }
  Result<QuerySummary> Read(const Context& ctx, const std::string& sql, int limit, int64_t budget,
                            Events& events) {
    Statement st = testing::Read(sql, limit);
    st.MaxBytes = budget;
    return session_->query(ctx, false, Duration::zero(), events.handler(), st);
  }

  std::shared_ptr<Client> client_;
  std::shared_ptr<Session> session_;
};

TEST_F(LibsqlSessionTest, AnAnswerPastItsCapStopsWithTheLimitNoted) {
  // ~100 bytes a row on the wire: 20,000 rows are about 2 MiB, past 64 KiB + 1 MiB.
  peer_.AddGeneratedResult("SELECT n, pad FROM big", 20'000, 64);
  Events events;
  auto cut = Read(Context::Background(), "SELECT n, pad FROM big", kMaxRowLimit, 64 * 1024, events);
  ASSERT_TRUE(cut.has_value()) << cut.error().message();
  EXPECT_EQ(cut->Stop, "bytes");
  EXPECT_TRUE(cut->Truncated);
  EXPECT_FALSE(cut->Complete);
  const auto rows = events.rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_LT(rows.size(), 20'000u);
  // The rows kept are the first ones, in order.
  EXPECT_EQ(rows[0][0].Data, "0");
  EXPECT_EQ(rows.back()[0].Data, std::to_string(rows.size() - 1));

  // The session is still usable after a cut answer.
  Events again;
  auto whole =
      Read(Context::Background(), "SELECT n, pad FROM big", kMaxRowLimit, 8 * 1024 * 1024, again);
  ASSERT_TRUE(whole.has_value()) << whole.error().message();
  EXPECT_TRUE(whole->Complete);
  EXPECT_EQ(whole->Rows, 20'000);
}

TEST_F(LibsqlSessionTest, TheRowLimitHolds) {
  Events events;
  auto r = Read(Context::Background(), "SELECT x FROM t ORDER BY x", 10, 0, events);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->Rows, 10);
  EXPECT_EQ(r->Stop, "rows");
}

TEST_F(LibsqlSessionTest, ACancelAbortsASlowAnswer) {
  peer_.SetSlowness(std::chrono::seconds(30));
  auto [ctx, cancel] = WithCancel(Context::Background());
  const size_t before = peer_.Arrived();
  std::thread canceller([&, c = cancel] {
    while (peer_.Arrived() == before) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    c();
  });
  Events events;
  auto r = Read(ctx, "SELECT x FROM t", 0, 0, events);
  canceller.join();
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(errCancelled)) << r.error().message();
  peer_.SetSlowness(std::chrono::milliseconds(0));
  // The next read works on a fresh stream.
  Events after;
  auto again = Read(Context::Background(), "SELECT count(*) FROM t", 0, 0, after);
  ASSERT_TRUE(again.has_value()) << again.error().message();
}

TEST_F(LibsqlTest, AWriteHiddenInAWithLeavesTheFileUnchanged) {
  ASSERT_EQ(Connect(urlOf(peer_, "test-token", "false")).Error, "");
  Response r = Query("WITH x AS (SELECT 1) INSERT INTO t SELECT * FROM x");
  EXPECT_EQ(peer_.QueryText("SELECT count(*) FROM t"), "50") << r.Error;
  // It ran between BEGIN and ROLLBACK of one pipeline.
  bool wrapped = false;
  for (const auto& e : peer_.Log()) {
    if (e.sql.size() == 3 && e.sql[1].starts_with("WITH x")) {
      wrapped = e.sql[0] == "BEGIN" && e.sql[2] == "ROLLBACK";
    }
  }
  EXPECT_TRUE(wrapped);
}

// SAVEPOINT outside a transaction begins one that RELEASE of the outermost savepoint ends:
// reads after it are wrapped again, reads inside it are not wrapped twice.
TEST_F(LibsqlTest, ReadsFollowTheSavepointsOfTheStream) {
  connectTarget t;
  t.url = urlOf(peer_, "test-token", "false");
  t.role = connRole::read;
  auto conn = driverFor("turso")->connect(Context::Background(), t);
  ASSERT_TRUE(conn.has_value()) << conn.error().message();
  auto wrappedRead = [&](const std::string& sql) {
    auto rows = (*conn)->query(sql, {}, readOptions{});
    EXPECT_TRUE(rows.has_value()) << sql;
    const auto log = peer_.Log();
    return !log.empty() && log.back().sql == std::vector<std::string>{"BEGIN", sql, "ROLLBACK"};
  };
  struct Step {
    const char* exec;  // run before the read, or null
    bool wrapped;
  };
  const Step steps[] = {
      {"SAVEPOINT a", false},   {"SAVEPOINT \"b\"", false},    {"RELEASE \"b\"", false},
      {"ROLLBACK TO a", false}, {"RELEASE SAVEPOINT a", true}, {"SAVEPOINT c", false},
      {"SAVEPOINT d", false},   {"RELEASE c", true},           {"BEGIN", false},
      {"SAVEPOINT e", false},   {"RELEASE e", false},          {"COMMIT", true},
  };
  int n = 0;
  for (const auto& s : steps) {
    ASSERT_TRUE((*conn)->exec(s.exec, {}).has_value()) << s.exec;
    EXPECT_EQ(wrappedRead(fmt::format("SELECT {}", ++n)), s.wrapped) << "after " << s.exec;
  }
}

// A stand-in server whose answer to one statement is exactly `size` bytes long: the cap's
// boundary, byte for byte.
class SizedAnswerServer {
 public:
  explicit SizedAnswerServer(size_t size) {
    const std::string empty =
        R"({"type":"ok","response":{"type":"execute","result":{"cols":[],"rows":[]}}})";
    const std::string head =
        R"({"baton":"b","base_url":null,"results":[)" + empty +
        R"(,{"type":"ok","response":{"type":"execute","result":{"cols":[{"name":"pad","decltype":"TEXT"}],"rows":[[{"type":"text","value":")";
    const std::string tail = R"("}]]}}},)" + empty + "]}";
    big_ = head + std::string(size - head.size() - tail.size(), 'x') + tail;
    server_.routes().Post(
        "/v2/pipeline", [this](const httplib::Request& req, httplib::Response& res) {
          if (req.body.find("SELECT pad FROM big") != std::string::npos) {
            res.set_content(big_, "application/json");
            return;
          }
          nlohmann::json answer = {
              {"baton", "b"}, {"base_url", nullptr}, {"results", nlohmann::json::array()}};
          for (size_t i = 0; i < nlohmann::json::parse(req.body)["requests"].size(); ++i) {
            answer["results"].push_back(nlohmann::json::parse(
                R"({"type":"ok","response":{"type":"execute","result":{"cols":[],"rows":[]}}})"));
          }
          res.set_content(answer.dump(), "application/json");
        });
    server_.Start();
  }
  int port() const { return server_.port(); }

 private:
  std::string big_;
  fixtures::HttpServer server_;
};

TEST(LibsqlCap, AnAnswerOfBudgetPlusOneMiBIsReadWholeAndOneByteMoreIsCut) {
  constexpr int64_t kBudget = 256 * 1024;  // room for the row's 64 KiB preview
  for (const int64_t extra : {0, 1}) {
    SizedAnswerServer server(static_cast<size_t>(kBudget + kLibsqlAnswerSlack + extra));
    auto c = OpenURL(fmt::format("libsql://u:t@127.0.0.1:{}?tls=false", server.port()));
    ASSERT_TRUE(c.has_value()) << ErrorOf(c);
    auto session = (*c)->openSession(Context::Background(), false);
    ASSERT_TRUE(session.has_value());
    Events events;
    Statement st = testing::Read("SELECT pad FROM big");
    st.MaxBytes = kBudget;
    auto r =
        (*session)->query(Context::Background(), false, Duration::zero(), events.handler(), st);
    ASSERT_TRUE(r.has_value()) << r.error().message() << " " << extra;
    EXPECT_EQ(r->Complete, extra == 0) << extra;
    EXPECT_EQ(r->Stop, extra == 0 ? "" : "bytes") << extra;
    ASSERT_EQ(events.rows().size(), 1u) << extra;  // the one row ended before the cut
    (void)(*session)->Close();
    (void)(*c)->Close();
  }
}

TEST(LibsqlAnswer, ACutAnswerClosesAfterItsLastCompleteElement) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"baton":"b","results":[{"rows":[[1],[2],[3)",
       R"({"baton":"b","results":[{"rows":[[1],[2]]}]})"},
      {R"({"a":"x,]","b":[1,2)", R"({"a":"x,]","b":[1]})"},
      {R"({"a":"esc\"aped,",)", R"({"a":"esc\"aped,"})"},
  };
  for (const auto& [cut, want] : cases) {
    auto closed = closeCutJSON(cut);
    ASSERT_TRUE(closed.has_value()) << cut;
    EXPECT_EQ(*closed, want);
  }
  EXPECT_FALSE(closeCutJSON(R"({"a":"no separator yet)").has_value());
}

}  // namespace
}  // namespace vantel::db
