// The statement-run flows against a real SQLite file: transaction words, the parameter dialog,
// Run in Writing mode and the explain-analyze review.
#include "gui/conn_record.h"
#include "gui/gui_drafts.h"
#include "query_fixture.h"

namespace vantel::app {
namespace {

// Each test posts numeric action codes through the inherited fixture and reads the outcome from
// what the screen hooks recorded, from the history count and from the connection's own fields.
class RunFlowsTest : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    // The hooks capture this and read the members at call time, so a test can change writing,
    // anchor or caret between two posts without installing them again.
    d.screens.writeReview = [this](const std::string& text) { messages.push_back(text); };
    d.screens.writeEnabled = [this] { return writing; };
    d.screens.editorAnchor = [this] { return anchor; };
    d.screens.editorCursor = [this] { return caret; };
    d.screens.analyzeReview = [this](const std::string& text) { reviewed.push_back(text); };
  }

  conn& opened() {
    conn& c = tab(kStatusNew);
    post(c, 1);
    EXPECT_EQ(gui_conn_status(c.slot), kStatusOpen);
    return c;
  }

  // An empty search text matches on the connection key alone, so comparing this count before and
  // after a post shows whether a run was recorded.
  size_t historyCount(const conn& c) {
    return d.history->search(connectionKey(c), "").entries.size();
  }

  // The dialog's Run: the confirmation flag the screens set before posting again.
  void confirm(const conn& c) {
    // g_gui.target follows the slot chosen here, so the slot must be selected before the flag is
    // set.
    gui_conn_use(c.slot);
    g_gui.target->params.confirmed = 1;
  }

  // Both lists only grow during a test; a size check after several posts counts the earlier texts
  // too unless the test clears them.
  std::vector<std::string> messages, reviewed;
  int writing = 0, anchor = 0, caret = 0;
};

TEST_F(RunFlowsTest, TransactionWordsOutsideWritingRunNothing) {
  conn& c = opened();
  size_t before = historyCount(c);
  // The spellings cover a trailing semicolon, a bare word, and lower case with a space before the
  // semicolon.
  for (std::string word : {"COMMIT;", "BEGIN", "rollback ;"}) {
    sql = word;
    messages.clear();
    post(c, 3);
    ASSERT_EQ(messages.size(), 1u) << word;
    EXPECT_EQ(messages[0], "Switch to Writing to use transactions. Nothing ran.");
  }
  EXPECT_EQ(historyCount(c), before);
}

TEST_F(RunFlowsTest, TransactionWordsInWritingModeBecomeTheTransactionActions) {
  conn& c = opened();
  post(c, 33);  // Writing mode on
  // The post changes the connection's mode, while this flag is what the writeEnabled hook reports;
  // the test sets both.
  writing = 1;
  sql = "BEGIN;";
  post(c, 3);
  ASSERT_TRUE(messages.empty()) << messages[0];
  EXPECT_TRUE(c.w->Transaction().first);
  sql = "ROLLBACK;";
  // BEGIN went through action 3 and ROLLBACK goes through 35, so both run actions are shown to
  // recognise transaction words.
  post(c, 35);
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(c.w->Transaction().first);
}

TEST_F(RunFlowsTest, NamedParametersAskThenRunWithTheDialogValues) {
  conn& c = opened();
  size_t before = historyCount(c);
  sql = "SELECT :a, :b";
  post(c, 3);
  gui_conn_use(c.slot);
  ASSERT_EQ(g_gui.target->params.count, 2);
  EXPECT_EQ(g_gui.target->params.action, 3);
  EXPECT_EQ(historyCount(c), before);
  EXPECT_TRUE(messages.empty());

  // Only :a gets a value, so the confirmed run must stop and name :b.
  gui_params_set("a", "x", 0);
  confirm(c);
  post(c, 3);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Fill in a value for :b to run. Nothing was run.");
  EXPECT_EQ(historyCount(c), before);

  gui_conn_use(c.slot);
  // The last argument 1 makes :b NULL, which is why the second cell is checked by its kind and not
  // its text.
  gui_params_set("b", "", 1);
  confirm(c);
  post(c, 3);
  const db::Response& shown = c.snapshots[0][kViewData];
  ASSERT_EQ(shown.Error, "");
  ASSERT_EQ(shown.Rows.size(), 1u);
  EXPECT_EQ(shown.Rows[0][0].Data, "x");
  EXPECT_EQ(shown.Rows[0][1].Kind, db::Kind::Null);

  // The confirmation counted once: the next Run asks again.
  gui_conn_use(c.slot);
  // Zeroing the count first means the 2 seen below comes from a new request, not from the earlier
  // one.
  g_gui.target->params.count = 0;
  post(c, 3);
  gui_conn_use(c.slot);
  EXPECT_EQ(g_gui.target->params.count, 2);
  EXPECT_EQ(g_gui.target->params.confirmed, 0);
}

TEST_F(RunFlowsTest, RunInWritingModeReadsAtOnceAndRefusesScripts) {
  conn& c = opened();
  writing = 1;
  size_t before = historyCount(c);
  sql = "SELECT a FROM t ORDER BY a";
  post(c, 35);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(c.snapshots[0][kViewData].Rows.size(), 2u);
  EXPECT_EQ(historyCount(c), before + 1);

  sql = "DELETE FROM t; DELETE FROM t WHERE a = 1";
  // Anchor 0 and a caret at the end span both statements, so the run receives a script.
  anchor = 0;
  caret = static_cast<int>(sql.size());
  post(c, 35);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Run executes one statement; use Run All for scripts. Nothing was run");
  // Both rows remain, so neither DELETE took effect.
  EXPECT_EQ(count("SELECT count(*) FROM t"), 2);
}

TEST_F(RunFlowsTest, ExplainAnalyzeReviewChecksTheStatement) {
  conn& c = opened();
  // A known earlier statement makes it visible that the refused review leaves analyzeSQL alone.
  c.analyzeSQL = "SELECT 1";
  sql = "SELECT * FROM t FOR UPDATE";
  post(c, 115);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(
      messages[0],
      "Explain analyze needs a plain read: no writes, locking or ANALYZE inside the statement");
  EXPECT_EQ(c.analyzeSQL, "SELECT 1");
  EXPECT_TRUE(reviewed.empty());

  sql = "SELECT a FROM t";
  post(c, 115);
  // The one message is still the earlier refusal; the accepted statement adds none.
  EXPECT_EQ(messages.size(), 1u);
  ASSERT_EQ(reviewed.size(), 1u);
  EXPECT_EQ(reviewed[0], "SELECT a FROM t");
  EXPECT_EQ(c.analyzeSQL, "SELECT a FROM t");
}

}  // namespace
}  // namespace vantel::app
