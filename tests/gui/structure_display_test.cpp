// The ER diagram and the create-table form used the way a person uses them, in a real window
// under X: xdotool double-clicks a diagram node, which asks to open that table, then types a
// column name into the form, which asks for a new preview.
#include "gui/gui_action_codes.h"
#include "gui/gui_structure.h"
#include "hob/views/hob_chart.h"
#include "window_fixture.h"

namespace {

using vantel::testing::Tool;

class StructureDisplay : public vantel::testing::WindowApp {
 protected:
  StructureDisplay() : WindowApp(1200, 800) {}
  void SetUp() override {
    WindowApp::SetUp();
    gui_create_table_clear();
  }
  bool Tapped(const std::string& text, float* x, float* y) {
    return WindowApp::Tapped(text, x, y, true);
  }
  // The window position of node i's box centre, once the graph has been laid out.
  bool NodeCentre(int i, float* x, float* y) {
    uint32_t id = gui_er_graph_id();
    hob_state_entry* e = id ? hob_state_find(ctx_, id ^ HOB_GRAPH_STATE_SALT) : nullptr;
    hob_prev_rect r = id ? hob_rect_of(ctx_, id) : hob_prev_rect{};
    if (!e || !e->storage || !r.known) return false;
    auto* st = static_cast<const hob_graph_state*>(e->storage);
    if (!st->layout || i >= st->layout->node_count) return false;
    const hob_graph_box& b = st->layout->boxes[i];
    *x = r.rect.x + st->offset_x + (b.x + b.w / 2) * st->zoom;
    *y = r.rect.y + st->offset_y + (b.y + b.h / 2) * st->zoom;
    return true;
  }
  void MoveTo(const std::string& window, float x, float y) {
    Tool({"xdotool", "mousemove", "--window", window, std::to_string(static_cast<int>(x)),
          std::to_string(static_cast<int>(y))});
    Pump([] { return false; }, 0.2);
  }
};

TEST_F(StructureDisplay, DoubleClickANodeThenTypeAColumnName) {
  gui_conn_set(0, "local", 0, 1, "");
  gui_conn_set_database("main");
  gui_conn* c = g_gui.target;
  c->modal[GUI_MODAL_OPEN_CONN] = 0;
  gui_command_run(ctx_, GUI_COMMAND_SHOW_ER_DIAGRAM);
  ASSERT_EQ(gui_take_action(), GUI_ACTION_LOAD_ER_DIAGRAM);
  c->busy = c->loading = 0;
  gui_er_reset(0, "");
  gui_er_node("main.customers", "customers");
  gui_er_node("main.orders", "orders");
  gui_er_edge(1, 0, "customer_id", "id");

  float x = 0, y = 0;
  ASSERT_TRUE(Pump([&] { return NodeCentre(1, &x, &y); }));
  Pump([] { return false; }, 0.5);  // mapped, exposed and fitted
  ASSERT_TRUE(NodeCentre(1, &x, &y));
  std::string window = Tool({"xdotool", "search", "--sync", "--pid", std::to_string(getpid())});
  window = window.substr(0, window.find('\n'));
  ASSERT_FALSE(window.empty());
  Tool({"xdotool", "windowfocus", "--sync", window});
  MoveTo(window, x, y);
  Act({"xdotool", "click", "--repeat", "2", "--delay", "120", "1"});
  ASSERT_TRUE(Pump([&] { return c->action == GUI_ACTION_OPEN_ER_TABLE; }))
      << "no request on double click";
  EXPECT_STREQ(gui_er_selected_table(), "main.orders");
  EXPECT_EQ(c->modal[GUI_MODAL_ER], 0);
  (void)gui_take_action();

  gui_command_run(ctx_, GUI_COMMAND_CREATE_TABLE);
  ASSERT_TRUE(Pump([&] { return c->action == GUI_ACTION_PREVIEW_CREATE_TABLE; }));
  (void)gui_take_action();
  ASSERT_TRUE(Pump([&] { return Tapped("+ Add column", &x, &y); }));
  MoveTo(window, x, y);
  Act({"xdotool", "click", "1"}, 0.4);
  ASSERT_TRUE(Pump([&] { return gui_create_table_column_count() == 2; }));
  (void)gui_take_action();
  ASSERT_TRUE(Pump([&] { return Tapped("column_name", &x, &y); }));  // the new row's name
  MoveTo(window, x, y);
  Act({"xdotool", "click", "1"}, 0.4);
  Act({"xdotool", "type", "--delay", "60", "sku"});
  ASSERT_TRUE(Pump([&] { return std::string(gui_create_table_column_text(1, 0)) == "sku"; }));
  EXPECT_TRUE(Pump([&] { return c->action == GUI_ACTION_PREVIEW_CREATE_TABLE; }));
}

}  // namespace
