// The structure draft of a table tab as the driver fills it and the user edits it in the main
// frame: change counting, the bar's chips and gates, the plan hand-over, review and apply.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_explorer.h"
#include "gui/gui_structure.h"
#include "shell_fixture.h"

namespace vantel::testing {
namespace {

class Structure : public ShellApp {
 protected:
  void SetUp() override {
    ShellApp::SetUp();
    hob_get_theme(ctx_)->motion = 0;
    c_ = g_gui.target;
    gui_request_finish();
    (void)gui_take_action();
    c_->modal[GUI_MODAL_OPEN_CONN] = 0;
    gui_tables_reset(20);  // a catalog of that many tables
    gui_write_state(1);
    Frames(8);  // the dock lays its panels out
  }
  // Shows a table tab of catalog table `table` in its Columns view.
  int ShowTable(int table, const char* name) {
    int tab = gui_table_tab_open(ctx_, table);
    gui_result_tab(tab, 1);
    gui_data_reset(2, 0);  // the Columns view's list: one row per column
    gui_column_set(0, "column", "TEXT", "NO");
    gui_column_set(1, "type", "TEXT", "NO");
    gui_result("main", name, "", "", 0, 1, 2);
    gui_copy_text(c_->tabs[tab].title, sizeof(c_->tabs[tab].title), name);
    c_->results.view = 1;
    c_->results.catalog_table = table;
    c_->busy = c_->loading = 0;
    return tab;
  }
  // The driver's load of "orders": id (primary key), name, note with a default; one index.
  void Load(int tab) {
    gui_structure_reset(tab, 3, 1, "orders", "", "");
    gui_structure_column_set(0, "id", "INTEGER", "", 1, 1, "");
    gui_structure_column_set(1, "name", "TEXT", "", 0, 0, "");
    gui_structure_column_set(2, "note", "TEXT", "'none'", 0, 0, "");
    gui_structure_index_set(0, "orders_name", "name", 0, "");
    gui_structure_loaded();
    c_->busy = c_->loading = 0;
  }
  // Clicks the last drawn text of that content; false when it was not drawn.
  bool Click(const std::string& text, bool first = false) {
    Frame();
    const hob_tap_item* t = first ? Tap(text) : TapLast(text);
    if (!t) return false;
    float x = t->x + t->w / 2, y = t->y + t->h / 2;
    gui_test_mouse_move(ctx_, x, y);
    Frame();
    gui_test_mouse_button(ctx_, 0, 1);
    Frame();
    gui_test_mouse_button(ctx_, 0, 0);
    Frame();
    return true;
  }
  gui_conn* c_ = nullptr;
};

TEST_F(Structure, ChangesAreCountedPerRowAndShownAsAChip) {
  struct Case {
    const char* what;
    std::function<void()> edit;
    int count;
    const char* chip;
  } cases[] = {
      {"nothing", [] {}, 0, "Structure draft: no changes"},
      {"new column removed again",
       [] {
         gui_structure_add_column();
         gui_structure_remove(0, 3);
       },
       0, "Structure draft: no changes"},
      {"NOT NULL alone", [] { gui_structure_toggle(0, 1, 2); }, 1, "Structure draft: 1 change"},
      {"rename and retype of one column",
       [] {
         gui_structure_edit_column(1, 0, "title");
         gui_structure_edit_column(1, 1, "VARCHAR(80)");
       },
       1, "Structure draft: 1 change"},
      {"dropped loaded column", [] { gui_structure_toggle(0, 2, 1); }, 1,
       "Structure draft: 1 change"},
      {"dropped and kept again",
       [] {
         gui_structure_toggle(0, 2, 1);
         gui_structure_toggle(0, 2, 1);
       },
       0, "Structure draft: no changes"},
      {"new plus dropped index",
       [] {
         gui_structure_add_index();
         gui_structure_toggle(1, 0, 1);
       },
       2, "Structure draft: 2 changes"},
  };
  int tab = ShowTable(4, "orders");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Load(tab);
    k.edit();
    EXPECT_EQ(gui_structure_change_count(), k.count);
    Frame();
    EXPECT_TRUE(TapHas(k.chip));
  }
}

// A default longer than the row holds locks its row: the note shows, edits are refused and the
// row stays as loaded; text and flag getters past the count answer "" and 0.
TEST_F(Structure, CutValuesLockTheirRow) {
  int tab = ShowTable(4, "orders");
  gui_structure_reset(tab, 2, 0, "orders", "", "");
  gui_structure_column_set(0, "id", "INTEGER", "", 1, 1, "");
  gui_structure_column_set(1, "body", "TEXT", std::string(300, 'x').c_str(), 0, 0, "");
  gui_structure_column_set(2, "ignored", "TEXT", "", 0, 0, "");  // past the loaded count
  gui_structure_loaded();
  ASSERT_EQ(gui_structure_count(0), 2);
  EXPECT_EQ(strlen(gui_structure_text(0, 1, 2)), 255u);
  gui_structure_edit_column(1, 0, "renamed");
  gui_structure_toggle(0, 1, 2);
  gui_structure_toggle(0, 1, 1);
  EXPECT_STREQ(gui_structure_text(0, 1, 0), "body");
  EXPECT_EQ(gui_structure_flag(0, 1, 2), 0);
  EXPECT_EQ(gui_structure_flag(0, 1, 1), 0);
  EXPECT_EQ(gui_structure_change_count(), 0);
  EXPECT_STREQ(gui_structure_text(0, 2, 0), "");
  EXPECT_EQ(gui_structure_flag(0, 2, 0), 0);
  EXPECT_STREQ(gui_structure_text(1, 0, 0), "");
  Frame();
  EXPECT_TRUE(TapContains("value too long "));
  EXPECT_TRUE(TapHas("Primary key"));
}

// Review & commit posts review_structure only in Writing mode, without an open transaction,
// with a change and without an SQL error; the reason shows under the bar.
TEST_F(Structure, ReviewAndCommitIsGated) {
  struct Case {
    bool writing, tx, sql_error, change;
    bool posts;
    const char* line;
  } cases[] = {
      {false, false, false, true, false,
       "Read-only: switch to Writing to commit. The draft is kept."},
      {true, true, false, true, false,
       "Commit or roll back the open transaction first. The draft is kept."},
      {true, false, true, true, false, "near \"ALTER\": syntax error"},
      {true, false, false, false, false, nullptr},
      {true, false, false, true, true, nullptr},
  };
  int tab = ShowTable(4, "orders");
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.writing << k.tx << k.sql_error << k.change);
    Load(tab);
    gui_write_state(k.writing);
    gui_tx_state(k.tx);
    if (k.change) gui_structure_toggle(0, 1, 2);
    (void)gui_structure_take_plan();
    gui_structure_sql("ALTER TABLE orders ...", k.sql_error ? "near \"ALTER\": syntax error" : "");
    ASSERT_TRUE(Click("Review & commit"));
    EXPECT_EQ(gui_take_action(), k.posts ? 66 : 0);
    if (k.line) {
      EXPECT_TRUE(TapHas(k.line));
    }
    c_->busy = c_->loading = 0;
  }
  // The driver's plan opens the write review; its approve posts apply_structure.
  gui_structure_review("ALTER TABLE orders ALTER COLUMN name SET NOT NULL;", "Alter orders", "", "",
                       "");
  ASSERT_EQ(c_->write.review_open, 1);
  EXPECT_EQ(c_->write.kind, GUI_REVIEW_STRUCTURE);
  Frames(40);
  ASSERT_TRUE(Click("Execute and commit"));
  EXPECT_EQ(gui_take_action(), 67);
  // A planning error stays in the draft and opens nothing.
  gui_structure_review("", "", "", "", "cannot drop the only column");
  EXPECT_EQ(c_->write.review_open, 0);
  EXPECT_STREQ(gui_structure_error(), "cannot drop the only column");
}

// The driver takes the plan once per edit, and never while the structure is still loading.
TEST_F(Structure, ThePlanIsTakenOncePerEdit) {
  int tab = ShowTable(3, "items");
  gui_structure_open();
  EXPECT_EQ(gui_take_action(), 65);
  EXPECT_EQ(gui_structure_draft_tab(), tab);
  gui_structure_add_column();
  EXPECT_EQ(gui_structure_take_plan(), 0);  // loading
  Load(tab);
  EXPECT_EQ(gui_structure_take_plan(), tab);
  EXPECT_EQ(gui_structure_take_plan(), 0);
  gui_structure_edit_column(1, 2, "'x'");
  EXPECT_EQ(gui_structure_take_plan(), tab);
  EXPECT_EQ(gui_structure_take_plan(), 0);
}

// A draft in one table tab: the other tab says so and offers no second draft; SQL Server never.
TEST_F(Structure, OneDraftPerConnection) {
  int a = ShowTable(2, "a");
  Load(a);
  int b = ShowTable(3, "b");
  ASSERT_NE(a, b);
  Frame();
  EXPECT_TRUE(TapHas("Structure draft open in another table tab"));
  EXPECT_EQ(gui_command_enabled(GUI_COMMAND_EDIT_STRUCTURE), 0);
  ASSERT_TRUE(Click("Edit structure"));
  EXPECT_EQ(gui_take_action(), 0);
  EXPECT_EQ(gui_structure_draft_tab(), a);
  gui_structure_discard();
  c_->dialect = 3;
  EXPECT_EQ(gui_command_enabled(GUI_COMMAND_EDIT_STRUCTURE), 0);
  ASSERT_TRUE(Click("Edit structure"));
  EXPECT_EQ(gui_take_action(), 0);
  c_->dialect = 0;
  EXPECT_EQ(gui_command_enabled(GUI_COMMAND_EDIT_STRUCTURE), 1);
  ASSERT_TRUE(Click("Edit structure"));
  EXPECT_EQ(gui_take_action(), 65);
  EXPECT_EQ(gui_structure_draft_tab(), b);
}

TEST_F(Structure, NewColumnsTakeTheDialectsText) {
  struct Case {
    int dialect;
    const char* type;
  } cases[] = {{0, "text"}, {1, "text"}, {2, "varchar(255)"}, {3, "NVARCHAR(255)"}};
  int tab = ShowTable(4, "orders");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dialect);
    c_->dialect = k.dialect;
    Load(tab);
    ASSERT_TRUE(Click("Column", true));
    ASSERT_EQ(gui_structure_count(0), 4);
    EXPECT_STREQ(gui_structure_text(0, 3, 0), "new_column_4");
    EXPECT_STREQ(gui_structure_text(0, 3, 1), k.type);
    EXPECT_EQ(gui_structure_flag(0, 3, 0), -1);
    ASSERT_TRUE(Click("Index"));
    EXPECT_STREQ(gui_structure_text(1, 1, 0), "new_index_2");
    EXPECT_STREQ(gui_structure_text(1, 1, 1), "id");
  }
}

// A successful apply closes the draft, shows its message on that tab and reloads it once; a
// failure keeps the draft and shows the error under the bar.
TEST_F(Structure, DoneShowsOnItsTabAndReloadsOnce) {
  int tab = ShowTable(4, "orders");
  Load(tab);
  gui_structure_toggle(0, 1, 2);
  gui_structure_done(0, "NOT NULL failed: rows hold NULL");
  EXPECT_EQ(gui_structure_draft_tab(), tab);
  Frame();
  EXPECT_TRUE(TapHas("NOT NULL failed: rows hold NULL"));
  gui_structure_done(1, "Altered orders: 1 change");
  EXPECT_EQ(gui_structure_draft_tab(), 0);
  Frame();
  EXPECT_EQ(gui_take_action(), 4);  // load_columns: the Columns view reloads
  EXPECT_TRUE(TapHas("Altered orders: 1 change"));
  c_->busy = c_->loading = 0;
  Frames(2);
  EXPECT_EQ(gui_take_action(), 0);
  EXPECT_TRUE(TapHas("Altered orders: 1 change"));
}

// A load error, or a table past the editor's rows, opens no draft and shows on the tab that
// asked until the next open.
TEST_F(Structure, LoadErrorsReachTheUser) {
  const char* too_big =
      "This table has more columns or indexes than the structure editor shows (400 columns, 64 "
      "indexes). Use hand-written ALTER TABLE.";
  struct Case {
    int columns, indexes;
    const char* error;
    const char* shown;
  } cases[] = {{3, 1, "permission denied for table orders", "permission denied for table orders"},
               {401, 0, "", too_big},
               {10, 65, "", too_big}};
  int tab = ShowTable(4, "orders");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.shown);
    gui_structure_reset(tab, k.columns, k.indexes, "orders", "", k.error);
    EXPECT_EQ(gui_structure_draft_tab(), 0);
    Frame();
    EXPECT_TRUE(TapHas(k.shown));
    gui_structure_open();
    (void)gui_take_action();
    c_->busy = c_->loading = 0;
    Frame();
    EXPECT_FALSE(TapHas(k.shown));
    gui_structure_discard();
  }
}

// "Edit structure of this table" opens the editor once the tab shows its Columns view and the
// connection is idle.
TEST_F(Structure, TheCommandOpensTheEditor) {
  int tab = ShowTable(4, "orders");
  c_->results.view = 0;
  c_->tabs[tab].table_view = 0;
  gui_command_run(ctx_, GUI_COMMAND_EDIT_STRUCTURE);
  EXPECT_EQ(c_->results.view, 1);
  EXPECT_EQ(gui_take_action(), 4);  // the Columns view loads first
  Frame();
  EXPECT_EQ(gui_take_action(), 0);  // busy: the request waits
  gui_request_finish();
  c_->busy = c_->loading = 0;
  Frame();
  EXPECT_EQ(gui_take_action(), 65);
  EXPECT_EQ(gui_structure_draft_tab(), tab);
  Frame();
  EXPECT_TRUE(TapHas("Loading the table's columns and indexes..."));
}

TEST_F(Structure, PickNeighbour) {
  const int ids[] = {3, 5, 8};
  struct Case {
    int count, id, want;
  } cases[] = {{3, 5, 3}, {3, 3, 5}, {3, 8, 5}, {3, 7, -1}, {1, 3, -1}, {0, 3, -1}};
  for (const Case& k : cases) EXPECT_EQ(gui_pick_neighbour(ids, k.count, k.id), k.want) << k.id;
}

}  // namespace
}  // namespace vantel::testing
