// Explain of a SQLite join through the driver: the plan steps reach the explain view, which
// opens in its Plan mode, selects along the keys and goes back to the raw plan with t.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string.h>

#include <cstdlib>
#include <string>

#include "gui/gui_action_codes.h"
#include "query_fixture.h"

namespace vantel::app {
namespace {

class ExplainViewTest : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    useScreenTabs();
    runOnFile(
        "CREATE TABLE u(a int, b text); CREATE INDEX u_a ON u(a);"
        "INSERT INTO u VALUES (1, 'x'), (2, 'y');");
    c_ = &tab();
    post(*c_, GUI_ACTION_OPEN_CONNECTION);
    gui_conn_use(c_->slot);
    g_ = gui_slot(c_->slot);
    memset(g_->modal, 0, sizeof(g_->modal));  // the start-up connection dialog
    sql = "SELECT t.a, u.b FROM t JOIN u ON u.a = t.a ORDER BY u.b";
  }
  void TearDown() override {
    gui_conn_use(-1);
    QueryCompletionTest::TearDown();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(turn(d));
  }
  void settle() {
    for (int i = 0; i < 2000 && (c_->runsRequest() || d.q.completions->size() > 0 || g_->busy);
         ++i) {
      ASSERT_TRUE(turn(d));
      if (c_->runsRequest()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    gui_conn_use(c_->slot);
  }
  void key(int k) {
    (void)hob_app_render(d.app);  // input fed between frames belongs to the next one
    gui_test_key(d.ui, k, 1, 0);
    gui_test_key(d.ui, k, 0, 0);
    frames(2);
    gui_conn_use(c_->slot);
  }

  conn* c_ = nullptr;
  gui_conn* g_ = nullptr;
};

TEST_F(ExplainViewTest, ExplainShowsThePlanStepsAndTGoesToTheRawPlan) {
  ASSERT_TRUE(gui_command_enabled(GUI_COMMAND_EXPLAIN_QUERY));
  gui_command_run(d.ui, GUI_COMMAND_EXPLAIN_QUERY);
  frames(2);
  settle();
  ASSERT_GE(gui_plan_count(), 2);
  EXPECT_EQ(gui_plan_mode(), 0);
  bool scan = false;
  for (int i = 0; i < gui_plan_count(); ++i)
    scan = scan || strstr(g_->plan.nodes[i].label, "SCAN") ||
           strstr(g_->plan.nodes[i].label, "SEARCH");
  EXPECT_TRUE(scan);
  gui_test_tap_install(d.ui);
  gui_test_tap_clear();
  frames(2);
  bool title = false;
  for (int i = 0; i < gui_test_tap_count(); ++i)
    title = title || strcmp(gui_test_tap_get(i).text, "Database plan") == 0;
  EXPECT_TRUE(title);

  g_->focus_request = GUI_PANEL_RESULTS;  // the graph takes the keyboard
  frames(2);
  gui_conn_use(c_->slot);
  key(GUI_KEY_LETTER('K'));  // up from the first step: the last one
  EXPECT_EQ(gui_plan_selected(), gui_plan_count() - 1);
  key(GUI_KEY_LETTER('J'));
  EXPECT_EQ(gui_plan_selected(), 0);
  key(HOB_KEY_DOWN);
  EXPECT_EQ(gui_plan_selected(), 1);
  const char* keep = getenv("VANTEL_SHOT_DIR");
  testing::TempDir dir;
  std::string shot = (keep ? std::string(keep) : dir.path().string()) + "/explain_selected.png";
  EXPECT_TRUE(gui_save_screenshot(d.app, shot.c_str()));
  hob_app_begin_frame(d.app);

  key(GUI_KEY_LETTER('T'));
  EXPECT_EQ(gui_plan_mode(), 1);
  EXPECT_EQ(g_->results.view, 0);
  EXPECT_GT(g_->results.cols, 0);  // the raw plan rows in the grid
}

}  // namespace
}  // namespace vantel::app
