// Per-connection screens on the main frame: each pane of the Results split lists its own tabs,
// whichever has the focus, and one tab's Open dialog status does not show in the next tab's.
#include <string>

#include "gui/connect/connect_state.h"
#include "gui/gui_connections.h"
#include "gui/gui_explorer.h"
#include "gui/gui_results.h"
#include "shell_fixture.h"

namespace vantel::testing {
namespace {

class ResultsSplitPanes : public ShellApp {
 protected:
  // How many times the last frame drew `text`.
  int Drawn(const std::string& text) {
    int n = 0;
    for (int i = 0; i < gui_test_tap_count(); ++i) n += text == gui_test_tap_get(i).text;
    return n;
  }
};

TEST_F(ResultsSplitPanes, EachPaneListsItsOwnTabsWithOrWithoutTheFocus) {
  gui_conn* c = Shown();
  gui_tables_reset(2);
  gui_table_set(0, "alpha_table");
  gui_table_set(1, "beta_table");
  gui_catalog_changed();
  Frames(2);
  ASSERT_EQ(gui_split_open(ctx_, 0), 1);
  // "alpha_table" in Results, "beta_table" in Results 2, as Open in Results 2 leaves them.
  c->tabs[1].in_use = 1;
  c->tabs[1].index = 0;
  snprintf(c->tabs[1].title, sizeof(c->tabs[1].title), "alpha_table");
  c->active_tab = 1;
  const int right = gui_split_restore(1, 0);
  ASSERT_GE(right, 1);
  snprintf(c->tabs[right].title, sizeof(c->tabs[right].title), "beta_table");
  for (int focused : {GUI_PANEL_RESULTS, GUI_PANEL_RESULTS2}) {
    c->focused_panel = focused;
    (void)gui_results_select(focused == GUI_PANEL_RESULTS2 ? 1 : 0);
    Frames(3);
    // The Explorer lists both; each pane's tab bar adds its own table once, so a pane that
    // drew the other's tab list would draw one name three times and the other once.
    EXPECT_GE(Drawn("beta_table"), 2) << focused;
    EXPECT_EQ(Drawn("alpha_table"), Drawn("beta_table")) << focused;
    // Between frames the focused pane's block is the loaded one.
    EXPECT_EQ(c->shell.loaded_view, c->results_current) << focused;
  }
}

TEST_F(ResultsSplitPanes, AnOpenDialogStatusStaysWithItsTab) {
  const std::string tested =
      "Connection test succeeded. Independent read-only session closed; active connection and "
      "SQL state unchanged.";
  const int first = gui_conn_shown_slot();
  gui_conn_use(first);
  gui_conn_open_dialog();
  gui_connection_status(tested.c_str());
  Frames(3);
  EXPECT_TRUE(TapContains("Connection test succeeded")) << "the tab's own dialog";
  Shown()->modal[GUI_MODAL_OPEN_CONN] = 0;
  Frames(2);

  const int second = gui_conn_new();
  ASSERT_GE(second, 0);
  gui_conn_show(ctx_, second);
  gui_conn_use(second);
  gui_conn_open_dialog();
  Frames(3);
  ASSERT_NE(Tap("Open read-only"), nullptr) << "the second tab's dialog is open";
  EXPECT_FALSE(TapContains("Connection test succeeded"));
}

}  // namespace
}  // namespace vantel::testing
