// Every enabled control of the screens does something: on a workspace connected to a real
// SQLite file, through the production screens port and the real frame loop, each enabled
// command is pressed and must change the screens' state, open a window or send a request.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "shop_screens.h"

namespace vantel::app {
namespace {

// The tab connected to a SQLite file holding the table orders.
class ScreenControlsTest : public ShopScreens {
 protected:
  void SetUp() override {
    ShopScreens::SetUp();
    openShop(std::string("CREATE TABLE orders (id INTEGER PRIMARY KEY, item TEXT, qty INTEGER);"
                         "INSERT INTO orders VALUES (1, 'pen', 3), (2, 'ink', 12);") +
             moreTables());
  }
  // Statements that make the file's other tables.
  virtual const char* moreTables() { return ""; }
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
  runAllShowsThreeResults();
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

// In Writing mode F2 and a double-click on a cell open the cell editor in either pane of the
// Results split, and on a table without a key both panes show the same refusal.
class SplitEditsTest : public ScreenControlsTest {
 protected:
  const char* moreTables() override {
    return "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('memo'), ('draft');";
  }
};

TEST_F(SplitEditsTest, EachPaneOfTheSplitEditsACellOrSaysWhyNot) {
  press(GUI_COMMAND_TOGGLE_WRITE_MODE);
  ASSERT_EQ(gui_slot(c_->slot)->writing, 1) << message(*c_);
  gui_conn* g = gui_slot(c_->slot);
  // The start of the refusal, which wraps in a narrow pane.
  const std::string refusal = "No primary key or NOT NULL unique key, so rows";
  struct Case {
    const char* table;
    const char* cell;     // a value of the table's first row
    const char* other;    // one of its second row
    const char* refused;  // the refusal shown; null: the editor opens on the cell
  } cases[] = {{"notes", "memo", "draft", refusal.c_str()}, {"orders", "pen", "ink", nullptr}};
  // A refusal stays shown until an edit starts: each one follows an edit of orders.
  for (int pane : {GUI_PANEL_RESULTS, GUI_PANEL_RESULTS2}) {
    for (bool twice : {false, true}) {
      for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.table) +
                     (pane == GUI_PANEL_RESULTS ? " Results" : " Results 2") +
                     (twice ? " double-click" : " F2"));
        openTableIn(k.table, pane == GUI_PANEL_RESULTS2 ? 1 : 0);
        // A click on another cell, then on the cell, selects it and focuses its pane; a second
        // click on it soon after edits.
        auto other = shownIn(k.other, pane);
        auto cell = shownIn(k.cell, pane);
        ASSERT_TRUE(cell && other) << "not drawn in the pane";
        clickAt(other->x + other->w / 2, other->y + other->h / 2);
        clickAt(cell->x + cell->w / 2, cell->y + cell->h / 2);
        ASSERT_EQ(g->focused_panel, pane);
        ASSERT_EQ(g->inline_editor_open, 0);
        if (k.refused) {
          ASSERT_EQ(shownIn(k.refused, pane, true), nullptr) << "shown before the edit";
        }
        if (twice)
          clickAt(cell->x + cell->w / 2, cell->y + cell->h / 2);
        else
          key(HOB_KEY_F1 + 1, 0);
        if (k.refused) {
          EXPECT_EQ(g->inline_editor_open, 0);
          EXPECT_NE(shownIn(k.refused, pane, true), nullptr)
              << "the refusal is not drawn in the pane";
        } else {
          EXPECT_EQ(g->inline_editor_open, 1);
          EXPECT_EQ(g->inline_edit.row, 0);
          EXPECT_EQ(g->inline_edit.column, 1);  // item
          key(HOB_KEY_ESCAPE, 0);
          EXPECT_EQ(g->inline_editor_open, 0);
        }
      }
    }
  }
}

}  // namespace
}  // namespace vantel::app
