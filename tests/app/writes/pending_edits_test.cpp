// Pending grid edits on a real SQLite table browsed through the driver: values typed back, the
// limits, deletion marks and their undo, the summary, and the page guard of browse_table.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>

#include "dbclient/sql/text.h"
#include "query_fixture.h"

namespace vantel::app {
namespace {

// Builds a ten-row SQLite table, opens it in a table tab with writing on, and leaves the loaded
// page ready for edits. Tests then call the gui_edit_* and gui_rows_* functions directly and read
// back counts, values and status texts; nothing here commits, so the file keeps its rows. The
// gui_* calls take no connection, so the fixture selects its slot with gui_conn_use before using
// them. Loaded rows count up from 0, while new rows count down from -1.
class PendingEditsTest : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    useScreenTabs();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string sql = "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, note TEXT);";
    // Row i holds id i and name "n<i>", so a row number doubles as its id; note is 'x' on even
    // rows and NULL on odd ones, which gives the NULL tests both kinds.
    for (int i = 0; i < 10; ++i)
      sql += "INSERT INTO items VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "', " +
             (i % 2 ? "NULL" : "'x'") + ");";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // The table has to exist before action 1 is posted, because its index is looked up in the
    // table list read right after that.
    c_ = &tab();
    post(*c_, 1);
    int index = -1;
    for (size_t i = 0; i < c_->tables.size(); ++i)
      if (c_->tables[i] == "items") index = static_cast<int>(i);
    ASSERT_GE(index, 0);
    gui_conn_use(c_->slot);
    int t = gui_table_tab_open(nullptr, index);
    ASSERT_GE(t, 1);
    gui_result_tab(t, 0);
    gui_write_state(1);
    browse();
    gui_conn_use(c_->slot);
    g_ = gui_slot(c_->slot);
    // The tests rely on rows 0 to 9 being loaded and on "id" being known as the key, so a bad
    // setup stops here.
    ASSERT_EQ(g_->results.loaded_rows, 10);
    ASSERT_STREQ(g_->tabs[g_->active_tab].extra.table_key, "id");
  }
  void TearDown() override {
    gui_conn_use(-1);
    QueryCompletionTest::TearDown();
  }
  // Browses the active table tab as the Results panel posts it.
  void browse() {
    gui_conn_use(c_->slot);
    gui_post_action(2);
    // Taking the action back as 2 shows that the page guard let it through. With edits pending it
    // would come back as 0, so browse() is for a grid without edits.
    ASSERT_EQ(gui_take_action(), 2);
    post(*c_, 2);
    gui_conn_use(c_->slot);
  }
  // Selects visible rows from..to (the anchor at from).
  void select(int from, int to) {
    g_->results.anchor_row = from;
    g_->results.cur_row = to;
  }
  std::string summary() {
    char out[192];
    gui_edit_summary(out);
    return out;
  }

  conn* c_ = nullptr;
  gui_conn* g_ = nullptr;
};

TEST_F(PendingEditsTest, LoadedValuesTypedBackLeaveNothing) {
  gui_edit_set(2, 1, 0, "changed");
  EXPECT_EQ(gui_pending_edits(), 1);
  gui_edit_set(2, 1, 0, "n2");  // the loaded value again
  EXPECT_EQ(gui_pending_edits(), 0);
  gui_edit_set(1, 2, 1, "");  // NULL on a loaded NULL
  EXPECT_EQ(gui_pending_edits(), 0);
  gui_edit_set(0, 2, 1, "");  // NULL on 'x' is an edit
  EXPECT_EQ(gui_edit_count(), 1);
  EXPECT_EQ(gui_edit_null(0), 1);
  EXPECT_STREQ(gui_edit_value(0), "");
}

TEST_F(PendingEditsTest, CellsAndNewRowsStopAtTheirLimits) {
  for (int i = 0; i < 100; ++i) gui_rows_add(nullptr);
  EXPECT_STREQ(gui_edit_status(), "");
  gui_rows_add(nullptr);
  EXPECT_EQ(gui_edit_new_rows(), 100);
  EXPECT_STREQ(gui_edit_status(), "At most 100 new rows per commit; commit or discard some first.");
  // Three cells per new row: i = 0 to 2 fill row -1, and i = 255 is row -86, column 0.
  for (int i = 0; i < 256; ++i) gui_edit_set(-1 - i / 3, i % 3, 0, "v");
  EXPECT_EQ(gui_edit_count(), 256);
  // Cell 257 is row -86, column 1: a row that exists and a cell not yet set, so only the cell
  // limit can refuse it.
  gui_edit_set(-1 - 256 / 3, 256 % 3, 0, "v");
  EXPECT_EQ(gui_edit_count(), 256);
  EXPECT_STREQ(gui_edit_status(), "At most 256 pending cells; commit or discard some first.");
  // Replacing a value needs no further cell, and the successful edit also clears the refusal's
  // status.
  gui_edit_set(-1, 0, 0, "again");  // one of the 256 is still editable
  EXPECT_STREQ(gui_edit_value(gui_edit_find(-1, 0)), "again");
  EXPECT_STREQ(gui_edit_status(), "");
}

TEST_F(PendingEditsTest, DeletionMarksToggleAsABatchAndUndoAsOne) {
  struct Case {
    const char* name;
    std::vector<int> marked;  // before Ctrl+Delete on rows 3 to 7
    int marked_after;
    int after_undo;
  } cases[] = {
      {"all marked: unmark five", {3, 4, 5, 6, 7}, 0, 0},
      {"row 5 marked: mark the other four", {5}, 5, 1},
  };
  // With every selected row marked, the batch unmarks them all, and undo leaves the count at 0.
  // With only row 5 marked, the batch adds 3, 4, 6 and 7, and undo takes back just those four.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    gui_edits_reset();
    for (int row : k.marked) {
      select(row, row);
      gui_rows_delete(nullptr);
    }
    select(3, 7);
    gui_rows_delete(nullptr);
    EXPECT_EQ(gui_edit_delete_count(), k.marked_after);
    gui_edit_undo_last();
    EXPECT_EQ(gui_edit_delete_count(), k.after_undo);
    if (k.after_undo == 1) {
      EXPECT_EQ(gui_edit_deleted(0), 5);
    }
  }
  // Marked out of order, listed ascending.
  gui_edits_reset();
  // Each row is marked by a call of its own, so the order of marking differs from the order of the
  // rows.
  for (int row : {8, 2, 6}) {
    select(row, row);
    gui_rows_delete(nullptr);
  }
  EXPECT_EQ(gui_edit_deleted(0), 2);
  EXPECT_EQ(gui_edit_deleted(1), 6);
  EXPECT_EQ(gui_edit_deleted(2), 8);
  // An index past the last mark yields -1.
  EXPECT_EQ(gui_edit_deleted(3), -1);
}

TEST_F(PendingEditsTest, SummaryCountsEditsOfKeptLoadedRowsOnly) {
  gui_edit_set(0, 1, 0, "a");
  gui_edit_set(0, 2, 0, "b");
  gui_edit_set(1, 1, 0, "c");
  gui_rows_add(nullptr);
  gui_edit_set(-1, 1, 0, "new");  // counts in the total, not in the first part
  for (int row : {4, 5}) {
    select(row, row);
    gui_rows_delete(nullptr);
  }
  EXPECT_EQ(summary(), "3 pending edits in 2 rows, 1 new row, 2 rows to delete / not written yet");
  // Four cells (three in loaded rows, one in the new row), one new row and two deletions make 7.
  EXPECT_EQ(gui_pending_edits(), 4 + 1 + 2);
  gui_edits_reset();
  select(9, 9);
  gui_rows_delete(nullptr);
  EXPECT_EQ(summary(), "1 row to delete / not written yet");
}

TEST_F(PendingEditsTest, BrowsingWithEditsPutsTheSnapshotBack) {
  gui_tab_slot* t = &g_->tabs[g_->active_tab];
  // Set before the first edit so that the snapshot holds it; the refused browse must bring back
  // this filter and not an empty one.
  snprintf(t->applied_where, sizeof(t->applied_where), "id < 100");
  int dataset = static_cast<int>(g_->results.dataset_id);
  gui_edit_set(3, 1, 0, "kept");
  EXPECT_EQ(gui_edit_dataset(), dataset);
  EXPECT_EQ(gui_edit_tab(), g_->active_tab);
  t->page = 4;
  t->sort_col = 2;
  t->sort_desc = 1;
  snprintf(t->applied_where, sizeof(t->applied_where), "id > 5");
  gui_post_action(2);
  // The refused action is dropped, not kept for later: there is nothing to take.
  EXPECT_EQ(gui_take_action(), 0);
  EXPECT_STREQ(gui_edit_status(),
               "Commit or discard pending changes before paging, sorting, filtering or "
               "refreshing this table.");
  EXPECT_EQ(t->page, 0);
  EXPECT_EQ(t->sort_col, 0);
  EXPECT_EQ(t->sort_desc, 0);
  EXPECT_STREQ(t->applied_where, "id < 100");
  EXPECT_EQ(gui_pending_edits(), 1);
}

// Escaped display texts open in the cell edit box and the inline editor and, kept unchanged,
// record nothing; in either backslash mode.
TEST_F(PendingEditsTest, DisplayTextsKeptUnchangedRecordNoEdit) {
  // The fixed seed gives the same 2000 texts on each run.
  std::mt19937 rng(42);
  int literal = 0;
  for (int i = 0; i < 2000; ++i) {
    std::string x(rng() % 24, '\0');
    // About three bytes in four are ASCII, control characters included; the rest span all 256
    // values, so invalid UTF-8 turns up too.
    for (char& b : x) b = static_cast<char>(rng() % 4 ? rng() % 0x80 : rng() % 0x100);
    // A real backslash followed by n, which must not be confused with an escaped newline.
    if (i % 5 == 0) x += "\\n";
    std::string shown = db::DisplayText(x);
    gui_cell_store(0, 1, shown.c_str(), 4, 0, static_cast<int>(x.size()));
    gui_cell_edit_open(nullptr, 0, 1);
    ASSERT_TRUE(gui_cell_edit_is_open()) << shown;
    literal += gui_cell_edit_literal();
    gui_cell_edit_commit(1);
    ASSERT_EQ(gui_pending_edits(), 0) << shown;
    ASSERT_TRUE(gui_cell_value_edit_begin(nullptr, 0, 1));
    gui_edit_set(0, 1, 0, g_->inline_edit.text);
    ASSERT_EQ(gui_pending_edits(), 0) << shown;
  }
  // Both backslash modes must have come up often among the 2000 texts, or the loop would have
  // tested only one of them.
  EXPECT_GT(literal, 100);
  EXPECT_LT(literal, 1900);

  struct Case {
    const char* shown;
    const char* opens;  // null: not checked
    const char* typed;  // null: kept as opened
    const char* kept;
  } cases[] = {
      {"a\\\\nb", "a\\nb", nullptr, nullptr}, {"a\\nb", "a\nb", nullptr, nullptr},
      {"x", nullptr, "a\nb", "a\\nb"},        {"x", nullptr, "C:\\temp", "C:\\\\temp"},
      {"\\x01", "\\x01", "\\x01z", "\\x01z"},
  };
  // In the first case two backslashes and n open as one backslash and n; in the second, one
  // backslash and n open as a real newline. Typed text is escaped on the way back, so C:\temp is
  // kept with its backslash doubled. The \x01 text opens with its escape as written, and there the
  // backslash stays single.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.shown);
    gui_edits_reset();
    gui_cell_store(0, 1, k.shown, 4, 0, 4);
    gui_cell_edit_open(nullptr, 0, 1);
    if (k.opens) {
      EXPECT_STREQ(gui_cell_edit_text(), k.opens);
    }
    if (k.typed) snprintf(gui_cell_edit_text(), GUI_EDIT_TEXT, "%s", k.typed);
    gui_cell_edit_commit(1);
    if (k.kept) {
      EXPECT_STREQ(gui_edit_value(gui_edit_find(0, 1)), k.kept);
    } else {
      EXPECT_EQ(gui_pending_edits(), 0);
    }
  }
}

}  // namespace
}  // namespace vantel::app
