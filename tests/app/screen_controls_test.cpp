// Every enabled control of the screens does something: on a workspace connected to a real
// SQLite file, through the production screens port and the real frame loop, each enabled
// command is pressed and must change the screens' state, open a window or send a request.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/completion_apply.h"
#include "app/grid_bridge.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_action_codes.h"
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

TEST_F(ScreenControlsTest, ACommandWhoseActionIsNotBuiltIsDisabledWithTheReason) {
  gui_conn_use(c_->slot);
  for (int id = 0; id < GUI_COMMAND_COUNT; ++id) {
    const char* reason = gui_command_unavailable(id);
    if (!reason) continue;
    EXPECT_STREQ(reason, "Not available yet") << id;
    EXPECT_FALSE(gui_command_enabled(id)) << id;
    EXPECT_STREQ(gui_command_tooltip(id, "tip"), "Not available yet") << id;
  }
  const struct {
    const char* label;
    bool unavailable;
  } kCases[] = {{"Run all statements (selection or whole draft)", true},
                {"Explain analyze (runs the query once)", true},
                {"Run query", false},
                {"Explain query (never ANALYZE)", false}};
  for (const auto& k : kCases) {
    int id = -1;
    for (int i = 0; i < GUI_COMMAND_COUNT && id < 0; ++i)
      if (gui_command_get(i) && std::strcmp(gui_command_get(i)->label, k.label) == 0) id = i;
    ASSERT_GE(id, 0) << k.label;
    EXPECT_EQ(gui_command_unavailable(id) != nullptr, k.unavailable) << k.label;
  }
  EXPECT_STREQ(gui_command_tooltip(1, "Run selected SQL"), "Run selected SQL");
  gui_conn_use(-1);
}

}  // namespace
}  // namespace vantel::app
