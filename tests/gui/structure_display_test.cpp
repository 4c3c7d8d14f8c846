// The ER diagram and the create-table form used the way a person uses them, in a real window
// under X: xdotool double-clicks a diagram node, which asks to open that table, then types a
// column name into the form, which asks for a new preview.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_structure.h"
#include "hob/views/hob_chart.h"
#include "support/display_lock.h"
#include "support/test_env.h"

extern char** environ;

namespace {

vantel::ProcessSpec Spec(std::vector<std::string> argv) {
  vantel::ProcessSpec spec;
  spec.argv = std::move(argv);
  for (char** e = environ; *e; ++e) spec.env.emplace_back(*e);
  return spec;
}

std::string Tool(std::vector<std::string> argv) {
  auto out = vantel::Run(vantel::Context::Background(), Spec(std::move(argv)));
  EXPECT_TRUE(out.has_value() && out->exit.success()) << (out ? out->err : "not started");
  return out ? out->out : "";
}

class StructureDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(display, "DISPLAY");
    lock_ = std::make_unique<vantel::testing::DisplayLock>(display);
    ASSERT_TRUE(lock_->held());
    setenv("HOB_RENDERER", "software", 1);
    setenv("HOB_SCALE", "1", 1);
    gui_init("local.db", 0);
    app_ = gui_create_app();
    ASSERT_NE(app_, nullptr);
    hob_app_set_size(app_, 1200, 800);
    ctx_ = hob_app_ui(app_);
    gui_test_tap_install(ctx_);
    gui_request_finish();
    (void)gui_take_action();
    gui_create_table_clear();
  }
  void TearDown() override {
    if (app_) hob_app_destroy(app_);
    gui_destroy();
    unsetenv("HOB_RENDERER");
    unsetenv("HOB_SCALE");
  }
  bool Pump(const std::function<bool()>& done, double seconds = 5.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      gui_test_tap_clear();
      gui_frame(ctx_, nullptr);
      hob_request_wakeup(ctx_, 0.02f);
      (void)hob_app_frame(app_);
      if (done()) return true;
    }
    return false;
  }
  void Act(std::vector<std::string> argv, double seconds = 0.8) {
    auto tool = vantel::Process::Start(Spec(std::move(argv)));
    ASSERT_TRUE(tool.has_value());
    Pump([] { return false; }, seconds);
    auto status = tool->Wait(vantel::Context::Background());
    ASSERT_TRUE(status.has_value());
  }
  bool Tapped(const std::string& text, float* x, float* y) {
    for (int i = gui_test_tap_count() - 1; i >= 0; --i) {
      hob_tap_item t = gui_test_tap_get(i);
      if (text == t.text) {
        *x = t.x + t.w / 2;
        *y = t.y + t.h / 2;
        return true;
      }
    }
    return false;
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

  std::unique_ptr<vantel::testing::DisplayLock> lock_;
  hob_app* app_ = nullptr;
  hob_ctx* ctx_ = nullptr;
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
