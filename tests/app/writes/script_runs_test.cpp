// Run All, the script review and its confirmation, a statement's result, and the transaction and
// Writing-mode completions, on a real SQLite file through the real screens, dispatch, worker and
// completion application.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/explorer/object_browser.h"
#include "app/writes/script_runs.h"
#include "base/json.h"
#include "gui/conn_record.h"
#include "gui/gui_explorer.h"
#include "gui/gui_results.h"
#include "gui/gui_structure.h"
#include "script_fixture.h"

namespace vantel::app {
namespace {

// Adds two ways into the script path: the whole route through action 46, and a hand-built
// completion that skips the worker, so a test can set a review's size, phrase and error freely.
class ScriptRunTest : public WriteTabTest {
 protected:
  void runAll() { act(46); }
  // Applies a review completion of the tab's current run.
  void applyReview(db::ScriptReview review, std::string error = "") {
    completion done;
    done.c = d.slots[static_cast<size_t>(c_->slot)];
    // Raises the tab's run number and stamps the completion with the same value, so the two match
    // however many reviews a test applies in a row.
    done.run = ++c_->runID;
    done.action = 35;
    done.review = std::move(review);
    done.result.Error = std::move(error);
    // One statement whatever the review's own text says, which is why a review that opens leaves
    // exactly one entry in scriptPlan.
    done.statements = {db::ScriptStatement{"UPDATE t SET a = 1", 1, "write", "UPDATE", 1, {}}};
    done.source = "UPDATE t SET a = 1";
    d.hooks.applyCompletion(d, std::move(done));
    gui_conn_use(c_->slot);
  }
};

// The tab is not in Writing mode here, so a script of reads goes from action 46 to its results
// without a confirmation in between.
TEST_F(ScriptRunTest, ReadsRunAtOnceAndAStatementsResultCanBePicked) {
  sql = "SELECT 1 AS one;\nSELECT a FROM t ORDER BY a;\nSELECT 3 AS three;";
  runAll();
  EXPECT_EQ(g()->busy, 0);
  ASSERT_EQ(c_->scripts[0].size(), 3u);
  EXPECT_EQ(g()->tabs[0].extra.script_count, 3);
  EXPECT_EQ(c_->snapshots[0][0].Query, "SELECT 3 AS three");  // the last one shows
  EXPECT_EQ(g()->write.review_open, 0);
  // The history holds the draft as it was typed, with its separators, and not the last statement
  // that the tab shows.
  EXPECT_EQ(d.history->search(connectionKey(*c_), "").entries.front()->SQL, sql);

  // The pick is a zero-based index into the kept results, so 1 is the second statement; action 47
  // then puts that result in the tab's shown snapshot.
  g()->tabs[0].extra.script_selected = 1;
  post(*c_, 47);
  EXPECT_EQ(c_->snapshots[0][0].Query, "SELECT a FROM t ORDER BY a");
  EXPECT_EQ(c_->snapshots[0][0].Rows.size(), 2u);
  // A pick outside the kept results changes nothing.
  g()->tabs[0].extra.script_selected = 3;
  // Three results leave 0 to 2 as valid picks. 3 is the first index past the end, and the earlier
  // pick stays on show.
  post(*c_, 47);
  EXPECT_EQ(c_->snapshots[0][0].Query, "SELECT a FROM t ORDER BY a");
}

// Each refusal has to lower the busy flag itself, because no run follows that would do it.
TEST_F(ScriptRunTest, RefusalsEndTheBusyStateAndRunNothing) {
  struct Case {
    std::string draft;
    std::string message;
  };
  std::string many;
  // The bound is inclusive, so the loop writes 100001 statements, one more than Run All accepts.
  for (int i = 0; i <= 100'000; ++i) many += "SELECT 1;";
  const Case cases[] = {
      {"", "query is empty"},
      {"SELECT 1;\n\nUPDATE t SET a = 0;",
       "Statement 2 (line 3, UPDATE) changes data or schema; turn on write mode to run it. "
       "Nothing was run"},
      {many, "script has 100001 statements; Run All runs at most 100000"},
  };
  // Nothing is reset between the cases: their messages differ, so one left over from the case
  // before would fail the comparison.
  for (const Case& k : cases) {
    sql = k.draft;
    runAll();
    EXPECT_EQ(g()->busy, 0);
    EXPECT_STREQ(g()->results.store.message, k.message.c_str());
    EXPECT_EQ(g()->write.review_open, 0);
  }
  // The refused UPDATE has no WHERE, so had it run, the rows of t would now hold 0.
  EXPECT_EQ(count("SELECT count(*) FROM t WHERE a = 0"), 0);
}

// The confirmation takes its statements from scriptPlan, filled by the review, and not from the
// editor's text.
TEST_F(ScriptRunTest, TheConfirmationRunsWhatWasReviewedAndAuditsEachStatement) {
  writing();
  sql = "UPDATE t SET a = 5 WHERE a = 1;\nDELETE FROM t WHERE a = 2;";
  runAll();
  ASSERT_EQ(g()->write.review_open, 1);
  ASSERT_EQ(c_->scriptPlan.size(), 2u);
  EXPECT_NE(std::string(g()->review_sql).find("DELETE FROM t WHERE a = 2"), std::string::npos);
  EXPECT_EQ(count("SELECT count(*) FROM t"), 2);  // nothing ran yet

  sql = "DELETE FROM t";  // a later draft is not what runs
  g()->busy = 1;
  post(*c_, 34);
  gui_conn_use(c_->slot);
  // t starts with the rows 1 and 2. The update turns 1 into 5 and the delete removes 2, which
  // leaves one row; the later draft would have left none.
  EXPECT_EQ(count("SELECT count(*) FROM t"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM t WHERE a = 5"), 1);
  std::vector<Json> audit = auditLog();
  ASSERT_EQ(audit.size(), 3u);  // the switch to Writing and the two statements
  EXPECT_EQ(audit[1]["actor"], "user");
  EXPECT_EQ(audit[1]["action"], "write");
  EXPECT_EQ(audit[1]["rows"], 1);
  EXPECT_EQ(audit[2]["sql"], "DELETE FROM t WHERE a = 2");
  // rfind with position 0 is a prefix test: it gives 0 when the outcome starts with the text. What
  // follows the prefix is left open.
  EXPECT_EQ(audit[2]["outcome"].get<std::string>().rfind("confirmed, ", 0), 0u);
}

// A run longer than the kept result tabs: its worker audits every statement and drops the
// results no tab keeps; applied, each statement is in the log once and in order, the run once in
// the history, and a second run right after lands behind it.
TEST_F(ScriptRunTest, ALongConfirmedRunAuditsEveryStatementOnceAndKeepsItsTabs) {
  writing();
  std::string script;
  std::vector<std::string> statements;
  for (int i = 0; i < 250; ++i) {
    // Statement 120 is the one that returns rows. The last hundred would be 150 to 249, so it
    // stays only because results with rows are chosen first; the other 99 tabs are then 151 to
    // 249.
    statements.push_back(i == 120 ? "SELECT count(*) AS n FROM t"
                                  : "INSERT INTO t VALUES (" + std::to_string(100 + i) + ")");
    script += statements.back() + ";\n";
  }
  // The same script runs twice and the totals grow with it: 249 inserts on top of 2 rows make 251,
  // then 500.
  for (int run = 1; run <= 2; ++run) {
    sql = script;
    runAll();
    ASSERT_EQ(g()->write.review_open, 1);
    // Raised by hand, so that the check for 0 below shows that the confirmed run lowered it.
    g()->busy = 1;
    post(*c_, 34);
    gui_conn_use(c_->slot);
    EXPECT_EQ(g()->busy, 0);
    EXPECT_EQ(count("SELECT count(*) FROM t"), 2 + 249 * run);
    // The kept tabs: the one with rows, then the last ones; the message says so.
    ASSERT_EQ(c_->scripts[0].size(), 100u);
    EXPECT_EQ(g()->tabs[0].extra.script_count, 100);
    EXPECT_EQ(c_->scripts[0][0].Query, statements[120]);
    EXPECT_EQ(c_->scripts[0][99].Query, statements[249]);
    EXPECT_EQ(c_->snapshots[0][0].Query, statements[120]);  // the result with rows shows
    EXPECT_NE(std::string(gui_message()).find("Result tabs show 100 of the 250"), std::string::npos)
        << gui_message();
    const auto history = d.history->search(connectionKey(*c_), "").entries;
    // Both runs have identical text, yet the second adds an entry of its own rather than being
    // folded into the first.
    ASSERT_EQ(history.size(), static_cast<size_t>(run));
    EXPECT_EQ(history.front()->SQL, script);
    std::vector<Json> audit = auditLog();
    ASSERT_EQ(audit.size(), 1u + 250u * run);  // the switch to Writing, then each statement
    // Index 0 is the switch to Writing, so the first run fills 1 to 250 and the second starts at 1
    // + 250 = 251.
    for (int r = 0; r < run; ++r)
      for (size_t i = 0; i < statements.size(); ++i) {
        const Json& line = audit[1 + r * 250 + i];
        // ASSERT ends the test at the first mismatch, since one missing or doubled line would
        // shift the ones after it.
        ASSERT_EQ(line["sql"], statements[i]) << r << " " << i;
        EXPECT_EQ(line["actor"], "user");
        EXPECT_EQ(line["profile"], c_->name);
      }
  }
}

// Feeds reviews straight into the completion step and checks how phrase, environment, size and
// error decide between a typed word, a button and a refusal.
TEST_F(ScriptRunTest, TheReviewOpensWithItsConfirmationRule) {
  // env, phrase, allRows, bytes and error go in; opens, typed and button are what must come out.
  // typed is the word the user has to enter, and it can be empty although the review carries a
  // phrase.
  struct Case {
    int env;
    std::string phrase;
    bool allRows;
    size_t bytes;
    std::string error;
    bool opens;
    std::string typed, button;
  };
  // ALL ROWS has to be typed on production. Elsewhere a button replaces it: "Execute on all rows"
  // with allRows set, "Execute anyway" without. DROP is typed even on development.
  const Case cases[] = {
      {kEnvDevelopment, "ALL ROWS", true, 40, "", true, "", "Execute on all rows"},
      {kEnvStaging, "ALL ROWS", false, 40, "", true, "", "Execute anyway"},
      {kEnvProduction, "ALL ROWS", true, 40, "", true, "ALL ROWS", ""},
      {kEnvDevelopment, "DROP", false, 40, "", true, "DROP", ""},
      {kEnvDevelopment, "", false, kMaxReviewBytes, "", true, "", ""},
      {kEnvDevelopment, "", false, kMaxReviewBytes + 1, "", false, "", ""},
      {kEnvDevelopment, "", false, 40, "context canceled", false, "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.bytes);
    c_->env = k.env;
    // The plan and the open flag are cleared because the last two cases expect neither, and what
    // an opened review left behind would make them fail.
    c_->scriptPlan.clear();
    g()->write.review_open = 0;
    g()->modal[GUI_MODAL_WRITE_CONFIRM] = 0;
    gui_workspace_message("", GUI_NOTICE_INFO);
    db::ScriptReview r;
    // The length of this text is what the limit applies to: kMaxReviewBytes still opens, one byte
    // more is refused.
    r.SQL = std::string(k.bytes, 'x');
    r.Message = "Updates every row";
    r.Phrase = k.phrase;
    r.AllRows = k.allRows;
    applyReview(r, k.error);
    EXPECT_EQ(g()->write.review_open, k.opens ? 1 : 0);
    EXPECT_EQ(c_->scriptPlan.size(), k.opens ? 1u : 0u);
    if (k.opens) {
      EXPECT_STREQ(g()->write.phrase, k.typed.c_str());
      EXPECT_STREQ(g()->write.approve_label, k.button.c_str());
      EXPECT_STREQ(g()->write.message, "Updates every row");
    } else if (k.error.empty()) {
      // A script that is too long is reported with the tab's results, while a cancelled review
      // goes to the workspace message.
      EXPECT_STREQ(g()->results.store.message,
                   "This script is too long to list in the confirmation; split it and run each "
                   "part.");
    } else {
      EXPECT_STREQ(gui_message(),
                   "Write preview cancelled. No statement was executed; the current result is "
                   "unchanged.");
    }
  }
}

TEST_F(ScriptRunTest, AReviewedScriptAsksForTheWordOfWhatItDestroys) {
  runOnFile("CREATE TABLE gone(x int);");
  writing();
  struct Case {
    std::string draft;
    int env;
    std::string phrase, button, warning;
  };
  // DROP asks for its word on development and staging alike. A DELETE without WHERE gets a button
  // on development and a typed phrase on production, and with a WHERE it needs neither. In a
  // script of several statements the warning also gives the statement's number.
  const Case cases[] = {
      {"DROP TABLE gone", kEnvDevelopment, "DROP", "",
       "DROP: permanently removes objects and their data."},
      {"UPDATE t SET a = 3;\nDROP TABLE gone;", kEnvStaging, "DROP", "",
       "DROP (statement 2): permanently removes objects and their data."},
      {"DELETE FROM t", kEnvDevelopment, "", "Execute on all rows", ""},
      {"DELETE FROM t", kEnvProduction, "ALL ROWS", "", ""},
      {"DELETE FROM t WHERE a = 1", kEnvProduction, "", "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.draft + " on " + std::to_string(k.env));
    c_->env = k.env;
    // Closed by hand, or the check after the run would pass on the review that the previous case
    // opened.
    g()->write.review_open = 0;
    sql = k.draft;
    runAll();
    ASSERT_EQ(g()->write.review_open, 1) << g()->results.store.message;
    EXPECT_STREQ(g()->write.phrase, k.phrase.c_str());
    EXPECT_STREQ(g()->write.approve_label, k.button.c_str());
    // An empty warning means that the case makes no claim about the text, not that none is shown.
    if (!k.warning.empty()) {
      EXPECT_NE(std::string(g()->write.warning).find(k.warning), std::string::npos)
          << g()->write.warning;
    }
  }
  // Reviews run nothing.
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name = 'gone'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM t"), 2);
}

TEST_F(ScriptRunTest, TransactionsAndWritingModeAreReportedAndAudited) {
  writing();
  EXPECT_STREQ(gui_message(), "Writes allowed. Every change is confirmed first.");
  // BEGIN and COMMIT go through the ordinary run action 3 and take effect without a confirmation,
  // even in Writing mode.
  sql = "BEGIN;";
  post(*c_, 3);
  gui_conn_use(c_->slot);
  EXPECT_STREQ(gui_message(), "Transaction open. Nothing is committed until Commit.");
  sql = "COMMIT;";
  post(*c_, 3);
  gui_conn_use(c_->slot);
  EXPECT_STREQ(gui_message(), "Transaction committed.");
  // Command 97 is a toggle. writing() has turned the mode on, so this turns it off, and the action
  // to post is fetched from the mailbox.
  gui_command_run(nullptr, 97);
  post(*c_, gui_take_action());
  gui_conn_use(c_->slot);
  EXPECT_STREQ(gui_message(), "Read-only.");

  std::vector<Json> audit = auditLog();
  ASSERT_EQ(audit.size(), 3u);  // a begin is not audited
  EXPECT_EQ(audit[0]["action"], "write_mode");
  EXPECT_EQ(audit[0]["outcome"], "on");
  EXPECT_EQ(audit[1]["action"], "commit");
  EXPECT_EQ(audit[1]["outcome"], "ok");
  // A commit has no row count; the log says so with -1, which cannot be mistaken for a write that
  // touched 0 rows.
  EXPECT_EQ(audit[1]["rows"], -1);
  EXPECT_EQ(audit[2]["outcome"], "off");
}

TEST_F(ScriptRunTest, ARunEndedBeforeItsWorkerStartedKeepsItsTextInTheHistory) {
  // Cancelled before it is handed on, so both runs below find their context ended from the start.
  CancelableContext ended = WithCancel(Context::Background());
  ended.cancel();
  // Applies a completion under a new run number and returns the newest history entry. With an
  // empty history it returns a blank entry, so the comparisons fail instead of reading front() of
  // an empty list.
  auto apply = [&](completion done) {
    done.c = d.slots[static_cast<size_t>(c_->slot)];
    done.run = ++c_->runID;
    d.hooks.applyCompletion(d, std::move(done));
    gui_conn_use(c_->slot);
    store::historyMatches found = d.history->search(connectionKey(*c_), "");
    return found.entries.empty() ? store::historyEntry{} : *found.entries.front();
  };
  db::EmitFunc none = [](const Context&, std::uint64_t, std::string_view, int,
                         const std::vector<db::Column>&,
                         const std::vector<db::Row>&) -> Status { return Ok(); };

  db::Request q;
  q.Action = "run_query";
  q.Query = "SELECT a FROM t";
  completion run;
  run.action = 3;
  run.result = c_->w->Execute(ended.ctx, none, q);
  store::historyEntry got = apply(std::move(run));
  EXPECT_EQ(got.SQL, "SELECT a FROM t");
  EXPECT_EQ(got.Status, "Error / cancelled");

  completion script;
  script.action = 46;
  // The history is expected to hold this text as written, with its newline and both semicolons,
  // although neither statement ran.
  script.source = "SELECT 1;\nSELECT 2;";
  script.statements = *db::SplitScript(script.source, c_->dialect, 0, 0);
  script.script = db::runScript(*c_->w, ended.ctx, script.statements, false, false);
  got = apply(std::move(script));
  EXPECT_EQ(got.SQL, "SELECT 1;\nSELECT 2;");
  EXPECT_EQ(got.Status, "Error / cancelled");
}

TEST_F(ScriptRunTest, ASchemaChangeResetsTheBrowserOnceAndTheExplorerReadsItAgain) {
  installObjectBrowser(d);
  writing();
  gui_explorer& e = g()->explorer;
  // Reading the columns first marks them as loaded; without that, the later check that they were
  // dropped would prove nothing.
  ASSERT_EQ(explorerColumns("t"), std::vector<std::string>{"a"});
  struct Case {
    const char* draft;
    bool listed;                       // table x in the Explorer afterwards
    std::vector<std::string> columns;  // of t afterwards
  };
  // The cases share one database and depend on their order: x must exist before it can be dropped,
  // and z stays in t once it was added.
  const Case cases[] = {
      {"CREATE TABLE x(a int)", true, {"a"}},
      {"ALTER TABLE t ADD COLUMN z int", true, {"a", "z"}},
      {"DROP TABLE x", false, {"a", "z"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.draft);
    sql = k.draft;
    // Run, as the screens post it in Writing mode, then the confirmation of its review.
    gui_post_action(3);
    // In Writing mode the mailbox turns the posted 3 into 35, which asks for a review, so the code
    // taken differs from the one posted.
    int code = gui_take_action();
    ASSERT_EQ(code, 35);
    g()->write.review_open = 0;
    act(code);
    ASSERT_EQ(g()->write.review_open, 1);
    // Taken after the review and before the confirmation, so the step of exactly one belongs to
    // the confirmed run.
    const auto browser = c_->objects.session;
    act(34);
    EXPECT_EQ(c_->objects.session, browser + 1);
    EXPECT_EQ(gui_table_find("x") >= 0, k.listed);
    // Counts rather than searches, so a table listed twice would fail as well.
    EXPECT_EQ(std::ranges::count(c_->tables, "x"), k.listed ? 1 : 0);
    // Looked up again in each case, since adding or dropping x can move t to another position.
    int t = gui_table_find("t");
    ASSERT_GE(t, 0);
    EXPECT_EQ(e.tables[t].columns_loaded, 0);  // the pushed catalog dropped what was read
    // Must come after the check above, because this call loads the columns again.
    EXPECT_EQ(explorerColumns("t"), k.columns);
  }
}

// The statement run here is a plain read. What resets the browser is a table list that differs
// from the one on screen, so the first run resets it and the second does not.
TEST_F(ScriptRunTest, ARunWhoseAnswerListsOtherTablesResetsTheBrowserOnce) {
  writing();
  runOnFile("CREATE TABLE y(a int);");
  // The tab's workspace reads its table list again, as the agent's catalog tool does.
  db::Request read;
  read.Action = "catalog";
  // Goes straight to the workspace and applies no completion: the worker side now knows y while
  // the Explorer does not, which the next check confirms.
  ASSERT_EQ(c_->w->Execute(Context::Background(), nullptr, read).Error, "");
  ASSERT_LT(gui_table_find("y"), 0);
  const auto browser = c_->objects.session;
  sql = "SELECT 1";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    gui_post_action(3);
    act(gui_take_action());
    EXPECT_EQ(c_->snapshots[0][0].Error, "");
    EXPECT_EQ(c_->objects.session, browser + 1);  // the second answer lists the same tables
    EXPECT_GE(gui_table_find("y"), 0);
  }
}

TEST_F(ScriptRunTest, AStructureChangeRunsWhatWasReviewedNotTheLaterDraft) {
  writing();
  auto at = std::ranges::find(c_->tables, "t");
  ASSERT_NE(at, c_->tables.end());
  int index = static_cast<int>(at - c_->tables.begin());
  // The screen callbacks are replaced so that the dispatch sees this table and tab. They capture
  // by value because d keeps them after this body returns.
  d.screens.tableIndex = [index] { return index; };
  int t = gui_table_tab_open(nullptr, index);
  gui_result_tab(t, 0);
  d.screens.activeTab = [t] { return t; };
  post(*c_, 65);
  gui_conn_use(c_->slot);
  ASSERT_EQ(gui_structure_count(0), 1) << gui_structure_error();
  gui_structure_add_column();
  // Row 1 is the added column, after the existing a in row 0. Field 0 is its name, field 1 its
  // type.
  gui_structure_edit_column(1, 0, "b");
  gui_structure_edit_column(1, 1, "INTEGER");
  post(*c_, 66);
  gui_conn_use(c_->slot);
  ASSERT_EQ(g()->write.review_open, 1) << gui_structure_error();
  // Searched with its quotes, so that a letter b elsewhere in the statement cannot match.
  EXPECT_NE(std::string(g()->review_sql).find("\"b\""), std::string::npos) << g()->review_sql;

  // The draft changes after the review; its preview plans it but keeps the reviewed plan.
  gui_structure_edit_column(1, 0, "c");
  Result<db::StructurePlan> preview = planStructureDraft(*c_);
  ASSERT_TRUE(preview);
  EXPECT_NE(preview->SQL.find("\"c\""), std::string::npos);
  post(*c_, 67);
  gui_conn_use(c_->slot);
  EXPECT_EQ(count("SELECT count(*) FROM pragma_table_info('t') WHERE name = 'b'"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM pragma_table_info('t') WHERE name = 'c'"), 0);
  std::vector<Json> audit = auditLog();
  ASSERT_GE(audit.size(), 2u);
  EXPECT_EQ(audit.back()["action"], "structure");
  EXPECT_EQ(audit.back()["actor"], "user");
  // The ALTER the user confirmed is in the query history as well.
  const auto kept = d.history->search(c_->profileID, "").entries;
  ASSERT_FALSE(kept.empty());
  // The audited statement must occur inside the history text, which ties both records to the same
  // ALTER.
  EXPECT_NE(kept.front()->SQL.find(audit.back()["sql"].get<std::string>()), std::string::npos);
  EXPECT_NE(kept.front()->SQL.find("ALTER TABLE"), std::string::npos) << kept.front()->SQL;
  EXPECT_EQ(kept.front()->Status, "OK");
}

}  // namespace
}  // namespace vantel::app
