// Clients and sessions on real SQLite files: the read-only guards, file opening, pool slots,
// busy and closed sessions, cancellation, reads beside an open write transaction, catalog
// lists and table statements.
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "dbclient/core/table_statement.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/drivers/sqlite/sqlite_driver.h"
#include "dbclient/sql/statement_check.h"
#include "sqlite_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using testing::Events;
using testing::OpenClient;
using testing::Read;
using testing::Script;

// Reads the file in binary mode and returns the raw 32-byte SHA-256 digest, not hex, so the result
// is meant for equality checks. Tests take one digest before opening a client and one after
// closing it, which shows that not a byte of the database changed.
std::string FileHash(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string data = ss.str();
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

// Runs one read with a background context and a zero duration. The caller's collector receives the
// rows when one is given; otherwise a local one takes them and is dropped on return, which suits
// tests that look only at success or the error.
Result<QuerySummary> ReadOn(Session& s, const std::string& sql, Events* events = nullptr) {
  Events local;
  Events& e = events ? *events : local;
  return s.query(Context::Background(), false, Duration::zero(), e.handler(), Read(sql));
}

// GoogleTest builds a new fixture object for each test, so every test gets its own directory and
// database and may write freely. Row counts in the tests start from the two rows of t.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_ / "app.db";
    // The doubled quote inside the quoted identifier makes the table's real name odd"name, which
    // exercises quoting in the catalog list and in table statements.
    Script(file_,
           "CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2);"
           "CREATE VIEW v AS SELECT x FROM t; CREATE TABLE \"odd\"\"name\" (y);");
  }
  vantel::testing::TempDir dir_;
  std::filesystem::path file_;
};

// The INSERT hides behind a leading WITH, so a check on the opening word lets it through and the
// refusal has to come from the read-only session itself.
TEST_F(SessionTest, ReadOnlySessionRefusesAWriteThatPassesTheWordCheck) {
  const std::string sql = "WITH x AS (SELECT 1) INSERT INTO t SELECT * FROM x";
  // Pins the premise of the test: if the statement check began to refuse this text, the session's
  // own guard would no longer be what is exercised.
  ASSERT_TRUE(validateStatement(sql, "sqlite", false).has_value());
  const std::string before = FileHash(file_);
  auto client = OpenClient(file_);
  auto session = client->openSession(Context::Background(), false);
  ASSERT_TRUE(session.has_value());
  auto r = ReadOn(**session, sql);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().Is(errReadOnlyRefusal)) << r.error().message();
  // The client is closed before the second digest, so anything its connection might still write on
  // closing is part of the comparison.
  ASSERT_TRUE(client->Close().has_value());
  EXPECT_EQ(FileHash(file_), before);
}

TEST_F(SessionTest, ExtensionsAndTrailingStatementsAreRefused) {
  auto client = OpenClient(file_);
  auto session = *client->openSession(Context::Background(), false);
  auto ext = ReadOn(*session, "SELECT load_extension('libm.so.6')");
  ASSERT_FALSE(ext.has_value());
  EXPECT_EQ(ext.error().message(),
            "this read calls load_extension, which the read-only session does not run: its "
            "effect outlives the read");

  // The driver's own guards, below the statement check: no extension loading, and no text
  // after the first statement.
  auto conn = sqliteDriver().connect(Context::Background(),
                                     connectTarget{file_.string(), "", connRole::writer, {}});
  ASSERT_TRUE(conn.has_value());
  // The lambda gives VANTEL_TRY a function returning Status to leave early from. Preparing the
  // query and fetching its first row both count, so the refusal may come at either stage.
  auto load = [&]() -> Status {
    VANTEL_TRY(auto rows, (*conn)->query("SELECT load_extension('libm.so.6')", {}, readOptions{}));
    Row row;
    int64_t clipped = 0;
    VANTEL_TRY(bool more, rows->next(row, clipped));
    (void)more;
    return Ok();
  }();
  ASSERT_FALSE(load.has_value());
  EXPECT_NE(load.error().message().find("not authorized"), std::string::npos)
      << load.error().message();
  // Nor the two-argument fts3_tokenizer(), which installs a raw function pointer.
  auto pointer = [&]() -> Status {
    VANTEL_TRY(auto rows, (*conn)->query("SELECT fts3_tokenizer('t', X'0000000000000000')", {},
                                         readOptions{}));
    Row row;
    int64_t clipped = 0;
    VANTEL_TRY(bool more, rows->next(row, clipped));
    (void)more;
    return Ok();
  }();
  ASSERT_FALSE(pointer.has_value());
  EXPECT_NE(pointer.error().message().find("fts3tokenize disabled"), std::string::npos)
      << pointer.error().message();
  // The DELETE after the semicolon must not run, and neither may it be silently skipped: the whole
  // call fails. The row count checked at the end of this test shows that t was left alone.
  auto tail = (*conn)->exec("SELECT 1; DELETE FROM t", {});
  ASSERT_FALSE(tail.has_value());
  EXPECT_EQ(tail.error().message(),
            "only one statement runs at a time; remove the text after the first statement");
  // A semicolon followed only by whitespace and comments is not a second statement, so this text
  // is accepted.
  EXPECT_TRUE((*conn)->exec("SELECT 1; -- done\n /* and */ ", {}).has_value());
  // One affected row proves two things: this writer connection can write, and the refused "DELETE
  // FROM t" had not already removed x = 2, which would have given 0.
  EXPECT_EQ(*(*conn)->exec("DELETE FROM t WHERE x = 2", {}), 1);
}

TEST_F(SessionTest, MissingFileFailsAndIsNeverCreated) {
  const auto missing = dir_ / "nothere.db";
  Config c;
  c.Path = missing.string();
  auto client = Client::Open(Context::Background(), c);
  ASSERT_FALSE(client.has_value());
  EXPECT_EQ(client.error().message(),
            "Opening SQLite file: the file does not exist; check the path");
  EXPECT_TRUE(client.error().Is(errConnectionFailure));
  // SQLite can create a missing database on open, depending on the open flags, so the error alone
  // would not prove that no empty file was left behind.
  EXPECT_FALSE(std::filesystem::exists(missing));

  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the client opens it.
  std::ofstream(dir_ / "junk.db") << "this is not a database file at all, not even close......";
  c.Path = (dir_ / "junk.db").string();
  auto junk = Client::Open(Context::Background(), c);
  ASSERT_FALSE(junk.has_value());
  EXPECT_EQ(junk.error().message(),
            "Opening SQLite file: the file is not a SQLite database (or it is encrypted)");
}

TEST_F(SessionTest, PathWithURISignsOpensThatFileReadOnly) {
  // In a URI an unescaped '?' would end the path and turn the rest into parameters, here mode=rwc,
  // and '#' would start a fragment. Escaped, the name becomes a%5Cb%3Fmode%3Drwc%23.db and only
  // the driver's own mode=ro counts.
  const auto odd = dir_ / "a\\b?mode=rwc#.db";
  Script(odd, "CREATE TABLE marker (v TEXT); INSERT INTO marker VALUES ('odd file');");
  const std::string before = FileHash(odd);
  auto client = OpenClient(odd);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->dsn(), sqliteURI(odd.string()) + "?mode=ro&_query_only=1");
  // Compares with a literal as well, because the check above builds its expected value with
  // sqliteURI and would also pass if that function escaped wrongly.
  EXPECT_NE(client->dsn().find("a%5Cb%3Fmode%3Drwc%23.db?mode=ro&_query_only=1"),
            std::string::npos);
  auto session = *client->openSession(Context::Background(), false);
  Events events;
  ASSERT_TRUE(ReadOn(*session, "SELECT v FROM marker", &events).has_value());
  ASSERT_EQ(events.rows().size(), 1u);
  EXPECT_EQ(events.rows()[0][0].Data, "odd file");
  // Read-only: the connection itself refuses a write, whatever the statement check says.
  auto conn = openDB(client->dsn());
  ASSERT_TRUE(conn.has_value());
  EXPECT_FALSE((*conn)->exec("INSERT INTO marker VALUES ('no')", {}).has_value());
  // These are the names a truncated path would leave: "a" if cut at the backslash, "a\b" if cut at
  // the question mark. Neither may exist.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a\\b"));
  ASSERT_TRUE(client->Close().has_value());
  EXPECT_EQ(FileHash(odd), before);
}

// With two slots, a and b fill the pool and the third open returns an error. Slot a then serves
// the busy and cancel checks, and slot b the close checks.
TEST_F(SessionTest, PoolSlotsBusyAndClosedSessions) {
  auto client = OpenClient(file_, 2);
  const Context bg = Context::Background();
  auto a = client->openSession(bg, false);
  auto b = client->openSession(bg, false);
  ASSERT_TRUE(a.has_value() && b.has_value());
  auto c = client->openSession(bg, false);
  ASSERT_FALSE(c.has_value());
  EXPECT_TRUE(c.error().Is(errPoolFull));
  EXPECT_EQ(c.error().message(), "this connection's pool is full; raise Pool size in its profile");

  // A long read runs; a second operation on the session is refused; cancelling returns the
  // cancellation, and the session reads again afterwards.
  auto [ctx, cancel] = WithCancel(bg);
  // Starts as a failure, so a value is there before the thread assigns the real result. The main
  // thread reads it only after join, which makes the unsynchronised write sound.
  Result<QuerySummary> running = Fail("not run");
  // ctx is a structured binding, so it is copied into the closure by name instead of relying on
  // the reference capture. The recursive query has no end condition and runs until it is cancelled
  // or times out.
  std::thread t([&, ctx = ctx] {
    Events events;
    running = (*a)->query(ctx, false, Duration::zero(), events.handler(),
                          Read("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                               "SELECT count(*) FROM c"));
  });
  while (!(*a)->busy()) std::this_thread::yield();
  // Issued only after busy() has turned true, so it is certain to meet the running read. It
  // returns the busy error at once instead of queueing behind it.
  auto second = ReadOn(**a, "SELECT 1");
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().message(), "session is busy; wait for query cleanup");
  // Must come before join: the read does not finish by itself, so joining first would leave the
  // test waiting on it.
  cancel();
  t.join();
  ASSERT_FALSE(running.has_value());
  EXPECT_TRUE(running.error().Is(errCancelled)) << running.error().message();
  // The same error answers to both the session's cancellation error and the context's, so callers
  // may test for either.
  EXPECT_TRUE(running.error().Is(kCanceled));
  EXPECT_TRUE(ReadOn(**a, "SELECT x FROM t").has_value());

  ASSERT_TRUE((*b)->Close().has_value());
  auto closed = ReadOn(**b, "SELECT 1");
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error().message(), "session is closed");
  EXPECT_TRUE(client->openSession(bg, false).has_value());  // the closed one's slot is free
  ASSERT_TRUE(client->Close().has_value());
  // Closing the client also ends sessions still held by callers: a new open and a read on the
  // surviving session a both report errSessionClosed.
  EXPECT_TRUE(client->openSession(bg, false).error().Is(errSessionClosed));
  EXPECT_TRUE(ReadOn(**a, "SELECT 1").error().Is(errSessionClosed));
}

TEST_F(SessionTest, QueryTimeoutEndsALongRead) {
  Config c;
  c.Path = file_.string();
  auto client = *Client::Open(Context::Background(), c);
  auto s = *client->openSession(Context::Background(), false);
  Events events;
  auto r = s->query(Context::Background(), false, std::chrono::milliseconds(0), events.handler(),
                    Read("SELECT 1"));
  ASSERT_TRUE(r.has_value());
  // The context's 50 ms deadline is what ends this read. The message checked below quotes a 15 s
  // query timeout all the same, so its text does not follow the deadline that fired.
  auto [ctx, cancel] = WithTimeout(Context::Background(), std::chrono::milliseconds(50));
  auto slow = s->query(ctx, false, Duration::zero(), events.handler(),
                       Read("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                            "SELECT count(*) FROM c"));
  ASSERT_FALSE(slow.has_value());
  EXPECT_TRUE(slow.error().Is(kDeadlineExceeded));
  EXPECT_EQ(slow.error().message(),
            "query timed out after 15 s; raise Query timeout in the profile");
}

TEST_F(SessionTest, ReadsInsideAnOpenWriteTransactionSeeIt) {
  auto client = OpenClient(file_, 2);
  const Context bg = Context::Background();
  auto writer = *client->openSession(bg, true);
  auto reader = *client->openSession(bg, false);
  // Links the reader to the writer, so its reads go through the writer's connection. A separate
  // connection could not see rows the writer has not committed.
  reader->setVia(writer);

  // Without a transaction the read runs on the writer, and nothing it does persists.
  Events plain;
  ASSERT_TRUE(ReadOn(*reader, "SELECT count(*) FROM t", &plain).has_value());
  EXPECT_EQ(plain.rows().at(0).at(0).Data, "2");

  ASSERT_TRUE(writer->Begin(bg).has_value());
  ASSERT_TRUE(writer->Exec(bg, "INSERT INTO t VALUES (3)", {}).has_value());
  EXPECT_EQ(writer->Transaction(), std::make_pair(true, false));

  // Inside the open transaction the read runs on the writer and sees its row, with both
  // slots taken (writer and reader) and no other connection needed.
  Events inside;
  // Counts 3: the two committed rows plus the uncommitted one. A read on its own connection would
  // still count 2.
  ASSERT_TRUE(ReadOn(*reader, "SELECT count(*) FROM t", &inside).has_value());
  EXPECT_EQ(inside.rows().at(0).at(0).Data, "3");
  EXPECT_EQ(client->FreeSlots(), 0);
  // Still a read: a write is refused, and the transaction keeps its row.
  EXPECT_FALSE(ReadOn(*reader, "DELETE FROM t").has_value());
  Events kept;
  ASSERT_TRUE(ReadOn(*reader, "SELECT count(*) FROM t", &kept).has_value());
  EXPECT_EQ(kept.rows().at(0).at(0).Data, "3");
  // The same pair as before the refused DELETE, so a failed read neither ends the open transaction
  // nor changes its reported state.
  EXPECT_EQ(writer->Transaction(), std::make_pair(true, false));

  ASSERT_TRUE(writer->Rollback(bg).has_value());
  Events after;
  ASSERT_TRUE(ReadOn(*reader, "SELECT count(*) FROM t", &after).has_value());
  EXPECT_EQ(after.rows().at(0).at(0).Data, "2");  // rolled back with the transaction
}

TEST_F(SessionTest, StepsUndoAndTransactionMessages) {
  auto client = OpenClient(file_);
  const Context bg = Context::Background();
  auto writer = *client->openSession(bg, true);
  EXPECT_EQ(writer->Commit(bg).error().message(), "no transaction is open; nothing to commit");
  ASSERT_TRUE(writer->Begin(bg).has_value());
  EXPECT_EQ(writer->Begin(bg).error().message(),
            "a transaction is already open; commit or roll back first");
  // A step sits inside the open transaction. Undoing it takes back only the DELETE made since
  // beginStep and leaves the transaction open, which is why the Commit that follows succeeds.
  ASSERT_TRUE(writer->beginStep(bg).has_value());
  ASSERT_TRUE(writer->Exec(bg, "DELETE FROM t", {}).has_value());
  ASSERT_TRUE(writer->undoStep().has_value());
  ASSERT_TRUE(writer->Commit(bg).has_value());
  Events events;
  // Binds the named parameter low to 2, so of the rows 1 and 2 only 2 comes back. Getting a row at
  // all also shows that the DELETE was undone before the commit.
  ASSERT_TRUE(stream(bg, *writer, events.handler(), "SELECT x FROM t WHERE x >= :low", {},
                     ParamValues{{"low", {"2", false}}}, 10)
                  .has_value());
  EXPECT_EQ(events.shape(), "start 1 end");
  EXPECT_EQ(events.rows().at(0).at(0).Data, "2");
  // An undo without a step breaks the session and says so.
  auto undo = writer->undoStep();
  ASSERT_FALSE(undo.has_value());
  EXPECT_TRUE(undo.error().Is(errTransactionLost));
  EXPECT_TRUE(writer->ready(bg).has_value());  // reopened
  EXPECT_TRUE(writer->Exec(bg, "INSERT INTO t VALUES (9)", {}).has_value());
  auto reader = *client->openSession(bg, false);
  // A session opened without writing refuses Exec outright, even though another session of the
  // same client may write.
  EXPECT_EQ(reader->Exec(bg, "DELETE FROM t", {}).error().message(),
            "Writing mode is off; turn it on to run writes");
}

TEST_F(SessionTest, CatalogTablesAndStatements) {
  auto client = OpenClient(file_);
  auto tables = client->Tables(Context::Background());
  ASSERT_TRUE(tables.has_value()) << tables.error().message();
  // Names come back raw, with a single quote character and no surrounding quotes, and the view v
  // is listed among the tables.
  EXPECT_EQ(tables->Names, (std::vector<std::string>{"odd\"name", "t", "v"}));
  EXPECT_FALSE(tables->Limited);

  auto st = client->TableStatement("odd\"name", false, "  y > 1 ");
  ASSERT_TRUE(st.has_value());
  // The filter is kept exactly as typed, spaces included. The newline before the closing
  // parenthesis keeps a trailing "--" comment in a filter from swallowing that parenthesis.
  EXPECT_EQ(st->SQL, "SELECT * FROM \"odd\"\"name\" WHERE (  y > 1 \n)");
  EXPECT_TRUE(st->Freeform);
  auto meta = client->TableStatement("t", true, "");
  ASSERT_TRUE(meta.has_value());
  auto session = *client->openSession(Context::Background(), false);
  Events events;
  Statement read = *meta;
  ASSERT_TRUE(session->query(Context::Background(), false, Duration::zero(), events.handler(), read)
                  .has_value());
  // The metadata read returns one row per column, and t has only x. Cell 1 holds the column name
  // and cell 2 its declared type.
  ASSERT_EQ(events.rows().size(), 1u);
  EXPECT_EQ(events.rows()[0][1].Data, "x");
  EXPECT_EQ(events.rows()[0][2].Data, "INTEGER");
}

TEST(TableStatement, NameLimitsAndIdentities) {
  // The limit is inclusive: 32,768 characters pass and 32,769 fail.
  EXPECT_TRUE(tableStatement("sqlite", std::string(32'768, 'a'), false, "").has_value());
  // The explicit length 3 keeps the embedded NUL in the string. Built from the literal alone, it
  // would stop at "a", a valid name.
  for (const std::string& bad : {std::string(), std::string(32'769, 'a'), std::string("a\0b", 3)}) {
    auto r = tableStatement("sqlite", bad, false, "");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "invalid or oversized table name");
  }
  struct Case {
    const char* dialect;
    std::string identity;
    const char* want;  // SQL, or the error
  };
  // An identity must be schema and table, each quoted in the dialect's own style, joined by a dot
  // with nothing around it. A closing quote inside a name is doubled, so [x]]y] means x]y. The
  // failing cases each break one of these rules: no quotes, one part, a space before the dot, an
  // unclosed quote, empty text, and text after the end.
  const Case cases[] = {
      {"postgres", "\"public\".\"my\"\"t\"", "SELECT * FROM \"public\".\"my\"\"t\""},
      {"mysql", "`db`.`a``b`", "SELECT * FROM `db`.`a``b`"},
      {"sqlserver", "[dbo].[x]]y]", "SELECT * FROM [dbo].[x]]y]"},
      {"postgres", "public.t", "table identity must be a quoted schema and table from the catalog"},
      {"postgres", "\"public\"", "table identity requires schema and table"},
      {"postgres", "\"public\" .\"t\"", "invalid qualified table identity"},
      {"postgres", "\"public\".\"t", "invalid quoted table identity"},
      {"postgres", "", "invalid or oversized table identity"},
      {"mysql", "`a`.`b`x", "invalid qualified table identity"},
  };
  for (const Case& c : cases) {
    auto r = tableStatement(c.dialect, c.identity, false, "");
    EXPECT_EQ(r ? r->SQL : r.error().message(), c.want) << c.identity;
  }
  auto meta = tableStatement("sqlserver", "[dbo].[x]", true, "");
  ASSERT_TRUE(meta.has_value());
  EXPECT_NE(meta->SQL.find("table_schema = @p1 AND table_name = @p2"), std::string::npos);
  // The identity is taken apart and unquoted, dbo and x, and the parts travel as bound arguments
  // instead of being pasted into the metadata SQL.
  EXPECT_EQ(meta->Args, (std::vector<Arg>{"dbo", "x"}));
  EXPECT_EQ(quoteIdentifier("mysql", "a`b"), "`a``b`");
  EXPECT_EQ(quoteIdentifier("sqlite", "a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(placeholder("postgres", 3), "$3");
  EXPECT_EQ(placeholder("sqlserver", 2), "@p2");
  EXPECT_EQ(placeholder("mysql", 2), "?");
}

TEST(ErrorOffset, PointsAtTheFault) {
  vantel::testing::TempDir dir;
  Script(dir / "e.db", "CREATE TABLE t (x);");
  auto conn = sqliteDriver().connect(
      Context::Background(), connectTarget{(dir / "e.db").string(), "", connRole::read, {}});
  ASSERT_TRUE(conn.has_value());
  const std::string sql = "SELECT x FROM t WHERE nope = 1";
  // An unknown column fails while the statement is prepared, so the error arrives from query()
  // itself, before any row is fetched.
  auto r = (*conn)->query(sql, {}, readOptions{});
  ASSERT_FALSE(r.has_value());
  // The offset counts from zero, so "nope" is at 22 in this text. An error that carries no
  // position gives a negative value, which callers must check before using it as an index.
  EXPECT_EQ(ErrorOffset(r.error(), sql), static_cast<int>(sql.find("nope")));
  EXPECT_LT(ErrorOffset(Error("plain"), sql), 0);
  EXPECT_EQ(FloatText(0.1), "0.1");
  // Plain digits are used up to 1e20, written out with all 21 digits, and the exponent form takes
  // over at 1e21. Small values use it too, with at least two exponent digits: e-07, not e-7.
  EXPECT_EQ(FloatText(1e21), "1e+21");
  EXPECT_EQ(FloatText(1e20), "100000000000000000000");
  EXPECT_EQ(FloatText(-2.5e-7), "-2.5e-07");
}

}  // namespace
}  // namespace vantel::db
