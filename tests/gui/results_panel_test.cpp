// The Results panel drawn headless: loading and status lines, messages, grid keys and copy,
// result tabs with their view memory, header sorting, auto-fit and the layout cache.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "gui_fixture.h"
#include "hob/widgets/hob_floating.h"

namespace vantel::testing {
namespace {

class GuiResults : public GuiApp {
 protected:
  void SetUp() override {
    GuiApp::SetUp();
    c_ = g_gui.target;
    gui_test_tap_install(ctx_);
  }
  void TearDown() override {
    gui_test_wall_clock(0);
    GuiApp::TearDown();
  }
  void Frame() {
    gui_results_panel(ctx_);
    Step();
  }
  // One key press seen by the panel's frame; the frame stays open.
  void Key(int key, int mods) {
    (void)hob_app_render(app_);
    Press(key, mods);
    hob_app_begin_frame(app_);
    gui_results_panel(ctx_);
  }
  // A result of texts cell(r, c); cells for which null(r, c) holds are SQL NULL.
  template <typename Text, typename Null>
  void Fill(int cols, int rows, Text cell, Null null) {
    gui_data_reset(cols, 0);
    for (int c = 0; c < cols; ++c)
      gui_column_set(c, std::string(1, 'a' + c).c_str(), "TEXT", "YES");
    std::string texts;
    std::vector<int32_t> offsets, kinds, zero(static_cast<size_t>(rows * cols), 0);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        offsets.push_back(static_cast<int32_t>(texts.size()));
        bool n = null(r, c);
        texts += n ? std::string() : cell(r, c);
        texts.push_back('\0');
        kinds.push_back(n ? 0 : 4);
      }
    gui_rows_append(rows);
    gui_cells_set(0, rows * cols, texts.data(), static_cast<int64_t>(texts.size()), offsets.data(),
                  kinds.data(), zero.data(), zero.data());
  }
  void FillPlain(int cols, int rows) {
    Fill(
        cols, rows, [](int r, int c) { return "r" + std::to_string(r) + "c" + std::to_string(c); },
        [](int, int) { return false; });
  }
  // With VANTEL_SHOT_DIR set, the panel's next frame is kept there as a picture to look at.
  void Shot(const char* name) {
    const char* dir = getenv("VANTEL_SHOT_DIR");
    if (!dir) return;
    gui_results_panel(ctx_);
    (void)hob_app_render(app_);
    EXPECT_TRUE(gui_save_screenshot(app_, (std::string(dir) + "/" + name).c_str()));
    hob_app_begin_frame(app_);
  }
  bool TapStartsWith(const std::string& prefix) {
    for (int i = 0; i < gui_test_tap_count(); ++i)
      if (std::string(gui_test_tap_get(i).text).rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::string LastToast() {
    int n = hob_toast_count(ctx_);
    return n > 0 ? hob_toast_at(ctx_, n - 1)->message : "";
  }
  void FocusGrid() {
    c_->focus_request = GUI_PANEL_RESULTS;
    Frame();
    Frame();
    ASSERT_EQ(hob_focused_id(ctx_), c_->panel_key_id[GUI_PANEL_RESULTS]);
  }
  // A table page of 3 x 12 texts in writing mode, its inline editor opened by F2 on row 2 and
  // holding the focus.
  void EditRowTwo() {
    gui_request_finish();
    int tab = gui_table_tab_open(ctx_, 5);
    gui_result_tab(tab, 0);
    FillPlain(3, 12);
    gui_result("main", "orders", "", "", 0, 1, 2);
    gui_table_key("id");
    gui_write_state(1);
    FocusGrid();
    c_->results.cur_row = 2;
    Key(HOB_KEY_F1 + 1, 0);
    Step();
    ASSERT_EQ(c_->inline_editor_open, 1);
    Frame();  // the field takes the focus
  }
  void ClickTap(const std::string& text, int button = 0) {
    float x = -1, y = -1;
    for (int i = 0; i < gui_test_tap_count(); ++i) {
      hob_tap_item t = gui_test_tap_get(i);
      if (text == t.text) {
        x = t.x + t.w / 2;
        y = t.y + t.h / 2;
      }
    }
    ASSERT_GE(x, 0) << text;
    gui_test_mouse_move(ctx_, x, y);
    Frame();
    gui_test_mouse_button(ctx_, button, 1);
    Frame();
    gui_test_mouse_button(ctx_, button, 0);
    Frame();
    Frame();  // the grid reports the click
    Frame();  // the panel acts on it
  }

  gui_conn* c_ = nullptr;
};

// A text wider than its column ends in "…" inside the column; a column of numbers shows them
// right-aligned, a text column left-aligned.
TEST_F(GuiResults, LongTextEndsInAnEllipsisAndNumbersAlignRight) {
  gui_conn_set_database("main");
  const std::string wide(120, 'w');
  const struct {
    const char* item;
    const char* qty;
  } kRows[] = {{"pen", "7"}, {"ink", "12345"}, {wide.c_str(), "42"}};
  gui_data_reset(2, 0);
  gui_column_set(0, "item", "TEXT", "YES");
  gui_column_set(1, "qty", "INTEGER", "YES");
  std::string texts;
  std::vector<int32_t> offsets, kinds, zero(6, 0);
  for (const auto& r : kRows) {
    for (const char* v : {r.item, r.qty}) {
      offsets.push_back(static_cast<int32_t>(texts.size()));
      texts += v;
      texts.push_back('\0');
    }
    kinds.insert(kinds.end(), {4, 2});  // text, number
  }
  gui_rows_append(3);
  gui_cells_set(0, 6, texts.data(), static_cast<int64_t>(texts.size()), offsets.data(),
                kinds.data(), zero.data(), zero.data());
  Frame();
  gui_test_tap_clear();
  Frame();
  auto tap = [&](const std::string& text) {
    for (int i = 0; i < gui_test_tap_count(); ++i)
      if (text == gui_test_tap_get(i).text) return gui_test_tap_get(i);
    ADD_FAILURE() << text << " is not drawn";
    return hob_tap_item{};
  };
  hob_tap_item pen = tap("pen"), ink = tap("ink"), seven = tap("7"), big = tap("12345");
  EXPECT_NEAR(pen.x, ink.x, 0.5f);                      // text: left edges line up
  EXPECT_NEAR(seven.x + seven.w, big.x + big.w, 1.0f);  // numbers: right edges
  EXPECT_GT(seven.x, big.x);
  bool cut = false;
  for (int i = 0; i < gui_test_tap_count(); ++i) {
    hob_tap_item t = gui_test_tap_get(i);
    std::string text = t.text;
    if (text.rfind("www", 0) != 0) continue;
    EXPECT_NE(text, wide) << "the whole text is drawn";
    EXPECT_TRUE(text.ends_with("\xE2\x80\xA6")) << text;
    EXPECT_LE(t.x + t.w, seven.x + seven.w) << "the cut text runs past its column";
    cut = true;
  }
  EXPECT_TRUE(cut);
}

TEST_F(GuiResults, LoadingLineWaitsThenCountsAgainstTheLimit) {
  gui_data_reset(2, 2500);
  gui_query_limit(5000);
  c_->busy = c_->loading = 1;
  c_->action_tab = c_->active_tab = 0;
  for (int i = 0; i < 9; ++i) {  // 0 .. 0.133 s after the start
    gui_test_tap_clear();
    Frame();
    EXPECT_FALSE(TapStartsWith("Running query")) << "frame " << i;
  }
  for (int i = 9; i < 24; ++i) Frame();
  gui_test_tap_clear();
  Frame();  // 0.4 s after the start
  EXPECT_TRUE(TapHas("Running query / 2,500 of up to 5,000 rows / 0.4 s"));
  gui_request_finish();
  gui_test_tap_clear();
  Frame();
  EXPECT_FALSE(TapStartsWith("Running query"));
  EXPECT_EQ(c_->results_ui.loading_start, 0);
}

TEST_F(GuiResults, RequestMessagesBecomeAlerts) {
  struct Case {
    const char* error;
    bool cancelled;  // the driver marked the answer as a cancel
    const char* title;
    const char* body;
  } cases[] = {
      {"Query cancelled. x", false, "Query cancelled", "x"},
      {"Query cancelled", false, "Query cancelled",
       "The database stopped the statement. Nothing else was read."},
      {"operation cancelled", true, "Query cancelled",
       "The database stopped the statement. Nothing else was read."},
      {"no such table: t", false, "Could not complete request", "no such table: t"},
  };
  for (const Case& k : cases) {
    gui_result("main", "", "SELECT 1", k.error, 0, 1, 3);
    if (k.cancelled) gui_result_cancelled();
    gui_test_tap_clear();
    Frame();
    EXPECT_TRUE(TapHas(k.title)) << k.error;
    EXPECT_TRUE(TapHas(k.body)) << k.error;
    if (strcmp(k.title, "Query cancelled") == 0) {
      EXPECT_FALSE(TapHas("Could not complete request")) << k.error;
    }
  }
}

TEST_F(GuiResults, ClippedResultsOfferMoreRows) {
  (void)gui_take_action();  // the start target's connect
  gui_conn_set_database("main");
  FillPlain(2, 5);
  gui_result("main", "", "SELECT", "", 1, 1, 3);
  gui_fetch_state(5, 1, "Showing the first 5 rows.");
  c_->results.cur_row = 4;
  c_->results.cur_col = 1;
  gui_test_tap_clear();
  Frame();
  EXPECT_TRUE(TapHas("Showing the first 5 rows."));
  ClickTap("Load all");
  EXPECT_EQ(gui_take_action(), 44);
  EXPECT_EQ(gui_fetch_all(), 1);
  FillPlain(2, 10);  // the run came back, clipped again, with nothing more to fetch
  gui_result("main", "", "SELECT", "", 1, 1, 44);
  EXPECT_EQ(c_->results.cur_row, 4);  // where it was before the longer run
  EXPECT_EQ(c_->results.cur_col, 1);
  gui_fetch_state(5, 0, "");  // no note: the limit alert with the row limit
  gui_test_tap_clear();
  Frame();
  EXPECT_TRUE(TapHas("Preview limited"));
  EXPECT_TRUE(TapStartsWith("Rows, cells or catalog clipped: up to 5 rows,"));
}

TEST_F(GuiResults, StatusLineShowsThePageAndTheCacheAge) {
  int tab = gui_table_tab_open(ctx_, 5);
  ASSERT_EQ(tab, 1);
  gui_result_tab(tab, 0);
  FillPlain(3, 200);
  gui_result("main", "orders", "", "", 0, 1, 2);
  gui_page_state(1, 1, -1, 0, "", "Primary key", 0);
  gui_dataset_fetched(1000, 1000);
  struct Case {
    int64_t now;
    const char* label;
  } cases[] = {{1059, "Cached <1 min ago"},
               {1000 + 7199, "Cached 119 min ago"},
               {1000 + 7200, "Cached 2 h ago"}};
  for (const Case& k : cases) {
    gui_test_wall_clock(k.now);
    gui_test_tap_clear();
    Frame();
    EXPECT_TRUE(TapHas("Rows 201–400"));
    EXPECT_TRUE(TapHas("Page 2"));
    EXPECT_TRUE(TapHas(k.label)) << k.label;
  }
  gui_test_wall_clock(999);  // before the cache-note time: no age
  gui_test_tap_clear();
  Frame();
  EXPECT_FALSE(TapStartsWith("Cached"));
  gui_row_count(tab, 1234567, "");
  gui_test_tap_clear();
  Frame();
  EXPECT_TRUE(TapHas("Rows 201–400 of 1,234,567"));
  Shot("table_page.png");
  struct Order {
    int page, column, descending;
    const char* note;
    const char* label;
    const char* paging;
  } orders[] = {
      {0, 1, 1, "", "Order: b DESC", "Page 1"},
      {3, -1, 0, "No primary key: rows in storage order", "Order: Default", "Page 4"},
      {1000000, -1, 0, "Primary key", "Order: Primary key", "Offset limit / narrow WHERE"},
  };
  for (const Order& k : orders) {
    gui_page_state(k.page, 1, k.column, k.descending, "", k.note, 0);
    gui_test_tap_clear();
    Frame();
    EXPECT_TRUE(TapHas(k.label)) << k.label;
    EXPECT_TRUE(TapHas(k.paging)) << k.paging;
  }
  // In Writing mode the edits bar says whether rows can be edited here.
  gui_write_state(1);
  gui_test_tap_clear();
  Frame();
  EXPECT_TRUE(TapHas(
      "No primary key or NOT NULL unique key: inline edits are unavailable for this table."));
  gui_table_key("id");
  gui_test_tap_clear();
  Frame();
  EXPECT_TRUE(TapHas(
      "Double-click or F2 edits a cell / Delete sets NULL / edits stay pending until Commit."));
}

TEST_F(GuiResults, WhereBarAppliesAndClearsTheDatabaseFilter) {
  gui_conn_set_database("main");
  gui_request_finish();
  int tab = gui_table_tab_open(ctx_, 2);
  gui_result_tab(tab, 0);
  gui_data_reset(2, 0);
  gui_result("main", "orders", "", "", 0, 1, 2);
  gui_copy_text(c_->tabs[tab].title, sizeof(c_->tabs[tab].title), "orders");
  gui_copy_text(c_->tabs[tab].where, sizeof(c_->tabs[tab].where), "id > 10");
  gui_test_tap_clear();
  Frame();
  EXPECT_TRUE(TapHas("WHERE draft not applied; paging uses the last successful filter."));
  ClickTap("Apply");
  EXPECT_EQ(gui_take_action(), 2);
  EXPECT_STREQ(c_->tabs[tab].applied_where, "id > 10");
  EXPECT_STREQ(gui_table(), "orders");
  EXPECT_EQ(gui_refresh(), 1);
  gui_request_finish();
  gui_page_state(0, 0, -1, 0, "id > 10", "", 1);
  gui_test_tap_clear();
  Frame();
  EXPECT_TRUE(TapHas("No rows match the WHERE filter."));
  ClickTap("Clear WHERE");
  EXPECT_EQ(gui_take_action(), 2);
  EXPECT_STREQ(c_->tabs[tab].applied_where, "");
  EXPECT_STREQ(c_->tabs[tab].where, "");
}

TEST_F(GuiResults, VisualRangeCopiesRowsWithNullAsBackslashN) {
  Fill(
      3, 20, [](int r, int c) { return "r" + std::to_string(r) + "c" + std::to_string(c); },
      [](int r, int c) { return r == 1 && c == 0; });
  FocusGrid();
  Key(GUI_KEY_LETTER('V'), 0);
  Key(GUI_KEY_LETTER('J'), 0);
  Key(GUI_KEY_LETTER('J'), 0);
  EXPECT_EQ(c_->results.anchor_row, 0);
  EXPECT_EQ(c_->results.cur_row, 2);
  Key(GUI_KEY_LETTER('Y'), 0);
  EXPECT_STREQ(gui_test_clip_get(ctx_), "r0c0\n\\N\nr2c0");
  EXPECT_EQ(LastToast(), "Loaded display TSV copied / escaped text, not raw data");
  // Shift+Down three times from row 10 anchors there; a plain j drops the range.
  Key(HOB_KEY_ESCAPE, 0);
  c_->results.cur_row = 10;
  for (int i = 0; i < 3; ++i) Key(HOB_KEY_DOWN, HOB_MOD_SHIFT);
  EXPECT_EQ(c_->results.anchor_row, 10);
  EXPECT_EQ(c_->results.cur_row, 13);
  Key(GUI_KEY_LETTER('J'), 0);
  EXPECT_EQ(c_->results.anchor_row, -1);
  EXPECT_EQ(c_->results.cur_row, 14);
  // t steps from Data to Columns on a query result; Enter without a key target opens the
  // Inspector.
  gui_request_finish();
  Key(GUI_KEY_LETTER('T'), 0);
  EXPECT_EQ(c_->results.view, 1);
  Key(GUI_KEY_LETTER('T'), 0);
  EXPECT_EQ(c_->results.view, 0);
  Step();
  FocusGrid();
  Key(HOB_KEY_ENTER, 0);
  EXPECT_EQ(c_->focused_panel, GUI_PANEL_INSPECTOR);
  c_->focus_request = GUI_PANEL_RESULTS;
  Step();
  FocusGrid();
  c_->results.cur_row = 14;
  // l moves the column; y copies the single cell.
  Key(GUI_KEY_LETTER('L'), 0);
  Key(GUI_KEY_LETTER('Y'), 0);
  EXPECT_STREQ(gui_test_clip_get(ctx_), "r14c1");
  Step();
}

TEST_F(GuiResults, ColumnsViewOfAQueryResultListsItsColumns) {
  gui_request_finish();
  FillPlain(2, 3);
  gui_command_run(ctx_, 10);
  ASSERT_EQ(c_->results.view, 1);
  gui_test_tap_clear();
  FocusGrid();
  EXPECT_TRUE(TapHas("Declared type"));
  EXPECT_TRUE(TapHas("Nullable"));
  EXPECT_TRUE(TapHas("2 rows · 3 columns"));
  EXPECT_EQ(gui_selected_row(), -1);
  Key(GUI_KEY_LETTER('J'), 0);
  Key(GUI_KEY_LETTER('L'), 0);
  Key(GUI_KEY_LETTER('Y'), 0);
  EXPECT_STREQ(gui_test_clip_get(ctx_), "TEXT");
  ASSERT_NE(gui_selected_cell(), nullptr);
  EXPECT_STREQ(gui_selected_cell()->text, "TEXT");
  Step();
}

TEST_F(GuiResults, DisplayTsvStopsAtTheClipboardLimit) {
  struct Case {
    size_t bytes;
    bool copied;
  } cases[] = {{8388608, true}, {8388609, false}};
  for (const Case& k : cases) {
    std::string big(k.bytes, 'x');
    Fill(
        1, 1, [&](int, int) { return big; }, [](int, int) { return false; });
    (void)hob_clipboard_set(ctx_, "before");
    gui_command_run(ctx_, 13);
    if (k.copied) {
      EXPECT_EQ(strlen(gui_test_clip_get(ctx_)), k.bytes);
    } else {
      EXPECT_STREQ(gui_test_clip_get(ctx_), "before");
      EXPECT_EQ(LastToast(), "Not copied: display TSV exceeds the 8 MiB clipboard limit.");
    }
  }
  // A clipped preview in the range is refused.
  int32_t off = 0, kind = 4, trunc = 1, size = 70000;
  gui_cells_set(0, 1, "part", 5, &off, &kind, &trunc, &size);
  gui_command_run(ctx_, 13);
  EXPECT_EQ(LastToast(),
            "Not copied: selection contains a clipped preview. Narrow the query for full values.");
}

TEST_F(GuiResults, DriverCopiesReportRowsColumnsAndFormat) {
  gui_conn_set_database("main");
  FillPlain(3, 2);
  c_->results.cur_row = c_->results.anchor_row = 1;
  c_->results.anchor_col = 0;
  c_->results.cur_col = 2;
  // Copy as JSON stores the format and the copy action for the driver.
  ASSERT_TRUE(gui_command_enabled(54));
  gui_command_run(ctx_, 54);
  EXPECT_EQ(gui_take_action(), 42);  // copy_cells_as
  EXPECT_STREQ(gui_copy_format(), "json");
  EXPECT_EQ(gui_copy_range(0), 1);
  EXPECT_EQ(gui_copy_range(3), 2);
  gui_clipboard_text("[{\"a\":1}]", "");
  EXPECT_STREQ(gui_copy_notice_text(), "Copied 1 row x 3 columns as JSON");
  gui_copy_deliver(ctx_);
  EXPECT_STREQ(gui_test_clip_get(ctx_), "[{\"a\":1}]");
  EXPECT_EQ(LastToast(), "Copied 1 row x 3 columns as JSON");
  EXPECT_STREQ(gui_copy_notice_text(), "");
  gui_clipboard_text(nullptr, "the range holds 9 MiB");
  EXPECT_STREQ(gui_copy_notice_text(), "Not copied: the range holds 9 MiB");
}

TEST_F(GuiResults, EightTableTabsAtMost) {
  for (int i = 0; i < 8; ++i) EXPECT_EQ(gui_table_tab_open(ctx_, 10 + i), 1 + i);
  EXPECT_EQ(gui_table_tab_open(ctx_, 10), 1);  // already open: the same tab
  EXPECT_EQ(gui_table_tab_open(ctx_, 99), -1);
  EXPECT_EQ(LastToast(), "Eight tables are open. Close a table tab to open another.");
  // Closing the first of the listed table tabs while it is active shows the second.
  gui_activate_tab(ctx_, 1);
  gui_table_tab_close(ctx_, 1, 0);
  EXPECT_EQ(c_->active_tab, 2);
  EXPECT_EQ(c_->action, 10);
  EXPECT_EQ(c_->action_tab, 1);
  EXPECT_EQ(gui_table_tab_open(ctx_, 99), 1);
}

TEST_F(GuiResults, DdlViewShowsTheDefinitionAndTReturnsToData) {
  gui_conn_set_database("main");
  int tab = gui_table_tab_open(ctx_, 1);
  gui_result_tab(tab, 4);
  gui_data_reset(0, 0);
  gui_result("main", "orders", "", "", 0, 1, 21);
  gui_definition("CREATE TABLE orders(id INTEGER PRIMARY KEY);");
  FocusGrid();
  EXPECT_TRUE(TapStartsWith("CREATE"));
  Key(GUI_KEY_LETTER('T'), 0);
  EXPECT_EQ(c_->results.view, 0);
  EXPECT_EQ(gui_take_action(), 2);
  Step();
}

TEST_F(GuiResults, TabListOrdersDraftsThenTablesAndMovesRenumber) {
  ASSERT_TRUE(gui_draft_open_text("SELECT 2;", ""));  // a second draft, in slot 1
  gui_draft_activate(0);
  gui_result("main", "", "", "", 0, 1, 1);  // a connection opened: draft tabs 0 and 9
  EXPECT_EQ(c_->busy, 0);
  EXPECT_EQ(c_->active_tab, 0);
  EXPECT_TRUE(c_->tabs[9].in_use);
  int a = gui_table_tab_open(ctx_, 1), b = gui_table_tab_open(ctx_, 2),
      t = gui_table_tab_open(ctx_, 3);
  int list[GUI_RESULT_TABS];
  // Draft 1's tab never had a result and is not active: it is not listed.
  ASSERT_EQ(gui_result_tab_list(list), 4);
  EXPECT_EQ(std::vector<int>(list, list + 4), (std::vector<int>{0, a, b, t}));
  gui_tab_loaded(9, 0);
  ASSERT_EQ(gui_result_tab_list(list), 5);
  gui_result_tab_move(list + 2, 3, 2, 0);  // the last table to the front
  ASSERT_EQ(gui_result_tab_list(list), 5);
  EXPECT_EQ(std::vector<int>(list, list + 5), (std::vector<int>{0, 9, t, a, b}));
  int later = gui_table_tab_open(ctx_, 4);
  ASSERT_EQ(gui_result_tab_list(list), 6);
  EXPECT_EQ(list[5], later);
  gui_tab_stale(9);
  EXPECT_EQ(c_->tabs[9].extra.loaded[0], 0);
  // A tab switch (kind 12) keeps the busy flag even with an error, and still names the table.
  c_->busy = 1;
  c_->active_tab = a;
  gui_result("main", "orders", "", "gone", 0, 1, 12);
  EXPECT_EQ(c_->busy, 1);
  EXPECT_STREQ(gui_table(), "orders");
  EXPECT_STREQ(c_->tabs[a].title, "orders");
  gui_result("main", "", "", "", 0, 1, 3);  // an empty table text: a query result
  EXPECT_STREQ(c_->results.table, "");
}

TEST_F(GuiResults, LeavingAndReturningRestoresTheView) {
  auto load = [&](int dataset, int mode) {
    gui_dataset_begin(dataset, 0, mode);
    FillPlain(5, 100);
    gui_dataset_end();
  };
  gui_result_tab(gui_table_tab_open(ctx_, 3), 0);
  load(7, 0);
  gui_view_reset(80, 1);
  for (int i = 0; i < 80; ++i) gui_order_set(i, i + 10);
  gui_results* r = &c_->results;
  r->cur_row = 57;
  r->cur_col = 3;
  r->sort_col = r->last_sort_col = 2;
  r->sort_desc = r->last_sort_desc = 1;
  r->filters[0] = gui_value_filter{2, 5, 0, 1};
  gui_copy_text(r->store.local_summary, sizeof(r->store.local_summary), "c = r5c2");
  load(8, 0);
  EXPECT_EQ(r->cur_row, 0);
  load(7, 0);
  EXPECT_EQ(r->cur_row, 57);
  EXPECT_EQ(r->cur_col, 3);
  EXPECT_EQ(r->sort_col, 2);
  EXPECT_EQ(r->sort_desc, 1);
  EXPECT_EQ(gui_visible_count(), 80);
  EXPECT_EQ(gui_visible_row(57), 67);
  EXPECT_EQ(r->store.local_filter, 1);
  EXPECT_EQ(r->filters[0].used, 1);
  EXPECT_STREQ(r->store.local_summary, "c = r5c2");
  load(7, 1);  // a reload starts fresh
  EXPECT_EQ(r->cur_row, 0);
  EXPECT_EQ(r->sort_col, -1);
  EXPECT_EQ(gui_visible_count(), 100);
  EXPECT_EQ(r->store.local_filter, 0);
  // Another page keeps the selected row and column, clamped to the new page.
  r->cur_row = 150 % 100;
  r->cur_col = 4;
  gui_dataset_begin(9, 0, 2);
  FillPlain(5, 30);
  gui_dataset_end();
  EXPECT_EQ(r->cur_row, 29);
  EXPECT_EQ(r->cur_col, 4);
}

TEST_F(GuiResults, TheSixtyFifthRememberedDatasetDropsTheOldest) {
  FillPlain(1, 1);
  for (int d = 1; d <= 66; ++d) gui_dataset_begin(d, 0, 0);  // each begin remembers the one before
  EXPECT_EQ(c_->results_ui.memory[0].dataset_id, 2);
  EXPECT_EQ(c_->results_ui.memory[GUI_VIEW_MEMORY - 1].dataset_id, 65);
  gui_dataset_begin(70, 1, 0);  // a reset start clears the memory
  for (const gui_view_memory_entry& e : c_->results_ui.memory) EXPECT_EQ(e.dataset_id, 0);
}

TEST_F(GuiResults, AutoFitKeepsWidthsInRange) {
  Fill(
      2, 50, [](int, int c) { return c == 0 ? std::string("a") : std::string(240, 'W'); },
      [](int, int) { return false; });
  Frame();
  c_->auto_fit = -1;
  Frame();
  gui_column_layout* l = gui_layout_current();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->widths[0], 60.0f);
  EXPECT_EQ(l->widths[1], 480.0f);
  c_->auto_fit = 2;
  Frame();
  EXPECT_GT(l->widths[1], 480.0f);
  EXPECT_LE(l->widths[1], 900.0f);
  EXPECT_EQ(c_->auto_fit, 0);
}

TEST_F(GuiResults, HeaderClicksSortLoadedRowsOrPostATableRead) {
  FillPlain(2, 5);
  int32_t off = 0, kind = 4, trunc = 1, size = 90000;
  gui_cells_set(0, 1, "cut", 4, &off, &kind, &trunc, &size);  // column a holds a clipped value
  c_->action = 0;  // the start target's connect is not the point here
  gui_request_finish();
  Frame();
  ClickTap("a");
  EXPECT_EQ(c_->action, 0);
  ClickTap("b");
  EXPECT_EQ(c_->action, 6);
  EXPECT_EQ(c_->results.last_sort_col, 1);
  c_->action = 0;
  // On a table tab the database sorts: page 0 of that order is read.
  gui_conn_set_database("main");
  gui_result_tab(gui_table_tab_open(ctx_, 4), 0);
  FillPlain(2, 5);
  gui_result("main", "orders", "", "", 0, 1, 2);
  c_->tabs[1].page = 3;
  Frame();
  ClickTap("a");
  EXPECT_EQ(gui_take_action(), 2);
  EXPECT_EQ(c_->tabs[1].page, 0);
  EXPECT_EQ(c_->tabs[1].sort_col, 1);
}

TEST_F(GuiResults, RightPressKeepsARangeItHitsAndOpensTheMenus) {
  gui_request_finish();
  FillPlain(3, 10);
  gui_results* r = &c_->results;
  r->anchor_row = r->anchor_col = 0;
  r->cur_row = 3;
  r->cur_col = 2;
  Frame();
  ClickTap("r2c1", 1);  // inside the range
  EXPECT_EQ(r->anchor_row, 0);
  EXPECT_EQ(r->cur_row, 3);
  EXPECT_EQ(r->cur_col, 2);
  EXPECT_TRUE(TapHas("Keep this value (loaded rows)"));
  Press(HOB_KEY_ESCAPE, 0);
  Frame();
  Frame();
  ClickTap("r6c0", 1);  // outside: the range goes, the pressed cell is selected
  EXPECT_EQ(r->anchor_row, -1);
  EXPECT_EQ(r->cur_row, 6);
  Press(HOB_KEY_ESCAPE, 0);
  Frame();
  Frame();
  gui_test_tap_clear();
  Frame();
  ClickTap("b", 1);  // the header
  EXPECT_EQ(r->cur_col, 1);
  EXPECT_TRUE(TapHas("Hide column"));
  EXPECT_TRUE(TapHas("Show all columns"));
}

// The header menu through real clicks: a column moves left, is hidden (the cursor goes to the
// next shown column), its name is copied, and the state rules follow the shown columns.
TEST_F(GuiResults, HeaderMenuMovesHidesAndCopiesTheColumn) {
  gui_request_finish();
  FillPlain(3, 2);
  gui_results* r = &c_->results;
  auto headerX = [](const char* name) {
    for (int i = 0; i < gui_test_tap_count(); ++i)
      if (std::string(gui_test_tap_get(i).text) == name) return gui_test_tap_get(i).x;
    return -1.0f;
  };
  auto menu = [&](const char* header, const char* item) {
    for (int i = 0; i < 2; ++i) Frame();
    gui_test_tap_clear();
    Frame();
    ClickTap(header, 1);
    ClickTap(item);
    gui_test_tap_clear();
    Frame();
  };
  menu("b", "Move column left");
  EXPECT_EQ(gui_copy_column(0), 1);
  EXPECT_LT(headerX("b"), headerX("a"));
  menu("b", "Hide column");
  EXPECT_EQ(gui_copy_column(0), 0);
  EXPECT_EQ(gui_copy_column(2), -1);
  EXPECT_EQ(r->cur_col, 0);  // the next shown column
  EXPECT_TRUE(TapHas("2 rows · 3 columns · 1 column hidden"));
  EXPECT_LT(headerX("b"), 0.0f);
  menu("c", "Copy column name");
  EXPECT_STREQ(gui_copy_notice_text(), "Column name copied");
  gui_copy_deliver(ctx_);
  EXPECT_STREQ(gui_test_clip_get(ctx_), "c");
  // a and c shown: a cannot move further left, c not further right.
  r->cur_col = 0;
  EXPECT_FALSE(gui_command_enabled(73));
  EXPECT_TRUE(gui_command_enabled(74));
  r->cur_col = 2;
  EXPECT_TRUE(gui_command_enabled(73));
  EXPECT_FALSE(gui_command_enabled(74));
  gui_command_run(ctx_, 72);
  EXPECT_EQ(r->cur_col, 0);               // the last shown column hides towards the one before it
  EXPECT_FALSE(gui_command_enabled(72));  // one shown column stays
  EXPECT_TRUE(gui_command_enabled(75));
  gui_command_run(ctx_, 75);
  EXPECT_FALSE(gui_command_enabled(75));
  EXPECT_EQ(gui_copy_column(0), 1);  // the order stays b, a, c
  EXPECT_EQ(gui_copy_column(2), 2);
}

TEST_F(GuiResults, HiddenColumnsAreSkippedAndCounted) {
  FillPlain(3, 2);
  gui_column_layout* l = gui_layout_current();
  ASSERT_NE(l, nullptr);
  l->hidden[1] = 1;
  l->order[0] = 2;  // shown as c, a
  l->order[2] = 0;
  gui_test_tap_clear();
  Frame();
  EXPECT_TRUE(TapHas("2 rows · 3 columns · 1 column hidden"));
  c_->results.anchor_row = 0;
  c_->results.anchor_col = 2;
  c_->results.cur_row = 1;
  c_->results.cur_col = 0;
  gui_command_run(ctx_, 13);
  EXPECT_STREQ(gui_test_clip_get(ctx_), "r0c2\tr0c0\nr1c2\tr1c0");
  EXPECT_EQ(gui_copy_column(0), 2);
  EXPECT_EQ(gui_copy_column(2), -1);
  // The key covers the view and the column names: another set of columns starts fresh.
  FillPlain(4, 2);
  EXPECT_NE(gui_layout_current(), l);
  EXPECT_FALSE(gui_layout_nondefault(gui_layout_current()));
  FillPlain(3, 2);
  EXPECT_EQ(gui_layout_current(), l);
  EXPECT_EQ(l->hidden[1], 1);
}

TEST_F(GuiResults, LayoutPutsAreCheckedAndDefaultsEvictedFirst) {
  float widths[3] = {100, 200, 300};
  int order[3] = {2, 0, 1};
  unsigned char hidden[3] = {0, 1, 0}, all_hidden[3] = {1, 1, 1};
  int repeated[3] = {0, 0, 1};
  float too_wide[3] = {100, 4000.5f, 300}, too_narrow[3] = {23.5f, 100, 100};
  gui_layout_put(5, 3, widths, repeated, hidden);
  gui_layout_put(5, 3, too_wide, order, hidden);
  gui_layout_put(5, 3, too_narrow, order, hidden);
  gui_layout_put(5, 3, widths, order, all_hidden);
  EXPECT_EQ(gui_layout_get(0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  gui_layout_put(5, 3, widths, order, hidden);
  int key = 0, cols = 0;
  float* w = nullptr;
  ASSERT_EQ(gui_layout_get(0, &key, &cols, &w, nullptr, nullptr), 1);
  EXPECT_EQ(key, 5);
  EXPECT_EQ(w[2], 300.0f);
  // 63 customised layouts and one default fill the cache; the 65th takes the default's slot.
  for (int k = 6; k < 6 + 62; ++k) gui_layout_put(k, 3, widths, order, hidden);
  (void)gui_layout_slot(1000, 3);  // default, and the most recently used
  (void)gui_layout_slot(2000, 3);
  EXPECT_EQ(gui_layout_get(62, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(gui_layout_get(63, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(gui_layout_get(0, &key, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(key, 5);  // least recently used first
}

// Pending edits drawn over a table page: the edits bar's summary and buttons, new rows, marked
// rows and pending values; F2, typing and Enter keep a value, Ctrl+Z undoes the last change.
TEST_F(GuiResults, EditsBarAndGridShowPendingChanges) {
  ASSERT_NO_FATAL_FAILURE(EditRowTwo());
  gui_test_text(ctx_, "paid");
  Frame();
  Key(HOB_KEY_ENTER, 0);
  Step();
  EXPECT_EQ(c_->inline_editor_open, 0);
  EXPECT_STREQ(gui_edit_value(gui_edit_find(2, 0)), "r2c0paid");
  gui_test_tap_clear();
  Frame();
  EXPECT_TRUE(TapHas("1 pending edit in 1 row / not written yet"));
  // Ctrl+Z in the grid undoes it.
  FocusGrid();
  Key(GUI_KEY_LETTER('Z'), HOB_MOD_CTRL);
  Step();
  EXPECT_EQ(gui_pending_edits(), 0);

  gui_edit_set(0, 1, 0, "changed");
  gui_edit_set(1, 2, 1, "");
  gui_rows_add(ctx_);
  c_->results.anchor_row = 4;
  c_->results.cur_row = 5;
  gui_rows_delete(ctx_);
  c_->results.cur_row = 0;
  c_->results.anchor_row = -1;
  gui_test_tap_clear();
  Frame();
  EXPECT_TRUE(TapHas("2 pending edits in 2 rows, 1 new row, 2 rows to delete / not written yet"));
  EXPECT_TRUE(TapHas("DEFAULT"));
  EXPECT_TRUE(TapHas("changed"));
  EXPECT_TRUE(TapHas("Review & commit"));
  EXPECT_TRUE(TapHas("Discard edits"));
  for (int dark : {1, 0}) {
    hob_set_theme_mode(ctx_, dark, 0);
    hob_theme_apply(ctx_);
    Shot(dark ? "edits_dark.png" : "edits_light.png");
  }
  gui_command_run(ctx_, 102);  // Discard pending edits
  EXPECT_EQ(gui_pending_edits(), 0);
}

// Tab typed in the inline editor within one frame keeps the characters typed before it in the
// cell it leaves; those typed after it go to the next column's editor.
TEST_F(GuiResults, TabOfOneFrameKeepsTheTextTypedBeforeItInItsCell) {
  ASSERT_NO_FATAL_FAILURE(EditRowTwo());
  (void)hob_app_render(app_);
  TypeKeys("X");
  Press(HOB_KEY_TAB, 0);
  TypeKeys("Y");
  hob_app_begin_frame(app_);
  for (int i = 0; i < 4; ++i) Frame();
  EXPECT_STREQ(gui_edit_value(gui_edit_find(2, 0)), "r2c0X");
  ASSERT_EQ(c_->inline_editor_open, 1);
  EXPECT_EQ(c_->inline_edit.column, 1);
  EXPECT_STREQ(c_->inline_edit.text, "r2c1Y");
}

TEST_F(GuiResults, ScriptStatementsListTheLabelsAndAPickStoresShowStatement) {
  gui_request_finish();
  (void)gui_take_action();
  FillPlain(1, 1);
  gui_script_reset(0, 120, 0);  // clamped to 100
  EXPECT_EQ(c_->tabs[0].extra.script_count, 100);
  gui_script_reset(0, 20, 0);
  for (int i = 0; i < 20; ++i) gui_script_label(0, i, ("stmt " + std::to_string(i)).c_str());
  gui_script_label(0, 100, "ignored");
  gui_test_tap_clear();
  Frame();
  ASSERT_TRUE(TapHas("stmt 0"));
  ClickTap("stmt 0");
  gui_test_tap_clear();
  Frame();
  Frame();
  ClickTap("stmt 5");
  Frame();
  EXPECT_EQ(gui_script_selected(), 5);
  EXPECT_EQ(gui_take_action(), 47);
}

}  // namespace
}  // namespace vantel::testing
