// The reviews of proposed writes, CSV imports, restores and structure changes, their refusals,
// their confirmation phrases and what the confirmed run reports, on a real SQLite file through
// the real screens, dispatch, worker, frame loop and completion application.
#include "app/writes/write_reviews.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/explorer/object_browser.h"
#include "app/transfer/transfer.h"
#include "app/writes/script_runs.h"
#include "base/json.h"
#include "dbclient/export_tools.h"
#include "gui/conn_record.h"
#include "gui/gui_explorer.h"
#include "gui/gui_jobs.h"
#include "gui/gui_results.h"
#include "gui/gui_structure.h"
#include "script_fixture.h"

namespace vantel::app {
namespace {

// Adds a second table, a known profile and helpers that bring proposals, imports and structure
// drafts to the point where a review can be asked for.
class WriteReviewTest : public WriteTabTest {
 protected:
  void SetUp() override {
    // The schema is set before the base SetUp and the profile after it, because c_ has a tab to
    // point at only once that has run. Gateway proposals in these tests name the profile "shop" to
    // match.
    schema = "CREATE TABLE u(a int, b int);";
    WriteTabTest::SetUp();
    c_->profileID = "shop";
  }
  // Dispatches a review that ends on the UI thread, as the frame loop does.
  void review(int code) {
    gui_conn_use(c_->slot);
    d.hooks.dispatch(d, code, *c_);
    gui_conn_use(c_->slot);
  }
  // Table t chosen in the import dialog.
  void importInto() {
    auto at = std::ranges::find(c_->tables, "t");
    g()->jobs.import.read.table = static_cast<int>(at - c_->tables.begin());
  }
  // The gateway side's review of a proposal, and the loop until its request was applied.
  void gatewayReview(const proposedWrite& p) {
    g()->busy = 1;
    reviewProposedWrite(d, *c_, p);
    // Turns the loop until no request runs and no completion is queued. Both are checked because a
    // finished request may still have its completion waiting. The bound of 2000 turns with 2 ms
    // sleeps gives up after roughly four seconds instead of hanging.
    for (int i = 0; i < 2000 && (c_->runsRequest() || d.q.completions->size() > 0); ++i) {
      // An ASSERT in a helper leaves the helper only; the calling test goes on, with the failure
      // recorded.
      ASSERT_TRUE(turn(d));
      if (c_->runsRequest()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    gui_conn_use(c_->slot);
  }
  // The agent's turn proposed `write` in its first step, picked in the panel.
  void agentProposes(const std::string& write) {
    auto step = std::make_shared<agent::Step>();
    step->Tool = "propose_write";
    step->Write = write;
    // Replaces whatever steps were there, so index 0 is the one proposal and a higher selection
    // points past the end.
    c_->agentSteps = {step};
    g()->agent.selected = 0;
  }
  proposedWrite gatewayProposal(const std::string& write, const std::string& profile) {
    proposedWrite p;
    p.code = 81;
    p.write = write;
    p.profile = profile;
    p.client = "desk-helper";
    // A fixed time, by which a test can recognise this very proposal when its outcome is reported
    // back.
    p.at = SystemTime{} + std::chrono::seconds(1234);
    return p;
  }
  // Opens table `name` in a table tab and loads it into the structure editor.
  void loadStructure(const std::string& name) {
    auto at = std::ranges::find(c_->tables, name);
    ASSERT_NE(at, c_->tables.end());
    int index = static_cast<int>(at - c_->tables.begin());
    // The callbacks outlive this helper inside d.screens, hence the capture by value. They stay in
    // force until a test replaces or restores them.
    d.screens.tableIndex = [index] { return index; };
    int t = gui_table_tab_open(nullptr, index);
    gui_result_tab(t, 0);
    d.screens.activeTab = [t] { return t; };
    post(*c_, 65);
    gui_conn_use(c_->slot);
    ASSERT_GT(gui_structure_count(0), 0) << gui_structure_error();
  }
  // The import dialog as a read of `csv` into table t left it, and its preview.
  void importRead(const std::string& csv) {
    // The temporary stream closes at the end of the statement, so the file is complete before
    // action 62 reads it.
    std::ofstream(tmp / "rows.csv") << csv;
    gui_import_state& form = g()->jobs.import;
    importInto();
    // The first line of the file gives the column names and is not a row: "a\n5\n6\n" holds two
    // rows for column a.
    form.read.header = 1;
    gui_copy_text(form.read.path, sizeof(form.read.path), (tmp / "rows.csv").c_str());
    post(*c_, 62);
    gui_conn_use(c_->slot);
    ASSERT_STREQ(form.error, "");
  }
};

TEST_F(WriteReviewTest, RefusalsEndTheBusyStateAndOpenNothing) {
  std::ofstream(tmp / "restore.sql") << "INSERT INTO t VALUES (9);\n";
  gui_copy_text(g()->jobs.restore.path, sizeof(g()->jobs.restore.path),
                (tmp / "restore.sql").c_str());
  // before sets up the obstacle and review asks for the review. shown is a function because the
  // text must be read after the review, and the refusal lands in a different place for each
  // dialog.
  struct Case {
    const char* name;
    std::function<void()> before;  // runs in Writing mode
    std::function<void()> review;
    std::function<std::string()> shown;  // where the refusal is shown
    std::string message;
  };
  auto tabLine = [this] { return std::string(g()->results.store.message); };
  auto importLine = [this] { return std::string(g()->jobs.import.error); };
  auto restoreLine = [this] { return std::string(g()->jobs.restore.error); };
  auto structureLine = [] { return std::string(gui_structure_error()); };
  // A cancel function on the tab is what marks a request as running, so an empty one is enough to
  // block a review.
  auto busy = [this] { c_->cancel = [] {}; };
  // Replaces just the answer the dispatch gets from the screens. The tab itself stays in Writing
  // mode, so restoring d.screens undoes it.
  auto readOnly = [this] { d.screens.writeEnabled = [] { return 0; }; };
  const Case cases[] = {
      {"agent proposal, read-only",
       [&] {
         readOnly();
         agentProposes("DELETE FROM t");
       },
       [&] { review(52); }, tabLine, "turn write mode on to review a proposed write"},
      {"agent proposal gone",
       [&] {
         agentProposes("DELETE FROM t");
         // There is one step, at index 0, so a selection of 4 no longer finds a proposal.
         g()->agent.selected = 4;
       },
       [&] { review(52); }, tabLine, "that proposal is no longer available"},
      {"gateway proposal of another profile", [] {},
       [&] { gatewayReview(gatewayProposal("DELETE FROM t", "other")); }, tabLine,
       "this write was proposed for another connection; switch to its tab to review it"},
      {"gateway event gone", [] {}, [&] { gatewayReview(gatewayProposal("", "")); }, tabLine,
       "that proposal is no longer available"},
      {"gateway proposal, read-only", [&] { readOnly(); },
       [&] { gatewayReview(gatewayProposal("DELETE FROM t", "shop")); }, tabLine,
       "turn write mode on to review a proposed write"},
      {"import without a table", [this] { g()->jobs.import.read.table = 99; }, [&] { review(63); },
       importLine, "choose a table"},
      {"import while a request runs",
       [&] {
         importInto();
         busy();
       },
       [&] { review(63); }, importLine, "wait for the current request to finish"},
      {"import, read-only",
       [&] {
         importInto();
         readOnly();
       },
       [&] { review(63); }, importLine, "turn write mode on to import"},
      {"structure without changes", [&] { loadStructure("t"); }, [&] { review(66); }, structureLine,
       "the draft has no changes"},
      {"restore while a request runs", busy, [&] { review(111); }, restoreLine,
       "wait for the current request to finish"},
      {"restore, read-only", [&] { readOnly(); }, [&] { review(111); }, restoreLine,
       "turn write mode on to restore"},
      {"restore in a transaction", [this] { d.screens.txOpen = [] { return 1; }; },
       [&] { review(111); }, restoreLine,
       "commit or roll back the open transaction first; a restore commits on its own"},
  };
  writing();
  // Kept as a copy, because several cases overwrite callbacks in d.screens; without restoring it,
  // a read-only answer or an open transaction would leak into the next case.
  screenPort real = d.screens;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    d.screens = real;
    c_->agentWrite.clear();
    c_->gatewayWrite.reset();
    gui_write_review("", "");
    g()->write.review_open = 0;
    k.before();
    // Raised before the review, so the check for 0 shows that the refusal itself ended the busy
    // state.
    g()->busy = 1;
    k.review();
    // Lifts the obstacle of the "request runs" cases, which would otherwise block the reviews
    // after them.
    c_->cancel = nullptr;
    EXPECT_EQ(g()->busy, 0);
    EXPECT_EQ(k.shown(), k.message);
    EXPECT_EQ(g()->write.review_open, 0);
    // Nothing may remain of a refused proposal: what is kept here decides under whose name a later
    // confirmed script is audited.
    EXPECT_TRUE(c_->agentWrite.empty());
    EXPECT_FALSE(c_->gatewayWrite);
    EXPECT_FALSE(c_->restore);
  }
  d.screens = real;
  EXPECT_EQ(count("SELECT count(*) FROM t"), 2);
}

TEST_F(WriteReviewTest, ImportAndRestoreAskForTheirPhraseOnProductionOnly) {
  writing();
  importRead("a\n5\n6\n");
  std::ofstream(tmp / "restore.sql") << "INSERT INTO t VALUES (9);\n";
  // The path is wrapped in blanks and a newline on purpose; the plan checked below must hold it
  // trimmed.
  gui_copy_text(g()->jobs.restore.path, sizeof(g()->jobs.restore.path),
                ("  " + (tmp / "restore.sql").string() + "\n").c_str());
  struct Case {
    int code;
    int env;
    const char* phrase;
  };
  // Staging asks for no more than development does: the import's word is typed on production
  // alone.
  const Case cases[] = {
      {63, kEnvDevelopment, ""},        {63, kEnvStaging, ""},
      {63, kEnvProduction, "IMPORT"},   {111, kEnvDevelopment, ""},
      {111, kEnvProduction, "RESTORE"},
  };
  for (const Case& k : cases) {
    // Puts both numbers into one trace value: code 63 on environment e reads as 630 + e.
    SCOPED_TRACE(k.code * 10 + k.env);
    c_->env = k.env;
    // Closed by hand, so that an open review after act() is this case's own.
    g()->write.review_open = 0;
    act(k.code);
    EXPECT_EQ(g()->busy, 0);
    EXPECT_STREQ(g()->jobs.import.error, "");
    EXPECT_STREQ(g()->jobs.restore.error, "");
    ASSERT_EQ(g()->write.review_open, 1);
    EXPECT_STREQ(g()->write.phrase, k.phrase);
  }
  // Both plans are kept for their confirmations; nothing ran yet.
  EXPECT_EQ(c_->csv.plan.Table, "t");
  ASSERT_TRUE(c_->restore);
  EXPECT_EQ(c_->restore->file.Path, (tmp / "restore.sql").string());
  EXPECT_EQ(count("SELECT count(*) FROM t"), 2);
}

TEST_F(WriteReviewTest, AStructureReviewAsksForDropOnlyWhenSomethingIsDropped) {
  writing();
  loadStructure("u");
  ASSERT_EQ(gui_structure_count(0), 2);
  struct Case {
    const char* name;
    std::function<void()> edit;
    const char* phrase;
  };
  // u has a and b in rows 0 and 1, so the added column is row 2, and the toggle marks row 1, which
  // is b, as dropped.
  const Case cases[] = {
      {"a new column",
       [] {
         gui_structure_add_column();
         gui_structure_edit_column(2, 0, "c");
       },
       ""},
      {"a dropped column", [] { gui_structure_toggle(0, 1, 1); }, "DROP"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Throws away the previous case's edits before loading again; otherwise the new column c would
    // still be in the draft when the drop is reviewed.
    gui_structure_discard();
    loadStructure("u");
    k.edit();
    g()->write.review_open = 0;
    act(66);
    ASSERT_EQ(g()->write.review_open, 1) << gui_structure_error();
    EXPECT_STREQ(g()->write.phrase, k.phrase);
  }
}

TEST_F(WriteReviewTest, TheFramePreviewFollowsTheDraftButTheReviewedChangeRuns) {
  writing();
  loadStructure("t");
  gui_structure_add_column();
  gui_structure_edit_column(1, 0, "b");
  gui_structure_edit_column(1, 1, "INTEGER");
  // One turn of the frame loop plans the current draft and refreshes the generated SQL, with no
  // review asked for.
  ASSERT_TRUE(turn(d));
  gui_conn_use(c_->slot);
  EXPECT_NE(std::string(gui_structure_generated_sql()).find("\"b\""), std::string::npos);
  act(66);
  ASSERT_EQ(g()->write.review_open, 1) << gui_structure_error();

  gui_structure_edit_column(1, 0, "c");
  ASSERT_TRUE(turn(d));
  gui_conn_use(c_->slot);
  EXPECT_NE(std::string(gui_structure_generated_sql()).find("\"c\""), std::string::npos);
  // The preview has moved on to c, but structurePlan still holds the reviewed b, and action 67
  // runs that plan.
  EXPECT_NE(c_->structurePlan.SQL.find("\"b\""), std::string::npos);
  act(67);
  db::testing::ToolRun cli =
      db::testing::RunTool({"sqlite3", file.string(), "SELECT name FROM pragma_table_info('t')"});
  ASSERT_TRUE(cli.ok) << cli.err;
  EXPECT_EQ(cli.out, "a\nb\n");
  EXPECT_EQ(auditLog().back()["action"], "structure");
}

TEST_F(WriteReviewTest, AConfirmedColumnChangeReachesTheExplorerAndStalesTheTableTabs) {
  installObjectBrowser(d);
  writing();
  loadStructure("u");
  const int u = gui_table_find("u");
  ASSERT_GE(u, 0);
  gui_explorer& e = g()->explorer;
  // Loads the columns of u into the Explorer, so that there is something for the change to drop.
  EXPECT_EQ(explorerColumns("u"), (std::vector<std::string>{"a", "b"}));
  gui_structure_add_column();
  gui_structure_edit_column(2, 0, "c");
  gui_structure_edit_column(2, 1, "INTEGER");
  act(66);
  ASSERT_EQ(g()->write.review_open, 1) << gui_structure_error();
  // Marks the parts of the table tabs as loaded by filling the flags with nonzero bytes, so that a
  // 0 afterwards can only come from the change.
  for (int tab = 1; tab <= 8; ++tab)
    std::memset(g()->tabs[tab].extra.loaded, 1, sizeof(g()->tabs[tab].extra.loaded));
  const auto browser = c_->objects.session;
  // Holding the old workspace keeps it alive, so a new one cannot be given the same address and
  // the comparison below is sound.
  std::shared_ptr<db::Workspace> twin = c_->bg;
  // Moves the clock on, so that syncedAt equal to Now() shows it was set by this run and not left
  // from an earlier sync.
  later(std::chrono::minutes(1));
  act(67);
  ASSERT_EQ(count("SELECT count(*) FROM pragma_table_info('u') WHERE name = 'c'"), 1);
  EXPECT_EQ(c_->objects.session, browser + 1);
  EXPECT_NE(c_->bg, twin);
  EXPECT_EQ(c_->syncedAt, clock->Now());
  for (int tab = 1; tab <= 8; ++tab) EXPECT_EQ(g()->tabs[tab].extra.loaded[0], 0) << tab;
  // The pushed catalog dropped the columns read before the change; the new one is read.
  EXPECT_EQ(e.tables[u].columns_loaded, 0);
  EXPECT_EQ(explorerColumns("u"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(WriteReviewTest, AnAgentProposalIsReviewedAndRunsAsTheAgents) {
  writing();
  agentProposes("UPDATE t SET a = 7 WHERE a = 1;\nDELETE FROM t WHERE a = 2;");
  sql = "SELECT 1;\n\n\nUPDATE t SET a = 0;";  // the draft plays no part
  act(52);
  ASSERT_EQ(g()->write.review_open, 1);
  EXPECT_EQ(c_->agentWrite, c_->agentSteps[0]->Write);
  // Two statements, as in the proposal; the draft in the editor would have split into a read and
  // one UPDATE.
  ASSERT_EQ(c_->scriptPlan.size(), 2u);
  EXPECT_EQ(c_->scriptPlan[1].SQL, "DELETE FROM t WHERE a = 2");
  EXPECT_EQ(count("SELECT count(*) FROM t"), 2);

  act(34);
  EXPECT_EQ(count("SELECT count(*) FROM t WHERE a = 7"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM t"), 1);
  std::vector<Json> audit = auditLog();
  // One line for the switch to Writing and one for each of the two proposed statements.
  ASSERT_EQ(audit.size(), 3u);
  EXPECT_EQ(audit[1]["actor"], "agent");
  EXPECT_EQ(audit[2]["actor"], "agent");
  // Cleared once the run is applied, so that a script the user runs next is not audited as the
  // agent's.
  EXPECT_TRUE(c_->agentWrite.empty());
  const gui_agent_item& entry = g()->agent.items[g()->agent.count - 1];
  EXPECT_EQ(entry.kind, 7);
  EXPECT_EQ(std::string(entry.text).rfind("Proposed write ran: ", 0), 0u) << entry.text;
  // Previews the next message to the agent, which must carry the outcome; this is how the agent
  // learns that its proposal ran.
  std::string next = c_->conversation->Preview("next", agent::Access{}, {}, {});
  EXPECT_NE(next.find("The user ran your proposed write in the app's write confirmation: "),
            std::string::npos);
}

TEST_F(WriteReviewTest, AGatewayProposalRunsAsItsClientAndIsReportedBack) {
  std::vector<std::pair<SystemTime, std::string>> reported;
  // Replaces the report hook with one that records the calls, so both the proposal's time and the
  // number of reports can be checked.
  d.hooks.gatewayWriteRan = [&](driver&, const proposedWrite& p, const std::string& outcome) {
    reported.emplace_back(p.at, outcome);
  };
  writing();
  proposedWrite p = gatewayProposal("DELETE FROM t WHERE a = 1", "shop");
  gatewayReview(p);
  ASSERT_EQ(g()->write.review_open, 1);
  ASSERT_TRUE(c_->gatewayWrite);
  act(34);
  EXPECT_EQ(count("SELECT count(*) FROM t"), 1);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].first, p.at);
  EXPECT_FALSE(reported[0].second.empty());
  // Dropped after the run. The user's script below depends on it, or it would be audited and
  // reported as the client's.
  EXPECT_FALSE(c_->gatewayWrite);

  // The user's own script afterwards is the user's.
  sql = "DELETE FROM t";
  act(46);
  act(34);
  std::vector<Json> audit = auditLog();
  ASSERT_EQ(audit.size(), 3u);
  EXPECT_EQ(audit[1]["actor"], "mcp:desk-helper");
  EXPECT_EQ(audit[2]["actor"], "user");
  // Still one report: a script of the user's own has no proposal to answer.
  EXPECT_EQ(reported.size(), 1u);
}

TEST_F(WriteReviewTest, TheLastFailedStatementStaysUntilARunSucceeds) {
  struct Case {
    int code;
    std::string draft;
    std::string failed;  // the statement kept as failed; empty for none
  };
  // The CHECK lets a statement pass its review and fail when it runs: 1 is accepted and 0 is not.
  runOnFile("CREATE TABLE pos(n int CHECK (n > 0));");
  // 34 is a reviewed script confirmed in Writing mode; the writes come last, once it is on.
  const Case cases[] = {
      {3, "SELECT nope FROM t", "SELECT nope FROM t"},
      {3, "SELECT a FROM t", ""},
      {46, "SELECT 1;\nSELECT missing FROM t;", "SELECT missing FROM t"},
      {46, "SELECT 1;\nSELECT 2;", ""},
      {34, "INSERT INTO pos VALUES (1);\nINSERT INTO pos VALUES (0);",
       "INSERT INTO pos VALUES (0)"},
      {34, "INSERT INTO pos VALUES (2)", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.draft);
    sql = k.draft;
    if (k.code == 34) {
      if (gui_write_enabled() == 0) writing();
      g()->write.review_open = 0;
      // For a confirmed case 46 opens the review, and the act(k.code) below posts 34 to confirm
      // it.
      act(46);
      ASSERT_EQ(g()->write.review_open, 1);
    }
    act(k.code);
    EXPECT_EQ(c_->failedSQL, k.failed);
    // The error text and the failed statement go together: either both are set or both are empty.
    EXPECT_EQ(c_->lastError.empty(), k.failed.empty()) << c_->lastError;
  }
  // Shows that the last script really ran and did not merely leave failedSQL empty.
  EXPECT_EQ(count("SELECT count(*) FROM pos WHERE n = 2"), 1);
}

}  // namespace
}  // namespace vantel::app
