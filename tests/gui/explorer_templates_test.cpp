// The table menu of the Explorer writes statements into new drafts: quoted for the dialect, run
// by the sqlite3 library as written, and in Writing mode sent on to the write review.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "gui/gui_action_codes.h"
#include "gui/gui_drafts.h"
#include "gui/gui_explorer.h"
#include "hob/widgets/hob_floating.h"
#include "shell_fixture.h"
#include "test_env.h"

namespace vantel::testing {
namespace {

class ExplorerTemplates : public ShellApp {
 protected:
  void SetUp() override {
    ShellApp::SetUp();
    gui_conn_set(0, "shop", 0, 1, "");
    gui_conn_set_database("shop");
    g_gui.target->modal[GUI_MODAL_OPEN_CONN] = 0;
  }
  void Table(int dialect, const char* schema, const char* name) {
    g_gui.target->dialect = dialect;
    gui_tables_reset(1);
    gui_table_set(0, name);
    gui_table_identity(0, schema, name);
    gui_catalog_changed();
    Frames(4);
  }
  void Press(const hob_tap_item* t, int button) {
    ASSERT_NE(t, nullptr);
    ClickTap(*t, button);
  }
  // Right-clicks the table row and picks a menu item; returns the new draft's text.
  std::string Pick(const char* table, const char* item) {
    int drafts = gui_draft_count();
    Press(Tap(table), 1);
    Press(TapLast(item), 0);
    return gui_draft_count() > drafts ? gui_query() : "";
  }
};

TEST_F(ExplorerTemplates, SqliteStatementsRunAsWritten) {
  TempDir dir;
  std::string file = (dir.path() / "t.sqlite").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE \"a\"\"b\"(x); INSERT INTO \"a\"\"b\" VALUES (1),(2);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  Table(0, "main", "a\"b");
  std::string select = Pick("a\"b", "SELECT in new draft");
  EXPECT_EQ(select, "SELECT *\nFROM \"a\"\"b\"\nLIMIT 100;");
  EXPECT_EQ(sqlite3_exec(db, select.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);

  gui_write_state(1);
  std::string del = Pick("a\"b", "Truncate table...");
  EXPECT_EQ(del, "DELETE FROM \"a\"\"b\";");
  // The next frame runs it, which in Writing mode is the write review, never a plain run.
  int action = gui_take_action();
  for (int i = 0; i < 3 && action == 0; ++i) {
    Frame();
    action = gui_take_action();
  }
  EXPECT_EQ(action, GUI_ACTION_REVIEW_STATEMENT);
  ASSERT_EQ(sqlite3_exec(db, del.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  int rows = -1;
  sqlite3_exec(
      db, "SELECT count(*) FROM \"a\"\"b\"",
      [](void* out, int, char** v, char**) {
        *static_cast<int*>(out) = atoi(v[0]);
        return 0;
      },
      &rows, nullptr);
  EXPECT_EQ(rows, 0);
  sqlite3_close(db);
}

TEST_F(ExplorerTemplates, ReadOnlyDisablesTruncateAndDrop) {
  Table(3, "dbo", "t");
  EXPECT_EQ(Pick("t", "SELECT in new draft"), "SELECT TOP (100) *\nFROM [dbo].[t];");
  Press(Tap("t"), 1);
  EXPECT_TRUE(TapHas("Turn on write mode to truncate or drop"));
  Frame();
  for (const char* item : {"Truncate table...", "Drop table..."}) {
    SCOPED_TRACE(item);
    EXPECT_EQ(Pick("t", item), "");
  }
}

TEST_F(ExplorerTemplates, ANameTooLongOpensNothing) {
  std::string name(1200, 'n');
  Table(1, "", name.c_str());
  // The table's row stands one row below its group's.
  const hob_tap_item* group = Tap("Tables & views (1)");
  ASSERT_NE(group, nullptr);
  hob_tap_item below = *group;
  below.y += 35;
  const hob_tap_item* row = &below;
  int drafts = gui_draft_count();
  Press(row, 1);
  ASSERT_NE(TapLast("SELECT in new draft"), nullptr);
  Press(TapLast("SELECT in new draft"), 0);
  EXPECT_EQ(gui_draft_count(), drafts);
  ASSERT_GT(hob_toast_count(ctx_), 0);
  EXPECT_STREQ(hob_toast_at(ctx_, hob_toast_count(ctx_) - 1)->message,
               "Table name too long for a generated statement; nothing was opened.");
}

}  // namespace
}  // namespace vantel::testing
