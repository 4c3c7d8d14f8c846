// A pending edit made the way a person makes it, in a real window under X: xdotool double-clicks
// a cell of a table page, types and presses Enter, and the edits bar shows the change.
#include "gui/gui_edits.h"
#include "window_fixture.h"

namespace {

using vantel::testing::Tool;

class EditsDisplay : public vantel::testing::WindowApp {
 protected:
  // Small frames: each press comes in its own frame.
  EditsDisplay() : WindowApp(960, 640) {}
};

TEST_F(EditsDisplay, DoubleClickTypeAndEnterLeaveOnePendingEdit) {
  gui_conn_set(0, "local", 0, 1, "");
  gui_conn_set_database("main");
  int tab = gui_table_tab_open(ctx_, 5);
  gui_result_tab(tab, 0);
  gui_data_reset(2, 0);
  gui_column_set(0, "id", "INTEGER", "NO");
  gui_column_set(1, "status", "TEXT", "YES");
  const char texts[] =
      "1\0open\0"
      "2\0shipped\0";
  int32_t offsets[] = {0, 2, 7, 9}, kinds[] = {2, 4, 2, 4}, zero[4] = {};
  gui_rows_append(2);
  gui_cells_set(0, 4, texts, sizeof(texts), offsets, kinds, zero, zero);
  gui_result("main", "orders", "", "", 0, 1, 2);
  gui_table_key("id");
  gui_write_state(1);

  float x = 0, y = 0;
  ASSERT_TRUE(Pump([&] { return Tapped("shipped", &x, &y); }));
  Pump([] { return false; }, 0.3);  // mapped and exposed
  std::string window = Tool({"xdotool", "search", "--sync", "--pid", std::to_string(getpid())});
  window = window.substr(0, window.find('\n'));
  ASSERT_FALSE(window.empty());
  Tool({"xdotool", "windowfocus", "--sync", window});
  Tool({"xdotool", "mousemove", "--window", window, std::to_string(static_cast<int>(x)),
        std::to_string(static_cast<int>(y))});
  Pump([] { return false; }, 0.2);
  gui_conn* c = g_gui.target;
  Act({"xdotool", "click", "--repeat", "2", "--delay", "150", "1"});
  ASSERT_TRUE(Pump([&] { return c->inline_editor_open != 0; })) << "no editor on double click";
  Pump([] { return false; }, 0.2);  // the field takes the focus
  Act({"xdotool", "type", "--delay", "80", "X"});
  ASSERT_TRUE(Pump([&] { return strchr(c->inline_edit.text, 'X') != nullptr; }));
  Act({"xdotool", "key", "Return"});
  ASSERT_TRUE(Pump([&] { return c->inline_editor_open == 0; }));
  EXPECT_EQ(gui_pending_edits(), 1);
  EXPECT_TRUE(Pump([&] { return Tapped("1 pending edit in 1 row / not written yet", &x, &y); }));
}

}  // namespace
