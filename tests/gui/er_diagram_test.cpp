// The "Schema ER diagram" dialog: what the setters keep, the table list's filter and clicks,
// opening a table from it, and that no command leaves the window locked behind a modal flag.
#include <gtest/gtest.h>

#include <string>

#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_drafts.h"
#include "gui/gui_explorer.h"
#include "gui/gui_structure.h"
#include "shell_fixture.h"

namespace vantel::testing {
namespace {

class ErDiagram : public ShellApp {
 protected:
  void SetUp() override {
    ShellApp::SetUp();
    hob_get_theme(ctx_)->motion = 0;
    c_ = g_gui.target;
    gui_request_finish();
    (void)gui_take_action();
    c_->modal[GUI_MODAL_OPEN_CONN] = 0;
    gui_conn_set_database("main");
    c_->status = 1;
    gui_tables_reset(40);  // a catalog of that many tables
    gui_create_table_clear();
    Frames(8);
  }
  void Open() {
    gui_command_run(ctx_, GUI_COMMAND_SHOW_ER_DIAGRAM);
    EXPECT_EQ(gui_take_action(), GUI_ACTION_LOAD_ER_DIAGRAM);
    c_->busy = c_->loading = 0;
  }
  // The driver's answer: tables t0..t(n-1) under the keys main.t0...; t(i) references t(i-1).
  void Fill(int n) {
    gui_er_reset(0, "");
    for (int i = 0; i < n; ++i) {
      std::string key = "main.t" + std::to_string(i), label = "t" + std::to_string(i);
      gui_er_node(key.c_str(), label.c_str());
    }
    for (int i = 1; i < n; ++i) gui_er_edge(i, i - 1, "parent_id", "id");
  }
  bool Click(const std::string& text) { return ClickLast(text); }
  int Count(const std::string& text) {
    int n = 0;
    for (int i = 0; i < gui_test_tap_count(); ++i) n += text == gui_test_tap_get(i).text;
    return n;
  }
  gui_conn* c_ = nullptr;
};

TEST_F(ErDiagram, SettersDropWhatDoesNotFit) {
  Fill(129);
  EXPECT_EQ(gui_er_node_count(), 128);
  gui_er_node("", "no key");
  EXPECT_EQ(gui_er_node_count(), 128);
  EXPECT_EQ(gui_er_edge_count(), 127);  // the edge from node 128 pointed at a dropped node
  struct Edge {
    int from, to;
  } missing[] = {{-1, 0}, {0, -1}, {128, 0}, {0, 128}};
  for (const Edge& e : missing) gui_er_edge(e.from, e.to, "a", "b");
  EXPECT_EQ(gui_er_edge_count(), 127);
  for (int i = 0; i < 400; ++i) gui_er_edge(i % 128, (i + 7) % 128, "a", "b");
  EXPECT_EQ(gui_er_edge_count(), 512);
  gui_er_node("main.x", "");
  gui_er_reset(1, nullptr);
  gui_er_node("main.only", "");
  EXPECT_EQ(gui_er_node_count(), 1);
  EXPECT_EQ(gui_er_edge_count(), 0);
}

TEST_F(ErDiagram, FilterFindsALabelOrAKey) {
  gui_er_reset(0, "");
  gui_er_node("sales.order_lines", "Order lines");
  gui_er_node("sales.customers", "");
  gui_er_node("hr.staff", "People");
  int out[128];
  struct Case {
    const char* filter;
    int first, count;
  } cases[] = {{"", 0, 3}, {"People", 2, 1}, {"hr.staff", 2, 1}, {"custom", 1, 1}, {"zzzz", -1, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.filter);
    int n = gui_er_filtered(k.filter, out);
    EXPECT_EQ(n, k.count);
    if (n > 0) {
      EXPECT_EQ(out[0], k.first);
    }
  }
}

// Two different tables clicked quickly select the second and open nothing; the same table
// clicked twice within 0.4 s opens it.
TEST_F(ErDiagram, ListClicks) {
  Open();
  Fill(3);
  EXPECT_EQ(gui_er_list_click(0, 10.0), 0);
  EXPECT_EQ(gui_er_list_click(1, 10.1), 0);
  EXPECT_EQ(gui_er_selected(), 1);
  EXPECT_EQ(gui_take_action(), 0);
  EXPECT_EQ(gui_er_list_click(1, 10.9), 0);  // too late for a second click
  EXPECT_EQ(gui_er_list_click(1, 11.2), 1);
  EXPECT_EQ(gui_take_action(), GUI_ACTION_OPEN_ER_TABLE);
  EXPECT_STREQ(gui_er_selected_table(), "main.t1");
  EXPECT_EQ(c_->modal[GUI_MODAL_ER], 0);
}

// A self-reference is one row of the selected table's list, both of its buttons that table.
TEST_F(ErDiagram, ASelfEdgeIsListedOnce) {
  Open();
  gui_er_reset(0, "");
  gui_er_node("main.staff", "staff");
  gui_er_node("main.teams", "teams");
  gui_er_edge(0, 0, "manager_id", "id");
  gui_er_edge(0, 1, "team_id", "id");
  gui_er_select(0);
  Frames(2);
  EXPECT_TRUE(TapHas("Relationships involving staff"));
  EXPECT_EQ(Count("staff.manager_id"), 1);
  EXPECT_EQ(Count("staff.id"), 1);
  EXPECT_EQ(Count("teams.id"), 1);
  ASSERT_TRUE(Click("staff.id"));
  EXPECT_EQ(gui_take_action(), GUI_ACTION_OPEN_ER_TABLE);
  EXPECT_STREQ(gui_er_selected_table(), "main.staff");
}

TEST_F(ErDiagram, OpenSelectedTableAndOpenIndex) {
  Open();
  Fill(4);
  gui_er_select(2);
  ASSERT_TRUE(Click("Open selected table"));
  EXPECT_EQ(gui_take_action(), GUI_ACTION_OPEN_ER_TABLE);
  EXPECT_STREQ(gui_er_selected_table(), "main.t2");
  EXPECT_EQ(gui_debug_modal_count(), 0);
  struct Case {
    int table, tab;
  } refused[] = {{-1, -1}, {40, -1}};
  for (const Case& k : refused) EXPECT_EQ(gui_er_open_index(k.table), k.tab) << k.table;
  int tab = gui_er_open_index(12);
  ASSERT_GE(tab, 1);
  EXPECT_EQ(c_->active_tab, tab);
  EXPECT_EQ(c_->results.catalog_table, 12);
  EXPECT_STREQ(c_->results.table, "main.t2");
  EXPECT_EQ(gui_take_action(), GUI_ACTION_BROWSE_TABLE);
  c_->busy = c_->loading = 0;
  c_->tabs[tab].extra.loaded[0] = 1;
  EXPECT_EQ(gui_er_open_index(12), tab);
  EXPECT_EQ(gui_take_action(), 0);  // it holds data: nothing to load
}

TEST_F(ErDiagram, LoadingErrorTruncatedAndEmpty) {
  struct Case {
    int truncated;
    const char* error;
    int nodes;
    const char* shown;
  } cases[] = {{1, "", 3, "Catalog truncated"},
               {0, "permission denied", 0, "Cannot load ER diagram"},
               {0, "", 0, "No tables found in the active catalog."},
               {0, "", 2, "2 tables, 1 foreign-key relationships"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.shown);
    Open();
    Frames(2);
    EXPECT_TRUE(TapHas("Loading schema foreign keys..."));
    Fill(k.nodes);
    gui_er_reset(k.truncated, k.error);
    for (int i = 0; i < k.nodes; ++i) gui_er_node(("main.t" + std::to_string(i)).c_str(), "");
    if (k.nodes == 2) gui_er_edge(1, 0, "a", "b");
    Frames(2);
    EXPECT_TRUE(TapHas(k.shown));
    ASSERT_TRUE(Click("Close"));
    EXPECT_EQ(gui_debug_modal_count(), 0);
  }
}

// Each command that opens a modal draws it in the next frame, and closing it (Esc or Close)
// leaves no modal flag behind, so keys reach the SQL editor again.
TEST_F(ErDiagram, CommandsOpenTheirScreenAndCloseCleanly) {
  struct Case {
    int command;
    const char* title;
    bool esc;
  } cases[] = {{GUI_COMMAND_SHOW_ER_DIAGRAM, "Schema ER diagram", true},
               {GUI_COMMAND_SHOW_ER_DIAGRAM, "Schema ER diagram", false},
               {GUI_COMMAND_CREATE_TABLE, "Create table", true},
               {GUI_COMMAND_CREATE_TABLE, "Create table", false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.title);
    gui_command_run(ctx_, k.command);
    c_->busy = c_->loading = 0;
    (void)gui_take_action();
    Frame();
    EXPECT_TRUE(TapHas(k.title));
    EXPECT_EQ(gui_debug_modal_count(), 1);
    if (k.esc) {
      Press(HOB_KEY_ESCAPE, 0);
      Frames(2);
    } else {
      ASSERT_TRUE(Click("Close"));
    }
    EXPECT_EQ(gui_debug_modal_count(), 0);
    (void)gui_take_action();
  }
  // The editor takes typing once nothing is modal.
  ASSERT_TRUE(Click("SELECT"));
  std::string before = gui_query();
  gui_test_text(ctx_, "x");
  Frames(2);
  EXPECT_EQ(std::string(gui_query()).size(), before.size() + 1);
}

}  // namespace
}  // namespace vantel::testing
