// Filter rows and the WHERE text of a table tab on the headless main frame: which way they sync,
// when a built WHERE is applied, the row and operator limits, Describe's answers and the
// loaded-row value filters.
#include <string>

#include "gui/gui_action_codes.h"
#include "results_bars_fixture.h"

namespace vantel::testing {
namespace {

class Filters : public TableShell {
 protected:
  void SetUp() override {
    TableShell::SetUp();
    Load(3, 6);
    c_->tabs[tab_].extra.where_open = 1;
    Frames(4);  // the dock lays its panels out over the first frames
  }
  int Sync() {
    int tab = -1;
    int r = gui_filter_sync(&tab);
    EXPECT_EQ(tab, tab_);
    return r;
  }
};

TEST_F(Filters, RowsBuildAndEnterAppliesOnceBuilt) {
  EXPECT_EQ(Sync(), 0);
  Click("Add condition");  // a row for the selected column, its value field focused
  ASSERT_EQ(gui_filter_rule_count(tab_), 1);
  EXPECT_STREQ(gui_filter_rule_column(tab_, 0), "col0");
  EXPECT_STREQ(gui_filter_rule_op(tab_, 0), "=");
  EXPECT_EQ(Sync(), 1);
  Type("r2c0");
  EXPECT_STREQ(gui_filter_rule_value(tab_, 0), "r2c0");
  EXPECT_EQ(Sync(), 1);
  gui_filter_built(tab_, "col0 = 'r2c0'", "");  // typing alone applies nothing
  EXPECT_EQ(gui_take_action(), 0);
  EXPECT_STREQ(gui_filter_draft(tab_), "col0 = 'r2c0'");
  EXPECT_EQ(Sync(), 0);

  Key(HOB_KEY_ENTER);  // Enter in the value: applied once the driver has built the WHERE
  EXPECT_EQ(Sync(), 1);
  EXPECT_EQ(gui_take_action(), 0);
  gui_filter_built(tab_, "col0 = 'r2c0'", "");
  EXPECT_EQ(gui_take_action(), GUI_ACTION_BROWSE_TABLE);
  EXPECT_STREQ(gui_filter(), "col0 = 'r2c0'");
  gui_request_finish();
  gui_filter_built(tab_, "col0 = 'r2c0'", "");
  EXPECT_EQ(gui_take_action(), 0);

  gui_filter_built(tab_, std::string(2048, 'w').c_str(), "");
  Frames(2);
  EXPECT_TRUE(TapContains("The WHERE condition would exceed 2 KiB."));
  EXPECT_STREQ(gui_filter_draft(tab_), "col0 = 'r2c0'");
}

TEST_F(Filters, TypedWhereParsesOnlyAfterTheFieldLosesFocus) {
  c_->filter_ui.where_focus = 1;
  Frames(2);
  Type("col1 = 'x'");
  EXPECT_STREQ(gui_filter_draft(tab_), "col1 = 'x'");
  EXPECT_EQ(Sync(), 0);  // still being edited
  Click("r1c1");         // the grid takes the focus
  EXPECT_EQ(Sync(), 2);
  gui_filter_rules_reset(tab_, 1, 1);
  gui_filter_rule_add(tab_, "col1", "=", "y");
  EXPECT_EQ(Sync(), 0);
  EXPECT_EQ(gui_filter_rules_or(tab_), 1);
}

TEST_F(Filters, RowLimitsOperatorsAndDescribe) {
  gui_filter_rules_reset(tab_, 1, 0);
  for (int i = 0; i < 13; ++i)
    gui_filter_rule_add(tab_, "col0", i == 0 ? "~~" : "IS NULL", i == 0 ? "v" : "kept");
  EXPECT_EQ(gui_filter_rule_count(tab_), 12);
  EXPECT_STREQ(gui_filter_rule_op(tab_, 0), "=");  // an unknown word
  EXPECT_STREQ(gui_filter_rule_op(tab_, 1), "IS NULL");
  c_->filter_ui.value_focus = 2;  // the IS NULL row: its value field is disabled
  Frames(2);
  Type("typed");
  EXPECT_STREQ(gui_filter_rule_value(tab_, 1), "kept");

  gui_filter_rules_reset(tab_, 0, 0);
  Frames(2);
  EXPECT_TRUE(TapHas("This WHERE can't be shown as filter rows; edit it as text."));
  Click("Clear and use rows");
  EXPECT_EQ(c_->tabs[tab_].filter.not_representable, 0);

  gui_copy_text(gui_filter_describe_text(), GUI_FILTER_DESCRIBE_BYTES, "rows of r1");
  Click("Describe");
  EXPECT_EQ(gui_take_action(), GUI_ACTION_DESCRIBE_FILTER);
  Frame();
  EXPECT_TRUE(TapHas("Asking the agent for filter rows..."));
  gui_request_finish();
  gui_filter_described(tab_, "", "the agent is not set up");
  Frames(2);
  EXPECT_TRUE(TapHas("Describe: the agent is not set up"));
  gui_filter_described(tab_, "col0 = 'r1c0'", "");
  EXPECT_STREQ(gui_filter_draft(tab_), "col0 = 'r1c0'");
  EXPECT_STREQ(gui_filter_describe_text(), "");
}

TEST_F(Filters, KeepAndExcludeSetTheColumnsValueFilter) {
  struct Case {
    int command, row, column, exclude;
  } cases[] = {{GUI_COMMAND_EXCLUDE_VALUE, 4, 2, 1}, {GUI_COMMAND_KEEP_VALUE, 1, 2, 0}};
  for (const Case& k : cases) {
    c_->results.cur_row = k.row;
    c_->results.cur_col = k.column;
    ASSERT_TRUE(gui_command_enabled(k.command));
    gui_command_run(ctx_, k.command);
    EXPECT_EQ(gui_filter_row(k.column), k.row);
    EXPECT_EQ(gui_filter_exclude(k.column), k.exclude);
    EXPECT_EQ(c_->action, GUI_ACTION_FILTER_LOADED_ROWS);
    c_->action = 0;
  }
  EXPECT_EQ(gui_filter_row(0), -1);
  EXPECT_EQ(gui_filter_exclude(0), 0);
}

}  // namespace
}  // namespace vantel::testing
