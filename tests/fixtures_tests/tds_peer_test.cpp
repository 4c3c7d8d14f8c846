// The TDS peer against FreeTDS's db-lib (libsybdb), in process: the client library the SQL
// Server driver builds on, so these cases are the ones the driver's tests lean on.
#include "fixtures/tds_peer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sybdb.h>
#include <sybfront.h>

#include <fmt/format.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/tds_wire.h"

namespace vantel::fixtures {
namespace {

using ::testing::HasSubstr;

// db-lib reports through process-wide callbacks; they collect here.
std::mutex g_mu;
// Guarded by g_mu. The DbLib constructor empties it, so it holds what was reported since the
// latest connection attempt, and a test with two connections sees only the second one's login
// messages.
std::vector<std::string> g_messages;

// Returning INT_CANCEL makes the db-lib call that hit the error return failure to its caller, so
// tests can check the result instead of having the process exit.
int OnError(DBPROCESS*, int, int dberr, int, char* text, char*) {
  std::lock_guard lock(g_mu);
  g_messages.push_back(fmt::format("error {}: {}", dberr, text ? text : ""));
  return INT_CANCEL;
}

// Tests search for text such as "msg 18456 severity 14", so the wording and order of this format
// are part of what they rely on.
int OnMessage(DBPROCESS*, DBINT number, int, int severity, char* text, char*, char*, int) {
  std::lock_guard lock(g_mu);
  g_messages.push_back(fmt::format("msg {} severity {}: {}", number, severity, text ? text : ""));
  return 0;
}

// Returns a copy taken under the lock, so the caller can print it while callbacks go on adding.
std::vector<std::string> Messages() {
  std::lock_guard lock(g_mu);
  return g_messages;
}

// One result set as text. When ok is false, rows may still hold those read before the failure.
struct Result {
  std::vector<std::string> names;
  std::vector<int> types;
  std::vector<std::vector<std::string>> rows;  // "NULL" for a null cell
  bool ok = true;
};

Result FailedResult() {
  Result r;
  r.ok = false;
  return r;
}

// Owns one db-lib connection. A failed login leaves proc() null and does not throw, so check it
// before Query or ReadResults, which pass it straight to db-lib.
class DbLib {
 public:
  DbLib(int port, const std::string& user, const std::string& password) {
    static std::once_flag once;
    // dbinit has to come before other db-lib calls, and the handlers are process-wide, so both are
    // set up once however many connections the tests open.
    std::call_once(once, [] {
      dbinit();
      dberrhandle(OnError);
      dbmsghandle(OnMessage);
    });
    {
      // Cleared before dbopen, so messages from this login attempt are kept for the test to read.
      std::lock_guard lock(g_mu);
      g_messages.clear();
    }
    LOGINREC* login = dblogin();
    DBSETLUSER(login, user.c_str());
    DBSETLPWD(login, password.c_str());
    DBSETLAPP(login, "peer-test");
    DBSETLCHARSET(login, "UTF-8");
    dbsetlversion(login, DBVERSION_74);
    proc_ = dbopen(login, fmt::format("127.0.0.1:{}", port).c_str());
    // The login record is needed only for dbopen and is freed whether or not the connection came
    // up.
    dbloginfree(login);
  }
  ~DbLib() {
    if (proc_) dbclose(proc_);
  }
  DBPROCESS* proc() const { return proc_; }

  // Every result of the pending command, cells converted to text by db-lib itself.
  std::vector<Result> ReadResults() {
    std::vector<Result> out;
    RETCODE rc;
    // db-lib wants the results of a command read to the end before the next one is sent, so this
    // loop runs to NO_MORE_RESULTS unless something fails.
    while ((rc = dbresults(proc_)) != NO_MORE_RESULTS) {
      if (rc == FAIL) {
        // The failure is added as an entry of its own, so a command that breaks between result
        // sets does not look like one that ended normally.
        out.push_back(FailedResult());
        break;
      }
      Result r;
      // db-lib numbers columns from 1, while names, types and cells are stored from 0.
      for (int c = 1; c <= dbnumcols(proc_); ++c) {
        r.names.emplace_back(dbcolname(proc_, c));
        r.types.push_back(dbcoltype(proc_, c));
      }
      STATUS row;
      while ((row = dbnextrow(proc_)) != NO_MORE_ROWS) {
        // Rows already read stay in the result. A connection dropped after two rows therefore
        // gives those two rows with ok set to false.
        if (row == FAIL) {
          r.ok = false;
          break;
        }
        std::vector<std::string> cells;
        for (int c = 1; c <= dbnumcols(proc_); ++c) cells.push_back(Cell(c));
        r.rows.push_back(std::move(cells));
      }
      out.push_back(std::move(r));
      if (!out.back().ok) break;
    }
    return out;
  }

  // Sends the text as a batch and waits for the first answer. A command refused at once yields a
  // single failed result, so a size of 1 alone does not prove success; look at ok too.
  std::vector<Result> Query(const std::string& sql) {
    dbcmd(proc_, sql.c_str());
    if (dbsqlexec(proc_) == FAIL) return {FailedResult()};
    return ReadResults();
  }

 private:
  // Gives the cell of the current row as text; c counts from 1. A null cell and the text "NULL"
  // come out the same.
  std::string Cell(int c) {
    BYTE* data = dbdata(proc_, c);
    const DBINT len = dbdatlen(proc_, c);
    if (data == nullptr && len == 0) return "NULL";
    const int type = dbcoltype(proc_, c);
    // Binary data is returned as raw bytes, because converting it to characters would give hex
    // digits: 00 FF would become four characters.
    if (type == SYBVARBINARY || type == SYBBINARY || type == SYBIMAGE)
      return std::string(reinterpret_cast<char*>(data), static_cast<std::size_t>(len));
    std::string buf(std::size_t{8192}, '\0');
    const DBINT n = dbconvert(proc_, type, data, len, SYBCHAR, reinterpret_cast<BYTE*>(buf.data()),
                              static_cast<DBINT>(buf.size()));
    if (n < 0) return "(unconvertible)";
    // dbconvert returns the length of the converted text, and the rest of the 8192-byte buffer is
    // cut off so that comparisons see only the value.
    buf.resize(static_cast<std::size_t>(n));
    return buf;
  }
  DBPROCESS* proc_ = nullptr;
};

constexpr int kSybUnique = 36;  // uniqueidentifier; sybdb.h has no name for it

// The order matters: tests supply nine cells to match, and the datetime2 column is fetched by its
// position, 7. Precision 12 with scale 3 leaves nine digits before the point, just enough for
// -123456789.125.
std::vector<TdsColumn> AllTypes() {
  return {{"i", TdsType::kInt},
          {"big", TdsType::kBigInt},
          {"dec", TdsType::kDecimal, 12, 3},
          {"name", TdsType::kNVarChar},
          {"raw", TdsType::kVarBinary},
          {"flag", TdsType::kBit},
          {"at", TdsType::kDateTime2, 0, 7},
          {"id", TdsType::kUniqueIdentifier},
          {"ratio", TdsType::kFloat}};
}

TEST(TdsPeerDbLib, TypedCellsAndNullsArriveAsTheirTypes) {
  TdsPeer peer;
  // The values sit at edges: the smallest 32-bit integer, 2^53 + 1, which a double would round,
  // text beyond ASCII, and binary data starting with a NUL. The second row is null in each of the
  // nine columns.
  peer.AddReply("SELECT * FROM kinds",
                TdsReply::Rows(AllTypes(), {{"-2147483648", "9007199254740993", "-123456789.125",
                                             "O'Brien \xE2\x98\x83", std::string("\x00\xff", 2),
                                             "1", "2024-02-29 13:14:15.1234567",
                                             "6F9619FF-8B86-D011-B42D-00C04FC964FF", "1.5"},
                                            TdsRow(9, std::nullopt)}));
  peer.Start();
  DbLib db(peer.port(), "sa", "secret");
  ASSERT_NE(db.proc(), nullptr) << ::testing::PrintToString(Messages());
  // The reply was registered without the semicolon, so this also covers the peer matching a
  // statement that ends with one.
  auto results = db.Query("SELECT * FROM kinds;");
  ASSERT_EQ(results.size(), 1u);
  const Result& r = results[0];
  ASSERT_TRUE(r.ok);
  EXPECT_THAT(r.names, ::testing::ElementsAre("i", "big", "dec", "name", "raw", "flag", "at", "id",
                                              "ratio"));
  // nvarchar and varbinary columns are reported as SYBCHAR and SYBBINARY, which is why Cell tests
  // for more than SYBVARBINARY.
  EXPECT_THAT(r.types, ::testing::ElementsAre(SYBINT4, SYBINT8, SYBDECIMAL, SYBCHAR, SYBBINARY,
                                              SYBBIT, SYBMSDATETIME2, kSybUnique, SYBFLT8));
  ASSERT_EQ(r.rows.size(), 2u);
  const auto& v = r.rows[0];
  EXPECT_EQ(v[0], "-2147483648");
  EXPECT_EQ(v[1], "9007199254740993");
  EXPECT_EQ(v[2], "-123456789.125");
  EXPECT_EQ(v[3], "O'Brien \xE2\x98\x83");
  EXPECT_EQ(v[4], std::string("\x00\xff", 2));
  EXPECT_EQ(v[5], "1");
  EXPECT_THAT(v[6], HasSubstr("2024"));  // db-lib's own date text; the exact form is its choice
  EXPECT_EQ(v[7], "6F9619FF-8B86-D011-B42D-00C04FC964FF");
  EXPECT_EQ(v[8], "1.5");
  EXPECT_THAT(r.rows[1], ::testing::Each("NULL"));

  // db-lib cracks datetime2 itself: the date and the 100 ns fraction survive.
  DBDATEREC2 rec{};
  // Steps through db-lib by hand because Query keeps only text, and the raw value is available
  // from dbdata only while its row is current.
  dbcmd(db.proc(), "SELECT * FROM kinds");
  ASSERT_EQ(dbsqlexec(db.proc()), SUCCEED);
  ASSERT_EQ(dbresults(db.proc()), SUCCEED);
  ASSERT_EQ(dbnextrow(db.proc()), REG_ROW);
  DBDATETIMEALL all{};
  // Converting the type to itself copies the value into the DBDATETIMEALL that dbanydatecrack
  // reads.
  ASSERT_GT(dbconvert(db.proc(), SYBMSDATETIME2, dbdata(db.proc(), 7), dbdatlen(db.proc(), 7),
                      SYBMSDATETIME2, reinterpret_cast<BYTE*>(&all), sizeof all),
            0);
  ASSERT_EQ(dbanydatecrack(db.proc(), &rec, SYBMSDATETIME2, &all), SUCCEED);
  EXPECT_EQ(rec.dateyear, 2024);
  // db-lib counts months from 0 here, so February arrives as 1.
  EXPECT_EQ(rec.datemonth + 1, 2);
  EXPECT_EQ(rec.datedmonth, 29);
  EXPECT_EQ(rec.datehour, 13);
  EXPECT_EQ(rec.datesecond, 15);
  // The fraction .1234567 is 1,234,567 steps of 100 ns, which makes 123,456,700 ns.
  EXPECT_EQ(rec.datensecond, 123456700);
  // The row of nulls has not been read; this discards it.
  dbcanquery(db.proc());
}

TEST(TdsPeerDbLib, LoginIsLoggedAndABadPasswordGets18456) {
  // A password with a space and a non-ASCII letter shows that the login text survives both the
  // character conversion and the scrambling.
  TdsPeer peer({.user = "app", .password = "p\xC3\xA4ss w0rd"});
  peer.Start();
  {
    DbLib db(peer.port(), "app", "p\xC3\xA4ss w0rd");
    ASSERT_NE(db.proc(), nullptr) << ::testing::PrintToString(Messages());
    EXPECT_THAT(db.Query("SELECT @@SPID"), ::testing::SizeIs(1));
  }
  auto logins = peer.Log(TdsLogEntry::Kind::kLogin);
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].user, "app");
  EXPECT_EQ(logins[0].password, "p\xC3\xA4ss w0rd");  // descrambled
  EXPECT_EQ(logins[0].app, "peer-test");
  EXPECT_EQ(logins[0].tds_version, 0x74000004u);

  // Opening this connection clears the messages, so the 18456 found below belongs to this attempt.
  DbLib bad(peer.port(), "app", "wrong");
  EXPECT_EQ(bad.proc(), nullptr);
  EXPECT_THAT(::testing::PrintToString(Messages()), HasSubstr("msg 18456 severity 14"));
  EXPECT_THAT(peer.Log(TdsLogEntry::Kind::kLoginRefused), ::testing::SizeIs(1));
}

TEST(TdsPeerDbLib, SpExecuteSqlParametersArriveApartFromTheText) {
  TdsPeer peer;
  // Echoes the first parameter as a row and declines every request that is not an RPC with
  // parameters. The list starts at @p1: the statement and its declarations are kept in fields of
  // their own, so two parameters are counted below although four are sent.
  peer.SetHandler([](const TdsRequest& r) -> std::optional<TdsReply> {
    if (r.kind != TdsRequest::Kind::kRpc || r.params.empty()) return std::nullopt;
    return TdsReply::Rows({{"echo", TdsType::kNVarChar}}, {{r.params[0].value}});
  });
  peer.Start();
  DbLib db(peer.port(), "sa", "secret");
  ASSERT_NE(db.proc(), nullptr);
  const std::string stmt = "SELECT name FROM people WHERE name = @p1 AND id > @p2";
  const std::string decl = "@p1 nvarchar(4000), @p2 int";
  const std::string value = "O'Brien";
  DBINT id = 7;
  ASSERT_EQ(dbrpcinit(db.proc(), const_cast<char*>("sp_executesql"), 0), SUCCEED);
  // Only pointers are handed over, and db-lib reads the values when the call is sent, so the
  // strings and id must stay alive until dbrpcsend.
  auto param = [&](const char* name, int type, const void* data, DBINT len) {
    ASSERT_EQ(dbrpcparam(db.proc(), const_cast<char*>(name), 0, type, -1, len,
                         static_cast<BYTE*>(const_cast<void*>(data))),
              SUCCEED);
  };
  param("@stmt", SYBVARCHAR, stmt.data(), static_cast<DBINT>(stmt.size()));
  param("@params", SYBVARCHAR, decl.data(), static_cast<DBINT>(decl.size()));
  param("@p1", SYBVARCHAR, value.data(), static_cast<DBINT>(value.size()));
  // An integer has a fixed size, so its length is given as -1 and not counted in bytes as for the
  // strings.
  param("@p2", SYBINT4, &id, -1);
  ASSERT_EQ(dbrpcsend(db.proc()), SUCCEED);
  // Waits for the answer to the call; it does for an RPC what dbsqlexec includes for a batch, and
  // must come before the results are read.
  ASSERT_EQ(dbsqlok(db.proc()), SUCCEED)
      << ::testing::PrintToString(Messages()) << " " << peer.Log(TdsLogEntry::Kind::kRpc).size()
      << " "
      << (peer.Log(TdsLogEntry::Kind::kRpc).empty() ? ""
                                                    : peer.Log(TdsLogEntry::Kind::kRpc)[0].detail);
  auto results = db.ReadResults();
  ASSERT_FALSE(results.empty());
  ASSERT_EQ(results[0].rows.size(), 1u);
  EXPECT_EQ(results[0].rows[0][0], "O'Brien");

  auto rpcs = peer.Log(TdsLogEntry::Kind::kRpc);
  ASSERT_EQ(rpcs.size(), 1u);
  const TdsRequest& r = rpcs[0].request;
  EXPECT_EQ(r.procedure, "sp_executesql");
  EXPECT_EQ(r.sql, stmt);
  EXPECT_EQ(r.declarations, decl);
  // The value must not be spliced into the statement; with its quote, it would also have needed
  // escaping there.
  EXPECT_THAT(r.sql, ::testing::Not(HasSubstr("O'Brien")));
  ASSERT_EQ(r.params.size(), 2u);
  EXPECT_EQ(r.params[0].name, "@p1");
  EXPECT_EQ(r.params[0].value, "O'Brien");
  EXPECT_EQ(r.params[0].type, "nvarchar");
  EXPECT_EQ(r.params[1].name, "@p2");
  EXPECT_EQ(r.params[1].type, "int");
  EXPECT_EQ(r.params[1].value, "7");
}

TEST(TdsPeerDbLib, AttentionFromAnotherThreadCancelsASlowBatch) {
  TdsPeer peer;
  TdsReply slow = TdsReply::Rows({{"n", TdsType::kInt}}, {{"1"}});
  // Far longer than a test should run, so the batch is expected to end through the cancel and not
  // by itself.
  slow.delay = std::chrono::minutes(5);
  peer.AddReply("WAITFOR DELAY '00:05:00'", slow);
  peer.Start();
  DbLib db(peer.port(), "sa", "secret");
  ASSERT_NE(db.proc(), nullptr);
  std::thread canceller([&] {
    // Waits until the peer has logged the batch. An earlier cancel would find nothing running and
    // would not exercise the attention.
    while (peer.Log(TdsLogEntry::Kind::kBatch).empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    dbcancel(db.proc());
  });
  dbcmd(db.proc(), "WAITFOR DELAY '00:05:00'");
  const RETCODE rc = dbsqlexec(db.proc());
  canceller.join();
  // Whether db-lib reports the cancelled batch as a success or a failure is left open; what counts
  // is that the reply's row was not delivered.
  if (rc == SUCCEED) {
    auto results = db.ReadResults();
    for (const Result& r : results) EXPECT_TRUE(r.rows.empty());
  }
  EXPECT_THAT(peer.Log(TdsLogEntry::Kind::kAttention), ::testing::SizeIs(1));
  // The connection stays usable after the attention was answered.
  auto after = db.Query("SELECT @@MAX_PRECISION");
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].rows, (std::vector<std::vector<std::string>>{{"38"}}));
}

TEST(TdsPeerDbLib, LargeGeneratedResultAndADroppedConnection) {
  TdsPeer peer;
  TdsReply big;
  // Rows are made from their index when needed, so rows stays empty. The index runs from 0 to
  // 19999, hence the last label "row 19999".
  big.results.push_back(
      TdsResultSet{.columns = {{"n", TdsType::kBigInt}, {"label", TdsType::kNVarChar}},
                   .rows = {},
                   .generate = [](std::size_t i) -> TdsRow {
                     return {std::to_string(i), "row " + std::to_string(i)};
                   },
                   .generated_rows = 20000});
  peer.AddReply("SELECT * FROM big", big);
  TdsReply dying = TdsReply::Rows({{"n", TdsType::kInt}}, {{"1"}, {"2"}, {"3"}, {"4"}});
  dying.drop_after_rows = 2;
  peer.AddReply("SELECT * FROM dying", dying);
  peer.Start();
  DbLib db(peer.port(), "sa", "secret");
  ASSERT_NE(db.proc(), nullptr);
  auto results = db.Query("SELECT * FROM big");
  ASSERT_EQ(results.size(), 1u);
  ASSERT_EQ(results[0].rows.size(), 20000u);
  EXPECT_EQ(results[0].rows[19999], (std::vector<std::string>{"19999", "row 19999"}));

  // This has to be the last query on the connection, because the peer drops it after two of the
  // four rows.
  auto cut = db.Query("SELECT * FROM dying");
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].rows, (std::vector<std::vector<std::string>>{{"1"}, {"2"}}));  // then it died
  EXPECT_FALSE(cut[0].ok);
  EXPECT_TRUE(DBDEAD(db.proc()));
}

TEST(TdsPeerDbLib, ShowplanXmlAnswersPlansOrError262) {
  TdsPeer peer;
  peer.Start();
  DbLib db(peer.port(), "sa", "secret");
  ASSERT_NE(db.proc(), nullptr);
  // The setting belongs to the session: later batches on this connection are answered with a plan
  // until it is switched off.
  ASSERT_EQ(db.Query("SET SHOWPLAN_XML ON").size(), 1u);
  // The semicolon is inside a string literal and must not split the statement in two.
  auto plan = db.Query("SELECT a FROM t WHERE b = 'x;y'");
  ASSERT_EQ(plan.size(), 1u);
  ASSERT_EQ(plan[0].rows.size(), 1u);
  EXPECT_THAT(plan[0].rows[0][0], HasSubstr("StatementType=\"SELECT\""));
  EXPECT_THAT(plan[0].rows[0][0], HasSubstr("<ShowPlanXML"));
  auto two = db.Query("SELECT 1; DELETE FROM t");
  ASSERT_EQ(two.size(), 1u);
  // Both statements share one result, and the plan of the second is found in the first row's XML.
  EXPECT_THAT(two[0].rows[0][0], HasSubstr("StatementType=\"DELETE\""));
  db.Query("SET SHOWPLAN_XML OFF");
  EXPECT_EQ(db.Query("SELECT @@MAX_PRECISION")[0].rows[0][0], "38");

  TdsPeer denied({.showplan_permission = false});
  denied.Start();
  DbLib db2(denied.port(), "sa", "secret");
  ASSERT_NE(db2.proc(), nullptr);
  // The results of both queries are ignored, so the test does not pin down which of them raises
  // the 262.
  db2.Query("SET SHOWPLAN_XML ON");
  db2.Query("SELECT 1");
  EXPECT_THAT(::testing::PrintToString(Messages()),
              HasSubstr("msg 262 severity 14: SHOWPLAN permission denied in database 'master'."));
}

TEST(TdsPeerDbLib, ErrorsAndAffectedCounts) {
  TdsPeer peer;
  peer.AddReply("DELETE FROM t", TdsReply::Affected(3));
  peer.AddReply("SELECT * FROM missing", TdsReply::Fail(208, "Invalid object name 'missing'."));
  peer.Start();
  DbLib db(peer.port(), "sa", "secret");
  ASSERT_NE(db.proc(), nullptr);
  db.Query("DELETE FROM t");
  // dbcount reports on the latest command, so it is read before the next query replaces it.
  EXPECT_EQ(dbcount(db.proc()), 3);
  auto failed = db.Query("SELECT * FROM missing");
  // Fail was given only a number and a text; 16 is the severity that arrives with them.
  EXPECT_THAT(::testing::PrintToString(Messages()), HasSubstr("msg 208 severity 16"));
  // The connection survives a statement error.
  EXPECT_EQ(db.Query("SELECT @@MAX_PRECISION")[0].rows[0][0], "38");
}

// sp_executesql with one text parameter; false when db-lib reports a failure.
bool ExecuteSql(DbLib& db, const std::string& stmt) {
  const std::string decl = "@p1 nvarchar(4000)";
  const std::string value = "x";
  dbrpcinit(db.proc(), const_cast<char*>("sp_executesql"), 0);
  // The first element spells out std::pair so that the list's type can be deduced; the plain
  // braces after it follow that type.
  for (auto [name, text] : {std::pair{"@stmt", &stmt}, {"@params", &decl}, {"@p1", &value}}) {
    dbrpcparam(db.proc(), const_cast<char*>(name), 0, SYBVARCHAR, -1,
               static_cast<DBINT>(text->size()),
               reinterpret_cast<BYTE*>(const_cast<char*>(text->data())));
  }
  // Sending before the return matters because decl and value are locals that db-lib only points
  // to. On success the results are still pending, and the caller has to read them before the next
  // command.
  return dbrpcsend(db.proc()) == SUCCEED && dbsqlok(db.proc()) == SUCCEED;
}

TEST(TdsPeerDbLib, RpcUnderShowplanGetsAPlanOrAnError) {
  TdsPeer peer;
  peer.Start();
  DbLib db(peer.port(), "sa", "secret");
  ASSERT_NE(db.proc(), nullptr);
  db.Query("SET SHOWPLAN_XML ON");
  ASSERT_TRUE(ExecuteSql(db, "UPDATE t SET a = @p1"));
  auto plan = db.ReadResults();
  ASSERT_FALSE(plan.empty());
  ASSERT_EQ(plan[0].rows.size(), 1u);
  EXPECT_THAT(plan[0].rows[0][0], HasSubstr("StatementType=\"UPDATE\""));
  // The return status follows the result sets on the wire, so it is checked after ReadResults has
  // consumed them.
  EXPECT_EQ(dbretstatus(db.proc()), 0);

  TdsPeer denied({.showplan_permission = false});
  denied.Start();
  DbLib db2(denied.port(), "sa", "secret");
  ASSERT_NE(db2.proc(), nullptr);
  db2.Query("SET SHOWPLAN_XML ON");
  // The refusal may show up as a failed call or later among the results, and both are accepted.
  // Results are drained only if the call went through, so that the connection can take the next
  // command.
  if (ExecuteSql(db2, "SELECT a FROM t WHERE a = @p1")) db2.ReadResults();
  EXPECT_THAT(::testing::PrintToString(Messages()), HasSubstr("msg 262 severity 14"));
  // The connection stays usable after the failed call.
  db2.Query("SET SHOWPLAN_XML OFF");
  EXPECT_EQ(db2.Query("SELECT @@MAX_PRECISION")[0].rows[0][0], "38");
}

TEST(TdsWire, TextConversionsAndPlanSplitting) {
  // The four characters take 1, 2, 3 and 4 bytes in UTF-8. The last lies outside the 16-bit range
  // and needs a surrogate pair in UTF-16.
  EXPECT_EQ(tds::Utf16ToUtf8(tds::Utf8ToUtf16("a\xC3\xA4\xE2\x98\x83\xF0\x9F\x98\x80")),
            "a\xC3\xA4\xE2\x98\x83\xF0\x9F\x98\x80");
  // Three semicolon-like places, two statements: the one between them separates, while the quoted
  // one is data and must not produce a third.
  const std::string plan =
      TdsPeer::ShowplanXml("WITH x AS (SELECT 1) SELECT * FROM x; UPDATE t SET a = ';'");
  EXPECT_THAT(plan, HasSubstr("StatementId=\"1\" StatementCompId=\"1\" StatementType=\"SELECT\""));
  EXPECT_THAT(plan, HasSubstr("StatementId=\"2\" StatementCompId=\"2\" StatementType=\"UPDATE\""));
  EXPECT_THAT(plan, ::testing::Not(HasSubstr("StatementId=\"3\"")));
  // The type comes from the verb after the WITH clause, not from the SELECT inside it.
  EXPECT_THAT(TdsPeer::ShowplanXml("WITH x AS (SELECT 1) INSERT INTO t SELECT * FROM x"),
              HasSubstr("StatementType=\"INSERT\""));
}

}  // namespace
}  // namespace vantel::fixtures
