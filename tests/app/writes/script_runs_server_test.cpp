// Run All and the script review against a PostgreSQL server on loopback: the refusal outside
// Writing mode, reads at once, the review with Cancel and confirmation and its audit lines, a
// statement review at the caret, reads that need the writer reopening as a review, a run posted
// during a confirmed script waiting for it, and grid edits reviewed, committed and audited, also
// inside a transaction.
#include <libpq-fe.h>

#include <fstream>

#include "app/loop/completion_apply.h"
#include "app/loop/screens.h"
#include "base/json.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_edits.h"
#include "gui/gui_results.h"
#include "query_fixture.h"

namespace vantel::app {
namespace {

class PostgresScriptTest : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    d.audit = std::make_unique<desktop::audit::Log>(tmp / "audit.jsonl");
    auto apply = d.hooks.applyCompletion;
    d.hooks.applyCompletion = [this, apply](driver& dr, completion&& done) {
      started.push_back(done.action);
      apply(dr, std::move(done));
    };
    d.screens.editorAnchor = [this] { return anchor; };
    d.screens.editorCursor = [this] { return caret; };
  }

  conn& opened(const std::string& url) {
    conn& c = tab(kStatusNew);
    file = url;
    post(c, 1);
    EXPECT_EQ(gui_conn_status(c.slot), kStatusOpen);
    gui_conn_use(c.slot);
    return c;
  }
  void posted(conn& c, int code) {
    gui_conn_use(c.slot);
    g_gui.target->busy = 1;
    post(c, code);
    gui_conn_use(c.slot);
  }
  void writing(conn& c) {
    posted(c, 33);
    ASSERT_EQ(gui_write_enabled(), 1);
  }

  // Runs `query` on a connection of its own; the first value of its first row, if any.
  static std::string admin(const std::string& url, const std::string& query) {
    PGconn* pg = PQconnectdb(url.c_str());
    EXPECT_EQ(PQstatus(pg), CONNECTION_OK) << PQerrorMessage(pg);
    PGresult* res = PQexec(pg, query.c_str());
    ExecStatusType st = PQresultStatus(res);
    EXPECT_TRUE(st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) << PQerrorMessage(pg);
    std::string out = st == PGRES_TUPLES_OK && PQntuples(res) > 0 ? PQgetvalue(res, 0, 0) : "";
    PQclear(res);
    PQfinish(pg);
    return out;
  }

  std::vector<Json> audit() { return jsonLines(tmp / "audit.jsonl"); }

  std::vector<int> started;  // the actions of the applied completions
  int anchor = 0, caret = 0;
};

TEST_F(PostgresScriptTest, RunAllRefusesReadsAtOnceReviewsAndRunsWhatWasConfirmed) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  admin(url,
        "DROP TABLE IF EXISTS run_all_t; CREATE TABLE run_all_t(id int, a int); "
        "INSERT INTO run_all_t VALUES (1, 7), (2, 8)");
  conn& c = opened(url);
  sql = "SELECT 1;\nSELECT 2;\nSELECT 3;\nUPDATE run_all_t SET a = 0;";

  started.clear();
  posted(c, 46);
  EXPECT_EQ(g_gui.target->busy, 0);
  EXPECT_STREQ(g_gui.target->results.store.message,
               "Statement 4 (line 4, UPDATE) changes data or schema; turn on write mode to run "
               "it. Nothing was run");
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(admin(url, "SELECT count(*) FROM run_all_t WHERE a = 0"), "0");

  // The three SELECTs selected run at once, without a review.
  caret = static_cast<int>(sql.find("UPDATE"));
  posted(c, 46);
  EXPECT_EQ(started, std::vector<int>{46});
  EXPECT_EQ(c.scripts[0].size(), 3u);
  EXPECT_EQ(g_gui.target->write.review_open, 0);

  caret = 0;
  writing(c);
  started.clear();
  posted(c, 46);
  EXPECT_EQ(started, std::vector<int>{35});
  ASSERT_EQ(g_gui.target->write.review_open, 1);
  ASSERT_EQ(c.scriptPlan.size(), 4u);
  std::string listing = g_gui.target->review_sql;
  for (const char* s : {"SELECT 1", "SELECT 2", "SELECT 3", "UPDATE run_all_t SET a = 0"})
    EXPECT_NE(listing.find(s), std::string::npos) << s;
  // Cancel closes the confirmation and posts nothing.
  g_gui.target->write.review_open = 0;
  EXPECT_EQ(admin(url, "SELECT count(*) FROM run_all_t WHERE a = 0"), "0");

  posted(c, 34);
  EXPECT_EQ(admin(url, "SELECT count(*) FROM run_all_t WHERE a = 0"), "2");
  std::vector<Json> lines = audit();
  ASSERT_EQ(lines.size(), 5u);  // Writing on, then one line per statement
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i]["actor"], "user");
    EXPECT_EQ(lines[i]["action"], "write");
    EXPECT_EQ(lines[i]["outcome"].get<std::string>().rfind("confirmed, ", 0), 0u);
  }
  EXPECT_EQ(lines[4]["sql"], "UPDATE run_all_t SET a = 0");
  EXPECT_EQ(lines[4]["rows"], 2);
}

TEST_F(PostgresScriptTest, AStatementAtTheCaretOpensItsReviewWithTheAllRowsButton) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  admin(url,
        "DROP TABLE IF EXISTS review_t; CREATE TABLE review_t(id int, a int); "
        "INSERT INTO review_t VALUES (1, 7), (2, 8)");
  conn& c = opened(url);
  writing(c);
  struct Case {
    std::string statement;
    std::string button;
  };
  const Case cases[] = {
      {"UPDATE review_t SET a = 0 WHERE id = 1", ""},
      {"UPDATE review_t SET a = 1", "Execute on all rows"},
  };
  for (const Case& k : cases) {
    sql = k.statement;
    g_gui.target->write.review_open = 0;
    posted(c, 35);
    EXPECT_EQ(g_gui.target->write.review_open, 1) << k.statement;
    EXPECT_STREQ(g_gui.target->write.phrase, "");
    EXPECT_STREQ(g_gui.target->write.approve_label, k.button.c_str());
    ASSERT_EQ(c.scriptPlan.size(), 1u);
    EXPECT_EQ(c.scriptPlan[0].SQL, k.statement);
  }
  EXPECT_EQ(admin(url, "SELECT count(*) FROM review_t WHERE a < 2"), "0");
}

TEST_F(PostgresScriptTest, AReadThatNeedsTheWriterReopensAsAReview) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  // Selects that write: a sequence step, which the statement check knows, and a function that
  // inserts, which only the server's read-only refusal shows. Both end in a review.
  admin(url,
        "DROP TABLE IF EXISTS run_all_log; CREATE TABLE run_all_log(n int); "
        "DROP SEQUENCE IF EXISTS run_all_s; CREATE SEQUENCE run_all_s; "
        "CREATE OR REPLACE FUNCTION run_all_bump() RETURNS int LANGUAGE sql VOLATILE AS "
        "$$ INSERT INTO run_all_log VALUES (1) RETURNING 1 $$");
  conn& c = opened(url);
  writing(c);
  struct Case {
    std::string draft;
    std::vector<int> applied;  // the completions, in order
    std::string untouched;     // stays "f" while nothing ran
  };
  const Case cases[] = {
      {"SELECT nextval('run_all_s')", {35}, "SELECT is_called FROM run_all_s"},
      {"SELECT run_all_bump()", {46, 35}, "SELECT count(*) > 0 FROM run_all_log"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.draft);
    sql = k.draft;
    g_gui.target->write.review_open = 0;
    started.clear();
    posted(c, 46);
    EXPECT_EQ(started, k.applied);
    EXPECT_EQ(g_gui.target->busy, 0);
    EXPECT_EQ(g_gui.target->write.review_open, 1);
    ASSERT_EQ(c.scriptPlan.size(), 1u);
    EXPECT_EQ(c.scriptSource, sql);
    EXPECT_EQ(admin(url, k.untouched), "f");
  }
  // Confirmed, the reviewed sequence step runs on the writer.
  sql = "SELECT nextval('run_all_s')";
  posted(c, 46);
  posted(c, 34);
  EXPECT_EQ(admin(url, "SELECT is_called FROM run_all_s"), "t");
  EXPECT_EQ(admin(url, "SELECT count(*) FROM run_all_log"), "0");
}

// A confirmed script runs to its end: a statement run posted meanwhile waits behind it instead
// of cancelling it, and then reads what the script wrote.
TEST_F(PostgresScriptTest, ARunPostedDuringAConfirmedScriptWaitsForIt) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  admin(url,
        "DROP TABLE IF EXISTS wait_t; CREATE TABLE wait_t(id int, a int); "
        "INSERT INTO wait_t VALUES (1, 7), (2, 8)");
  conn& c = opened(url);
  writing(c);
  sql = "SELECT pg_sleep(0.4);\nUPDATE wait_t SET a = 0;";
  posted(c, 46);
  ASSERT_EQ(g_gui.target->write.review_open, 1);

  started.clear();
  g_gui.target->busy = 1;
  d.hooks.dispatch(d, GUI_ACTION_RUN_SCRIPT, c);
  ASSERT_TRUE(c.runsRequest());
  sql = "SELECT count(*) AS zeroed FROM wait_t WHERE a = 0";
  posted(c, GUI_ACTION_RUN_STATEMENT);
  EXPECT_EQ(started, (std::vector<int>{34, 3}));
  EXPECT_EQ(admin(url, "SELECT count(*) FROM wait_t WHERE a = 0"), "2");
  const db::Response& shown = c.snapshots[0][0];
  EXPECT_EQ(shown.Query, sql);
  ASSERT_EQ(shown.Rows.size(), 1u);
  EXPECT_EQ(shown.Rows[0][0].Display(), "2");
  EXPECT_EQ(audit().back()["sql"], "UPDATE wait_t SET a = 0");
}

TEST_F(PostgresScriptTest, GridEditsAreReviewedCommittedAndAudited) {
  VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
  admin(url,
        "DROP TABLE IF EXISTS edit_t; CREATE TABLE edit_t(id int PRIMARY KEY, a int); "
        "INSERT INTO edit_t VALUES (1, 1), (2, 2), (3, 3), (4, 4)");
  conn& c = opened(url);
  writing(c);
  int index = -1;
  for (size_t i = 0; i < c.tables.size(); ++i)
    if (c.tables[i].find("edit_t") != std::string::npos) index = static_cast<int>(i);
  ASSERT_GE(index, 0);
  screenPort real = guiScreens();
  d.screens.activeTab = real.activeTab;
  d.screens.viewMode = real.viewMode;
  d.screens.tableIndex = real.tableIndex;
  int t = gui_table_tab_open(nullptr, index);
  gui_result_tab(t, 0);
  d.screens.actionTab = [t] { return t; };
  posted(c, GUI_ACTION_BROWSE_TABLE);
  const db::Response& page = c.snapshots[static_cast<size_t>(t)][0];
  ASSERT_EQ(page.Rows.size(), 4u);
  gui_conn* g = g_gui.target;
  // Marks loaded rows for deletion as the grid does.
  auto mark = [&](std::vector<int> rows) {
    gui_edits_reset();
    g->edits.tab = t;
    g->edits.dataset = static_cast<int32_t>(page.DatasetID);
    for (int row : rows) g->edits.marks[row] = ++g->edits.seq;
    g->edits.deletions = static_cast<int32_t>(rows.size());
  };
  auto lastAudit = [&] { return audit().back(); };

  // Refusals: a running query, then edits made on another page; the edits stay pending.
  mark({0, 1});
  sql = "SELECT pg_sleep(30)";
  gui_result_tab(0, 0);  // the query runs on the draft's tab, not on the page's
  g->busy = 1;
  d.hooks.dispatch(d, 3, c);
  ASSERT_TRUE(c.runsRequest());
  gui_conn_use(c.slot);
  g->busy = 1;
  d.hooks.dispatch(d, GUI_ACTION_REVIEW_EDITS, c);
  gui_conn_use(c.slot);
  EXPECT_STREQ(g->results.store.message, "wait for the current request to finish");
  d.hooks.dispatch(d, GUI_ACTION_CANCEL_REQUEST, c);
  for (int i = 0; i < 3000 && c.runsRequest(); ++i) {
    ASSERT_TRUE(turn(d));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  gui_result_tab(t, 0);
  g->edits.dataset += 1;
  posted(c, GUI_ACTION_REVIEW_EDITS);
  EXPECT_EQ(g->busy, 0);
  EXPECT_STREQ(g->results.store.message,
               "pending changes no longer match the loaded page; discard them and reload");
  EXPECT_EQ(g->write.review_open, 0);
  EXPECT_EQ(gui_edit_delete_count(), 2);

  mark({0, 1});
  posted(c, GUI_ACTION_REVIEW_EDITS);
  ASSERT_EQ(g->write.review_open, 1) << g->results.store.message;
  EXPECT_STREQ(g->write.warning,
               "Deletes 2 row(s) permanently. Foreign keys may cascade to other tables.");
  EXPECT_EQ(admin(url, "SELECT count(*) FROM edit_t"), "4");
  posted(c, GUI_ACTION_APPLY_EDITS);
  EXPECT_EQ(admin(url, "SELECT count(*) FROM edit_t"), "2");
  EXPECT_EQ(lastAudit()["action"], "edit");
  EXPECT_EQ(lastAudit()["outcome"], "confirmed, committed");
  EXPECT_EQ(lastAudit()["rows"], 2);
  // The confirmed statements are in the query history too.
  auto kept = d.history->search(c.profileID, "").entries;
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.front()->SQL, lastAudit()["sql"]);
  EXPECT_EQ(kept.front()->Status, "OK");
  EXPECT_EQ(kept.front()->Rows, 2);
  std::string shown = gui_message();
  EXPECT_EQ(shown.rfind("Committed ", 0), 0u) << shown;
  EXPECT_NE(shown.find(". Other retained table previews may be stale; refresh them."),
            std::string::npos);

  // Inside a transaction nothing is committed until Commit.
  posted(c, GUI_ACTION_BEGIN_TRANSACTION);
  mark({2});
  posted(c, GUI_ACTION_REVIEW_EDITS);
  posted(c, GUI_ACTION_APPLY_EDITS);
  shown = gui_message();
  EXPECT_EQ(shown.rfind("Applied ", 0), 0u) << shown;
  EXPECT_NE(shown.find(" in the open transaction; nothing is committed until you press Commit."),
            std::string::npos);
  EXPECT_EQ(lastAudit()["outcome"], "confirmed, in transaction");
  EXPECT_EQ(admin(url, "SELECT count(*) FROM edit_t"), "2");
  posted(c, GUI_ACTION_COMMIT_TRANSACTION);
  EXPECT_STREQ(gui_message(), "Transaction committed.");
  EXPECT_EQ(lastAudit()["action"], "commit");
  EXPECT_EQ(lastAudit()["outcome"], "ok");
  EXPECT_EQ(admin(url, "SELECT count(*) FROM edit_t"), "1");

  posted(c, GUI_ACTION_TOGGLE_WRITE_MODE);
  EXPECT_STREQ(gui_message(), "Read-only.");
  EXPECT_EQ(lastAudit()["action"], "write_mode");
  EXPECT_EQ(lastAudit()["outcome"], "off");
}

}  // namespace
}  // namespace vantel::app
