// The edges of pending edits that refuse rather than cut: deletion marks past the first 1,000
// rows of a load, and values that would pass 65,535 bytes in the cell edit box.
#include <string>
#include <vector>

#include "gui/gui_edits.h"
#include "gui_fixture.h"

namespace vantel::testing {
namespace {

class EditLimits : public GuiApp {
 protected:
  void SetUp() override {
    GuiApp::SetUp();
    c_ = g_gui.target;
    gui_request_finish();
    (void)gui_take_action();
    int tab = gui_table_tab_open(ctx_, 5);
    gui_result_tab(tab, 0);
  }
  // A table page of one text column; row r holds value(r).
  template <typename Value>
  void Load(int rows, Value value) {
    gui_data_reset(1, 0);
    gui_column_set(0, "v", "TEXT", "YES");
    std::string texts;
    std::vector<int32_t> offsets, kinds, zero(static_cast<size_t>(rows), 0);
    for (int r = 0; r < rows; ++r) {
      offsets.push_back(static_cast<int32_t>(texts.size()));
      texts += value(r);
      texts.push_back('\0');
      kinds.push_back(4);
    }
    gui_rows_append(rows);
    gui_cells_set(0, rows, texts.data(), static_cast<int64_t>(texts.size()), offsets.data(),
                  kinds.data(), zero.data(), zero.data());
    gui_result("main", "orders", "", "", 0, 1, 2);
    gui_table_key("v");
    gui_write_state(1);
  }
  void Select(int from, int to) {
    c_->results.anchor_row = from;
    c_->results.cur_row = to;
  }

  gui_conn* c_ = nullptr;
};

// Rows 998 to 1,002 selected: the two within the first 1,000 are marked, the rest refused with
// a message; a row past them alone is refused too, and no mark is dropped.
TEST_F(EditLimits, MarksPastTheFirstThousandRowsAreRefused) {
  Load(1005, [](int r) { return std::to_string(r); });
  const char* refused = "Only the first 1,000 rows of a load can be marked for deletion.";
  Select(998, 1002);
  gui_rows_delete(ctx_);
  EXPECT_EQ(gui_edit_delete_count(), 2);
  EXPECT_EQ(gui_edit_deleted(0), 998);
  EXPECT_EQ(gui_edit_deleted(1), 999);
  EXPECT_STREQ(gui_edit_status(), refused);
  Select(1003, 1003);
  gui_rows_delete(ctx_);
  EXPECT_EQ(gui_edit_delete_count(), 2);
  EXPECT_STREQ(gui_edit_status(), refused);
  Select(5, 5);
  gui_rows_delete(ctx_);
  EXPECT_EQ(gui_edit_delete_count(), 3);
  EXPECT_STREQ(gui_edit_status(), "");
}

// A value longer than the box, or one that would pass 65,535 bytes once escaped again, is
// refused with the same message and never kept cut.
TEST_F(EditLimits, EditBoxValuesPastTheLimitAreRefused) {
  const char* too_long = "Too long to edit here. Use the SQL scratchpad.";
  Load(2, [](int r) { return r ? std::string(70000, 'x') : std::string("short"); });
  gui_cell_edit_open(ctx_, 1, 0);
  EXPECT_EQ(gui_cell_edit_is_open(), 0);
  EXPECT_STREQ(gui_edit_status(), too_long);

  struct Case {
    size_t backslashes;  // each is kept as two bytes
    bool kept;
  } cases[] = {{32767, true}, {32768, false}, {40000, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.backslashes);
    gui_edits_reset();
    gui_cell_edit_open(ctx_, 0, 0);
    ASSERT_EQ(gui_cell_edit_is_open(), 1);
    ASSERT_EQ(gui_cell_edit_literal(), 0);
    std::string typed(k.backslashes, '\\');
    snprintf(gui_cell_edit_text(), GUI_EDIT_TEXT, "%s", typed.c_str());
    gui_cell_edit_commit(1);
    EXPECT_EQ(gui_pending_edits(), k.kept ? 1 : 0);
    EXPECT_STREQ(gui_edit_status(), k.kept ? "" : too_long);
    if (k.kept) {
      EXPECT_EQ(strlen(gui_edit_value(0)), 2 * k.backslashes);
    }
  }
}

}  // namespace
}  // namespace vantel::testing
