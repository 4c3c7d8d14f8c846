// Find in loaded results in a real window: keys typed by xdotool open the find bar from the
// grid, narrow the rows to the matches and Esc shows every row again.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_explorer.h"
#include "support/display_lock.h"
#include "support/test_env.h"

// Drives the main window with real key events and checks the connection's find state after them.
// Tool runs xdotool to its end while no frame is drawn, so the keys it sends are handled in the
// Pump that follows, and the key steps pair the two. Load fills a six-row table page in which one
// row matches the query.
extern char** environ;

namespace vantel::testing {
namespace {

// Runs argv with this process's whole environment, which carries DISPLAY to the child. A failure
// is recorded without stopping the test; the result is empty if the run itself gave an error, else
// the standard output.
std::string Tool(std::vector<std::string> argv) {
  ProcessSpec spec;
  spec.argv = std::move(argv);
  for (char** e = environ; *e; ++e) spec.env.emplace_back(*e);
  auto out = Run(Context::Background(), spec);
  EXPECT_TRUE(out.has_value() && out->exit.success()) << (out ? out->err : out.error().message());
  return out ? out->out : std::string();
}

class FindWindow : public ::testing::Test {
 protected:
  void TearDown() override {
    // app_ is still null when the test stopped before creating the window; both destroy calls are
    // then skipped.
    if (app_) {
      gui_destroy();
      hob_app_destroy(app_);
    }
    unsetenv("HOB_RENDERER");
  }
  // Frames of the main window until done() holds or the time is up (a guard against hangs).
  bool Pump(const std::function<bool()>& done, double seconds = 5.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      hob_request_wakeup(ctx_, 0.02f);
      if (!hob_app_frame(app_)) return false;
      gui_frame(ctx_, nullptr);
      if (done()) return true;
    }
    return false;
  }
  void Load(gui_conn* c) {
    ASSERT_EQ(c, g_gui.target);  // the setters fill the target connection
    gui_tables_reset(2);         // a catalog of that many tables
    int tab = gui_table_tab_open(ctx_, 1);
    gui_result_tab(tab, 0);
    gui_data_reset(2, 0);
    gui_column_set(0, "id", "TEXT", "YES");
    gui_column_set(1, "name", "TEXT", "YES");
    std::string blob;
    std::vector<int32_t> offsets, kinds, zero(12, 0);
    // Only row 3 reads "ruby" and the ids are single digits, so the query must leave one row, data
    // row 3.
    for (int r = 0; r < 6; ++r)
      for (const std::string& v : {std::to_string(r), std::string(r == 3 ? "ruby" : "gray")}) {
        offsets.push_back(static_cast<int32_t>(blob.size()));
        blob += v;
        blob.push_back('\0');
        kinds.push_back(4);
      }
    gui_rows_append(6);
    gui_cells_set(0, 12, blob.data(), static_cast<int64_t>(blob.size()), offsets.data(),
                  kinds.data(), zero.data(), zero.data());
    gui_result("main", "colors", "", "", 0, 1, 2);
  }

  hob_app* app_ = nullptr;
  hob_ctx* ctx_ = nullptr;
};

TEST_F(FindWindow, SlashTypedQueryAndEscInTheGrid) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  DisplayLock lock(display);
  ASSERT_TRUE(lock.held());
  setenv("HOB_RENDERER", "software", 1);
  gui_init(nullptr, 0);
  app_ = gui_create_app();
  ASSERT_NE(app_, nullptr);
  ctx_ = hob_app_ui(app_);
  gui_conn_set(0, "colors", 0, 1, "");
  gui_conn* c = g_gui.shown;
  memset(c->modal, 0, sizeof(c->modal));
  gui_conn_set_database("main");
  Load(c);
  (void)Pump([] { return false; }, 0.5);  // map, expose and lay the dock out
  std::string id = Tool({"xdotool", "search", "--pid", std::to_string(getpid())});
  // The search prints one id per line and the first is kept; without a newline find gives npos and
  // the whole text stays.
  id = id.substr(0, id.find('\n'));
  ASSERT_FALSE(id.empty());
  Tool({"xdotool", "windowfocus", "--sync", id});
  c->focus_request = GUI_PANEL_RESULTS;
  ASSERT_TRUE(Pump([&] { return hob_focused_id(ctx_) == c->results.store.grid_id; }));

  Tool({"xdotool", "key", "--window", id, "slash"});
  ASSERT_TRUE(Pump([&] { return c->results.find.open != 0; }));
  // Typing waits for focus_frame to return to 0, so that the letters go to the field and not to
  // the grid.
  ASSERT_TRUE(Pump([&] { return c->results.find.focus_frame == 0; }));
  Tool({"xdotool", "type", "--window", id, "ruby"});
  ASSERT_TRUE(Pump([&] { return c->results.rows == 1; })) << c->results.find.text;
  EXPECT_STREQ(c->results.find.text, "ruby");
  Tool({"xdotool", "key", "--window", id, "Escape"});
  ASSERT_TRUE(Pump([&] { return c->results.rows == 6; }));
  EXPECT_EQ(c->results.find.open, 0);
  // cur_row counts shown rows: the match was row 0 of the filtered view and must be data row 3
  // once all six are back.
  EXPECT_EQ(gui_grid_data_row(c, c->results.cur_row), 3);
}

}  // namespace
}  // namespace vantel::testing
