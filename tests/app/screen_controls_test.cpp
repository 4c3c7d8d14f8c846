// Every enabled control of the screens does something: on a workspace connected to a real
// SQLite file, through the production screens port and the real frame loop, each enabled
// command is pressed and must change the screens' state, open a window or send a request.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/completion_apply.h"
#include "app/grid_bridge.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_drafts.h"
#include "gui/gui_results.h"
#include "requests_fixture.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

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

class ScreenControlsTest : public RequestsTest {
 protected:
  void SetUp() override {
    RequestsTest::SetUp();
    // The production hooks of a run: completions reach the screens and the grid.
    installGridBridge(d);
    installCompletionApply(d);
    ASSERT_EQ(d.screens.path(), "");  // the production port reads the screens
    file_ = (dir_ / "shop.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE orders (id INTEGER PRIMARY KEY, item TEXT, qty INTEGER);"
                           "INSERT INTO orders VALUES (1, 'pen', 3), (2, 'ink', 12);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // The screens as a start with the file as its target: the path field holds it.
    gui_init(file_.c_str(), 0);
    (void)gui_take_action();
    c_ = &tab(kStatusNew);
    post(*c_, GUI_ACTION_OPEN_CONNECTION);
    ASSERT_TRUE(c_->cancel) << "the connect request was not sent";
    settle();
    ASSERT_EQ(gui_conn_status(c_->slot), kStatusOpen) << message(*c_);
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

  vantel::testing::TempDir dir_;
  std::string file_;
  conn* c_ = nullptr;
};

TEST_F(ScreenControlsTest, EveryEnabledCommandChangesStateOpensAWindowOrSendsARequest) {
  seen before, after;
  // Idle turns leave the screens as they are, so any difference below is the press's.
  look(before);
  ASSERT_TRUE(turn(d));
  look(after);
  ASSERT_FALSE(differs(before, after)) << "an idle turn changed the screens";

  std::vector<std::string> dead;
  int pressed = 0;
  // Commands that set a state press after the one that leaves it (Columns before Data, zoom in
  // before the reset before zoom out); opening another tab and closing
  // this one come last, so the others press on this tab.
  std::vector<int> order;
  for (int id = 0; id < GUI_COMMAND_COUNT; ++id) order.push_back(id);
  auto move = [&](int id, int before) {
    std::erase(order, id);
    order.insert(before < 0 ? order.end() : std::ranges::find(order, before), id);
  };
  move(kShowColumns, kShowData);
  move(kZoomOut, -1);
  move(kOpenAnotherTab, -1);
  move(kCloseThisTab, -1);
  for (int id : order) {
    if (!d.slots[static_cast<size_t>(c_->slot)]) break;  // the tab itself was closed
    gui_conn_use(c_->slot);
    const gui_command_info* info = gui_command_get(id);
    bool enabled = info && gui_command_enabled(id);
    gui_conn_use(-1);
    if (!enabled) continue;
    ++pressed;
    look(before);
    gui_conn_use(c_->slot);
    gui_command_run(d.ui, id);
    // An editing command goes to the SQL editor, whose own tests cover what it does there.
    bool toEditor = gui_slot(c_->slot)->drafts.editor_command != 0;
    gui_conn_use(-1);
    ASSERT_TRUE(turn(d));
    bool sent = c_->cancel || c_->pending;
    look(after);
    if (!sent && !toEditor && !differs(before, after)) dead.push_back(info->label);
    settle();
    // Windows and bars the press opened are closed again (Escape), so the next press starts
    // from the workspace.
    gui_conn* g = gui_slot(c_->slot);
    if (g) std::memset(g->modal, 0, sizeof(g->modal));
    for (int down : {1, 0}) {
      gui_test_key(d.ui, HOB_KEY_ESCAPE, down, 0);
      ASSERT_TRUE(turn(d));
    }
  }
  EXPECT_GT(pressed, 20);
  EXPECT_TRUE(dead.empty()) << "pressed without effect: " << ::testing::PrintToString(dead);
}

// Commands a user reaches with a result on the screen: each is enabled by its state rules
// alone, and a disabled one names the rule it waits for.
TEST_F(ScreenControlsTest, NoCommandIsDisabledButByItsStateRules) {
  draft("SELECT id, item, qty FROM orders ORDER BY id;");
  press(GUI_COMMAND_RUN_QUERY);
  selectCells(0, 0, 0, 1);
  gui_conn_use(c_->slot);
  for (int id :
       {GUI_COMMAND_EXPLAIN_ANALYZE, GUI_COMMAND_RUN_ALL, GUI_COMMAND_COPY_CSV,
        GUI_COMMAND_COPY_JSON, GUI_COMMAND_COPY_MARKDOWN, GUI_COMMAND_COPY_SQL_INSERT,
        GUI_COMMAND_COPY_COLUMN_NAME, GUI_COMMAND_HIDE_COLUMN, GUI_COMMAND_MOVE_COLUMN_LEFT,
        GUI_COMMAND_MOVE_COLUMN_RIGHT, GUI_COMMAND_COPY_DIAGNOSTICS})
    EXPECT_TRUE(gui_command_enabled(id)) << gui_command_get(id)->label;
  for (int id = 0; id < GUI_COMMAND_COUNT; ++id) {
    std::string tip = gui_command_tooltip(id, "tip");
    EXPECT_EQ(tip.find("vailable"), std::string::npos) << id << ": " << tip;
  }
  // Disabled by a rule: the tooltip says which.
  EXPECT_STREQ(gui_command_tooltip(GUI_COMMAND_COMMIT_TRANSACTION, "tip"),
               "No transaction is open");
  EXPECT_STREQ(gui_command_tooltip(GUI_COMMAND_IMPORT_CSV, "tip"), "Writing mode is off");
  EXPECT_STREQ(gui_command_tooltip(GUI_COMMAND_RUN_QUERY, "Run selected SQL"), "Run selected SQL");
  gui_conn_use(-1);
}

TEST_F(ScreenControlsTest, RunAllOfAThreeStatementDraftShowsThreeResults) {
  draft("SELECT 1 AS one;\nSELECT 'two' AS two;\nSELECT item AS three FROM orders;");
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

// SQLite has no plan of a measured run: the reviewed statement runs once and its rows come back.
TEST_F(ScreenControlsTest, ExplainAnalyzeOfASelectOpensItsReviewAndThenRunsOnce) {
  const char* sql = "SELECT item FROM orders WHERE qty > 1";
  draft(sql);
  press(GUI_COMMAND_EXPLAIN_ANALYZE);
  gui_conn* g = gui_slot(c_->slot);
  ASSERT_EQ(g->modal[GUI_MODAL_EXPLAIN_ANALYZE], 1);
  EXPECT_STREQ(g->analyze_sql, sql);
  EXPECT_EQ(g->results.rows, 0);
  click("Run once");
  settle();
  EXPECT_EQ(g->modal[GUI_MODAL_EXPLAIN_ANALYZE], 0);
  EXPECT_EQ(message(*c_), "");
  EXPECT_EQ(g->results.rows, 2);
}

// NULL, a tab and a double quote in one row, copied in each format.
TEST_F(ScreenControlsTest, CopyAsPutsEachFormatsTextOnTheClipboard) {
  draft("SELECT NULL AS n, 'a' || char(9) || 'b' AS t, 'say \"hi\"' AS q;");
  press(GUI_COMMAND_RUN_QUERY);
  selectCells(0, 0, 0, 2);
  const struct {
    int command;
    const char* text;
  } kCases[] = {
      {GUI_COMMAND_COPY_CSV, "n,t,q\n,a\tb,\"say \"\"hi\"\"\"\n"},
      {GUI_COMMAND_COPY_JSON,
       "[\n  {\"n\": null, \"t\": \"a\\tb\", \"q\": \"say \\\"hi\\\"\"}\n]\n"},
      {GUI_COMMAND_COPY_MARKDOWN,
       "| n | t | q |\n| --- | --- | --- |\n| NULL | a\\tb | say \"hi\" |\n"},
      {GUI_COMMAND_COPY_SQL_INSERT,
       "INSERT INTO table_name (\"n\", \"t\", \"q\") VALUES (NULL, 'a\tb', 'say \"hi\"');\n"},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(gui_command_get(k.command)->label);
    press(k.command);
    EXPECT_EQ(gui_test_clip_get(d.ui), std::string(k.text));
  }
  press(GUI_COMMAND_COPY_COLUMN_NAME);
  EXPECT_EQ(gui_test_clip_get(d.ui), std::string("q"));
}

TEST_F(ScreenControlsTest, HideAndMoveColumnChangeTheGridsColumnsAndStay) {
  draft("SELECT id, item, qty FROM orders ORDER BY id;");
  press(GUI_COMMAND_RUN_QUERY);
  selectCells(0, 1, 0, 1);
  press(GUI_COMMAND_MOVE_COLUMN_LEFT);
  EXPECT_EQ(shownColumns(), (std::vector<std::string>{"item", "id", "qty"}));
  press(GUI_COMMAND_MOVE_COLUMN_RIGHT);
  press(GUI_COMMAND_MOVE_COLUMN_RIGHT);
  EXPECT_EQ(shownColumns(), (std::vector<std::string>{"id", "qty", "item"}));
  press(GUI_COMMAND_HIDE_COLUMN);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(turn(d));
  EXPECT_EQ(shownColumns(), (std::vector<std::string>{"id", "qty"}));
  EXPECT_EQ(gui_slot(c_->slot)->results.cur_col, 2);  // qty, the shown column before it
  EXPECT_TRUE(headerShown("qty"));
  EXPECT_FALSE(headerShown("item"));
  press(GUI_COMMAND_SHOW_ALL_COLUMNS);
  EXPECT_EQ(shownColumns(), (std::vector<std::string>{"id", "qty", "item"}));
}

// The Result actions menu of a table tab split into Results 2 lists its whole table section,
// each item drawn where a click reaches it.
TEST_F(ScreenControlsTest, ResultActionsOfATableTabListTheirWholeTableSection) {
  openTable("orders");
  focusResults();
  press(GUI_COMMAND_SPLIT_RIGHT);
  focusResults();
  openResultActions();
  // The menu is taller than a popup grows: its top shows first, the wheel brings the rest.
  EXPECT_NE(shown("Auto-fit all columns"), nullptr);
  EXPECT_EQ(shown("Close table"), nullptr);
  scrollMenu(20);
  EXPECT_NE(shown("Table Data changes (write mode", true), nullptr);  // a caption that wraps
  for (const char* item :
       {"Add row", "Delete selected rows / unmark", "Open this table in Results 2 too",
        "Split right", "Split down", "Sync scroll", "Close table"})
    EXPECT_NE(shown(item), nullptr) << item;
}

// Every close of a table tab with a pending new row asks (the keys, the tab's close button and
// the Result actions menu); "Keep table" keeps the edit on the tab, and after "Discard and
// close" the next table opened has none.
TEST_F(ScreenControlsTest, ClosingATableTabWithAPendingEditAsksFirstEveryWay) {
  press(GUI_COMMAND_TOGGLE_WRITE_MODE);
  ASSERT_EQ(gui_slot(c_->slot)->writing, 1) << message(*c_);
  openTable("orders");
  gui_conn* g = gui_slot(c_->slot);
  int tab = g->active_tab;
  ASSERT_GE(tab, 1);
  focusResults();
  press(GUI_COMMAND_ADD_ROW);
  ASSERT_EQ(pendingEdits(), 1);
  const char* kWays[] = {"Ctrl+W", "Ctrl+Shift+W", "close button", "Result actions"};
  for (const char* way : kWays) {
    SCOPED_TRACE(way);
    focusResults();
    std::string w = way;
    if (w == "Ctrl+W") key(GUI_KEY_LETTER('W'), HOB_MOD_CTRL);
    if (w == "Ctrl+Shift+W") key(GUI_KEY_LETTER('W'), HOB_MOD_CTRL | HOB_MOD_SHIFT);
    if (w == "close button") clickTabClose("orders");
    if (w == "Result actions") {
      openResultActions();
      scrollMenu(20);
      click("Close table");
    }
    ASSERT_EQ(g->modal[GUI_MODAL_CLOSE_TABLE], 1);
    click("Keep table");
    EXPECT_EQ(g->modal[GUI_MODAL_CLOSE_TABLE], 0);
    EXPECT_EQ(g->tabs[tab].in_use, 1);
    EXPECT_EQ(pendingEdits(), 1);
    EXPECT_EQ(g->edits.tab, tab);
  }
  focusResults();
  key(GUI_KEY_LETTER('W'), HOB_MOD_CTRL);
  click("Discard and close");
  EXPECT_EQ(g->tabs[tab].in_use, 0);
  EXPECT_EQ(pendingEdits(), 0);
  openTable("orders");
  EXPECT_EQ(pendingEdits(), 0);
}

}  // namespace
}  // namespace vantel::app
