// The production screens of one tab through the real frame loop: a target opened from the
// screens' path field, drafts typed, commands pressed as a control would, texts clicked where
// they are drawn, and the turns that apply what the driver completes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/loop/completion_apply.h"
#include "app/results/grid_bridge.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_drafts.h"
#include "gui/gui_results.h"
#include "gui/gui_shell.h"
#include "requests_fixture.h"

namespace vantel::app {

// Command ids.
constexpr int kShowData = 9, kShowColumns = 10, kOpenAnotherTab = 68, kCloseThisTab = 69,
              kZoomOut = 95;

// What a press may change: the tab's screen record, the screens' shared record, the toolkit's
// zoom, focus and clipboard, the result's column widths and the tabs the driver holds.
struct seen {
  std::unique_ptr<gui_conn> tab = std::make_unique<gui_conn>();
  std::unique_ptr<gui_conns> shared = std::make_unique<gui_conns>();
  float zoom = 0;
  uint32_t focus = 0;
  std::string clipboard;
  std::vector<float> widths;
  int slots = 0;
  int dialogs = 0;  // the process-wide Updates and feedback dialogs
};

class ScreenControls : public RequestsTest {
 protected:
  void SetUp() override {
    RequestsTest::SetUp();
    // The production hooks of a run: completions reach the screens and the grid.
    installGridBridge(d);
    installCompletionApply(d);
    ASSERT_EQ(d.screens.path(), "");  // the production port reads the screens
  }

  // The screens as a start with `target` (a file or a server URL) in the path field, connected.
  void open(const std::string& target) {
    gui_init(target.c_str(), 0);
    (void)gui_take_action();
    c_ = &tab(kStatusNew);
    post(*c_, GUI_ACTION_OPEN_CONNECTION);
    ASSERT_TRUE(c_->cancel) << "the connect request was not sent";
    settle();
    ASSERT_EQ(gui_conn_status(c_->slot), kStatusOpen) << message(*c_);
  }

  // Run all of a three-statement draft shows three results, the last one's on the screen.
  void runAllShowsThreeResults() {
    draft("SELECT 1 AS one;\nSELECT 'two' AS two;\nSELECT 3 AS three;");
    press(GUI_COMMAND_RUN_ALL);
    gui_conn_use(c_->slot);
    int tab = gui_active_tab();
    gui_conn_use(-1);
    ASSERT_GE(tab, 0);
    const auto& results = c_->scripts[static_cast<size_t>(tab)];
    ASSERT_EQ(results.size(), 3u) << message(*c_);
    const char* names[] = {"one", "two", "three"};
    for (size_t i = 0; i < 3; ++i) {
      ASSERT_EQ(results[i].Columns.size(), 1u);
      EXPECT_EQ(results[i].Columns[0].Name, names[i]);
      EXPECT_EQ(results[i].Error, "");
    }
    // The tab lists the three statements; the last one's result is shown.
    EXPECT_EQ(gui_slot(c_->slot)->tabs[tab].extra.script_count, 3);
    EXPECT_EQ(gui_slot(c_->slot)->results.col_names[0], std::string("three"));
  }

  // Applies the tab's completions until no request of it is running or waiting, then turns
  // the frame loop once so the screens take what was applied.
  void settle() {
    while (c_->cancel || c_->pending) {
      d.hooks.applyCompletion(d, next());
    }
    ASSERT_TRUE(turn(d));
  }

  void look(seen& s) {
    gui_conn* g = gui_slot(c_->slot);
    std::memcpy(s.tab.get(), g, sizeof(gui_conn));
    std::memcpy(s.shared.get(), &g_gui, sizeof(gui_conns));
    s.zoom = hob_zoom(d.ui);
    s.focus = hob_focused_id(d.ui);
    s.clipboard = gui_test_clip_get(d.ui);
    gui_conn_use(c_->slot);
    const gui_column_layout* l = gui_layout_current();
    s.widths = l ? std::vector<float>(l->widths, l->widths + l->columns) : std::vector<float>{};
    gui_conn_use(-1);
    s.slots = 0;
    for (const auto& slot : d.slots) s.slots += slot != nullptr;
    s.dialogs = gui_update_is_open() + 2 * gui_feedback_is_open() + 4 * gui_feedback_kind();
  }

  static bool differs(const seen& a, const seen& b) {
    return std::memcmp(a.tab.get(), b.tab.get(), sizeof(gui_conn)) != 0 ||
           std::memcmp(a.shared.get(), b.shared.get(), sizeof(gui_conns)) != 0 ||
           a.zoom != b.zoom || a.focus != b.focus || a.clipboard != b.clipboard ||
           a.widths != b.widths || a.slots != b.slots || a.dialogs != b.dialogs;
  }

  // The draft text a user would type, in a draft of its own that becomes the current one.
  void draft(const char* text) {
    gui_conn_use(c_->slot);
    ASSERT_TRUE(gui_draft_open_text(text, ""));
    gui_conn_use(-1);
    ASSERT_TRUE(turn(d));
  }
  // Runs command `id` as a control would and turns the loop until its work is applied.
  void press(int id) {
    gui_conn_use(c_->slot);
    ASSERT_TRUE(gui_command_enabled(id)) << gui_command_get(id)->label;
    gui_command_run(d.ui, id);
    gui_conn_use(-1);
    ASSERT_TRUE(turn(d));
    settle();
    ASSERT_TRUE(turn(d));
  }
  void selectCells(int row0, int col0, int row1, int col1) {
    gui_results* r = &gui_slot(c_->slot)->results;
    r->anchor_row = row0;
    r->anchor_col = col0;
    r->cur_row = row1;
    r->cur_col = col1;
  }
  // Input fed between frames belongs to the next one; the modifiers are let go with the key.
  void key(int k, int mods) {
    (void)hob_app_render(d.app);
    gui_test_key(d.ui, k, 1, static_cast<int>(mods));
    gui_test_key(d.ui, k, 0, 0);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(turn(d));
    settle();
  }
  void clickAt(float x, float y, int button = HOB_MOUSE_LEFT) {
    (void)hob_app_render(d.app);
    gui_test_mouse_move(d.ui, x, y);
    ASSERT_TRUE(turn(d));
    (void)hob_app_render(d.app);
    gui_test_mouse_button(d.ui, button, 1);
    ASSERT_TRUE(turn(d));
    (void)hob_app_render(d.app);
    gui_test_mouse_button(d.ui, button, 0);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(turn(d));
    settle();
  }
  // Clicks the last drawn text `text` of a fresh frame.
  void click(const char* text) {
    gui_test_tap_install(d.ui);
    ASSERT_TRUE(turn(d));
    const hob_tap_item* hit = nullptr;
    hob_tap_item item{};
    for (int i = 0; i < gui_test_tap_count(); ++i)
      if (std::strcmp(gui_test_tap_get(i).text, text) == 0) {
        item = gui_test_tap_get(i);
        hit = &item;
      }
    ASSERT_NE(hit, nullptr) << "not drawn: " << text;
    clickAt(item.x + item.w / 2, item.y + item.h / 2);
  }
  // The close glyph on the same line as, and right of, the tab labelled `label`.
  void clickTabClose(const char* label) {
    gui_test_tap_install(d.ui);
    ASSERT_TRUE(turn(d));
    std::vector<hob_tap_item> labels, glyphs;
    for (int i = 0; i < gui_test_tap_count(); ++i) {
      hob_tap_item t = gui_test_tap_get(i);
      if (std::strcmp(t.text, label) == 0) labels.push_back(t);
      if (std::strcmp(t.text, "\xEE\x86\xB2") == 0) glyphs.push_back(t);
    }
    for (const hob_tap_item& l : labels)
      for (const hob_tap_item& gl : glyphs)
        if (gl.x > l.x && gl.x - (l.x + l.w) < 40 &&
            std::abs((gl.y + gl.h / 2) - (l.y + l.h / 2)) < 6) {
          clickAt(gl.x + gl.w / 2, gl.y + gl.h / 2);
          return;
        }
    FAIL() << "no close button beside " << label;
  }
  void focusResults() {
    gui_conn_use(c_->slot);
    gui_focus_panel(d.ui, GUI_PANEL_RESULTS);
    gui_conn_use(-1);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(turn(d));
  }
  void openTable(const char* name) {
    gui_conn* g = gui_slot(c_->slot);
    int at = -1;
    for (int i = 0; i < g->explorer_table_count; ++i)
      if (std::strcmp(g->explorer.keys[i], name) == 0) at = i;
    ASSERT_GE(at, 0) << name;
    g->explorer_cursor = at;
    press(GUI_COMMAND_BROWSE_TABLE);
  }
  // Opens the table in Results (view 0) or Results 2 (view 1), as the Explorer's menu does.
  void openTableIn(const char* name, int view) {
    gui_conn* g = gui_slot(c_->slot);
    int at = -1;
    for (int i = 0; i < g->explorer_table_count; ++i)
      if (std::strcmp(g->explorer.keys[i], name) == 0) at = i;
    ASSERT_GE(at, 0) << name;
    gui_conn_use(c_->slot);
    gui_open_table_in_view(d.ui, at, view);
    gui_conn_use(-1);
    ASSERT_TRUE(turn(d));
    settle();
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(turn(d));
  }
  // The text `text` (or a line starting so) of a fresh frame drawn from inside the panel
  // `panel`; null when it is not.
  std::unique_ptr<hob_tap_item> shownIn(const char* text, int panel, bool line = false) {
    gui_test_tap_install(d.ui);
    EXPECT_TRUE(turn(d));
    const gui_rect4 p = gui_slot(c_->slot)->panel_rect[panel];
    for (int i = 0; i < gui_test_tap_count(); ++i) {
      hob_tap_item t = gui_test_tap_get(i);
      bool same = line ? std::string(t.text).starts_with(text) : std::strcmp(t.text, text) == 0;
      if (same && t.x >= p.x && t.x < p.x + p.w && t.y >= p.y && t.y + t.h <= p.y + p.h)
        return std::make_unique<hob_tap_item>(t);
    }
    return nullptr;
  }
  int pendingEdits() { return gui_conn_pending_edits(gui_slot(c_->slot)); }
  // The text `text` (or a line starting so) of a fresh frame, drawn whole inside its clip;
  // null when it is not.
  std::unique_ptr<hob_tap_item> shown(const char* text, bool line = false) {
    gui_test_tap_install(d.ui);
    EXPECT_TRUE(turn(d));
    for (int i = 0; i < gui_test_tap_count(); ++i) {
      hob_tap_item t = gui_test_tap_get(i);
      bool same = line ? std::string(t.text).starts_with(text) : std::strcmp(t.text, text) == 0;
      if (same && t.y >= t.cy && t.y + t.h <= t.cy + t.ch + 0.5f)
        return std::make_unique<hob_tap_item>(t);
    }
    return nullptr;
  }
  // Opens the Result actions menu of the Results panel by a click on its button, the one
  // above the panel's grid.
  void openResultActions() {
    gui_test_tap_install(d.ui);
    ASSERT_TRUE(turn(d));
    hob_prev_rect grid = hob_rect_of(d.ui, gui_slot(c_->slot)->results.store.grid_id);
    ASSERT_TRUE(grid.known);
    const hob_tap_item* button = nullptr;
    hob_tap_item item{};
    for (int i = 0; i < gui_test_tap_count(); ++i) {
      hob_tap_item t = gui_test_tap_get(i);
      if (std::strcmp(t.text, "\xEE\x82\xB6") == 0 && t.x >= grid.rect.x &&
          t.x < grid.rect.x + grid.rect.w && t.y < grid.rect.y) {
        item = t;
        button = &item;
      }
    }
    ASSERT_NE(button, nullptr) << "no Result actions button above the grid";
    clickAt(item.x + item.w / 2, item.y + item.h / 2);
    ASSERT_NE(shown("Copy selection as TSV"), nullptr) << "the menu did not open";
  }
  // Turns the wheel down `notches` over the open menu's first item.
  void scrollMenu(int notches) {
    auto first = shown("Auto-fit all columns");
    ASSERT_NE(first, nullptr);
    (void)hob_app_render(d.app);
    gui_test_mouse_move(d.ui, first->x + first->w / 2, first->y + first->h / 2);
    ASSERT_TRUE(turn(d));
    for (int i = 0; i < notches; ++i) {
      (void)hob_app_render(d.app);
      hob_input_scroll(d.ui, 0, -1);
      ASSERT_TRUE(turn(d));
    }
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(turn(d));  // the smoothed scroll settles
  }
  // The names of the grid's columns in the order it shows them.
  std::vector<std::string> shownColumns() {
    gui_conn_use(c_->slot);
    std::vector<std::string> out;
    const gui_results* r = &g_gui.target->results;
    for (int p = 0, col; (col = gui_copy_column(p)) >= 0; ++p) out.push_back(r->col_names[col]);
    gui_conn_use(-1);
    return out;
  }
  // Whether the grid draws the text `name` (its header) inside its own rectangle.
  bool headerShown(const char* name) {
    gui_test_tap_install(d.ui);
    EXPECT_TRUE(turn(d));
    hob_prev_rect g = hob_rect_of(d.ui, gui_slot(c_->slot)->results.store.grid_id);
    EXPECT_TRUE(g.known);
    for (int i = 0; i < gui_test_tap_count(); ++i) {
      hob_tap_item t = gui_test_tap_get(i);
      if (std::strcmp(t.text, name) == 0 && t.x >= g.rect.x && t.x < g.rect.x + g.rect.w &&
          t.y >= g.rect.y && t.y < g.rect.y + g.rect.h)
        return true;
    }
    return false;
  }

  conn* c_ = nullptr;
};

}  // namespace vantel::app
