// The PostgreSQL driver against the PostgreSQL 15 server of scripts/test: streaming, stopping
// and cancelling, value kinds, read-only refusals and the writer's wrapper, lost connections,
// TLS modes and the connect failures users read.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <thread>

#include "dbclient/drivers/connection_errors.h"
#include "dbclient/drivers/session_errors.h"
#include "fixtures/tcp_relay.h"
#include "server_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using namespace testing;

// Gives a test one client with two sessions on it, read_ for reading and writer_ opened for
// writing. When the server's URL is not set, the pointers stay null, which is why TearDown tests
// client_ before closing it.
class PostgresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
    url_ = url;
    OpenServerSessions(url_, client_, {{&read_, false}, {&writer_, true}});
  }
  void TearDown() override {
    if (client_) (void)client_->Close();
  }
  // A failed ASSERT leaves this helper, not the calling test, which goes on with its next line.
  void Exec(const std::string& sql) {
    auto r = writer_->Exec(Context::Background(), sql, {});
    ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().message();
  }
  // Whether some backend runs a statement starting with `prefix`.
  bool Running(const std::string& prefix) {
    // Looks from a session of its own, since read_ may be busy with the very statement being
    // watched. The counting query does not match itself as long as the prefix differs from its own
    // beginning. The prefix goes into the LIKE pattern as it is, so it must not hold a quote.
    auto s = client_->openSession(Context::Background(), false);
    EXPECT_TRUE(s.has_value());
    const std::string n = Scalar(**s,
                                 "SELECT count(*) FROM pg_stat_activity WHERE state = "
                                 "'active' AND query LIKE '" +
                                     prefix + "%'");
    (void)(*s)->Close();
    return n != "0";
  }

  std::string url_;
  std::shared_ptr<Client> client_;
  std::shared_ptr<Session> read_, writer_;
};

TEST_F(PostgresTest, StreamsAHundredThousandRowsInSmallBatches) {
  Events events;
  auto r = read_->query(Context::Background(), false, Duration::zero(), events.handler(),
                        Read("SELECT g FROM generate_series(1, 100000) g", 100000));
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->Rows, 100000);
  EXPECT_TRUE(r->Complete);
  // Streaming is shown by the batch size: at no more than 100 rows an event, 100000 rows need at
  // least 1000 "rows" events. The sum guards against lost or repeated batches, and "end" must come
  // after them.
  size_t rows = 0;
  for (const Event& e : events.list) {
    if (e.Kind != "rows") continue;
    EXPECT_LE(e.Rows.size(), 100u);
    rows += e.Rows.size();
  }
  EXPECT_EQ(rows, 100000u);
  EXPECT_EQ(events.list.back().Kind, "end");
  EXPECT_EQ(events.rows().back()[0].Data, "100000");
}

TEST_F(PostgresTest, StoppingAtTheRowLimitLeavesTheBackendIdle) {
  // The backend's pid is taken before the long read, so that a second session can look the backend
  // up afterwards.
  const std::string pid = Scalar(*read_, "SELECT pg_backend_pid()");
  QuerySummary sum;
  auto rows = Rows(*read_, "SELECT generate_series(1, 50000000)", 10, &sum);
  ASSERT_TRUE(rows.has_value()) << rows.error().message();
  EXPECT_EQ(rows->size(), 10u);
  EXPECT_EQ(sum.Stop, "rows");
  auto other = client_->openSession(Context::Background(), false);
  ASSERT_TRUE(other.has_value());
  // A driver that merely stopped reading would leave the backend active, still producing the 50
  // million rows. "idle" also rules out a transaction left open, which PostgreSQL reports as "idle
  // in transaction".
  EXPECT_EQ(Scalar(**other, "SELECT state FROM pg_stat_activity WHERE pid = " + pid), "idle");
  // The session goes on with the next statement.
  EXPECT_EQ(Scalar(*read_, "SELECT 7"), "7");
}

TEST_F(PostgresTest, ACancelledSleepEndsOnTheServer) {
  auto [ctx, cancel] = WithCancel(Context::Background());
  // The unique alias makes this statement's text recognisable in pg_stat_activity, even if other
  // tests sleep at the same time.
  const std::string sleep = "SELECT pg_sleep(30) AS " + Unique("t");
  // Cancels once the server is seen running the statement. An earlier cancel could stop the query
  // before it was sent and would show nothing about the server.
  std::thread stopper([&, c = cancel] {
    while (!Running(sleep)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c();
  });
  Events events;
  auto r = read_->query(ctx, false, Duration::zero(), events.handler(), Read(sleep));
  // Joined before the first ASSERT: returning from the test with a joinable std::thread would
  // terminate the process.
  stopper.join();
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(errCancelled)) << r.error().message();
  // Checked without waiting, so the query may return its error only when the statement has really
  // ended on the server.
  EXPECT_FALSE(Running(sleep));
  EXPECT_EQ(Scalar(*read_, "SELECT 1"), "1");
}

TEST_F(PostgresTest, ValuesHaveTheirKindsAndTexts) {
  struct Case {
    const char* expr;
    Kind kind;
    const char* text;  // empty: checked by pattern below
  };
  // Values must arrive without loss: the largest int8 is beyond what a double holds exactly, and
  // 12.50 keeps its trailing zero. Some texts differ from the server's own: infinity is shortened
  // to -Inf, and a timestamp has a T where PostgreSQL prints a blank.
  const Case cases[] = {
      {"true", Kind::Bool, "true"},
      {"9223372036854775807::int8", Kind::Int, "9223372036854775807"},
      {"12.50::numeric", Kind::Decimal, "12.50"},
      {"1e21::float8", Kind::Float, "1e+21"},
      {"'NaN'::float8", Kind::Float, "NaN"},
      {"'-Infinity'::float8", Kind::Float, "-Inf"},
      {"0.1::float8", Kind::Float, "0.1"},
      {"'\\xdead00ef'::bytea", Kind::Binary, "\xde\xad\x00\xef"},
      {"'{\"a\": 1}'::jsonb", Kind::JSON, "{\"a\": 1}"},
      {"'a1b2c3d4-0000-4000-8000-000000000001'::uuid", Kind::Text,
       "a1b2c3d4-0000-4000-8000-000000000001"},
      {"'2024-01-02 03:04:05.123456'::timestamp", Kind::Temporal, "2024-01-02T03:04:05.123456"},
      {"'2024-01-02'::date", Kind::Temporal, "2024-01-02"},
      {"NULL::text", Kind::Null, ""},
  };
  for (const Case& c : cases) {
    auto rows = Rows(*read_, std::string("SELECT ") + c.expr);
    ASSERT_TRUE(rows.has_value()) << c.expr << ": " << rows.error().message();
    const Cell& cell = rows->at(0).at(0);
    EXPECT_EQ(cell.Kind, c.kind) << c.expr;
    // The bytea case is known by the backslash after its opening quote. Its expected bytes hold a
    // NUL in third place, where strlen would stop at 2, so the length 4 is given by hand.
    EXPECT_EQ(cell.Data, std::string(c.text, c.expr[1] == '\\' ? 4 : std::strlen(c.text)))
        << c.expr;
  }
  auto tz = Rows(*read_, "SELECT '2024-01-02 03:04:05.123456+00'::timestamptz");
  ASSERT_TRUE(tz.has_value());
  EXPECT_EQ(tz->at(0).at(0).Kind, Kind::Temporal);
  // The server writes a timestamptz in the session's time zone, so the date, hour and offset
  // depend on its setting. The pattern fixes what does not: the layout, the microseconds and an
  // offset with minutes.
  EXPECT_TRUE(std::regex_match(
      tz->at(0).at(0).Data, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.123456[+-]\d\d:\d\d)")))
      << tz->at(0).at(0).Data;
}

TEST_F(PostgresTest, ColumnsCarryTypesAndErrorsTheirOffset) {
  Events events;
  auto r = read_->query(Context::Background(), false, Duration::zero(), events.handler(),
                        Read("SELECT 1.5::numeric(8,2) AS n, 'x'::varchar(12) AS v"));
  ASSERT_TRUE(r.has_value());
  const auto& cols = events.list.front().Columns;
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[0].DatabaseType, "numeric");
  EXPECT_EQ(cols[0].Precision, 8);
  EXPECT_EQ(cols[0].Scale, 2);
  EXPECT_EQ(cols[1].Length, 12);
  const std::string bad = "SELECT 'é', nosuchcolumn FROM generate_series(1,2)";
  auto e = Rows(*read_, bad);
  ASSERT_FALSE(e.has_value());
  // The offset is a zero-based byte index into the statement. The é takes two bytes in UTF-8, so
  // nosuchcolumn starts at byte 13, although 12 characters stand before it.
  EXPECT_EQ(ErrorOffset(e.error(), bad), static_cast<int>(bad.find("nosuchcolumn")));
}

// Adds a table with one row and a function that inserts 99 into it when called. A plain SELECT of
// the function is thus a hidden write, and a count still at 1 shows that it did not get through.
class PostgresWritesTest : public PostgresTest {
 protected:
  void SetUp() override {
    PostgresTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone. Without this
    // check Exec would go on to use a null writer_.
    if (IsSkipped() || HasFatalFailure()) return;
    Exec("DROP TABLE IF EXISTS " + t_);
    Exec("CREATE TABLE " + t_ + " (x int)");
    Exec("INSERT INTO " + t_ + " VALUES (1)");
    Exec("CREATE OR REPLACE FUNCTION " + f_ +
         "() RETURNS int LANGUAGE sql AS "
         "'INSERT INTO " +
         t_ + " VALUES (99) RETURNING 1'");
  }
  void TearDown() override {
    // Also runs after a skip, when writer_ is null, and after a test that failed halfway. With a
    // transaction still open the drops would run inside it, so they are left out.
    if (writer_ && !writer_->Transaction().first) {
      (void)writer_->Exec(Context::Background(), "DROP TABLE IF EXISTS " + t_ + " CASCADE", {});
      (void)writer_->Exec(Context::Background(), "DROP FUNCTION IF EXISTS " + f_, {});
    }
    PostgresTest::TearDown();
  }
  // Counts on the reader's connection, so rows the writer has not committed do not show.
  std::string Count() { return Scalar(*read_, "SELECT count(*) FROM " + t_); }
  const std::string t_ = Unique("pg_drv_t"), f_ = Unique("pg_drv_f");
};

TEST_F(PostgresWritesTest, AWritingFunctionIsRefusedOnReadSessions) {
  auto r = Rows(*read_, "SELECT " + f_ + "()");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(errReadOnlyRefusal)) << r.error().message();
  // 25006 is PostgreSQL's SQLSTATE for a write in a read-only transaction. Finding it in the cause
  // shows that the server refused the call, not a check made on the text beforehand.
  EXPECT_NE(r.error().cause()->message().find("25006"), std::string::npos);
  // Also when the writer runs it as a read outside a transaction.
  auto w = Rows(*writer_, "SELECT " + f_ + "()");
  ASSERT_FALSE(w.has_value());
  EXPECT_TRUE(w.error().Is(errReadOnlyRefusal)) << w.error().message();
  EXPECT_EQ(Count(), "1");
}

TEST_F(PostgresWritesTest, ABrowseFilterOnTheWriterIsRefusedAndTheTransactionStaysOpen) {
  ASSERT_TRUE(writer_->Begin(Context::Background()).has_value());
  Exec("INSERT INTO " + t_ + " VALUES (2)");
  // The filter calls the inserting function, so merely browsing the table with it would write.
  auto st = client_->TableStatement("\"public\".\"" + t_ + "\"", false, f_ + "() > 0");
  ASSERT_TRUE(st.has_value()) << st.error().message();
  Events events;
  auto r = writer_->query(Context::Background(), false, Duration::zero(), events.handler(), *st);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(errReadOnlyRefusal)) << r.error().message();
  EXPECT_TRUE(writer_->Transaction().first);
  // PostgreSQL rejects further statements in a transaction after an error until it is rolled back,
  // at least to a savepoint. An answer here shows that the refusal did not spoil the transaction;
  // 2 is the first row and the row just inserted, without 99.
  EXPECT_EQ(Scalar(*writer_, "SELECT count(*) FROM " + t_), "2");
  ASSERT_TRUE(writer_->Commit(Context::Background()).has_value());
  EXPECT_EQ(Count(), "2");
}

// A batched read (a table export's) inside the user's transaction reads what the transaction
// wrote, through a cursor that ends with the read; the transaction stays open and its own.
TEST_F(PostgresWritesTest, ABatchedReadInsideATransactionLeavesItOpen) {
  ASSERT_TRUE(writer_->Begin(Context::Background()).has_value());
  // Rows 2 to 20000 join the existing 1, which makes 20000. They are not committed, so a read on
  // another connection would find one row.
  Exec("INSERT INTO " + t_ + " SELECT generate_series(2, 20000)");
  Statement st = Read("SELECT x FROM " + t_ + " ORDER BY x");
  st.Batched = true;
  Events events;
  auto r = writer_->query(Context::Background(), true, Duration::zero(), events.handler(), st);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->Rows, 20000);
  EXPECT_EQ(events.rows().back()[0].Data, "20000");
  EXPECT_TRUE(writer_->Transaction().first);
  EXPECT_EQ(Scalar(*writer_, "SELECT count(*) FROM pg_cursors WHERE name = 'vantel_batch'"), "0");
  // The transaction still writes: the read's READ ONLY ended with its savepoint.
  Exec("INSERT INTO " + t_ + " VALUES (20001)");
  EXPECT_EQ(Scalar(*writer_, "SELECT count(*) FROM " + t_), "20001");
  ASSERT_TRUE(writer_->Rollback(Context::Background()).has_value());
  EXPECT_EQ(Count(), "1");
}

// By the standard rules a backslash is an ordinary character, so the literal is 'a\' and a DELETE
// follows as a second statement. A lexer that takes \' as an escaped quote sees one long literal
// ending at the last quote, and so a single statement.
TEST_F(PostgresWritesTest, OneStatementPerCall) {
  // Whatever a lexer makes of the backslash, the server runs at most one statement.
  auto r = writer_->Exec(Context::Background(), "SELECT 'a\\'; DELETE FROM " + t_ + "; -- '", {});
  EXPECT_FALSE(r.has_value());
  EXPECT_EQ(Count(), "1");
}

TEST_F(PostgresWritesTest, ATerminatedBackendReopensOnTheNextRequest) {
  const std::string pid = Scalar(*read_, "SELECT pg_backend_pid()");
  EXPECT_TRUE(RawExec(url_, "SELECT pg_terminate_backend(" + pid + ")").has_value());
  // The session learns of the loss from this statement, which fails and is not repeated on a new
  // connection. The next one reconnects.
  auto lost = Rows(*read_, "SELECT 1");
  ASSERT_FALSE(lost.has_value());
  EXPECT_EQ(lost.error().message(), errSessionConnectionFailed.name);
  EXPECT_EQ(Scalar(*read_, "SELECT 2"), "2");

  // With a transaction open, the loss is the transaction's.
  ASSERT_TRUE(writer_->Begin(Context::Background()).has_value());
  const std::string wpid = Scalar(*writer_, "SELECT pg_backend_pid()");
  EXPECT_TRUE(RawExec(url_, "SELECT pg_terminate_backend(" + wpid + ")").has_value());
  // Reconnecting quietly here would run the INSERT outside the transaction the user believes is
  // open. The loss therefore has its own error, and the count below shows that row 3 was not
  // written.
  auto txLost = writer_->Exec(Context::Background(), "INSERT INTO " + t_ + " VALUES (3)", {});
  ASSERT_FALSE(txLost.has_value());
  EXPECT_TRUE(txLost.error().Is(errTransactionLost)) << txLost.error().message();
  EXPECT_EQ(Count(), "1");
}

TEST_F(PostgresWritesTest, AReadCannotSwitchItsSessionToWriting) {
  // The two functions work as a pair: the first turns the session's read-only default off, with
  // false making the change outlast the transaction, and the second deletes the rows.
  const std::string unlock = Unique("pg_unlock"), purge = Unique("pg_purge");
  Exec("CREATE OR REPLACE FUNCTION " + unlock +
       "() RETURNS int LANGUAGE plpgsql AS $$ BEGIN PERFORM "
       "set_config('default_transaction_read_only', 'off', false); RETURN 1; END $$");
  Exec("CREATE OR REPLACE FUNCTION " + purge + "() RETURNS int LANGUAGE plpgsql AS $$ BEGIN " +
       "DELETE FROM " + t_ + "; RETURN 1; END $$");
  // Runs the steps in this order on one session: had the setting survived the unlocking read, the
  // purge after it would empty the table and the count would be 0.
  auto check = [&](Session& s) {
    auto direct = Rows(s, "SELECT set_config('default_transaction_read_only','off',false)");
    ASSERT_FALSE(direct.has_value());
    EXPECT_TRUE(refusesEffect(direct.error().message())) << direct.error().message();
    // Through a function the checks cannot see into, the setting changes only inside the
    // read's own transaction, which is rolled back.
    EXPECT_EQ(Scalar(s, "SELECT " + unlock + "()"), "1");
    auto purged = Rows(s, "SELECT " + purge + "()");
    ASSERT_FALSE(purged.has_value());
    EXPECT_TRUE(purged.error().Is(errReadOnlyRefusal)) << purged.error().message();
    EXPECT_EQ(Count(), "1");
  };
  // The traces last until the end of the test and add up, so a failure in the final stage prints
  // all three; the latest one names the stage.
  SCOPED_TRACE("reader");
  check(*read_);
  EXPECT_EQ(Scalar(*read_, "SELECT current_setting('default_transaction_read_only')"), "on");
  SCOPED_TRACE("writer in reading mode");
  check(*writer_);
  SCOPED_TRACE("writer inside a transaction");
  ASSERT_TRUE(writer_->Begin(Context::Background()).has_value());
  check(*writer_);
  // The refused purge must leave the surrounding transaction usable and the row in place.
  EXPECT_EQ(Scalar(*writer_, "SELECT count(*) FROM " + t_), "1");
  ASSERT_TRUE(writer_->Rollback(Context::Background()).has_value());
  (void)writer_->Exec(Context::Background(), "DROP FUNCTION IF EXISTS " + unlock, {});
  (void)writer_->Exec(Context::Background(), "DROP FUNCTION IF EXISTS " + purge, {});
}

// Effects a rolled-back transaction would not take back are refused before they run, and
// leave nothing a second connection could see.
TEST_F(PostgresWritesTest, SideEffectsOfReadsAreRefused) {
  const std::string seq = Unique("pg_drv_s");
  Exec("CREATE SEQUENCE IF NOT EXISTS " + seq);
  // read is the statement to refuse, trace a query that would show its effect from another
  // session, and clean the trace's answer when nothing happened.
  struct Case {
    std::string read, trace, clean;
  };
  // A new sequence has last_value 1 and is_called false. Either nextval or setval would change
  // that, and a rollback does not restore it.
  const Case cases[] = {
      {"SELECT pg_advisory_lock(424242)",
       "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = 424242", "0"},
      {"SELECT pg_try_advisory_lock_shared(424243)",
       "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = 424243", "0"},
      {"SELECT nextval('" + seq + "')", "SELECT is_called::text FROM " + seq, "false"},
      {"SELECT setval('" + seq + "', 50)", "SELECT last_value FROM " + seq, "1"},
      {"SELECT set_config('application_name', 'changed', false)",
       "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'changed'", "0"},
  };
  auto other = client_->openSession(Context::Background(), false);
  ASSERT_TRUE(other.has_value());
  for (const auto& c : cases) {
    // The writer is outside a transaction here, so its reads must be refused just as the reader's
    // are.
    for (Session* s : {read_.get(), writer_.get()}) {
      auto r = Rows(*s, c.read);
      ASSERT_FALSE(r.has_value()) << c.read;
      EXPECT_TRUE(refusesEffect(r.error().message())) << c.read << ": " << r.error().message();
      EXPECT_EQ(Scalar(**other, c.trace), c.clean) << c.read;
    }
  }
  (void)writer_->Exec(Context::Background(), "DROP SEQUENCE IF EXISTS " + seq, {});
}

// Connections through a relay that can stop answering new connections: the cancel request
// (its own connection) and a reconnect then meet a server that accepts and never answers.
class PostgresSilentServerTest : public PostgresTest {
 protected:
  void SetUp() override {
    PostgresTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const size_t colon = url_.find(':', url_.find('@'));
    // std::stoi stops at the first character that is not a digit, so "5432/app" gives 5432; the
    // URL must name a port. The relay forwards to it, and only relayed_ goes through the relay:
    // client_ and its sessions connect directly and keep working when it falls silent.
    relay_ = std::make_unique<fixtures::TcpRelay>(std::stoi(url_.substr(colon + 1)));
    auto c = OpenURL(AtPort(url_, relay_->port()));
    ASSERT_TRUE(c.has_value()) << ErrorOf(c);
    relayed_ = *c;
    auto s = relayed_->openSession(Context::Background(), false);
    ASSERT_TRUE(s.has_value()) << s.error().message();
    session_ = *s;
  }
  void TearDown() override {
    // The relay goes first, which breaks its connections, so that closing the client does not have
    // to wait for a silent server.
    relay_.reset();
    if (relayed_) (void)relayed_->Close();
    PostgresTest::TearDown();
  }
  static int64_t MillisSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 t)
        .count();
  }

  std::unique_ptr<fixtures::TcpRelay> relay_;
  std::shared_ptr<Client> relayed_;
  std::shared_ptr<Session> session_;
};

TEST_F(PostgresSilentServerTest, CancelDoesNotWaitForTheCancelConnection) {
  const std::string sleep = "SELECT pg_sleep(20) AS " + Unique("silent");
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::thread reader([&, c = ctx] {
    Events events;
    (void)session_->query(c, false, Duration::zero(), events.handler(), Read(sleep));
  });
  while (!Running(sleep)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Silenced only when the sleep is running: the session's own connection has to be made while the
  // relay still answers.
  relay_->silence();
  // Taken before the cancel, so that a higher count later can only mean a connection made since.
  const int before = relay_->accepted();
  const auto start = std::chrono::steady_clock::now();
  cancel();
  EXPECT_LT(MillisSince(start), 50);
  // The cancel connection reached the silent server and waits there; other reads go on.
  while (relay_->accepted() == before) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto other = std::chrono::steady_clock::now();
  EXPECT_EQ(Scalar(*read_, "SELECT 5"), "5");
  EXPECT_LT(MillisSince(other), 2000);
  // The cancel request is stuck in the relay, so the server has not heard of it and sleeps on.
  EXPECT_TRUE(Running(sleep));
  relay_.reset();  // ends the relayed read and the waiting cancel
  // Joined after the relay is gone; before that, the read would still be waiting for the sleeping
  // server.
  reader.join();
  // The server sleeps on until it next writes to the gone client: end it for other tests.
  EXPECT_TRUE(
      RawExec(url_, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query = '" +
                        sleep + "'")
          .has_value());
}

TEST_F(PostgresSilentServerTest, CloseDuringAReconnectReturnsAtOnce) {
  const std::string pid = Scalar(*session_, "SELECT pg_backend_pid()");
  ASSERT_TRUE(RawExec(url_, "SELECT pg_terminate_backend(" + pid + ")").has_value());
  // Uses up the one failure that reports the lost connection, so that ready() below has to
  // reconnect and meets the silent relay.
  auto lost = Rows(*session_, "SELECT 1");
  ASSERT_FALSE(lost.has_value());
  relay_->silence();
  const int before = relay_->accepted();
  std::thread reopening([&] { (void)session_->ready(Context::Background()); });
  while (relay_->accepted() == before) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto start = std::chrono::steady_clock::now();
  // Close is called while the other thread is inside ready(); the raised count above shows that
  // its reconnect had reached the relay. Close must break in on that attempt, not wait for its
  // timeout.
  EXPECT_TRUE(session_->Close().has_value());
  EXPECT_LT(MillisSince(start), 100);
  reopening.join();
  // Unlike a lost session, a closed one does not reopen on the next request.
  EXPECT_EQ(Rows(*session_, "SELECT 1").error().message(), errSessionClosed.name);
}

// Opens no connection itself, because the tests here are about opening one. Besides the server it
// needs the path of the CA file.
class PostgresConnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
    VANTEL_REQUIRE_SERVER(ca, "VANTEL_TEST_CA");
    url_ = url;
    ca_ = ca;
  }
  std::string url_, ca_;
};

TEST_F(PostgresConnectTest, VerifyFullChecksTheCertificateAgainstTheCAFile) {
  // verify-full also compares the host name with the certificate, so the URL's host is replaced by
  // localhost.
  const std::string local = WithHost(url_, "localhost");
  auto ok = OpenURL(WithQuery(local, "sslmode=verify-full&sslrootcert=" + urlEscape(ca_)));
  ASSERT_TRUE(ok.has_value()) << ErrorOf(ok);
  auto s = (*ok)->openSession(Context::Background(), false);
  ASSERT_TRUE(s.has_value());
  // Asks the server whether this very connection is encrypted, rather than trusting the client's
  // settings.
  EXPECT_EQ(Scalar(**s, "SELECT ssl::text FROM pg_stat_ssl WHERE pid = pg_backend_pid()"), "true");

  const std::string untrusted =
      "Database connection: the server's certificate was not trusted; check the CA file or "
      "choose another TLS mode";
  EXPECT_EQ(ErrorOf(OpenURL(WithQuery(local, "sslmode=verify-full"))), untrusted);
  // A host is one network host, never a list or a socket folder.
  for (const char* host : {"localhost%2Cother", "%2Fvar%2Frun%2Fpostgresql"}) {
    // Decoded, the hosts are "localhost,other" and "/var/run/postgresql". libpq would take the
    // first as a list to try in turn and the second as a socket directory.
    auto r = OpenURL(WithHost(url_, host));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "enter one database host name or IP address");
  }
  // A database name is never read as connection settings.
  EXPECT_EQ(ErrorOf(OpenURL(
                WithQuery(WithDatabase(local, "x%20sslmode%3Ddisable"), "sslmode=verify-full"))),
            untrusted);
}

TEST_F(PostgresConnectTest, NetworkFailuresReadAsTheirRemedies) {
  EXPECT_EQ(ErrorOf(OpenURL(AtPort(url_, ClosedPort()))),
            "Database connection: connection refused; check the host, port and whether the "
            "database server is listening");
  SilentListener silent;
  EXPECT_EQ(ErrorOf(OpenURL(AtPort(url_, silent.port()), 1)),
            "Database connection: connection timed out; check server availability and firewall "
            "rules");
  std::string wrong = url_;
  wrong.replace(wrong.find(':', 12) + 1, wrong.find('@') - wrong.find(':', 12) - 1, "wrong");
  EXPECT_EQ(ErrorOf(OpenURL(wrong)),
            "Database connection: the database refused the user name or password; check the "
            "credentials");
}

}  // namespace
}  // namespace vantel::db
