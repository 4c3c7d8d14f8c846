// The workspace record the driver saves per connection: layout, drafts, cursors and theme out of
// a connection record and back, and the steps that finish a restore.
#include <stdlib.h>
#include <string.h>

#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "hob/dock/hob_dock.h"

namespace {

// Copies a connection's workspace into a record for the driver and builds it up again from one.
// Loading happens in two steps: gui_workspace_load restores layout, drafts and settings at once
// but only parks the row, column and explorer positions, and gui_workspace_restored applies them
// when the data they refer to is there. Until then the connection is busy, and a save writes the
// parked positions. The last functions take the driver's answers about connections and show
// messages.
int ResultTab(int draft) { return draft == 0 ? 0 : 8 + draft; }

// A position out of range becomes 0, not the nearest end: 12 in a text of 10 gives 0. len itself
// is valid, the place after the last character.
int Clamp(int value, int len) { return value < 0 || value > len ? 0 : value; }

// The draft to make active: the saved one when it is a valid open slot, else the first open one,
// else slot 0 opened empty. A damaged file must not leave the editor on a closed slot.
int ActiveDraft(const gui_workspace_record* r) {
  int a = r->active_draft;
  if (a >= 0 && a < GUI_DRAFTS && r->drafts[a].open) return a;
  for (int i = 0; i < GUI_DRAFTS; ++i)
    if (r->drafts[i].open) return i;
  return 0;
}

void LoadDraft(gui_conn* c, int i, const gui_draft_record& saved, bool open) {
  gui_draft_record* d = &c->drafts.rec[i];
  // The saved text may be this very slot's (a record saved from this connection): copy first.
  char* text = gui_strdup(saved.query ? saved.query : "");
  memcpy(d->path, saved.path, sizeof(d->path));
  // The saved path may fill its array without a terminator, so one is forced.
  d->path[sizeof(d->path) - 1] = 0;
  d->open = open;
  d->dirty = saved.dirty != 0;
  // If the text is refused the slot is still created, empty, so the editor has something valid to
  // show.
  if (!gui_draft_create(i, text, saved.revision)) {
    (void)gui_draft_create(i, "", saved.revision);
    gui_workspace_message("A saved draft is too long to open; it is empty.", GUI_NOTICE_WARNING);
  }
  free(text);
  int len = gui_draft_length(d);
  // Checked against the text that was really loaded; in a draft that had to be emptied the cursor
  // lands on 0.
  d->cursor = Clamp(saved.cursor, len);
  d->anchor = Clamp(saved.anchor, len);
  c->drafts.serial[i] = ++c->drafts.serial_counter;
  gui_draft_order_last(c, i);
  // Draft 0 uses tab 0 and draft 1 uses tab 9, as the tabs between are not for drafts.
  c->tabs[ResultTab(i)].in_use = open;
}

void ActivateLoaded(gui_conn* c, int active) {
  gui_draft_block* b = &c->drafts;
  c->current_draft = active;
  // text points at the slot's own query, so this has to run after LoadDraft has created it.
  b->text = b->rec[active].query;
  memset(&b->editor, 0, sizeof(b->editor));
  b->editor.caret = b->rec[active].cursor;
  b->editor.anchor = b->rec[active].anchor;
  b->editor.length = gui_draft_length(&b->rec[active]);
  b->restore_selection = 1;
  c->active_tab = ResultTab(active);
}

void LoadLayout(hob_ctx* ctx, gui_conn* c, const char* layout) {
  // Only the shown connection has its layout in the dock; for another one the text is just kept in
  // its record.
  if (c != g_gui.shown) {
    gui_copy_text(c->layout, sizeof(c->layout), layout);
    return;
  }
  if (!ctx) return;
  const char* text = layout[0] ? layout : GUI_DOCK_DEFAULT_LAYOUT;
  // A layout that fails to load falls back to the default with a warning, so the workspace is not
  // left without one.
  if (!hob_dock_load(ctx, "workspace", text)) {
    (void)hob_dock_load(ctx, "workspace", GUI_DOCK_DEFAULT_LAYOUT);
    gui_workspace_message("Saved layout is invalid; using the default layout.", GUI_NOTICE_WARNING);
  }
}

void ResetResults(gui_conn* c, const gui_workspace_record* r) {
  gui_edits_reset();
  gui_split_reset();
  c->shell.sync_scroll = r->sync_scroll != 0;
  if (!strstr(r->layout, "Results 2")) c->panel_visible[GUI_PANEL_RESULTS2] = 0;
  // This clears in_use on all tabs, so it must happen before LoadDraft marks the tabs of the open
  // drafts.
  memset(c->tabs, 0, sizeof(c->tabs));
  c->results.table[0] = 0;
  c->results.catalog_table = -1;
  c->action_table = -1;
}

}  // namespace

void gui_workspace_save(hob_ctx* ctx, gui_workspace_record* r) {
  gui_conn* c = g_gui.target;
  if (!r) return;
  // Cleared before the target is checked, so without a connection the caller gets an empty record
  // and not leftovers.
  memset(r, 0, sizeof(*r));
  if (!c) return;
  // View 0 is swapped in so that the cursor saved below is its own; the view loaded before comes
  // back at the end.
  int remembered = c->shell.loaded_view;
  gui_results_swap(0);
  // Has to precede the copy of the drafts, or they would carry an older selection.
  gui_draft_save_selection();
  // This copies the query pointers, not the texts, so the record depends on the drafts' own
  // strings and must be used before they change.
  memcpy(r->drafts, c->drafts.rec, sizeof(r->drafts));
  r->active_draft = c->current_draft;
  if (c == g_gui.shown && ctx) {
    size_t n = hob_dock_save(ctx, "workspace", r->layout, sizeof(r->layout));
    if (n >= sizeof(r->layout)) r->layout[0] = 0;  // a cut layout would not load again
  } else {
    memcpy(r->layout, c->layout, sizeof(r->layout));
  }
  memcpy(r->search, c->shell.search, sizeof(r->search));
  r->theme = gui_theme_selected();
  r->zoom = c->zoomed_panel;
  r->active_panel = c->focused_panel;
  r->tab = c->results.view;
  // During a pending restore the live cursors are not set yet; saving them would lose the
  // positions still waiting.
  bool waiting = c->shell.restore_pending;
  r->explorer_cursor = waiting ? c->shell.wait_explorer : c->explorer_cursor;
  r->row = waiting ? c->shell.wait_row : c->results.cur_row;
  r->column = waiting ? c->shell.wait_column : c->results.cur_col;
  r->editor_cursor = gui_editor_cursor();
  r->editor_anchor = gui_editor_anchor();
  r->sync_scroll = c->shell.sync_scroll;
  gui_results_swap(remembered);
}

void gui_workspace_load(hob_ctx* ctx, const gui_workspace_record* r) {
  gui_conn* c = g_gui.target;
  if (!c || !r) return;
  char layout[sizeof(r->layout)];
  gui_copy_text(layout, sizeof(layout), r->layout);  // terminated even when the record is not
  LoadLayout(ctx, c, layout);
  ResetResults(c, r);
  // Chosen before the loop so that this slot is opened even if the record has it closed.
  int active = ActiveDraft(r);
  for (int i = 0; i < GUI_DRAFTS; ++i)
    LoadDraft(c, i, r->drafts[i], r->drafts[i].open || i == active);
  ActivateLoaded(c, active);
  gui_copy_text(c->shell.search, sizeof(c->shell.search), r->search);
  // A negative theme leaves the current one in place.
  if (r->theme >= 0) gui_theme_select(nullptr, r->theme);
  c->zoomed_panel = r->zoom >= 0 && r->zoom < GUI_PANELS ? r->zoom : -1;
  c->focused_panel = r->active_panel >= 0 && r->active_panel < GUI_PANELS ? r->active_panel : 0;
  c->results.view = r->tab >= 0 && r->tab < 5 ? r->tab : 0;
  // Stored unchecked, because the row, column and table counts are not known yet;
  // gui_workspace_restored checks them.
  c->shell.wait_row = r->row;
  c->shell.wait_column = r->column;
  c->shell.wait_explorer = r->explorer_cursor;
  c->shell.restore_pending = 1;
  c->shell.restore_finish = 1;
  c->shell.restore_reload = 1;
  c->busy = 1;
}

void gui_workspace_restored(void) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  (void)gui_results_select(0);
  c->shell.restore_pending = 0;
  c->shell.restore_finish = c->shell.restore_reload = 0;
  c->busy = 0;
  gui_results* r = &c->results;
  // Without rows the cursor is -1, and a saved row that no longer exists becomes 0: row 40 of 25
  // goes to the first.
  if (r->rows > 0)
    r->cur_row = c->shell.wait_row >= 0 && c->shell.wait_row < r->rows ? c->shell.wait_row : 0;
  else
    r->cur_row = -1;
  r->cur_col =
      c->shell.wait_column >= 0 && c->shell.wait_column < r->cols ? c->shell.wait_column : 0;
  int e = c->shell.wait_explorer;
  // If the saved table is gone from the list, the explorer moves to the table the results show.
  c->explorer_cursor = e >= 0 && e < c->explorer_table_count ? e : r->catalog_table;
}

void gui_workspace_connection(const char* text) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_copy_text(c->start_target, sizeof(c->start_target), text);
  c->action = 0;
  c->busy = 0;
  g_gui.open_dialog_url_mode = 1;
  gui_conn_open_dialog();
}

void gui_workspace_profile(int found) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  // The answered action is cleared first, so the open action below is not posted while the old one
  // still counts as pending.
  c->action = 0;
  c->busy = 0;
  if (found)
    gui_post_action(GUI_ACTION_OPEN_CONNECTION);
  else
    gui_conn_open_dialog();
}

void gui_workspace_message(const char* text, int kind) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_copy_text(c->message, sizeof(c->message), text);
  // An unknown kind is shown as plain information.
  c->message_kind = static_cast<uint8_t>(
      kind >= GUI_NOTICE_INFO && kind <= GUI_NOTICE_ERROR ? kind : GUI_NOTICE_INFO);
}
