// The Inspector drawn headless: which values offer JSON and ask the driver to format them, the
// answer shown, Row mode's filter, double clicks on a field and its in-place edit.
#include <stdlib.h>

#include <string>
#include <vector>

#include "gui/conn_record.h"
#include "gui/gui_edits.h"
#include "gui/results/results.h"
#include "gui_fixture.h"
#include "hob/widgets/hob_widgets.h"

namespace vantel::testing {
namespace {

class Inspector : public GuiApp {
 protected:
  void SetUp() override {
    GuiApp::SetUp();
    c_ = g_gui.target;
    gui_test_tap_install(ctx_);
    hob_get_theme(ctx_)->motion = 0;
    gui_request_finish();
    (void)gui_take_action();
  }
  void Frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      gui_test_tap_clear();
      gui_inspector_panel(ctx_);
      Step();
    }
  }
  // One row per entry of texts, columns "id", "note", "doc"; kinds 4, clipped where asked.
  void Fill(const std::vector<std::vector<std::string>>& rows, int clipped_row = -1) {
    int cols = 3;
    gui_data_reset(cols, 0);
    const char* names[] = {"id", "note", "doc"};
    for (int k = 0; k < cols; ++k) gui_column_set(k, names[k], k ? "TEXT" : "INTEGER", "YES");
    std::string texts;
    std::vector<int32_t> offsets, kinds, clipped, sizes;
    for (size_t r = 0; r < rows.size(); ++r)
      for (int k = 0; k < cols; ++k) {
        offsets.push_back(static_cast<int32_t>(texts.size()));
        texts += rows[r][k];
        texts.push_back('\0');
        kinds.push_back(k ? 4 : 2);
        clipped.push_back(static_cast<int>(r) == clipped_row);
        sizes.push_back(static_cast<int32_t>(rows[r][k].size()));
      }
    gui_rows_append(static_cast<int>(rows.size()));
    gui_cells_set(0, static_cast<int>(rows.size()) * cols, texts.data(),
                  static_cast<int64_t>(texts.size()), offsets.data(), kinds.data(), clipped.data(),
                  sizes.data());
    c_->results.dataset_id = 7;
  }
  bool Find(const std::string& text, float* x, float* y) {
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
  void Click(const std::string& text, int times = 1) {
    float x = -1, y = -1;
    ASSERT_TRUE(Find(text, &x, &y)) << text;
    gui_test_mouse_move(ctx_, x, y);
    Frame();
    for (int i = 0; i < times; ++i) {
      gui_test_mouse_button(ctx_, 0, 1);
      Frame();
      gui_test_mouse_button(ctx_, 0, 0);
      Frame();
    }
    Frame();
  }
  // With VANTEL_SHOT_DIR set, the panel's next frame is kept there as a picture to look at.
  void Shot(const char* name) {
    const char* dir = getenv("VANTEL_SHOT_DIR");
    if (!dir) return;
    gui_inspector_panel(ctx_);
    (void)hob_app_render(app_);
    EXPECT_TRUE(gui_save_screenshot(app_, (std::string(dir) + "/" + name).c_str()));
    hob_app_begin_frame(app_);
  }

  gui_conn* c_ = nullptr;
};

// A text whose first non-blank byte opens an object or array offers JSON and stores 45 once;
// anything else, and a clipped preview, does not.
TEST_F(Inspector, JsonIsOfferedForObjectsAndArraysOnly) {
  struct Case {
    const char* value;
    bool clipped, offers;
  } cases[] = {
      {"  {\"a\":1}", false, true}, {"\t[1,2]", false, true}, {"x{}", false, false},
      {"{\"cut", true, false},      {"", false, false},
  };
  gui_inspector_set_mode(1);
  int load = 100;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    Fill({{"1", "n", k.value}}, k.clipped ? 0 : -1);
    c_->results.cur_row = 0;
    c_->results.cur_col = 2;
    c_->results.dataset_id = ++load;
    Frame(3);
    EXPECT_EQ(TapHas("JSON"), k.offers);
    EXPECT_EQ(gui_take_action(), k.offers ? 45 : 0);
    gui_request_finish();
    EXPECT_EQ(gui_json_cache_matches(), k.offers);
  }
  // The driver's answers: the formatted text, or the raw text with the error line.
  Fill({{"1", "n", " {\"a\":1}"}});
  c_->results.dataset_id = 99;
  c_->results.cur_col = 2;
  Frame(2);
  EXPECT_EQ(gui_take_action(), 45);
  gui_request_finish();
  gui_json_view("{\n  \"a\": 1\n}", "");
  Frame(2);
  EXPECT_TRUE(TapHas("Indented JSON; keys, numbers and escapes as stored."));
  EXPECT_EQ(gui_take_action(), 0);  // answered: not asked again
  Shot("inspector_cell_json.png");
  gui_json_view("", "expected a value at byte 3");
  Frame(2);
  EXPECT_TRUE(TapHas("Expected a value at byte 3"));
  EXPECT_TRUE(TapHas(" {\"a\":1}"));
  gui_inspector_set_mode(0);
}

// On a read-only connection a double click on a field switches to Cell mode; in Writing mode on
// a table's Data view it edits the field in place, and Enter keeps the text as a pending edit.
TEST_F(Inspector, DoubleClickOnAFieldEditsOrInspects) {
  int tab = gui_table_tab_open(ctx_, 5);
  gui_result_tab(tab, 0);
  Fill({{"1", "first", "{}"}, {"2", "second", "[]"}});
  gui_result("main", "orders", "", "", 0, 1, 2);
  gui_table_key("id");
  c_->results.cur_row = 1;
  c_->results.cur_col = 0;
  gui_inspector_set_mode(0);
  Frame(3);
  EXPECT_TRUE(TapHas("Row 2 · 3 columns"));
  Click("note", 2);
  EXPECT_EQ(gui_inspector_mode(), 1);
  EXPECT_EQ(c_->results.cur_col, 1);
  EXPECT_EQ(c_->inline_editor_open, 0);

  gui_inspector_set_mode(0);
  gui_write_state(1);
  Frame(3);
  const char* why = gui_cell_edit_begin(1, 1);
  EXPECT_EQ(why, nullptr) << why;
  Click("note", 2);
  EXPECT_EQ(gui_inspector_mode(), 0);
  ASSERT_EQ(c_->inline_editor_open, 1);
  EXPECT_EQ(c_->inline_edit.in_place, 1);
  Frame(2);
  gui_test_text(ctx_, "!");
  Frame(2);
  Press(HOB_KEY_ENTER, 0);
  Frame(2);
  EXPECT_EQ(c_->inline_editor_open, 0);
  ASSERT_EQ(gui_pending_edits(), 1);
  EXPECT_EQ(std::string(gui_edit_value(gui_edit_find(1, 1))).find('!') != std::string::npos, true);
  Frame(2);
  EXPECT_TRUE(TapHas("1 pending edit in 1 row / not written yet"));
  EXPECT_TRUE(TapHas("Review & commit"));
  // At the panel's default width the summary and its button stay inside the panel.
  for (int i = 0; i < 2; ++i) {
    gui_test_tap_clear();
    hob_box_desc narrow{};
    narrow.width = {HOB_SIZE_FIXED, 270.0f};
    (void)hob_column_begin(ctx_, &narrow);
    gui_inspector_panel(ctx_);
    hob_close(ctx_);
    Step();
  }
  for (const char* text : {"1 pending edit in 1 row / not written yet", "Review & commit"}) {
    float right = -1;
    for (int i = 0; i < gui_test_tap_count(); ++i)
      if (hob_tap_item t = gui_test_tap_get(i); text == std::string(t.text)) right = t.x + t.w;
    EXPECT_GT(right, 0) << text;
    EXPECT_LE(right, 270.0f) << text;
  }
  Frame(2);
  // A second edit left open is kept when the mode switches.
  Click("doc", 2);
  ASSERT_EQ(c_->inline_editor_open, 1);
  Frame(2);
  gui_test_text(ctx_, "x");
  Frame(2);
  gui_inspector_set_mode(1);
  EXPECT_EQ(c_->inline_editor_open, 0);
  EXPECT_EQ(gui_pending_edits(), 2);
  // F2 with the panel's keys in Cell mode opens the cell edit box; Done keeps its text.
  c_->panel_key_id[GUI_PANEL_INSPECTOR] = hob_id(ctx_, "inspector-keys");
  hob_set_focus(ctx_, c_->panel_key_id[GUI_PANEL_INSPECTOR]);
  c_->results.cur_col = 1;
  Press(HOB_KEY_F1 + 1, 0);
  Frame(2);
  ASSERT_EQ(gui_cell_edit_is_open(), 1);
  EXPECT_TRUE(TapHas("Ctrl+Enter keeps as a pending edit; Esc cancels."));
  snprintf(gui_cell_edit_text(), GUI_EDIT_TEXT, "boxed");
  Frame();
  Click("Done");
  EXPECT_EQ(gui_cell_edit_is_open(), 0);
  EXPECT_STREQ(gui_edit_value(gui_edit_find(1, 1)), "boxed");
  // Typed over the selected value in the box's editor, Ctrl+Enter keeps it.
  hob_set_focus(ctx_, c_->panel_key_id[GUI_PANEL_INSPECTOR]);
  Press(HOB_KEY_F1 + 1, 0);
  Frame(3);
  ASSERT_EQ(gui_cell_edit_is_open(), 1);
  gui_test_text(ctx_, "typed");
  Frame(2);
  Press(HOB_KEY_ENTER, kCtrl);
  Frame(2);
  EXPECT_EQ(gui_cell_edit_is_open(), 0);
  EXPECT_STREQ(gui_edit_value(gui_edit_find(1, 1)), "typed");
  gui_inspector_set_mode(0);
  // Pending values, a new row and a NULL, for the pictures.
  gui_edit_set(0, 2, 1, "");
  gui_rows_add(ctx_);
  c_->results.cur_row = 1;
  Frame(3);
  for (int dark : {1, 0}) {
    hob_set_theme_mode(ctx_, dark, 0);
    hob_theme_apply(ctx_);
    Frame(2);
    Shot(dark ? "inspector_row_dark.png" : "inspector_row_light.png");
  }
  gui_edits_reset();
}

// Filtering to nothing says so; Escape in the filter clears it.
TEST_F(Inspector, FilterToNothingThenEscapeClears) {
  Fill({{"1", "a", "b"}});
  c_->results.cur_row = 0;
  c_->results.cur_col = 0;
  gui_inspector_set_mode(0);
  Frame(2);
  hob_set_focus(ctx_, hob_id(ctx_, "inspector-filter"));
  Frame(2);
  gui_test_text(ctx_, "zz");
  Frame(3);
  EXPECT_TRUE(TapHas("No column name matches the filter."));
  EXPECT_TRUE(TapHas("Row 1 · 0 of 3 columns"));
  Press(HOB_KEY_ESCAPE, 0);
  Frame(3);
  EXPECT_STREQ(gui_inspector_filter(), "");
  EXPECT_TRUE(TapHas("Row 1 · 3 columns"));
}

// Enter and Esc typed in the filter within one frame act after the characters typed before them:
// Enter hands the focus to the grid with the whole filter, Esc clears what is there by then, and
// what was typed after either is not typed into the filter.
TEST_F(Inspector, FilterKeysOfOneFrameActInTheOrderTyped) {
  struct Case {
    const char* prior;
    const char* before;
    int key;
    const char* after;
    const char* filter;
    bool focused;  // the filter still has the focus
  } cases[] = {
      {"", "no", HOB_KEY_ENTER, "", "no", false},
      {"", "no", HOB_KEY_ENTER, "x", "no", false},
      {"ab", "cd", HOB_KEY_ESCAPE, "", "", true},
      {"", "zz", HOB_KEY_ESCAPE, "", "", true},
  };
  Fill({{"1", "a", "b"}});
  c_->results.cur_row = 0;
  c_->results.cur_col = 0;
  gui_inspector_set_mode(0);
  const uint32_t filter = hob_id(ctx_, "inspector-filter");
  for (const Case& k : cases) {
    c_->results.store.grid_id = hob_id(ctx_, "grid-stand-in");
    hob_set_focus(ctx_, filter);
    Frame(2);
    TypeKeys(k.prior);
    Frame(2);
    ASSERT_STREQ(gui_inspector_filter(), k.prior);
    TypeKeys(k.before);
    Press(k.key, 0);
    TypeKeys(k.after);
    Frame(3);
    EXPECT_STREQ(gui_inspector_filter(), k.filter) << k.before << " then key " << k.key;
    EXPECT_EQ(hob_focused_id(ctx_) == filter, k.focused) << k.before << " then key " << k.key;
    // The filter's own Esc clears it for the next case.
    hob_set_focus(ctx_, filter);
    Frame(1);
    Press(HOB_KEY_ESCAPE, 0);
    Frame(2);
  }
}

}  // namespace
}  // namespace vantel::testing
