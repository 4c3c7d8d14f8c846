// Table filters on a real SQLite table browsed through the driver: a WHERE typed in the bar and
// applied reaches every page, Clear reloads all rows, and quick filters combine with the applied
// WHERE so that exactly the rows matching both come back.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string.h>

#include <string>

#include "gui/gui_action_codes.h"
#include "query_fixture.h"

namespace vantel::app {
namespace {

class FilterBrowseTest : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    useScreenTabs();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string sql =
        "CREATE TABLE items (id INTEGER PRIMARY KEY, a INT, b INT, c INT, color INT);";
    for (int i = 0; i < 10; ++i)
      sql += "INSERT INTO items VALUES (" + std::to_string(i) + ", " + std::to_string(i % 2) +
             ", " + std::to_string(i % 3) + ", " + std::to_string(i % 4) + ", " +
             std::to_string(i % 2) + ");";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    c_ = &tab();
    post(*c_, 1);
    int index = -1;
    for (size_t i = 0; i < c_->tables.size(); ++i)
      if (c_->tables[i] == "items") index = static_cast<int>(i);
    ASSERT_GE(index, 0);
    gui_conn_use(c_->slot);
    tab_ = gui_table_tab_open(nullptr, index);
    ASSERT_GE(tab_, 1);
    gui_result_tab(tab_, 0);
    gui_post_action(GUI_ACTION_BROWSE_TABLE);
    browse();
    g_ = gui_slot(c_->slot);
    ASSERT_EQ(g_->results.loaded_rows, 10);
    memset(g_->modal, 0, sizeof(g_->modal));  // the start-up connection dialog
  }
  void TearDown() override {
    gui_conn_use(-1);
    QueryCompletionTest::TearDown();
  }
  void browse() {
    gui_conn_use(c_->slot);
    ASSERT_EQ(gui_take_action(), GUI_ACTION_BROWSE_TABLE);
    post(*c_, GUI_ACTION_BROWSE_TABLE);
    gui_conn_use(c_->slot);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(turn(d));
  }
  // Clicks the drawn text through the driver's frames (taps recorded by the last frame).
  void click(const std::string& text) {
    gui_test_tap_clear();
    frames(1);
    float x = -1, y = -1;
    for (int i = 0; i < gui_test_tap_count(); ++i) {
      hob_tap_item t = gui_test_tap_get(i);
      if (text == t.text) x = t.x + t.w / 2, y = t.y + t.h / 2;
    }
    ASSERT_GE(x, 0) << text;
    (void)hob_app_render(d.app);  // input fed between frames belongs to the next one
    gui_test_mouse_move(d.ui, x, y);
    frames(1);
    (void)hob_app_render(d.app);
    gui_test_mouse_button(d.ui, 0, 1);
    frames(1);
    (void)hob_app_render(d.app);
    gui_test_mouse_button(d.ui, 0, 0);
    frames(2);
  }
  int rows() {
    gui_conn_use(c_->slot);
    return g_->results.rows;
  }
  // Waits for the browse that the screens posted and the driver dispatched to come back.
  void settle() {
    for (int i = 0; i < 2000 && (c_->runsRequest() || d.q.completions->size() > 0 || g_->busy);
         ++i) {
      ASSERT_TRUE(turn(d));
      if (c_->runsRequest()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    gui_conn_use(c_->slot);
  }

  conn* c_ = nullptr;
  gui_conn* g_ = nullptr;
  int tab_ = 0;
};

TEST_F(FilterBrowseTest, TypedWhereFiltersTheBrowseAndClearReloadsAll) {
  gui_test_tap_install(d.ui);
  g_->tabs[tab_].extra.where_open = 1;
  g_->filter_ui.where_focus = 1;
  frames(2);
  (void)hob_app_render(d.app);
  gui_test_text(d.ui, "id > 7");
  frames(2);
  gui_conn_use(c_->slot);
  EXPECT_STREQ(gui_filter_draft(tab_), "id > 7");
  click("Apply");
  settle();
  EXPECT_STREQ(gui_filter(), "id > 7");
  EXPECT_EQ(rows(), 2);
  frames(1);
  click("Clear");
  settle();
  EXPECT_STREQ(gui_filter(), "");
  EXPECT_EQ(rows(), 10);
}

TEST_F(FilterBrowseTest, QuickFilterKeepsTheAppliedWhereAndItsPrecedence) {
  struct Case {
    const char* applied;
    const char* where;
  } cases[] = {
      {"", "c = 3"},
      {"a = 1 or b = 2", "(a = 1 or b = 2) AND c = 3"},
      {"color = 1", "color = 1 AND c = 3"},
      {"a = 1 -- note", "(a = 1 -- note\n) AND c = 3"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.applied);
    gui_copy_text(g_->tabs[tab_].applied_where, sizeof(g_->tabs[tab_].applied_where), k.applied);
    g_->quick_filter_mode = 0;
    gui_quick_filter("c = 3", "");  // the condition the driver builds for the selected cell
    EXPECT_STREQ(gui_filter_draft(tab_), k.where);
    browse();
    EXPECT_STREQ(gui_filter(), k.where);
    std::string both = k.applied[0] ? std::string("(") + k.applied + "\n) AND c = 3" : "c = 3";
    EXPECT_EQ(rows(), count("SELECT count(*) FROM items WHERE " + both));
  }
  EXPECT_EQ(rows(), 2);  // ids 3 and 7, where an unwrapped condition would give all odd ids
}

TEST_F(FilterBrowseTest, QuickFilterRefusalsAndTheColumnMode) {
  gui_copy_text(g_->tabs[tab_].applied_where, sizeof(g_->tabs[tab_].applied_where), "id > 0");
  gui_copy_text(g_->tabs[tab_].where, sizeof(g_->tabs[tab_].where), "id > 0");
  gui_quick_filter("", "the cell is clipped");
  EXPECT_STREQ(gui_copy_notice_text(), "Filter not applied: the cell is clipped");
  gui_quick_filter(std::string(2040, 'x').c_str(), "");
  EXPECT_STREQ(gui_copy_notice_text(),
               "Filter not applied: the WHERE condition would exceed 2 KiB.");
  EXPECT_STREQ(gui_filter_draft(tab_), "id > 0");
  EXPECT_EQ(gui_take_action(), 0);

  g_->quick_filter_mode = 2;
  EXPECT_STREQ(gui_quick_filter_mode(), "column");
  gui_quick_filter("name", "");
  EXPECT_STREQ(gui_filter_draft(tab_), "id > 0 AND name");
  EXPECT_STREQ(gui_filter(), "id > 0");
  EXPECT_EQ(gui_take_action(), 0);
  gui_test_tap_install(d.ui);
  frames(2);
  gui_conn_use(c_->slot);
  EXPECT_EQ(g_->filter_ui.where_editing, 1);  // "table-where" holds the focus
}

}  // namespace
}  // namespace vantel::app
