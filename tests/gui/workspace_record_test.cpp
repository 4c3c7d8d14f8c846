// The workspace record: saving a connection's layout, drafts and cursors and loading them back.
#include <string.h>

#include <memory>
#include <string>

#include "gui/gui_drafts.h"
#include "shell_fixture.h"

namespace vantel::testing {
namespace {

// Each test takes a zeroed record, fills it by hand or with gui_workspace_save, loads it into a
// connection and compares the connection's fields, the dock text and the editor's getters with
// what went in. Load and save work on the current target, which is the shown connection unless
// gui_conn_use picked another. A record saved from a connection points at that connection's texts
// instead of owning copies. A load leaves the connection busy, with its row, column and explorer
// cursors waiting, until gui_workspace_restored checks them against the sizes known by then.
class WorkspaceRecord : public ShellApp {
 protected:
  void SetUp() override {
    ShellApp::SetUp();
    Shown()->modal[GUI_MODAL_OPEN_CONN] = 0;
    Frames(2);
  }
  void TearDown() override {
    // The round-trip test leaves theme 6 selected, so the theme goes back to 0 before the base
    // tears down.
    gui_theme_select(app_, 0);
    ShellApp::TearDown();
  }
  // A second connection, shown: a fresh record to load into.
  gui_conn* ShowFresh() {
    int slot = gui_conn_new();
    gui_conn_show(ctx_, slot);
    return Shown();
  }
  std::unique_ptr<gui_workspace_record> Record() {
    auto r = std::make_unique<gui_workspace_record>();
    // All zero means an empty layout, no open draft and null texts, so a test sets only the fields
    // it is about.
    memset(r.get(), 0, sizeof(*r));
    return r;
  }
};

TEST_F(WorkspaceRecord, SaveThenLoadIntoAFreshRecordGivesTheStateBack) {
  gui_conn* c = Shown();
  ASSERT_EQ(gui_split_open(ctx_, 1), 1);
  ASSERT_TRUE(gui_draft_create(0, "SELECT 1;", 0));
  // Set while draft 0 is the active one. Moving to draft 3 must keep it, as the second save below
  // expects 4 for drafts[0].cursor.
  c->drafts.editor.caret = 4;
  c->drafts.rec[3].open = 1;
  ASSERT_TRUE(gui_draft_create(3, "SELECT name FROM t;", 0));
  // Five characters and the terminator.
  memcpy(c->drafts.rec[3].path, "q.sql", 6);
  gui_draft_activate(3);
  // Caret and anchor differ, so a load that swapped them or collapsed the selection would show.
  c->drafts.editor.caret = 7;
  c->drafts.editor.anchor = 2;
  gui_theme_select(app_, 6);
  c->zoomed_panel = 2;
  c->focused_panel = 3;
  c->results.view = 4;
  c->shell.sync_scroll = 1;
  memcpy(c->shell.search, "ord", 4);
  auto saved = Record();
  gui_workspace_save(ctx_, saved.get());
  EXPECT_STREQ(saved->layout, DockText().c_str());
  EXPECT_EQ(saved->active_draft, 3);
  EXPECT_EQ(saved->drafts[3].cursor, 7);
  EXPECT_STREQ(saved->drafts[3].query, "SELECT name FROM t;");

  // Back to 0 before the load, so that the 6 expected below can only come from the record.
  gui_theme_select(app_, 0);
  gui_conn* fresh = ShowFresh();
  gui_workspace_load(ctx_, saved.get());
  EXPECT_EQ(DockText(), saved->layout);
  EXPECT_EQ(fresh->current_draft, 3);
  EXPECT_STREQ(fresh->drafts.rec[3].query, "SELECT name FROM t;");
  EXPECT_STREQ(fresh->drafts.rec[0].query, "SELECT 1;");
  EXPECT_STREQ(gui_query(), "SELECT name FROM t;");
  EXPECT_EQ(fresh->drafts.rec[1].open, 0);
  EXPECT_EQ(gui_editor_cursor(), 7);
  EXPECT_EQ(gui_editor_anchor(), 2);
  // Draft 0 has tab key 0 and draft i from 1 on has 8 + i, so draft 3 gives 11.
  EXPECT_EQ(fresh->active_tab, 11);
  EXPECT_EQ(gui_theme_selected(), 6);
  EXPECT_EQ(fresh->zoomed_panel, 2);
  EXPECT_EQ(fresh->focused_panel, 3);
  EXPECT_EQ(fresh->results.view, 4);
  EXPECT_EQ(fresh->shell.sync_scroll, 1);
  EXPECT_EQ(fresh->busy, 1);  // until the restore ends
  // Saving the fresh connection also covers what was not read from it directly: the path, the
  // search text and the caret of the inactive draft 0.
  auto again = Record();
  gui_workspace_save(ctx_, again.get());
  EXPECT_STREQ(again->layout, saved->layout);
  EXPECT_STREQ(again->drafts[3].path, "q.sql");
  EXPECT_EQ(again->drafts[0].cursor, 4);
  EXPECT_STREQ(again->search, "ord");
  EXPECT_EQ(again->theme, 6);
}

TEST_F(WorkspaceRecord, SavedDraftsOpenInTheirSavedOrder) {
  auto r = Record();
  const char* texts[] = {"SELECT 1;", "SELECT 2;", "SELECT 3;"};
  for (int i = 0; i < 3; ++i) {
    r->drafts[i].open = 1;
    // The record holds plain char pointers, hence the cast. Load may only read these texts, since
    // writing to a literal is undefined.
    r->drafts[i].query = const_cast<char*>(texts[i]);
  }
  r->active_draft = 1;
  ShowFresh();
  gui_workspace_load(ctx_, r.get());
  int keys[GUI_DRAFTS];
  ASSERT_EQ(gui_draft_tab_keys(keys), 3);
  EXPECT_EQ(keys[0], 0);
  EXPECT_EQ(keys[1], 9);
  EXPECT_EQ(keys[2], 10);
}

TEST_F(WorkspaceRecord, LoadingItsOwnSaveKeepsTheTexts) {
  gui_conn* c = Shown();
  c->drafts.rec[2].open = 1;
  ASSERT_TRUE(gui_draft_create(2, "SELECT 3;", 0));
  auto r = Record();
  gui_workspace_save(ctx_, r.get());  // the record points at this connection's own texts
  // Source and destination are the same memory here, so a load that cleared the drafts before
  // copying the texts would lose them.
  gui_workspace_load(ctx_, r.get());
  EXPECT_STREQ(c->drafts.rec[0].query, "SELECT 1;");
  EXPECT_STREQ(c->drafts.rec[2].query, "SELECT 3;");
}

TEST_F(WorkspaceRecord, OutOfRangeValuesFallBack) {
  auto r = Record();
  // zoom is loaded into zoomed_panel, active_panel into focused_panel and tab into results.view;
  // each has its own fallback, checked below.
  r->zoom = 7;
  r->active_panel = 6;
  r->tab = 9;
  r->theme = -1;
  r->drafts[0].open = 1;
  r->drafts[0].query = const_cast<char*>("SELECT 2;");
  r->drafts[0].cursor = 50;  // beyond the text
  r->drafts[0].anchor = -3;
  gui_workspace_load(ctx_, r.get());
  gui_conn* c = Shown();
  EXPECT_EQ(c->zoomed_panel, -1);
  EXPECT_EQ(c->focused_panel, GUI_PANEL_EXPLORER);
  EXPECT_EQ(c->results.view, 0);
  // The text is 9 bytes long, and a cursor of 50 goes to 0, not to the end at 9.
  EXPECT_EQ(gui_editor_cursor(), 0);
  EXPECT_EQ(gui_editor_anchor(), 0);
  EXPECT_EQ(DockText(), GUI_DOCK_DEFAULT_LAYOUT);  // an empty layout loads the default
}

TEST_F(WorkspaceRecord, DamagedActiveDraftOpensTheFirstDraftAndDraws) {
  auto r = Record();
  r->active_draft = 40;
  r->zoom = -1;
  r->drafts[5].cursor = 9;
  gui_workspace_load(ctx_, r.get());
  gui_conn* c = Shown();
  // The record has no open draft at all, so load opens draft 0 with an empty text to leave the
  // editor something to show.
  EXPECT_EQ(c->current_draft, 0);
  EXPECT_EQ(c->drafts.rec[0].open, 1);
  EXPECT_STREQ(gui_query(), "");
  EXPECT_EQ(c->drafts.rec[5].cursor, 0);
  Frames(2);
  char label[GUI_DRAFT_LABEL];
  (void)gui_draft_label(0, label);
  EXPECT_NE(Tap(label), nullptr) << label;  // the draft's tab in the SQL scratchpad
  r->drafts[2].open = 1;
  r->drafts[2].query = const_cast<char*>("x");
  // 7 is a valid index this time, but only draft 2 is open.
  r->active_draft = 7;  // closed: the first open draft
  gui_workspace_load(ctx_, r.get());
  EXPECT_EQ(c->current_draft, 2);
}

TEST_F(WorkspaceRecord, LayoutRulesOnLoad) {
  // Opens the second results panel, which the layout below does not name, so loading must hide it.
  ASSERT_EQ(gui_split_open(ctx_, 0), 1);
  Frames(2);
  gui_conn* c = Shown();
  auto r = Record();
  strcpy(r->layout, "dock1 h0.5([*Explorer],[*Results])");
  gui_workspace_load(ctx_, r.get());
  EXPECT_EQ(c->panel_visible[GUI_PANEL_RESULTS2], 0);
  EXPECT_EQ(DockText(), "dock1 h0.5([*Explorer],[*Results])");
  EXPECT_STREQ(c->message, "");
  // The same text without its last parenthesis: none of it is applied, and the message tells the
  // user.
  strcpy(r->layout, "dock1 h0.5([*Explorer]");
  gui_workspace_load(ctx_, r.get());
  EXPECT_EQ(DockText(), GUI_DOCK_DEFAULT_LAYOUT);
  EXPECT_STREQ(c->message, "Saved layout is invalid; using the default layout.");
}

TEST_F(WorkspaceRecord, SavingDuringARestoreWritesTheWaitingCursors) {
  auto r = Record();
  r->row = 12;
  r->column = 3;
  r->explorer_cursor = 5;
  gui_workspace_load(ctx_, r.get());
  gui_conn* c = Shown();
  // The live row is 0 while 12 still waits, so a save that read the live cursor would lose the
  // restored position.
  c->results.cur_row = 0;
  auto during = Record();
  gui_workspace_save(ctx_, during.get());
  EXPECT_EQ(during->row, 12);
  EXPECT_EQ(during->column, 3);
  EXPECT_EQ(during->explorer_cursor, 5);
  // The waiting cursors are checked against these sizes, so they must be set before
  // gui_workspace_restored. Row 12 fits in 20 rows and is kept.
  c->results.rows = 20;
  c->results.cols = 2;
  c->explorer_table_count = 4;
  c->results.catalog_table = 1;
  gui_workspace_restored();
  EXPECT_EQ(c->busy, 0);
  EXPECT_EQ(c->results.cur_row, 12);
  EXPECT_EQ(c->results.cur_col, 0);  // column 3 of 2
  EXPECT_EQ(c->explorer_cursor, 1);  // 5 of 4 tables: the result's table
  auto after = Record();
  gui_workspace_save(ctx_, after.get());
  EXPECT_EQ(after->row, 12);
  EXPECT_EQ(after->column, 0);
}

TEST_F(WorkspaceRecord, HiddenConnectionsKeepTheirOwnLayout) {
  ASSERT_EQ(gui_split_open(ctx_, 0), 1);
  Frames(2);
  std::string first = DockText();
  int first_slot = gui_conn_shown_slot();
  gui_conn* second = ShowFresh();
  EXPECT_EQ(DockText(), GUI_DOCK_DEFAULT_LAYOUT);  // its layout is empty
  Frames(2);
  // Changes the target only; the second connection stays shown, so DockText still describes its
  // dock.
  gui_conn_use(first_slot);
  auto r = Record();
  gui_workspace_save(ctx_, r.get());
  EXPECT_EQ(r->layout, first);  // kept, not the dock's
  strcpy(r->layout, "dock1 [*Results]");
  gui_workspace_load(ctx_, r.get());  // kept for when it is shown
  EXPECT_EQ(DockText(), GUI_DOCK_DEFAULT_LAYOUT);
  gui_conn_use(gui_conn_shown_slot());
  EXPECT_EQ(g_gui.target, second);
  gui_conn_show(ctx_, first_slot);
  EXPECT_EQ(DockText(), "dock1 [*Results]");
  gui_conn_show(ctx_, 1);
  // A second trip away and back: the loaded layout must not be used up by its first showing.
  gui_conn_show(ctx_, first_slot);
  EXPECT_EQ(DockText(), "dock1 [*Results]");
}

TEST_F(WorkspaceRecord, ConnectionTextAndProfileOutcome) {
  gui_conn* c = Shown();
  c->busy = 1;
  // This pending action must not survive, as the take at the end expects 1.
  c->action = 9;
  gui_workspace_connection("postgres://db.internal/app");
  EXPECT_STREQ(c->start_target, "postgres://db.internal/app");
  EXPECT_EQ(c->busy, 0);
  EXPECT_EQ(c->modal[GUI_MODAL_OPEN_CONN], 1);
  c->modal[GUI_MODAL_OPEN_CONN] = 0;
  gui_workspace_profile(0);
  EXPECT_EQ(c->modal[GUI_MODAL_OPEN_CONN], 1);
  gui_workspace_profile(1);
  EXPECT_EQ(gui_take_action(), 1);
}

}  // namespace
}  // namespace vantel::testing
