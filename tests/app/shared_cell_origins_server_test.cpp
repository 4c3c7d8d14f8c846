// A cell the user shares with the agent is masked by the table column it comes from, on
// PostgreSQL and MariaDB through the production dispatch, worker and completion. The column's
// origin is named when the cell is shared, not when its rows are read: an ordinary Run reads
// nothing but its statement. Inside an open PostgreSQL transaction the origin is not looked up
// (a failed read would end the transaction), so the cell counts as unknown and is masked under
// any rule, and the transaction stays open.
#include <string>

#include "dbclient/core/session.h"
#include "dbclient/server_fixture.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_agent.h"
#include "query_fixture.h"

namespace vantel::app {
namespace {

using db::testing::RawExec;
using db::testing::Unique;

struct Engine {
  const char* env;
  const char* name;
};

class SharedCellOriginsTest : public QueryCompletionTest,
                              public ::testing::WithParamInterface<Engine> {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    VANTEL_REQUIRE_SERVER(url, GetParam().env);
    url_ = url;
    ASSERT_TRUE(RawExec(
        url_, "CREATE TABLE " + t_ + " (id INT PRIMARY KEY, name VARCHAR(40), email VARCHAR(80))"));
    ASSERT_TRUE(RawExec(url_, "INSERT INTO " + t_ + " VALUES (1, 'Ann', 'ann@example.com')"));
    ASSERT_TRUE(RawExec(url_, "CREATE VIEW " + v_ + " AS SELECT id AS k, name AS who FROM " + t_));
    c_ = &tab(kStatusNew);
    file = url_;
    post(*c_, GUI_ACTION_OPEN_CONNECTION);
    ASSERT_EQ(gui_conn_status(c_->slot), kStatusOpen);
    c_->ws.AgentMask = "*email*";
  }
  void TearDown() override {
    if (!url_.empty()) {
      (void)RawExec(url_, "DROP VIEW " + v_);
      (void)RawExec(url_, "DROP TABLE " + t_);
    }
    QueryCompletionTest::TearDown();
  }

  bool postgres() const { return std::string_view(GetParam().name) == "PostgreSQL"; }

  void posted(int code) {
    gui_conn_use(c_->slot);
    g_gui.target->busy = 1;
    post(*c_, code);
    gui_conn_use(c_->slot);
  }
  void run(const std::string& statement) {
    sql = statement;
    posted(GUI_ACTION_RUN_STATEMENT);
    ASSERT_EQ(c_->snapshots[0][kViewData].Error, "") << statement;
  }
  // The selected cell a question carries when the user shares row `row`, column `column` of
  // the Data view: the panel's send (13) with its context shared.
  std::string shared(int row, int column) {
    gui_conn_use(c_->slot);
    gui_slot(c_->slot)->agent.share = 1;
    d.screens.selectedRow = [row] { return row; };
    d.screens.selectedColumn = [column] { return column; };
    gui_agent_question("What is this?");
    post(*c_, GUI_ACTION_AGENT_PROMPT);
    return c_->preparedContext.SelectedCell;
  }
  static bool masked(const std::string& cell) { return cell.ends_with(": [masked]"); }
  uint64_t reads() const { return c_->w->session()->reads(); }

  std::string url_;
  const std::string t_ = Unique("shared_people");
  const std::string v_ = t_ + "_v";
  conn* c_ = nullptr;
};

TEST_P(SharedCellOriginsTest, ARunReadsOnlyItsStatementAndASharedCellIsMaskedByItsOrigin) {
  const uint64_t before = reads();
  run("SELECT email AS contact, name AS who, lower(name) AS low FROM " + t_ + " ORDER BY id");
  // The statement alone: no catalog read names the columns' origins.
  EXPECT_EQ(reads() - before, 1u);
  EXPECT_EQ(c_->snapshots[0][kViewData].Rows.at(0).at(0).Data, "ann@example.com");

  const uint64_t ran = reads();
  const std::string contact = shared(0, 0);
  EXPECT_TRUE(contact.starts_with("contact (")) << contact;
  EXPECT_TRUE(masked(contact)) << contact;
  // Sharing it read the names, on the tab's worker.
  EXPECT_GT(reads(), ran);
  const std::string who = shared(0, 1);
  EXPECT_TRUE(who.ends_with(": Ann")) << who;
  EXPECT_TRUE(shared(0, 2).ends_with(": ann")) << shared(0, 2);

  // A view's column may carry any column the statement reads: masked under any rule.
  run("SELECT k, who FROM " + v_ + " ORDER BY k");
  EXPECT_TRUE(masked(shared(0, 1))) << shared(0, 1);
}

TEST_P(SharedCellOriginsTest, InsideAnOpenTransactionTheCellIsMaskedUnlessItsOriginIsNamed) {
  posted(GUI_ACTION_TOGGLE_WRITE_MODE);
  ASSERT_EQ(gui_write_enabled(), 1);
  posted(GUI_ACTION_BEGIN_TRANSACTION);
  ASSERT_TRUE(c_->w->Transaction().first);
  run("SELECT email AS contact, name AS who FROM " + t_ + " ORDER BY id");
  ASSERT_EQ(c_->snapshots[0][kViewData].Status, "in transaction");
  const uint64_t writerReads = c_->w->writer()->reads();
  const std::string who = shared(0, 1);
  EXPECT_TRUE(masked(shared(0, 0))) << shared(0, 0);
  if (postgres()) {
    // Not looked up inside the transaction: its origin is unknown.
    EXPECT_TRUE(masked(who)) << who;
    EXPECT_EQ(c_->w->writer()->reads(), writerReads);
  } else {
    EXPECT_TRUE(who.ends_with(": Ann")) << who;
  }
  EXPECT_TRUE(c_->w->Transaction().first);
  g_gui.target->write.review_open = 0;
  posted(GUI_ACTION_ROLLBACK_TRANSACTION);
}

INSTANTIATE_TEST_SUITE_P(Engines, SharedCellOriginsTest,
                         ::testing::Values(Engine{"VANTEL_TEST_PG_URL", "PostgreSQL"},
                                           Engine{"VANTEL_TEST_MARIADB_URL", "MariaDB"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantel::app
