// "Switch database" and the go-to-table palette drawn by the main frame: loading, the list's
// limit, the Switch rule and its action; palette labels, a typed pick and the reveal it asks.
#include <gtest/gtest.h>

#include <string>

#include "gui/gui_action_codes.h"
#include "gui/gui_explorer.h"
#include "shell_fixture.h"

namespace vantel::testing {
namespace {

// Every test starts connected: slot 0 is set up with the database shop, and the open-connection
// dialog is cleared so that the picker under test is the only modal counted. Four frames then let
// the window settle.
class ExplorerPickers : public ShellApp {
 protected:
  void SetUp() override {
    ShellApp::SetUp();
    gui_conn_set(0, "shop", 0, 1, "");
    gui_conn_set_database("shop");
    g_gui.target->modal[GUI_MODAL_OPEN_CONN] = 0;
    g_gui.target->dialect = 1;
    Frames(4);
  }
  // The item's position is used before the next frame is drawn, and the extra frame lets the click
  // take effect before the caller looks up another item. A null item ends only this helper, not
  // the test that called it.
  void Click(const hob_tap_item* b) {
    ASSERT_NE(b, nullptr);
    ClickTap(*b, 0);
    Frame();
  }
};

TEST_F(ExplorerPickers, SwitchDatabaseListsPicksAndPosts) {
  gui_command_run(ctx_, GUI_COMMAND_SWITCH_DATABASE);
  EXPECT_EQ(gui_take_action(), GUI_ACTION_LIST_DATABASES);
  // Ending the request does not end the loading state: the text is still expected three frames
  // later, until gui_databases_reset delivers an answer.
  gui_request_finish();
  Frames(3);
  EXPECT_TRUE(TapHas("Loading databases..."));
  gui_databases_reset("shop", "");
  // 501 names, shop and db1 to db500, are one more than the list keeps, so the count stops at 500.
  for (int i = 0; i < 501; ++i)
    gui_database_add(i == 0 ? "shop" : ("db" + std::to_string(i)).c_str());
  EXPECT_EQ(gui_database_count(), 500);
  Frames(2);
  EXPECT_TRUE(TapHas("shop (current)"));
  Click(TapLast("shop (current)"));
  EXPECT_STREQ(gui_database_selected(), "shop");
  Click(TapLast("Switch"));
  EXPECT_EQ(gui_take_action(), 0);  // the current database: Switch stays disabled
  Click(TapLast("db1"));
  Click(TapLast("Switch"));
  EXPECT_EQ(gui_take_action(), GUI_ACTION_SWITCH_DATABASE);
  // The selection outlives the action, because whoever takes the action still has to read which
  // database to switch to.
  EXPECT_STREQ(gui_database_selected(), "db1");
  Frames(2);
  EXPECT_EQ(gui_debug_modal_count(), 0);
}

TEST_F(ExplorerPickers, SwitchDatabaseEmptyStatesAndClose) {
  struct Case {
    std::vector<std::string> names;
    const char *filter, *want;
  } cases[] = {
      {{}, "", "No databases found."},
      {{"alpha", "beta"}, "zzzz", "No matching databases."},
  };
  // Both cases go through the same dialog, so each must close it before the next one opens it
  // again.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.want);
    gui_command_run(ctx_, GUI_COMMAND_SWITCH_DATABASE);
    (void)gui_take_action();
    gui_request_finish();
    // The second argument is the listing error. With no names it is set, and the error heading
    // must appear together with the empty-list text; with names it is empty and the heading must
    // be absent.
    gui_databases_reset("shop", k.names.empty() ? "permission denied" : "");
    for (const std::string& n : k.names) gui_database_add(n.c_str());
    Frames(3);
    EXPECT_EQ(TapHas("Cannot list databases"), k.names.empty());
    Click(TapLast("Filter databases..."));
    gui_test_text(ctx_, k.filter);
    Frames(2);
    EXPECT_TRUE(TapHas(k.want));
    Click(TapLast("Close"));
    EXPECT_EQ(gui_debug_modal_count(), 0);
  }
}

TEST_F(ExplorerPickers, GoToTableLabelsAndPick) {
  gui_tables_reset(3);
  // Each row is schema, name and label. Only sales.orders carries its schema in the label.
  const char* tables[3][3] = {
      {"main", "items", "items"}, {"sales", "orders", "sales.orders"}, {"", "notes", "notes"}};
  for (int i = 0; i < 3; ++i) {
    gui_table_set(i, tables[i][2]);
    gui_table_identity(i, tables[i][0], tables[i][1]);
  }
  gui_catalog_changed();
  // This filter matches no table, so it hides the Explorer's rows and the labels found below come
  // from the palette.
  gui_copy_text(g_gui.target->explorer.filter, 128, "zzz");
  gui_command_run(ctx_, GUI_COMMAND_GO_TO_TABLE);
  Frames(3);
  EXPECT_TRUE(TapHas("items"));
  EXPECT_TRUE(TapHas("sales.orders"));
  // "ord" matches only sales.orders, so Enter picks index 1, which explorer_cursor must then hold.
  gui_test_text(ctx_, "ord");
  Frame();
  Press(HOB_KEY_ENTER, 0);
  Frame();
  EXPECT_EQ(g_gui.target->modal[GUI_MODAL_GOTO_TABLE], 0);
  EXPECT_EQ(gui_take_action(), GUI_ACTION_BROWSE_TABLE);
  EXPECT_EQ(g_gui.target->explorer_cursor, 1);
  EXPECT_STREQ(g_gui.target->explorer.filter, "");  // it hid the pick
  Frames(2);
  // The later frames must use up the reveal request; -1 means none is pending.
  EXPECT_EQ(gui_explorer_reveal, -1);
  EXPECT_EQ(gui_debug_modal_count(), 0);
}

TEST_F(ExplorerPickers, SwitchDatabaseFilterTakesTheFirstKeys) {
  gui_command_run(ctx_, GUI_COMMAND_SWITCH_DATABASE);
  (void)gui_take_action();
  gui_request_finish();
  gui_databases_reset("shop", "");
  for (const char* name : {"shop", "archive", "reports"}) gui_database_add(name);
  Frames(3);
  // Nothing is clicked first: the dialog must give its filter the focus when it opens, or these
  // keys would be lost and reports would stay listed.
  gui_test_text(ctx_, "arch");
  Frames(3);
  EXPECT_TRUE(TapHas("arch"));
  EXPECT_FALSE(TapHas("reports"));
}

TEST_F(ExplorerPickers, EscapeClosesBothPickers) {
  gui_tables_reset(1);
  gui_table_set(0, "t");
  gui_table_identity(0, "", "t");
  gui_catalog_changed();
  for (int id : {GUI_COMMAND_SWITCH_DATABASE, GUI_COMMAND_GO_TO_TABLE}) {
    SCOPED_TRACE(id);
    gui_command_run(ctx_, id);
    (void)gui_take_action();
    gui_request_finish();
    Frames(3);
    // A count of exactly 1 also shows that the previous picker did not stay open beneath this one.
    EXPECT_EQ(gui_debug_modal_count(), 1);
    gui_test_key(ctx_, HOB_KEY_ESCAPE, 1, 0);
    gui_test_key(ctx_, HOB_KEY_ESCAPE, 0, 0);
    Frames(3);
    EXPECT_EQ(gui_debug_modal_count(), 0);
  }
}

}  // namespace
}  // namespace vantel::testing
