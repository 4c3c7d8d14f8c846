// A connect's last steps on real SQLite files: the restore that reopens the saved table and then
// the split table, a saved table gone from the catalog, and the switch to another profile's
// saved screens.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/loop/workspace_capture.h"
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_drafts.h"
#include "profile_fixture.h"

namespace vantel::app {
namespace {

class RestoreChainTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    enginesToC();
    shop = (tmp / "shop.sqlite").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(shop.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE t (a INTEGER PRIMARY KEY, b); CREATE INDEX tb ON t (b);"
                           "CREATE TABLE u (x);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  // Opens the file by path, as the start-up reopen does, and applies the connect.
  void connectByPath(const std::string& file) {
    g_connect.form.structured = 0;
    d.screens.path = [file] { return file; };
    post(*c, GUI_ACTION_OPEN_CONNECTION);
    applyCompletion(d, next());
  }
  // Loads the profile of list row `row` into the form, opens it and applies the connect.
  void openProfile(int row) {
    run(GUI_ACTION_LOAD_PROFILE, row);
    post(*c, GUI_ACTION_OPEN_CONNECTION);
    completion opened = next();
    ASSERT_EQ(opened.result.Error, "");
    applyCompletion(d, std::move(opened));
  }
  std::string shownDraft() {
    gui_conn_use(-1);
    const char* q = g_gui.target->drafts.rec[0].query;
    return q ? q : "";
  }
  std::string shop;
};

TEST_F(RestoreChainTest, TheSavedTableReopensFirstThenTheSplitTable) {
  c->restoring = true;
  c->ws.Table = "t";
  c->ws.Tab = 2;
  c->ws.Split = "u";
  c->ws.SplitTab = 1;
  connectByPath(shop);
  ASSERT_EQ(c->tables, (std::vector<std::string>{"t", "u"}));
  EXPECT_TRUE(c->restoring);

  completion saved = next();
  EXPECT_EQ(saved.action, GUI_ACTION_LOAD_INDEXES);
  EXPECT_EQ(saved.tab, 1);
  EXPECT_EQ(saved.result.Error, "");
  EXPECT_EQ(saved.result.Table, "t");
  applyCompletion(d, std::move(saved));
  EXPECT_FALSE(c->restoring);

  completion split = next();
  EXPECT_EQ(split.action, GUI_ACTION_LOAD_COLUMNS);
  EXPECT_EQ(split.mode, 1);
  EXPECT_EQ(split.result.Table, "u");
  applyCompletion(d, std::move(split));
  EXPECT_FALSE(c->cancel);
}

TEST_F(RestoreChainTest, ASavedTableGoneFromTheCatalogEndsTheRestoreWithANote) {
  c->restoring = true;
  c->ws.Table = "dropped";
  connectByPath(shop);
  EXPECT_FALSE(c->restoring);
  EXPECT_FALSE(c->cancel);
  EXPECT_EQ(message(*c),
            "Saved table is unavailable in the current catalog. SQL draft preserved; choose "
            "another table.");
}

TEST_F(RestoreChainTest, OpeningAnotherProfileKeepsTheOldScreensUnderTheOldId) {
  const std::string a = save(sqliteProfile("A", shop));
  const std::string b = save(sqliteProfile("B", shop));
  newWorkspace(d.state.Workspaces[a]).Query = "select 'a';";
  newWorkspace(d.state.Workspaces[b]).Query = "select 'b';";
  c->profileID = a;
  loadWorkspace(d.state, d.app, a, c->ws);
  d.state.Workspaces.erase(a);
  ASSERT_EQ(shownDraft(), "select 'a';");

  ASSERT_NO_FATAL_FAILURE(openProfile(1));
  EXPECT_EQ(c->profileID, b);
  EXPECT_EQ(d.state.ProfileID, b);
  EXPECT_EQ(shownDraft(), "select 'b';");
  ASSERT_TRUE(d.state.Workspaces.contains(a));
  EXPECT_EQ(d.state.Workspaces[a].Drafts->front().Query, "select 'a';");
  EXPECT_EQ(c->connection.Path, shop);
  EXPECT_EQ(d.state.Connection.Path, shop);
}

// The start-up restore reopens the saved connection under its own key only: a profile opened
// from the dialog instead, though the dialog still shows the saved locator, keeps its own
// workspace and history, and the locator's stays under the locator.
TEST_F(RestoreChainTest, AProfileOpenedAtStartUpNeverTakesTheSavedLocatorsWorkspace) {
  const std::string other = (tmp / "other.sqlite").string();
  std::ofstream(other).flush();
  const std::string b = save(sqliteProfile("B", other));
  const std::string locator = "locator:" + shop;
  d.state.Connection.Path = shop;
  newWorkspace(d.state.Workspaces[locator]).Query = "select 'locator';";
  newWorkspace(d.state.Workspaces[b]).Query = "select 'b';";
  d.startupRestore = true;
  c->connection = d.state.Connection;
  loadWorkspace(d.state, d.app, locator, c->ws);  // restored at start-up
  d.screens.path = [this] { return shop; };       // the dialog still shows the saved locator

  ASSERT_NO_FATAL_FAILURE(openProfile(0));
  EXPECT_EQ(c->profileID, b);
  EXPECT_EQ(connectionKey(*c), b);
  EXPECT_EQ(shownDraft(), "select 'b';");
  EXPECT_EQ(d.state.Workspaces[locator].Drafts->front().Query, "select 'locator';");
}

// Two files without a profile opened one after the other in one tab each show their own
// drafts; the first connect of a tab that had no connection keeps what was typed in it.
TEST_F(RestoreChainTest, EachFileWithoutAProfileShowsItsOwnWorkspace) {
  const std::string other = (tmp / "other.sqlite").string();
  std::ofstream(other).flush();
  newWorkspace(d.state.Workspaces["locator:" + other]).Query = "select 'other';";
  connectByPath(shop);
  EXPECT_EQ(connectionKey(*c), "locator:" + shop);
  gui_conn_use(-1);
  ASSERT_TRUE(gui_draft_create(0, "select 'shop';", 0));
  connectByPath(other);
  EXPECT_EQ(connectionKey(*c), "locator:" + other);
  EXPECT_EQ(shownDraft(), "select 'other';");
  ASSERT_TRUE(d.state.Workspaces.contains("locator:" + shop));
  EXPECT_EQ(d.state.Workspaces["locator:" + shop].Drafts->front().Query, "select 'shop';");
  connectByPath(shop);
  EXPECT_EQ(shownDraft(), "select 'shop';");
}

}  // namespace
}  // namespace vantel::app
