// The referenced row of a key cell: the lookup started by Inspect, its answer in the popup,
// stale and cancelled lookups, the filtered open, and Open referenced table from the Keys view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/gui_action_codes.h"
#include "gui/gui_explorer.h"
#include "gui/gui_results.h"
#include "shell_fixture.h"
#include "test_env.h"

namespace vantel::testing {
namespace {

// Shows a small orders result whose second column refers to customers. Tests start a lookup with
// Inspect and play the driver's part with Answer, so they decide what happens in between.
class ReferencePreview : public ShellApp {
 protected:
  void SetUp() override {
    ShellApp::SetUp();
    gui_conn_set(0, "shop", 0, 1, "");
    gui_conn_set_database("shop");
    c_ = g_gui.target;
    c_->modal[GUI_MODAL_OPEN_CONN] = 0;
    gui_tables_reset(2);
    // customers is table 0 and orders table 1; later checks use these indexes.
    gui_table_set(0, "customers");
    gui_table_identity(0, "", "customers");
    gui_table_set(1, "orders");
    gui_table_identity(1, "", "orders");
    gui_catalog_changed();
    Orders(5, false);
    Frames(4);
  }
  // Orders(id, customer_id) with customer_id a foreign key; the last cell clipped when asked.
  void Orders(int dataset, bool clipped) {
    // The dataset number identifies the result. Loading the same rows under another number is what
    // makes a running lookup stale.
    gui_dataset_begin(dataset, 1, 0);
    gui_data_reset(2, 0);
    gui_column_set(0, "id", "INTEGER", "NO");
    gui_column_set(1, "customer_id", "INTEGER", "YES");
    gui_column_reference(1, 0, "customers.id");
    std::string texts;
    std::vector<int32_t> offsets, kinds, trunc, sizes;
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 2; ++col) {
        // All texts share one buffer, each ended by a zero byte, and offsets mark their starts row
        // by row. The cells 1, 7, 2, 8, 3, 9 start at 0, 2, 4, 6, 8, 10.
        offsets.push_back(static_cast<int32_t>(texts.size()));
        texts += std::to_string(col ? 7 + r : r + 1);
        texts.push_back('\0');
        kinds.push_back(2);
        trunc.push_back(clipped && r == 2 && col == 1);
        sizes.push_back(1);
      }
    gui_rows_append(3);
    gui_cells_set(0, 6, texts.data(), static_cast<int64_t>(texts.size()), offsets.data(),
                  kinds.data(), trunc.data(), sizes.data());
    gui_dataset_end();
  }
  // Takes the posted action but leaves the request open, so that the test chooses whether to
  // answer it, finish it or replace the data first.
  void Inspect(int row) {
    c_->results.cur_row = row;
    c_->results.cur_col = 1;
    ASSERT_TRUE(gui_command_enabled(GUI_COMMAND_INSPECT_REFERENCED_ROW));
    gui_command_run(ctx_, GUI_COMMAND_INSPECT_REFERENCED_ROW);
    ASSERT_EQ(gui_take_action(), GUI_ACTION_INSPECT_REFERENCE);
  }
  void Answer(int matches) {
    gui_reference_preview("", "", "customers", "\"id\" = 7", "", 0, matches, 2);
    gui_reference_field(0, "id", "7", 1);
    // The last argument 0 marks a NULL, which the popup shows as the word and not as empty text.
    gui_reference_field(1, "email", "", 0);
    gui_reference_field(2, "ignored", "x", 1);
    gui_request_finish();
  }
  gui_conn* c_ = nullptr;
};

TEST_F(ReferencePreview, TwoMatchesShowTheFirstAndOpenFiltered) {
  // Row 0 holds customer_id 7, the value in the filter that Answer sends.
  Inspect(0);
  EXPECT_STREQ(c_->lookup.title, "customer_id \xe2\x86\x92 customers.id");
  Frames(2);
  EXPECT_TRUE(TapHas("Reading at most 2 rows, read-only..."));
  Answer(2);
  Frames(3);
  // The warning wraps in the 440-wide popup; its first line is enough.
  EXPECT_TRUE(TapContains("Several rows match; showing the first."));
  EXPECT_TRUE(TapHas("Open customers filtered"));
  EXPECT_TRUE(TapHas("NULL"));
  TempDir dir;
  ASSERT_TRUE(Shot(dir.path().string(), "reference_preview.png"));
  ASSERT_TRUE(gui_command_enabled(GUI_COMMAND_OPEN_INSPECTED_ROW));
  gui_command_run(ctx_, GUI_COMMAND_OPEN_INSPECTED_ROW);
  EXPECT_EQ(gui_take_action(), GUI_ACTION_BROWSE_TABLE);
  ASSERT_GE(c_->active_tab, 1);
  // The lookup's condition becomes both the filter text and the applied filter of the opened tab,
  // so the two agree from the start.
  EXPECT_STREQ(c_->tabs[c_->active_tab].where, "\"id\" = 7");
  EXPECT_STREQ(c_->tabs[c_->active_tab].applied_where, "\"id\" = 7");
  EXPECT_STREQ(c_->action_text, "customers");
}

TEST_F(ReferencePreview, StaleAndCancelledLookups) {
  Inspect(1);
  // Finishing the request does not end the lookup, which goes on waiting for its row. The late
  // answer is then ignored: reading stays set and no field arrives.
  gui_request_finish();
  Orders(6, false);  // the user reloaded: the answer belongs to the old dataset
  Answer(1);
  EXPECT_TRUE(c_->lookup.reading);
  EXPECT_EQ(c_->lookup.fields, 0);

  Inspect(1);
  gui_request_finish();
  // This lookup belongs to the current dataset, but posting another action ends it with an error.
  // With no row received, there is nothing to open.
  gui_post_action(GUI_ACTION_BROWSE_TABLE);
  EXPECT_FALSE(c_->lookup.reading);
  EXPECT_STREQ(c_->lookup.error, "Lookup cancelled by another request. Nothing else was read.");
  EXPECT_FALSE(gui_command_enabled(GUI_COMMAND_OPEN_INSPECTED_ROW));
}

TEST_F(ReferencePreview, ClippedCellsAndKeysRows) {
  Orders(7, true);
  c_->results.cur_row = 2;
  c_->results.cur_col = 1;
  // A clipped cell holds only part of its key, so a lookup with it could miss the row or find
  // another one. The command stays disabled.
  EXPECT_FALSE(gui_command_enabled(GUI_COMMAND_INSPECT_REFERENCED_ROW));
  Frames(2);
  // A Keys-view row names the referenced table; row 1,000 is out of range.
  int tab = gui_table_tab_open(ctx_, 1);
  ASSERT_GE(tab, 1);
  // Opening the orders tab may post its own browse action; it is taken here so that the later
  // check sees the one from the command.
  gui_activate_tab(ctx_, tab);
  (void)gui_take_action();
  c_->results.view = 3;
  c_->results.cur_row = 0;
  gui_reference_set(0, 0, "id");
  gui_reference_set(1000, 0, "id");
  ASSERT_TRUE(gui_command_enabled(GUI_COMMAND_OPEN_REFERENCED_TABLE));
  gui_command_run(ctx_, GUI_COMMAND_OPEN_REFERENCED_TABLE);
  EXPECT_EQ(gui_take_action(), GUI_ACTION_BROWSE_TABLE);
  // The tab now shows table 0, customers, and the referenced column id is kept as the one to
  // select.
  EXPECT_EQ(c_->tabs[c_->active_tab].index, 0);
  EXPECT_STREQ(c_->results.store.select_column, "id");
}

}  // namespace
}  // namespace vantel::testing
