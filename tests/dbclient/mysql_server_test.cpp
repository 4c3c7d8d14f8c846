// The MySQL/MariaDB driver against the MariaDB 10.11 server of scripts/test, under both engine
// IDs: value kinds, cancelling, procedures with several result sets, read-only refusals and the
// writer's savepoint, killed connections, server-file writes, TLS modes and connect failures.
// (MySQL proper is not available here; "mysql" runs against MariaDB.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/session_errors.h"
#include "fixtures/tcp_relay.h"
#include "server_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using namespace testing;

class MySQLTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_MARIADB_URL");
    url_ = WithScheme(url, GetParam());
    OpenServerSessions(url_, client_, {{&read_, false}, {&writer_, true}});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(client_->Dialect(), "mysql");
    table_ = Unique(std::string("my_drv_") + GetParam());
    Exec("DROP TABLE IF EXISTS " + table_);
    Exec("CREATE TABLE " + table_ + " (x INT)");
    Exec("INSERT INTO " + table_ + " VALUES (1)");
    Exec("DROP FUNCTION IF EXISTS " + table_ + "_f");
    Exec("DROP TABLE IF EXISTS " + table_ + "_w");
    Exec("CREATE TABLE " + table_ + "_w (x INT)");
    auto f = RawExec(url_, "CREATE FUNCTION " + table_ +
                               "_f() RETURNS INT MODIFIES SQL DATA BEGIN INSERT INTO " + table_ +
                               "_w VALUES (99); RETURN 1; END");
    ASSERT_TRUE(f.has_value()) << f.error().message();
  }
  void TearDown() override {
    if (writer_ && !writer_->Transaction().first) {
      (void)writer_->Exec(Context::Background(), "DROP TABLE IF EXISTS " + table_, {});
      (void)writer_->Exec(Context::Background(), "DROP TABLE IF EXISTS " + table_ + "_w", {});
      (void)RawExec(url_, "DROP FUNCTION IF EXISTS " + table_ + "_f");
      (void)RawExec(url_, "DROP PROCEDURE IF EXISTS " + table_ + "_p");
    }
    if (client_) (void)client_->Close();
  }
  void Exec(const std::string& sql) {
    auto r = writer_->Exec(Context::Background(), sql, {});
    ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().message();
  }
  std::string Count() { return Scalar(*read_, "SELECT count(*) FROM " + table_); }
  // Rows the writing function left behind.
  std::string Written() { return Scalar(*read_, "SELECT count(*) FROM " + table_ + "_w"); }
  bool Running(const std::string& prefix) {
    auto s = client_->openSession(Context::Background(), false);
    EXPECT_TRUE(s.has_value());
    const std::string n = Scalar(**s,
                                 "SELECT count(*) FROM information_schema.processlist "
                                 "WHERE command = 'Query' AND info LIKE '" +
                                     prefix + "%'");
    (void)(*s)->Close();
    return n != "0";
  }

  std::string url_, table_;
  std::shared_ptr<Client> client_;
  std::shared_ptr<Session> read_, writer_;
};

INSTANTIATE_TEST_SUITE_P(Engines, MySQLTest, ::testing::Values("mysql", "mariadb"));

TEST_P(MySQLTest, ValuesHaveTheirKindsAndTexts) {
  const std::string t = table_ + "_kinds";
  Exec("DROP TABLE IF EXISTS " + t);
  Exec("CREATE TABLE " + t +
       " (u BIGINT UNSIGNED, j JSON, b BLOB, bits BIT(8), "
       "d DATETIME(6), n DECIMAL(8,2), f DOUBLE, s VARCHAR(20), z INT, d3 DATETIME(3), "
       "tm TIME(6), day DATE)");
  Exec("INSERT INTO " + t +
       " VALUES (18446744073709551615, '{\"a\": 1}', x'de00ad', b'10100101', "
       "'2024-01-02 03:04:05.123456', 12.50, 1e21, 'text', NULL, '2024-01-02 03:04:05.100', "
       "'10:11:12', '2024-02-29')");
  for (bool prepared : {false, true}) {
    Statement st = Read("SELECT u, j, b, bits, d, n, f, s, z, d3, tm, day FROM " + t +
                        (prepared ? " WHERE 1 = ?" : ""));
    if (prepared) st.Args.push_back(std::string("1"));
    Events events;
    auto r = read_->query(Context::Background(), false, Duration::zero(), events.handler(), st);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    auto rows = events.rows();
    ASSERT_EQ(rows.size(), 1u);
    const Row& row = rows[0];
    const std::pair<Kind, std::string> want[] = {{Kind::Uint, "18446744073709551615"},
                                                 {Kind::JSON, "{\"a\": 1}"},
                                                 {Kind::Binary, std::string("\xde\x00\xad", 3)},
                                                 {Kind::Binary, "\xa5"},
                                                 {Kind::Temporal, "2024-01-02T03:04:05.123456"},
                                                 {Kind::Decimal, "12.50"},
                                                 {Kind::Float, "1e+21"},
                                                 {Kind::Text, "text"},
                                                 {Kind::Null, ""},
                                                 {Kind::Temporal, "2024-01-02T03:04:05.1"},
                                                 {Kind::Temporal, "10:11:12"},
                                                 {Kind::Temporal, "2024-02-29"}};
    for (size_t i = 0; i < std::size(want); ++i) {
      EXPECT_EQ(row[i].Kind, want[i].first) << "column " << i << (prepared ? " prepared" : "");
      EXPECT_EQ(row[i].Data, want[i].second) << "column " << i << (prepared ? " prepared" : "");
    }
    EXPECT_EQ(events.list.front().Columns[0].DatabaseType, "BIGINT UNSIGNED");
  }
  Exec("DROP TABLE " + t);
}

TEST_P(MySQLTest, ACancelledSleepIsKilledOnTheServer) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  const std::string sleep = "SELECT SLEEP(30) AS " + table_;
  std::thread stopper([&, c = cancel] {
    while (!Running(sleep)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c();
  });
  Events events;
  auto r = read_->query(ctx, false, Duration::zero(), events.handler(), Read(sleep));
  stopper.join();
  // SLEEP answers 1 when killed; either way the statement is over on the server.
  if (!r.has_value()) {
    EXPECT_TRUE(r.error().Is(errCancelled)) << r.error().message();
  }
  for (int i = 0; i < 300 && Running(sleep); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(Running(sleep));
  EXPECT_EQ(Scalar(*read_, "SELECT 1"), "1");
}

// KILL QUERY goes over a connection of its own; through a relay that stops answering new
// connections, Cancel still returns at once and other connections go on.
TEST_P(MySQLTest, CancelDoesNotWaitForTheKillConnection) {
  const size_t colon = url_.find(':', url_.find('@'));
  auto relay = std::make_unique<fixtures::TcpRelay>(std::stoi(url_.substr(colon + 1)));
  auto c = OpenURL(AtPort(url_, relay->port()));
  ASSERT_TRUE(c.has_value()) << ErrorOf(c);
  auto s = (*c)->openSession(Context::Background(), false);
  ASSERT_TRUE(s.has_value()) << s.error().message();
  const std::string sleep = "SELECT SLEEP(20) AS " + table_ + "_silent";
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread reader([&, session = *s, rc = ctx] {
    Events events;
    (void)session->query(rc, false, Duration::zero(), events.handler(), Read(sleep));
  });
  while (!Running(sleep)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  relay->silence();
  const int before = relay->accepted();
  const auto start = std::chrono::steady_clock::now();
  cancel();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  while (relay->accepted() == before) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(Scalar(*read_, "SELECT 5"), "5");
  EXPECT_TRUE(Running(sleep));
  const std::string id =
      Scalar(*read_, "SELECT id FROM information_schema.processlist WHERE info = '" + sleep + "'");
  relay.reset();  // ends the relayed read and the waiting KILL connection
  reader.join();
  // The server sleeps on until it next writes to the gone client: end it for other tests.
  (void)RawExec(url_, "KILL " + id);
  (void)(*c)->Close();
}

TEST_P(MySQLTest, StoppingAtTheRowLimitEndsTheStatementOnly) {
  QuerySummary sum;
  const std::string sql = "SELECT seq AS " + table_ + " FROM seq_1_to_50000000";
  auto rows = Rows(*read_, sql, 10, &sum);
  ASSERT_TRUE(rows.has_value()) << rows.error().message();
  EXPECT_EQ(rows->size(), 10u);
  EXPECT_EQ(sum.Stop, "rows");
  EXPECT_FALSE(Running(sql));
  // The kill of the stopped read never reaches the next statement.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Scalar(*read_, "SELECT SLEEP(0.05) + 7"), "7");
}

TEST_P(MySQLTest, ErrorsCarryTheirOffset) {
  const std::string bad = "SELECT 1 FROM " + table_ + " WHERE x = = 1";
  auto r = Rows(*read_, bad);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(ErrorOffset(r.error(), bad), static_cast<int>(bad.find("= 1"))) << r.error().message();
}

TEST_P(MySQLTest, AProcedureWithTwoResultSets) {
  Exec("DROP PROCEDURE IF EXISTS " + table_ + "_p");
  auto p = RawExec(
      url_, "CREATE PROCEDURE " + table_ + "_p() BEGIN SELECT 1 AS a; SELECT 2 AS b, 3 AS c; END");
  ASSERT_TRUE(p.has_value()) << p.error().message();
  QuerySummary sum;
  auto rows = Rows(*writer_, "CALL " + table_ + "_p()", 0, &sum);
  // Procedures are refused by the read-only statement check; the writer's stream runs them.
  if (!rows.has_value()) {
    Events events;
    auto r = stream(Context::Background(), *writer_, events.handler(), "CALL " + table_ + "_p()",
                    {}, {}, 100);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    sum = *r;
    rows = events.rows();
  }
  EXPECT_EQ(sum.ResultSets, 2);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->at(0).at(1).Data, "3");
}

TEST_P(MySQLTest, AWritingFunctionIsRefusedOnReadSessions) {
  for (auto* s : {read_.get(), writer_.get()}) {
    auto r = Rows(*s, "SELECT " + table_ + "_f()");
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().Is(errReadOnlyRefusal)) << r.error().message();
    EXPECT_NE(r.error().cause()->message().find("1792"), std::string::npos);
  }
  EXPECT_EQ(Written(), "0");
}

TEST_P(MySQLTest, ABrowseFilterOnTheWriterIsUndoneAndTheTransactionStaysOpen) {
  ASSERT_TRUE(writer_->Begin(Context::Background()).has_value());
  Exec("INSERT INTO " + table_ + " VALUES (2)");
  auto st = client_->TableStatement("`vantel_test`.`" + table_ + "`", false, table_ + "_f() > 0");
  ASSERT_TRUE(st.has_value()) << st.error().message();
  Events events;
  auto r = writer_->query(Context::Background(), false, Duration::zero(), events.handler(), *st);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->Rows, 2);
  EXPECT_TRUE(writer_->Transaction().first);
  EXPECT_EQ(Scalar(*writer_, "SELECT count(*) FROM " + table_), "2");
  EXPECT_EQ(Scalar(*writer_, "SELECT count(*) FROM " + table_ + "_w"), "0");
  ASSERT_TRUE(writer_->Commit(Context::Background()).has_value());
  EXPECT_EQ(Count(), "2");
  EXPECT_EQ(Written(), "0");
}

TEST_P(MySQLTest, OneStatementPerCallWhateverTheEscapes) {
  connectTarget t;
  t.url = url_;
  t.role = connRole::writer;
  auto conn = driverFor(GetParam())->connect(Context::Background(), t);
  ASSERT_TRUE(conn.has_value());
  ASSERT_TRUE((*conn)->exec("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'", {}).has_value());
  // The client's lexer sees one string; the server sees a second statement and refuses it.
  auto r = (*conn)->exec("SELECT 'a\\'; DELETE FROM " + table_ + "; -- '", {});
  EXPECT_FALSE(r.has_value());
  EXPECT_EQ(Count(), "1");
}

TEST_P(MySQLTest, ServerFilesAreNotWrittenByReads) {
  auto r = Rows(*read_, "SELECT 1 INTO OUTFILE '/nonexistent-dir/x'");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(refusesEffect(r.error().message())) << r.error().message();
}

TEST_P(MySQLTest, AReadCannotSwitchItsSessionToWriting) {
  const std::string unlock = table_ + "_unlock", purge = table_ + "_purge";
  ASSERT_TRUE(RawExec(url_, "CREATE OR REPLACE FUNCTION " + unlock +
                                "() RETURNS INT BEGIN SET SESSION tx_read_only = 0; RETURN 1; END")
                  .has_value());
  ASSERT_TRUE(RawExec(url_, "CREATE OR REPLACE FUNCTION " + purge +
                                "() RETURNS INT MODIFIES SQL DATA BEGIN DELETE FROM " + table_ +
                                "; RETURN 1; END")
                  .has_value());
  for (Session* s : {read_.get(), writer_.get()}) {
    EXPECT_EQ(Scalar(*s, "SELECT " + unlock + "()"), "1");
    auto r = Rows(*s, "SELECT " + purge + "()");
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().Is(errReadOnlyRefusal)) << r.error().message();
    EXPECT_EQ(Count(), "1");
  }
  (void)RawExec(url_, "DROP FUNCTION IF EXISTS " + unlock);
  (void)RawExec(url_, "DROP FUNCTION IF EXISTS " + purge);
}

// Effects a rolled-back read-only transaction does not take back are refused before they run.
TEST_P(MySQLTest, SideEffectsOfReadsAreRefused) {
  vantel::testing::TempDir dir;
  const std::string file = (dir / "probe.txt").string();
  const std::string seq = table_ + "_seq";
  Exec("CREATE SEQUENCE IF NOT EXISTS " + seq);
  const std::string lock = "'" + table_ + "_lock'";
  struct Case {
    std::string read, trace, clean;
  };
  const Case cases[] = {
      {"SELECT GET_LOCK(" + lock + ", 0)", "SELECT IS_FREE_LOCK(" + lock + ")", "1"},
      {"SELECT NEXT VALUE FOR " + seq, "SELECT next_not_cached_value FROM " + seq, "1"},
      {"SELECT SETVAL(" + seq + ", 50)", "SELECT next_not_cached_value FROM " + seq, "1"},
      {"SELECT 1 INTO @probe", "SELECT @probe IS NULL", "1"},
      {"SELECT @probe := 1", "SELECT @probe IS NULL", "1"},
      {"SELECT 1 /*! INTO OUTFILE '" + file + "' */", "SELECT 1", "1"},
      {"SELECT 1 /*M!100000 INTO DUMPFILE '" + file + "' */", "SELECT 1", "1"},
  };
  auto other = client_->openSession(Context::Background(), false);
  ASSERT_TRUE(other.has_value());
  for (const auto& c : cases) {
    for (Session* s : {read_.get(), writer_.get()}) {
      auto r = Rows(*s, c.read);
      ASSERT_FALSE(r.has_value()) << c.read;
      EXPECT_TRUE(refusesEffect(r.error().message())) << c.read << ": " << r.error().message();
      EXPECT_EQ(Scalar(**other, c.trace), c.clean) << c.read;
      EXPECT_EQ(Scalar(*s, "SELECT @probe IS NULL"), "1") << c.read;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  // Executable comments that only tune the read stay reads.
  EXPECT_EQ(Scalar(*read_, "SELECT /*!40001 SQL_NO_CACHE */ 7"), "7");
  Exec("DROP SEQUENCE IF EXISTS " + seq);
}

// Under NO_BACKSLASH_ESCAPES a backslash ends nothing: the text below holds an executable
// comment that writes a file, which the backslash rule would hide inside one string.
TEST_P(MySQLTest, ReadsAreCheckedWithTheServersBackslashRule) {
  vantel::testing::TempDir dir;
  const std::string file = (dir / "probe.txt").string();
  const std::string probe = "SELECT 'a\\' /*! INTO OUTFILE '" + file + "' */ -- '";
  const std::string mode = Scalar(*read_, "SELECT @@GLOBAL.sql_mode");
  ASSERT_TRUE(RawExec(url_,
                      "SET GLOBAL sql_mode = CONCAT(@@GLOBAL.sql_mode, "
                      "',NO_BACKSLASH_ESCAPES')")
                  .has_value());
  auto c = OpenURL(url_);
  Result<std::shared_ptr<Session>> s = Fail("no client");
  if (c) s = (*c)->openSession(Context::Background(), false);
  ASSERT_TRUE(RawExec(url_, "SET GLOBAL sql_mode = '" + mode + "'").has_value());
  ASSERT_TRUE(s.has_value()) << s.error().message();
  auto refused = Rows(**s, probe);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refusesEffect(refused.error().message())) << refused.error().message();
  EXPECT_EQ(Scalar(**s, "SELECT 'a\\'"), "a\\");
  EXPECT_FALSE(std::filesystem::exists(file));
  (void)(*c)->Close();

  // In the default mode the same text is one string and a plain read: the server, not the
  // check, answers it.
  auto plain = Rows(*read_, probe);
  ASSERT_FALSE(plain.has_value());
  EXPECT_TRUE(plain.error().Is(errDatabase)) << plain.error().message();
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_P(MySQLTest, TheServerCannotAskForLocalFiles) {
  vantel::testing::TempDir dir;
  const auto file = dir / "rows.txt";
  std::ofstream(file) << "5\n6\n";
  connectTarget t;
  t.url = url_;
  t.role = connRole::writer;
  auto conn = driverFor(GetParam())->connect(Context::Background(), t);
  ASSERT_TRUE(conn.has_value());
  auto r = (*conn)->exec("LOAD DATA LOCAL INFILE '" + file.string() + "' INTO TABLE " + table_, {});
  EXPECT_FALSE(r.has_value());
  EXPECT_EQ(Count(), "1");
}

TEST_P(MySQLTest, AKilledConnectionReopensOnTheNextRequest) {
  const std::string id = Scalar(*read_, "SELECT CONNECTION_ID()");
  ASSERT_TRUE(RawExec(url_, "KILL " + id).has_value());
  auto lost = Rows(*read_, "SELECT 1");
  ASSERT_FALSE(lost.has_value());
  EXPECT_EQ(lost.error().message(), errSessionConnectionFailed.name);
  EXPECT_EQ(Scalar(*read_, "SELECT 2"), "2");

  ASSERT_TRUE(writer_->Begin(Context::Background()).has_value());
  const std::string wid = Scalar(*writer_, "SELECT CONNECTION_ID()");
  ASSERT_TRUE(RawExec(url_, "KILL " + wid).has_value());
  auto txLost = writer_->Exec(Context::Background(), "INSERT INTO " + table_ + " VALUES (3)", {});
  ASSERT_FALSE(txLost.has_value());
  EXPECT_TRUE(txLost.error().Is(errTransactionLost)) << txLost.error().message();
}

TEST_P(MySQLTest, TLSModes) {
  VANTEL_REQUIRE_SERVER(ca, "VANTEL_TEST_CA");
  const std::string local = WithHost(url_, "localhost");
  auto cipher = [](const Result<std::shared_ptr<Client>>& c) {
    auto s = (*c)->openSession(Context::Background(), false);
    return Scalar(**s,
                  "SELECT variable_value FROM information_schema.session_status WHERE "
                  "variable_name = 'Ssl_cipher'");
  };
  auto verified = OpenURL(WithQuery(local, "tls=true&ca=" + urlEscape(ca)));
  ASSERT_TRUE(verified.has_value()) << ErrorOf(verified);
  EXPECT_NE(cipher(verified), "");
  EXPECT_EQ(ErrorOf(OpenURL(WithQuery(local, "tls=true"))),
            "Database connection: the server's certificate was not trusted; check the CA file or "
            "choose another TLS mode");
  auto skip = OpenURL(WithQuery(local, "tls=skip-verify"));
  ASSERT_TRUE(skip.has_value()) << ErrorOf(skip);
  EXPECT_NE(cipher(skip), "");
  auto plain = OpenURL(WithQuery(local, "tls=false"));
  ASSERT_TRUE(plain.has_value()) << ErrorOf(plain);
  EXPECT_EQ(cipher(plain), "");
}

TEST_P(MySQLTest, NetworkFailuresReadAsTheirRemedies) {
  EXPECT_EQ(ErrorOf(OpenURL(AtPort(url_, ClosedPort()))),
            "Database connection: connection refused; check the host, port and whether the "
            "database server is listening");
  SilentListener silent;
  auto timedOut = OpenURL(AtPort(url_, silent.port()), 1);
  ASSERT_FALSE(timedOut.has_value());
  EXPECT_EQ(timedOut.error().message(),
            "Database connection: connection timed out; check server availability and firewall "
            "rules")
      << Chain(timedOut.error());
}

}  // namespace
}  // namespace vantel::db
