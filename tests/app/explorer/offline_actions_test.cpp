// The actions that need no connection, through the dispatch on a real SQLite file: a table
// opened from the ER diagram, the create-table preview and review whose confirmation creates
// the table, and copied diagnostics.
#include "app/explorer/offline_actions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../dbclient/export_tools.h"
#include "app/explorer/er_snippets.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_explorer.h"
#include "gui/gui_shell.h"
#include "gui/gui_structure.h"
#include "requests_fixture.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;

class OfflineActions : public RequestsTest {
 protected:
  void SetUp() override {
    RequestsTest::SetUp();
    file_ = dir_ / "shop.db";
    auto seeded = db::testing::RunTool({"sqlite3", file_.string(), "CREATE TABLE seed (x);"});
    ASSERT_TRUE(seeded.ok) << seeded.err;
    c_ = &tab();
    db::Request connect;
    connect.Action = "connect";
    connect.Path = file_.string();
    ASSERT_EQ(c_->w->Execute(Context::Background(), nullptr, connect).Error, "");
    c_->dialect = "sqlite";
    gui_create_table_clear();
    gui_test_tap_install(d.ui);
  }
  // The catalog as the driver and the screens both hold it.
  void catalog(const std::vector<std::string>& names) {
    c_->tables = names;
    gui_conn_use(c_->slot);
    gui_tables_reset(static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) gui_table_set(static_cast<int>(i), names[i].c_str());
    gui_conn_use(-1);
  }
  // The diagram's node `key` chosen as a double click in its table list does.
  void chooseInDiagram(const std::string& key) {
    gui_conn_use(c_->slot);
    erDiagramToC({{key, key, "main"}}, {}, false, Ok());
    (void)gui_er_list_click(0, 10.0);
    (void)gui_er_list_click(0, 10.1);
    gui_conn_use(-1);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      gui_conn_use(c_->slot);
      gui_test_tap_clear();
      gui_frame(d.ui, nullptr);
      (void)hob_app_frame(d.app);
    }
  }
  bool click(const std::string& text) {
    frames(1);
    for (int i = gui_test_tap_count() - 1; i >= 0; --i) {
      hob_tap_item t = gui_test_tap_get(i);
      if (text != t.text) continue;
      gui_test_mouse_move(d.ui, t.x + t.w / 2, t.y + t.h / 2);
      frames(1);
      gui_test_mouse_button(d.ui, 0, 1);
      frames(1);
      gui_test_mouse_button(d.ui, 0, 0);
      frames(1);
      return true;
    }
    return false;
  }
  // The create-table form opened, with `name` typed when given (its first row is an id key).
  void openForm(const char* name) {
    gui_conn_use(c_->slot);
    gui_slot(c_->slot)->modal[GUI_MODAL_OPEN_CONN] = 0;
    gui_conn_set_database("main");
    gui_request_finish();
    gui_command_run(d.ui, GUI_COMMAND_CREATE_TABLE);
    frames(3);
    ASSERT_EQ(gui_create_table_open(), 1);
    if (!name) return;
    ASSERT_TRUE(click("e.g. orders"));
    gui_test_text(d.ui, name);
    frames(2);
  }
  std::string formError() {
    gui_conn_use(c_->slot);
    return gui_create_table_error();
  }
  bool reviewOpen() { return gui_slot(c_->slot)->structure.review != 0; }

  fs::path file_;
  conn* c_ = nullptr;
  vantel::testing::TempDir dir_;
};

TEST_F(OfflineActions, AnERTableOpensByItsCatalogName) {
  struct Case {
    const char* name;
    std::vector<std::string> tables;
    std::string chosen;
    int opened;  // the catalog index shown, -1 none
    std::string message;
  } cases[] = {
      {"only ignoring case", {"main.seed", "main.Orders"}, "main.orders", 1, ""},
      {"the exact of two", {"main.ORDERS", "main.orders"}, "main.orders", 1, ""},
      {"beyond ASCII", {"main.seed", "main.ÄPFEL"}, "main.äpfel", 1, ""},
      {"gone", {"main.seed"}, "main.orders", -1, "That table is no longer in the catalog."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    catalog(k.tables);
    gui_slot(c_->slot)->explorer_cursor = 0;
    workspaceMessage("", notice::info);
    chooseInDiagram(k.chosen);
    dispatchAction(d, GUI_ACTION_OPEN_ER_TABLE, *c_);
    EXPECT_EQ(message(*c_), k.message);
    if (k.opened >= 0) {
      EXPECT_EQ(gui_slot(c_->slot)->explorer_cursor, k.opened);
    }
    EXPECT_FALSE(c_->runsRequest());  // nothing went to the worker
  }
}

TEST_F(OfflineActions, EightTableTabsRefuseANinthAndAClosedTabDoesNothing) {
  std::vector<std::string> names;
  for (int i = 0; i < 9; ++i) names.push_back("main.t" + std::to_string(i));
  catalog(names);
  gui_conn_use(c_->slot);
  for (int i = 0; i < 8; ++i) ASSERT_GE(gui_er_open_index(i), 0) << i;
  gui_conn_use(-1);
  chooseInDiagram("main.t8");
  dispatchAction(d, GUI_ACTION_OPEN_ER_TABLE, *c_);
  EXPECT_EQ(message(*c_), "Eight tables are open. Close a table tab to open another.");

  conn& closed = tab(kStatusClosed);
  closed.tables = names;
  dispatchAction(d, GUI_ACTION_OPEN_ER_TABLE, closed);
  EXPECT_EQ(message(closed), "");
}

// The checks of a create table in their order, the preview shown whatever runs, and the
// reviewed plan created by the structure confirmation: the sqlite3 program sees the table.
TEST_F(OfflineActions, CreateTableChecksThenReviewAndCreate) {
  openForm(nullptr);  // no name: planning fails
  gui_conn_use(c_->slot);
  gui_write_state(0);
  dispatchAction(d, GUI_ACTION_CREATE_TABLE, *c_);
  const std::string planning = formError();
  EXPECT_FALSE(planning.empty());
  EXPECT_NE(planning, "switch to Writing mode to create a table");
  EXPECT_FALSE(reviewOpen());

  openForm("orders");
  dispatchAction(d, GUI_ACTION_CREATE_TABLE, *c_);
  EXPECT_EQ(formError(), "switch to Writing mode to create a table");
  EXPECT_FALSE(reviewOpen());

  db::Request on;  // Writing, in the workspace and in the screens
  on.Action = "write_mode";
  on.WriteMode = true;
  ASSERT_EQ(c_->w->Execute(Context::Background(), nullptr, on).Error, "");
  gui_conn_use(c_->slot);
  gui_write_state(1);
  c_->cancel = [] {};  // a request runs on the tab
  dispatchAction(d, GUI_ACTION_CREATE_TABLE, *c_);
  EXPECT_EQ(formError(), "wait for the current request to finish");
  EXPECT_FALSE(reviewOpen());
  EXPECT_TRUE(c_->structurePlan.SQL.empty());
  dispatchAction(d, GUI_ACTION_PREVIEW_CREATE_TABLE, *c_);
  EXPECT_EQ(formError(), "");
  c_->cancel = nullptr;

  dispatchAction(d, GUI_ACTION_CREATE_TABLE, *c_);
  EXPECT_EQ(formError(), "");
  ASSERT_TRUE(reviewOpen());
  EXPECT_NE(c_->structurePlan.SQL.find("CREATE TABLE"), std::string::npos);
  EXPECT_FALSE(busy(*c_));

  post(*c_, GUI_ACTION_APPLY_STRUCTURE);
  completion done = apply();
  ASSERT_TRUE(done.script);
  EXPECT_TRUE(done.script->Committed) << done.script->Outcome;
  auto tables = db::testing::RunTool({"sqlite3", file_.string(), ".tables"});
  ASSERT_TRUE(tables.ok) << tables.err;
  EXPECT_NE(tables.out.find("orders"), std::string::npos) << tables.out;
}

TEST_F(OfflineActions, DiagnosticsAreCopiedWithTheCrashReportLine) {
  d.configDir = dir_.path();
  conn& fresh = tab(kStatusNew);  // copied without any open connection
  dispatchAction(d, GUI_ACTION_COPY_DIAGNOSTICS, fresh);
  const auto& ui = gui_slot(fresh.slot)->results_ui;
  ASSERT_NE(ui.copy_text, nullptr);
  EXPECT_NE(std::string(ui.copy_text).find("Last crash report: none"), std::string::npos)
      << ui.copy_text;
  EXPECT_STREQ(ui.copy_notice,
               "Diagnostics copied: version, system and the last crash report. Review any "
               "crash report before sharing.");
}

}  // namespace
}  // namespace vantel::app
