// Command availability over state fixtures, and the effects that stay inside the layer.
#include <gtest/gtest.h>

#include <string.h>
#include <functional>
#include <set>
#include <string>

#include "gui/conn_record.h"
#include "gui/gui.h"

namespace {

// Checks which commands a connection state allows and what running one leaves behind, without an
// app: most commands here run with a null context. A test writes the fields of the target
// connection directly, then asks gui_command_enabled or calls gui_command_run and takes the
// resulting request. Posted requests mark the connection busy and need gui_request_finish before
// the next command, while stored ones leave it idle. Start can be called again within a test to
// get fresh state; it drops the startup request and fetches c_ anew, so older pointers must not be
// kept.
class GuiCommands : public ::testing::Test {
 protected:
  void SetUp() override { Start(0); }
  void TearDown() override { gui_destroy(); }
  void Start(int demo) {
    gui_init("local.db", demo);
    gui_request_finish();
    (void)gui_take_action();
    c_ = g_gui.target;
  }
  gui_conn* c_ = nullptr;
};

// Asks for every id, the gap at 84 included, so a fixture can also prove that the missing command
// is never on.
std::set<int> Enabled() {
  std::set<int> on;
  for (int id = 0; id < GUI_COMMAND_COUNT; ++id)
    if (gui_command_enabled(id)) on.insert(id);
  return on;
}

TEST_F(GuiCommands, TableHasEveryIdButTheGap) {
  for (int id = 0; id < GUI_COMMAND_COUNT; ++id) {
    const gui_command_info* info = gui_command_get(id);
    if (id == 84) {
      EXPECT_EQ(info, nullptr);
      continue;
    }
    ASSERT_NE(info, nullptr) << id;
    EXPECT_TRUE(info->label && *info->label && info->category && info->icon) << id;
  }
  EXPECT_STREQ(gui_command_get(13)->shortcut, "y / Ctrl C");
  EXPECT_STREQ(gui_command_get(94)->label, "Zoom in UI");
  EXPECT_EQ(gui_command_get(20)->shortcut, nullptr);
  // Ids end at 113, so 114 lies past the table and gives null like the gap does.
  EXPECT_EQ(gui_command_get(114), nullptr);
}

TEST_F(GuiCommands, EnabledOverStateFixtures) {
  // The lists on and off name only the ids that matter for a state; an id in neither is not
  // checked.
  struct Fixture {
    const char* name;
    std::function<void(gui_conn*)> set;
    std::set<int> on, off;
  } fixtures[] = {
      {"fresh idle",
       [](gui_conn*) {},
       {0, 3, 28, 31, 35, 68, 69, 85, 94, 113},
       {1, 2, 40, 86, 89, 97, 98, 99, 107}},
      {"busy", [](gui_conn* c) { c->busy = 1; }, {2, 3, 94, 113}, {0, 1, 31, 35, 40, 98}},
      {"db",
       [](gui_conn* c) { gui_conn_set_database("main"), (void)c; },
       {1, 40, 45, 46, 67, 97, 107},
       {2, 89, 98}},
      {"db open",
       [](gui_conn* c) {
         gui_conn_set_database("main");
         c->status = 1;
         c->dialect = 1;
       },
       {86, 87, 89, 90},
       {88}},
      {"write",
       [](gui_conn* c) {
         gui_conn_set_database("main");
         c->status = 1;
         gui_write_state(1);
       },
       {88, 98},
       {99, 100}},
      {"tx",
       [](gui_conn* c) {
         // Unlike the write fixture, a transaction is open and the dialect is 2. Commands 99 and
         // 100 come on, while 98, which write mode had enabled, goes off.
         gui_conn_set_database("main");
         c->status = 1;
         c->dialect = 2;
         gui_write_state(1);
         gui_tx_state(1);
       },
       {99, 100},
       {86, 88, 98}},
      {"agent",
       [](gui_conn* c) {
         gui_conn_set_database("main");
         // The agent ready fixture below differs only in this flag: a running turn turns 30 and 71
         // off.
         c->agent_running = 1;
         c->agent.provider = 5;  // always ready
         gui_copy_text(c->question, sizeof(c->question), "q");
       },
       {1},
       {30, 71, 107}},
      {"agent ready",
       [](gui_conn* c) {
         gui_conn_set_database("main");
         c->agent.provider = 5;  // always ready
         gui_copy_text(c->question, sizeof(c->question), "q");
       },
       {30, 71},
       {}},
      {"zoomed", [](gui_conn* c) { c->zoomed_panel = 2; }, {24}, {}},
      {"empty draft",
       [](gui_conn* c) {
         gui_conn_set_database("main");
         // Clears the text of draft 0. The database is still set, so 40 stays on while 1, 45, 67
         // and 92 go off for want of a query.
         c->drafts.rec[0].query[0] = 0;
       },
       {40},
       {1, 45, 67, 92}},
  };
  for (const Fixture& f : fixtures) {
    // Fresh state for each fixture, or write mode and an open transaction would carry over into
    // the next.
    Start(0);
    f.set(c_);
    std::set<int> on = Enabled();
    EXPECT_EQ(on.count(84), 0u) << f.name;
    for (int id : f.on) EXPECT_EQ(on.count(id), 1u) << f.name << " " << id;
    for (int id : f.off) EXPECT_EQ(on.count(id), 0u) << f.name << " " << id;
  }
}

// Both halves set up the same connection and differ only in the demo argument. Command 89 is on in
// both, which shows that its neighbours are off because of the demo and not because of the state.
TEST_F(GuiCommands, DemoDisablesUpdatesAndDatabaseDialogsButNotTheDiagram) {
  Start(1);
  gui_conn_set_database("main");
  c_->status = 1;
  c_->dialect = 1;
  gui_write_state(1);
  for (int id : {85, 86, 87, 88, 90}) EXPECT_FALSE(gui_command_enabled(id)) << id;
  EXPECT_TRUE(gui_command_enabled(89));
  Start(0);
  gui_conn_set_database("main");
  c_->status = 1;
  c_->dialect = 1;
  gui_write_state(1);
  for (int id : {85, 86, 87, 88, 89, 90}) EXPECT_TRUE(gui_command_enabled(id)) << id;
}

TEST_F(GuiCommands, PlanShownDisablesCopyAndSort) {
  c_->results.cols = 2;
  c_->results.rows = 1;
  // Puts the cursor on a real cell, so command 13 is enabled before the plan is shown and the
  // change is due to the plan.
  c_->results.cur_row = c_->results.cur_col = 0;
  EXPECT_TRUE(gui_command_enabled(13));
  c_->results.has_plan = c_->results.plan_shown = 1;
  for (int id : {12, 13, 14, 53, 57, 62}) EXPECT_FALSE(gui_command_enabled(id)) << id;
  EXPECT_TRUE(gui_command_enabled(9));
}

// Closing ends in one of two ways: the confirmation opens and nothing is posted, or a request of
// kind 2 carries the slot. A query that is merely running closes without asking.
TEST_F(GuiCommands, CloseConfirmsForEditsTransactionsAndRunningWork) {
  struct Case {
    const char* name;
    std::function<void(gui_conn*, int)> set;
    bool confirm;
  } cases[] = {
      {"idle", [](gui_conn*, int) {}, false},
      {"edits", [](gui_conn* c, int) { c->edits.new_rows = 2; }, true},
      {"transaction", [](gui_conn* c, int) { c->tx_open = 1; }, true},
      {"gateway waiting", [](gui_conn*, int slot) { gui_conn_gateway_waiting(slot, 1); }, true},
      {"restore", [](gui_conn* c, int) { c->jobs.restore.running = 1; }, true},
      {"plain query", [](gui_conn* c, int) { c->busy = 1; }, false},
  };
  for (const Case& k : cases) {
    Start(0);
    int slot = gui_conn_shown_slot();
    k.set(c_, slot);
    gui_command_run(nullptr, 69);
    int value = -1;
    // Returns 0 when nothing was posted. The value stays at -1 then, so it is compared only in the
    // cases without a confirmation.
    int kind = gui_conn_take(&value);
    EXPECT_EQ(c_->modal[GUI_MODAL_CLOSE_CONN] != 0, k.confirm) << k.name;
    EXPECT_EQ(kind, k.confirm ? 0 : 2) << k.name;
    if (!k.confirm) {
      EXPECT_EQ(value, slot) << k.name;
    }
    // Only the waiting gateway call and the restore count as running work. Edits and an open
    // transaction ask for confirmation too, but leave this at 0.
    EXPECT_EQ(gui_conn_running(slot),
              k.confirm && std::string(k.name) != "edits" && std::string(k.name) != "transaction")
        << k.name;
  }
}

TEST_F(GuiCommands, EffectsInsideTheLayer) {
  gui_conn_set_database("main");
  c_->status = 1;
  gui_command_run(nullptr, 107);  // posts resync
  EXPECT_EQ(gui_take_action(), 106);
  // A posted request keeps the connection busy until gui_request_finish. The copied diagnostics
  // below leave it at 0, because they are only stored for the driver.
  EXPECT_EQ(c_->busy, 1);
  gui_request_finish();
  gui_command_run(nullptr, 89);  // ER diagram: opens and posts
  EXPECT_EQ(c_->modal[GUI_MODAL_ER], 1);
  EXPECT_EQ(gui_take_action(), 98);
  gui_request_finish();
  c_->modal[GUI_MODAL_ER] = 0;
  gui_command_run(nullptr, 108);  // copy diagnostics: stored for the driver, no request
  EXPECT_EQ(gui_take_action(), 107);
  EXPECT_EQ(c_->busy, 0);
  gui_command_run(nullptr, 84);  // nothing
  EXPECT_EQ(gui_take_action(), 0);
  gui_write_state(1);
  gui_command_run(nullptr, 98);
  EXPECT_EQ(gui_take_action(), 69);
  gui_request_finish();
  // Closing the focused panel hides it and moves on, wrapping past Results 2.
  c_->focused_panel = GUI_PANEL_AGENT;
  gui_command_run(nullptr, 25);
  EXPECT_EQ(c_->panel_visible[GUI_PANEL_AGENT], 0);
  EXPECT_EQ(c_->focused_panel, GUI_PANEL_EXPLORER);
  // New drafts: 31 more fit beside draft 0, then the notice.
  for (int i = 1; i < GUI_DRAFTS; ++i) gui_command_run(nullptr, 31);
  EXPECT_EQ(c_->current_draft, GUI_DRAFTS - 1);
  gui_command_run(nullptr, 31);
  // With all slots taken the command changes no draft: the current one stays the last.
  EXPECT_EQ(c_->current_draft, GUI_DRAFTS - 1);
}

TEST_F(GuiCommands, ResultCommands) {
  gui_conn_set_database("main");
  gui_results* r = &c_->results;
  r->cols = 2;
  r->rows = 1;
  r->cur_row = 0;
  r->cur_col = 1;
  bool described[2] = {true, true};
  // Borrows an array from the stack, so the pointer must be cleared before TearDown destroys the
  // state; the last line of the test does that.
  r->col_described = reinterpret_cast<uint8_t*>(described);
  // A query result sorts its loaded rows (stored); a table tab in Data pages back to 0 and browses.
  gui_command_run(nullptr, 15);
  EXPECT_EQ(gui_take_action(), 6);
  EXPECT_EQ(c_->busy, 0);
  // The result counts columns from 0, so the cursor column is 1 here. The tab's sort_col below
  // holds 2 for the same column, counted from 1.
  EXPECT_EQ(r->last_sort_col, 1);
  EXPECT_EQ(r->last_sort_desc, 1);
  c_->active_tab = 3;
  // A page other than 0, so that the return to the first page after sorting can be seen.
  c_->tabs[3].page = 4;
  gui_copy_text(r->table, sizeof(r->table), "orders");
  gui_command_run(nullptr, 14);
  EXPECT_EQ(gui_take_action(), 2);
  EXPECT_EQ(c_->tabs[3].page, 0);
  EXPECT_EQ(c_->tabs[3].sort_col, 2);
  gui_request_finish();
  gui_command_run(nullptr, 37);  // Keys view of the table
  EXPECT_EQ(gui_take_action(), 20);
  EXPECT_EQ(r->view, 3);
  EXPECT_STREQ(c_->action_text, "orders");
  gui_request_finish();
  // The Keys view is still chosen from the command before, so the refresh posts 20 again and not a
  // plain browse; the refresh flag marks the difference.
  gui_command_run(nullptr, 11);  // refresh keeps the view
  EXPECT_EQ(gui_take_action(), 20);
  EXPECT_EQ(c_->refresh, 1);
  gui_request_finish();
  r->col_described = nullptr;
}

TEST_F(GuiCommands, HealthCheckAsksTheAgent) {
  gui_conn_set_database("main");
  c_->agent.provider = 5;                 // always ready
  EXPECT_FALSE(gui_command_enabled(30));  // no question yet
  // Works with an empty box, where the ask command is off, because it writes its own question
  // first. It also moves the focus to the agent panel.
  gui_command_run(nullptr, 71);
  EXPECT_EQ(gui_take_action(), 13);
  EXPECT_EQ(strncmp(c_->question, "Run a quick performance health check", 36), 0);
  EXPECT_EQ(c_->focused_panel, GUI_PANEL_AGENT);
}

TEST_F(GuiCommands, DraftCommandsWaitDuringThePanelPass) {
  // Stands for the time in which the panels are being drawn. A draft command is then only
  // remembered in deferred_draft_cmd, and its dialog stays closed.
  g_gui.in_frame_panels = 1;
  gui_command_run(nullptr, 33);
  EXPECT_EQ(c_->modal[GUI_MODAL_HISTORY], 0);
  EXPECT_EQ(c_->deferred_draft_cmd, 33);
  // g_gui is global, so the flag is put back for whatever runs next.
  g_gui.in_frame_panels = 0;
}

}  // namespace
