// The toolbox's shared services on a real SQLite workspace: the result the model receives (row
// cap, masking, its JSON bytes), the catalog cache, approvals with the held worker, and the small
// texts (summaries, parameter binding, refusals, provenance, access levels).
#include "sqlagent/toolbox.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "golden.h"
#include "support/sqlite_file.h"
#include "support/test_env.h"

namespace vantel::agent {
namespace {

using vantel::testing::RunOnSQLiteFile;

// 201 users; every third email is NULL, the others hold an address.
class ToolboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_ / "people.db";
    // Multiples of 3 get a NULL email. The angle brackets in the names exercise JSON escaping, and
    // the mixed case of Email_Log matters to the catalog tests.
    RunOnSQLiteFile(file_,
                    "CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT, email TEXT);"
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 201)"
                    " INSERT INTO users SELECT i, 'user <' || i || '>',"
                    " CASE WHEN i % 3 = 0 THEN NULL ELSE 'user' || i || '@mail.test' END FROM n;"
                    "CREATE TABLE Email_Log (id INTEGER PRIMARY KEY);"
                    "CREATE TABLE scratch (id INTEGER);");
    db::Request connect;
    connect.Action = "connect";
    connect.Path = file_.string();
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, connect).Error, "");
    // The box only borrows the workspace, which is declared before it and so is destroyed after
    // it.
    box_.w = &w_;
    box_.access = kAccessResults;
    box_.privacy = ParsePrivacy("*email*", "");
  }

  // Goes straight to the workspace, past the toolbox, so the rows come back unmasked and may
  // exceed the 200 the model gets.
  db::Response Query(const std::string& sql) {
    db::Request r;
    r.Action = "query";
    r.Query = sql;
    r.Tool = true;
    db::Response out = w_.Execute(Context::Background(), nullptr, r);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(out.Error, "") << sql;
    return out;
  }

  // Declared first so that it is destroyed last, once the workspace using the file is gone.
  vantel::testing::TempDir dir_;
  std::filesystem::path file_;
  db::Workspace w_;
  Toolbox box_;
};

TEST_F(ToolboxTest, MaskedValuesStayOutOfTheModelsCopy) {
  const db::Response read = Query("SELECT id, name, email FROM users ORDER BY id");
  ASSERT_EQ(read.Rows.size(), 201u);
  // The masked copy is separate: the count of addresses below still reads the original response.
  const toolResult result = box_.clean(read);
  EXPECT_EQ(result.Rows.size(), 200u);
  EXPECT_EQ(result.RowsSent, 200);
  EXPECT_EQ(result.TotalRows, 201);
  for (size_t i = 0; i < result.Rows.size(); ++i) {
    const db::Cell& email = result.Rows[i][2];
    // Rows count from 0 and ids from 1, so index 2 is id 3, a NULL. A NULL stays NULL and is not
    // shown as masked.
    if ((i + 1) % 3 == 0) {
      EXPECT_EQ(email.Kind, db::Kind::Null) << i;
    } else {
      // The 8 bytes are the length of "[masked]" itself, so the length of the hidden address does
      // not show either.
      EXPECT_EQ(email.MarshalJSON(), R"({"kind":"text","data":"[masked]","bytes":8})") << i;
    }
  }
  const std::string bytes = GoJSON(result.ToJSON());
  EXPECT_EQ(bytes.find("@mail.test"), std::string::npos);
  EXPECT_NE(bytes.find(R"("total_rows":201,)"), std::string::npos);
  EXPECT_NE(bytes.find(R"("rows_sent_to_you":200,)"), std::string::npos);
  // Of 201 ids, 67 are multiples of 3 and have no address, which leaves 134. Each true comparison
  // adds 1.
  int addresses = 0;
  for (const db::Row& row : read.Rows) addresses += row[2].Data.ends_with("@mail.test");
  EXPECT_EQ(addresses, 134);  // the user's view keeps every address

  // Exactly 200 rows fit the cap, so nothing is held back: the total stays 0 and its key is left
  // out of the JSON.
  const toolResult capped = box_.clean(Query("SELECT id FROM users LIMIT 200"));
  EXPECT_EQ(capped.TotalRows, 0);
  EXPECT_EQ(GoJSON(capped.ToJSON()).find("total_rows"), std::string::npos);
}

TEST_F(ToolboxTest, ResultBytesMatchTheGoldenFile) {
  // Three rows are enough for two masked addresses and one NULL.
  db::Response read = Query("SELECT id, name, email FROM users WHERE id <= 3 ORDER BY id");
  read.DurationMS = 1.25;  // the one field that varies between runs
  db::Response catalog = box_.catalog(Context::Background());
  // The catalog response carries a duration too, so it is fixed in the same way to keep the bytes
  // stable.
  catalog.DurationMS = 0;
  testing::ExpectGolden("tool_results.json", GoJSON(box_.clean(read).ToJSON()) + "\n" +
                                                 GoJSON(box_.clean(catalog).ToJSON()) + "\n");
}

TEST_F(ToolboxTest, CatalogIsReadAgainAfterAFailureAndReusedAfterSuccess) {
  // A context cancelled beforehand makes the first read fail. That failure must not be cached, or
  // the next call would return it again.
  auto [ctx, cancel] = WithCancel(Context::Background());
  cancel();
  EXPECT_NE(box_.catalog(ctx).Error, "");
  const db::Response first = box_.catalog(Context::Background());
  ASSERT_EQ(first.Error, "");
  EXPECT_EQ(first.Tables, (std::vector<std::string>{"Email_Log", "scratch", "users"}));

  // The table is dropped in the file, not through the toolbox, so its name still being listed
  // shows that the catalog came from the cache.
  RunOnSQLiteFile(file_, "DROP TABLE scratch;");
  EXPECT_EQ(box_.catalog(Context::Background()).Tables, first.Tables);
  const auto [again, names] = box_.catalogTables(Context::Background());
  EXPECT_EQ(again.Tables, first.Tables);
  // The set holds names in lower case for lookups, while Tables keeps the spelling of the
  // database.
  EXPECT_EQ(names, (TableSet{"email_log", "scratch", "users"}));
}

TEST_F(ToolboxTest, SchemaListKeepsTablesNamedLikeSQLitesOwn) {
  // SQLite reserves names that start with "sqlite_", and AUTOINCREMENT makes it create
  // sqlite_sequence. In a LIKE pattern the underscore matches any character, so an unescaped
  // 'sqlite_%' would hide sqlitedata and SQLiteLog as well. The lists below must keep those two
  // and drop only sqlite_sequence.
  RunOnSQLiteFile(file_,
                  "CREATE TABLE sqlitedata (x INT); CREATE TABLE SQLiteLog (x INT);"
                  "CREATE TABLE counter (id INTEGER PRIMARY KEY AUTOINCREMENT);"
                  "INSERT INTO counter DEFAULT VALUES;");
  // Call counts against this limit, so it must leave room for the one made here.
  box_.limit = 5;
  const Result<std::string> listed = box_.Call(Context::Background(), "list_schema", "{}");
  ASSERT_TRUE(listed.has_value()) << listed.error().message();
  const Json tables = Json::parse(*listed)["tables"];
  // Names sort by byte value, so the capitals of SQLiteLog come before counter.
  EXPECT_EQ(tables, Json::parse(R"(["Email_Log","SQLiteLog","counter","scratch","sqlitedata",)"
                                R"("users"])"));

  Step step;
  // Called directly rather than through Call, with a step of its own. The health report must cover
  // the same tables in the same order; column 0 holds the name.
  const Json health = box_.performance(Context::Background(), "table_health", step);
  std::vector<std::string> healthTables;
  for (const Json& row : health["rows"]) healthTables.push_back(row[0].get<std::string>());
  EXPECT_EQ(healthTables, (std::vector<std::string>{"Email_Log", "SQLiteLog", "counter", "scratch",
                                                    "sqlitedata", "users"}));
}

TEST_F(ToolboxTest, ParamsBindByExactName) {
  struct Case {
    const char* sql;
    ParamArgs args;
    std::optional<db::ParamValues> want;
    const char* error;
  };
  // In the first case :id has a value but :Id does not, and names differ by case, so the call is
  // refused. In the last, :a is bound once though used twice, a missing value for b becomes a
  // NULL, and the unused c is dropped.
  const Case cases[] = {
      {"SELECT :id, :Id",
       {{"id", "7"}},
       std::nullopt,
       "give a value for :Id in params; nothing ran"},
      {"SELECT 1", {{"junk", "x"}}, std::nullopt, ""},
      {"SELECT :a, :b, :a",
       {{"a", "1"}, {"b", std::nullopt}, {"c", "9"}},
       db::ParamValues{{"a", {"1", false}}, {"b", {"", true}}},
       ""},
  };
  for (const Case& c : cases) {
    // No values can mean two things: with an error text the binding failed, and with an empty one
    // the SQL simply has no parameters. A caller must look at the error to tell them apart.
    const auto [values, error] = box_.params(c.sql, c.args);
    EXPECT_EQ(values, c.want) << c.sql;
    EXPECT_EQ(error, c.error) << c.sql;
  }
}

TEST(Summary, DescribesTheResultInOneLine) {
  auto response = [](size_t rows, bool complete, bool truncated, int64_t clipped, double ms,
                     std::string error = "") {
    db::Response r;
    r.Rows.resize(rows);
    r.Summary.Complete = complete;
    r.Summary.Truncated = truncated;
    r.Summary.ClippedCells = clipped;
    r.DurationMS = ms;
    r.Error = std::move(error);
    return r;
  };
  // Milliseconds are rounded to a whole number: 41.2 gives 41, 0.4 gives 0 and 2.6 gives 3. The
  // part about clipped cells is left out when there are none.
  EXPECT_EQ(summary(response(200, false, true, 3, 41.2)),
            "200 rows, limited, 3 clipped cells, 41 ms");
  EXPECT_EQ(summary(response(0, true, false, 0, 0.4)), "0 rows, 0 ms");
  // Truncated alone brings "limited", even when the result is also marked complete.
  EXPECT_EQ(summary(response(5, true, true, 0, 2.6)), "5 rows, limited, 3 ms");
  // An error replaces the whole line, row count included.
  EXPECT_EQ(summary(response(5, true, false, 0, 1, "no such table: x")), "no such table: x");
}

// Records what the approval callbacks saw, in order.
struct Desk {
  std::vector<std::string> calls;
  Verdict verdict = kVerdictApprove;
  int cancels = 0;

  // The callbacks capture this Desk, so it must outlive any toolbox that holds them; the tests
  // declare the desk first.
  Oversight oversight() {
    Oversight o;
    o.Approve = [this](const Context&, const Approval& a) -> Result<Decision> {
      calls.push_back("approve " + a.Tool);
      Decision d;
      d.Verdict = verdict;
      return d;
    };
    o.Hold = [this](const Context&, CancelFunc cancel) -> Result<ReleaseFunc> {
      calls.push_back("hold");
      // Calling the callback at once lets the test count it and so prove which one was passed in.
      cancel();
      return ReleaseFunc([this] { calls.push_back("release"); });
    };
    return o;
  }
};

TEST(Approve, GivesTheWorkerBackWhileTheUserDecides) {
  struct Case {
    Verdict verdict;
    bool heldAfter;
  };
  // Verdicts 1 and 3 let the step go on, so the worker is taken again. The others, including the
  // unknown 7, end without it.
  for (const Case c :
       {Case{0, false}, Case{1, true}, Case{2, false}, Case{3, true}, Case{7, false}}) {
    Desk desk;
    desk.verdict = c.verdict;
    Toolbox box;
    box.oversight = desk.oversight();
    box.stepCancel = [&desk] { ++desk.cancels; };
    // Stands for a worker held before the question and logs the same word as the function Hold
    // returns.
    box.held = [&desk] { desk.calls.push_back("release"); };
    const Result<Decision> d =
        box.approve(Context::Background(), Approval{"run_query", "SELECT 1", 1, 5, nullptr});
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->Verdict, c.verdict);
    // The order is the point: the worker goes back before the user is asked, so a slow answer does
    // not keep it busy.
    std::vector<std::string> want = {"release", "approve run_query"};
    if (c.heldAfter) want.push_back("hold");
    EXPECT_EQ(desk.calls, want) << c.verdict;
    // approve empties held on release, and only a successful Hold fills it again.
    EXPECT_EQ(static_cast<bool>(box.held), c.heldAfter) << c.verdict;
    EXPECT_EQ(desk.cancels, c.heldAfter ? 1 : 0) << "Hold gets the step's cancel callback";
  }

  // Nothing held: nothing is released or taken again.
  Desk desk;
  Toolbox box;
  box.oversight = desk.oversight();
  ASSERT_TRUE(box.approve(Context::Background(), Approval{"explain", "", 1, 1, nullptr}));
  EXPECT_EQ(desk.calls, (std::vector<std::string>{"approve explain"}));
  EXPECT_FALSE(box.held);
}

TEST(Approve, RefusesWithoutApproveAndPassesErrorsOn) {
  Toolbox none;
  none.held = [] {};
  const Result<Decision> refused = none.approve(Context::Background(), Approval{});
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->Verdict, kVerdictRefuse);
  EXPECT_TRUE(none.held) << "nothing to ask, so the worker stays held";

  Toolbox failing;
  failing.oversight.Approve = [](const Context&, const Approval&) -> Result<Decision> {
    return Fail("no answer came");
  };
  EXPECT_EQ(failing.approve(Context::Background(), Approval{}).error().message(), "no answer came");

  // The user approves but the worker cannot be had again. The result must then be the error from
  // Hold, not the approval.
  Toolbox lost;
  lost.held = [] {};
  lost.oversight.Approve = [](const Context&, const Approval&) -> Result<Decision> {
    return Decision{kVerdictApprove, "", {}, false};
  };
  lost.oversight.Hold = [](const Context&, CancelFunc) -> Result<ReleaseFunc> {
    return Fail("connection closed");
  };
  EXPECT_EQ(lost.approve(Context::Background(), Approval{}).error().message(), "connection closed");
}

TEST(Decision, RefusalTexts) {
  struct Case {
    Verdict verdict;
    const char* feedback;
    std::string want;
  };
  const std::string edit =
      "The user took this SQL to edit and run themselves; nothing ran. Do not retry it; finish "
      "your answer.";
  // Feedback is trimmed, and blank feedback such as a tab counts as none. A full stop is added
  // unless the text already ends a sentence, as "Why?" does. Verdict 2 has a fixed text that
  // ignores the reason passed in.
  const Case cases[] = {
      {2, " too slow ", edit + " The user said: too slow."},
      {2, "", edit},
      {0, "\t", "The user refused."},
      {5, "not now", "The user refused. The user said: not now."},
      {5, "Why?", "The user refused. The user said: Why?"},
  };
  for (const Case& c : cases) {
    // The reason comes in as a bare phrase; refusal capitalises it and adds the full stop.
    EXPECT_EQ((Decision{c.verdict, c.feedback, {}, false}.refusal("the user refused")), c.want);
  }
}

toolArgs OnTable(std::string table) {
  toolArgs a;
  a.Table = std::move(table);
  return a;
}

toolArgs OnSQL(std::string sql, ParamArgs params = {}) {
  toolArgs a;
  a.SQL = std::move(sql);
  a.Params = std::move(params);
  return a;
}

TEST(Provenance, EntriesAreTrimmedClippedAndListedOnce) {
  Provenance p;
  const Step none;
  // A table name of nothing but white space is trimmed to empty and adds no entry.
  p.add("sample_rows", OnTable("  \n "), none);
  EXPECT_TRUE(p.empty());

  // At 601 bytes this is one over the limit of 600, and the cut would split the last character.
  // That character is dropped whole, leaving 599 bytes, and the marker is added on top.
  const std::string cut = std::string(599, 'a') + "\xc3\xa9";  // é at bytes 600-601
  p.add("table_stats", OnTable(cut), none);
  // A second tool on the same table gives the same clipped text, which must not be listed twice.
  p.add("profile_column", OnTable(cut), none);
  ASSERT_EQ(p.Tables.size(), 1u);
  EXPECT_EQ(p.Tables[0], std::string(599, 'a') + " [clipped]");
  const std::string whole = std::string(598, 'b') + "\xc3\xa9";  // 600 bytes stay whole
  p.add("look_up_row", OnTable(whole), none);
  EXPECT_EQ(p.Tables.back(), whole);
}

TEST(Provenance, EachToolAddsWhatItRestsOn) {
  Provenance p;
  Step step;
  // The leading space is trimmed and the parameters are written in name order, a before b, with a
  // missing value as null. Their JSON sits inside another JSON string, so the escape for "<" gets
  // a second backslash.
  p.add("run_query", OnSQL(" SELECT 1", {{"b", "x<"}, {"a", std::nullopt}}), step);
  p.add("explain", OnSQL("SELECT 2"), step);
  // The chart stays on the step for the calls below, yet only render_chart adds the "drawn as"
  // note.
  step.Chart = std::make_shared<Chart>();
  step.Chart->Kind = "bar";
  p.add("render_chart", OnSQL("SELECT 3"), step);
  toolArgs pair;
  pair.From = "a";
  pair.To = "b";
  p.add("join_path", pair, step);
  p.add("draft_sql", OnSQL("SELECT 4"), step);
  // list_schema rests on no single table, so even a table argument leaves no entry.
  p.add("list_schema", OnTable("ignored"), step);
  Step proposal;
  // A step with Write set marks a proposal, and the entry then says that the agent did not run it.
  proposal.Write = "DELETE FROM t";
  p.add("propose_write", OnSQL("DELETE FROM t"), proposal);
  p.add("propose_write", OnSQL("DELETE FROM u"), Step{});  // neither ran nor proposed
  EXPECT_EQ(
      GoJSON(p.ToJSON()),
      R"({"tables_inspected":["a","b"],"sql_run":["SELECT 1\n-- params: {\"a\":null,\"b\":\"x\\u003c\"}",)"
      R"("SELECT 2","SELECT 3\n-- drawn as a bar chart"],"sql_drafted":["SELECT 4"],)"
      R"("writes":["proposed, not run by the agent: DELETE FROM t"]})");
}

TEST(Toolbox, AccessTextsSupervisionAndFailedSteps) {
  const std::string schema =
      "schema only: catalog, columns, indexes, keys and EXPLAIN plans, no data rows";
  // Levels outside 0 to 3 get the text of level 1, so an unknown number never reads as access to
  // rows.
  const std::pair<int, std::string> texts[] = {
      {0, "none: no database tools; answer from the question and shared context only"},
      {1, schema},
      {2,
       "schema, and bounded query results the user approves one at a time: each query waits "
       "for the user, who may refuse it"},
      {3, "schema and bounded query results"},
      {4, schema},
      {-1, schema},
  };
  for (const auto& [level, text] : texts) EXPECT_EQ(Access(level).Describe(), text) << level;

  struct Case {
    int access;
    bool gateway;
    bool gatewayWrites;
    bool approve;
    bool want;
  };
  // Access 0 is never supervised. Above that, a gateway follows its writes flag and ignores
  // Approve, as the fourth and fifth cases show; without a gateway Approve decides and the writes
  // flag has no effect, as in the third.
  const Case cases[] = {
      {1, false, false, true, true}, {0, false, false, true, false}, {3, false, true, false, false},
      {3, true, true, false, true},  {3, true, false, true, false},  {0, true, true, true, false},
  };
  for (const Case& c : cases) {
    Toolbox box;
    box.access = c.access;
    box.gateway = c.gateway;
    box.gatewayWrites = c.gatewayWrites;
    if (c.approve)
      box.oversight.Approve = [](const Context&, const Approval&) {
        return Result<Decision>(Decision{});
      };
    EXPECT_EQ(box.supervised(), c.want) << c.access << c.gateway << c.gatewayWrites << c.approve;
  }

  Step step;
  step.OK = true;
  // The model gets the message as escaped JSON, while the step keeps the plain text as its summary
  // and loses its OK mark.
  EXPECT_EQ(GoJSON(Toolbox{}.failed(step, "no <such> table")),
            R"({"error":"no \u003csuch\u003e table"})");
  EXPECT_FALSE(step.OK);
  EXPECT_EQ(step.Summary, "no <such> table");
}

}  // namespace
}  // namespace vantel::agent
