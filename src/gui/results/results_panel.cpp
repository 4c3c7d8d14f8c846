// The content of one Results dock panel: the row of result tabs, the view switch and toolbar,
// the message and limit bars, the main area (grid, DDL text or an empty state) and the loading
// and status lines.
#include <stdio.h>
#include <string.h>
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_structure.h"
#include "gui/results/results.h"
#include "hob/dock/hob_dock.h"
#include "hob/dock/hob_tab_bar.h"
#include "hob/editor/hob_editor.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_select.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Backing store for the tab labels. TabRow writes one slot per listed tab and hands hob_tab_bar
// pointers into it, so a slot must not be reused for another tab before that call is done.
struct TabLabels {
  char text[GUI_RESULT_TABS][528];
};
TabLabels g_labels;

bool TableTab(const gui_conn* c) { return gui_is_table_tab(c->active_tab); }
// View 0 is the row data of a table tab. The edits bar, the WHERE messages and other row-only
// parts test this, so they stay away from draft results and from the metadata views.
bool TableData(const gui_conn* c) { return TableTab(c) && c->results.view == 0; }

// Requests the data of a table tab's current view unless it was loaded before. A view number
// outside 0 to 4 posts nothing.
void PostViewIfUnloaded(gui_conn* c, int tab) {
  // Indexed by table_view, so the order must follow the view numbers: view 0 posts action 2, view
  // 3 posts action 20.
  static const int kViewAction[5] = {2, 4, 19, 20, 21};
  int view = c->tabs[tab].table_view;
  if (view >= 0 && view < 5 && !c->tabs[tab].extra.loaded[view]) gui_post_action(kViewAction[view]);
}

// Builds the tab list afresh on each call, then handles at most one kind of outcome from the tab
// bar: a move first, then a close, then a change of selection. All indexes from the bar are
// positions in list, not tab numbers, and must go through list before use.
void TabRow(hob_ctx* ctx, gui_conn* c) {
  int list[GUI_RESULT_TABS];
  int n = gui_result_tab_list(list);
  hob_tab_item items[GUI_RESULT_TABS] = {};
  int32_t sel = -1;
  bool lone_draft = gui_draft_count() <= 1;
  for (int i = 0; i < n; ++i) {
    int tab = list[i];
    bool table = gui_is_table_tab(tab);
    char draft[GUI_DRAFT_LABEL] = "";
    // Draft 0 lives in tab 0 and the further drafts sit after the table tabs, so their number is
    // the tab less 8: tab 9 is draft 1.
    if (!table) (void)gui_draft_label(tab == 0 ? 0 : tab - 8, draft);
    // The tab number after ## keeps two labels apart when their titles are equal, as in
    // "orders##1" and "orders##2".
    snprintf(g_labels.text[i], sizeof(g_labels.text[i]), "%s##%d",
             table ? c->tabs[tab].title : draft, tab);
    items[i].label = g_labels.text[i];
    items[i].icon = table ? "\xEE\x83\xA9" : "\xEE\x82\x93";
    // With a single draft left its tab is pinned; table tabs never are.
    items[i].pinned = !table && lone_draft;
    if (tab == c->active_tab) sel = i;
  }
  hob_tab_bar_opts o{};
  o.indicator = HOB_TOKEN(gui_conn_dot_color());
  // Ctrl+Tab and Ctrl+PgUp/PgDn step through this panel's tabs while it is the focused panel.
  int panel = c->shell.loaded_view ? GUI_PANEL_RESULTS2 : GUI_PANEL_RESULTS;
  o.keyboard = c->focused_panel == panel && !hob_is_disabled(ctx);
  int32_t before = sel;
  hob_tab_bar_result res = hob_tab_bar(nullptr, ctx, "open-tables", items, n, &sel, &o);
  if (res.move_from >= 0 && res.move_to >= 0) {
    // A move activates no tab here. Either the function returns, or sel is put back to before,
    // which fails the selection test at the end.
    int active_before = before >= 0 ? list[before] : -1;
    gui_result_tab_move(list, n, res.move_from, res.move_to);
    if (before >= 0 && list[before] != active_before)
      sel = before;
    else
      return;
  }
  if (res.close_index >= 0 && res.close_index < n) {
    // Neither a table tab nor a draft is closed while a request runs; the user gets a notice
    // instead.
    if (c->busy)
      gui_notice(ctx, "Wait for the current request to finish.");
    else if (gui_is_table_tab(list[res.close_index]))
      gui_table_tab_close(ctx, list[res.close_index], 0);
    else
      gui_draft_request_close(list[res.close_index] == 0 ? 0 : list[res.close_index] - 8);
    // Stop here, since list and sel were taken before the close and may no longer match the open
    // tabs.
    return;
  }
  // Acts only on a real change of selection. Without the comparison with before, the active tab
  // would be activated again on every frame.
  if (sel >= 0 && sel < n && sel != before && list[sel] != c->active_tab) {
    gui_activate_tab(ctx, list[sel]);
    if (gui_is_table_tab(list[sel])) PostViewIfUnloaded(c, list[sel]);
  }
}

void KeysRow(hob_ctx* ctx, gui_conn* c) {
  // View 3 lists the foreign keys, the only place where a referenced table can be opened from.
  if (!TableTab(c) || c->results.view != 3) return;
  hob_button_opts o =
      gui_small_button(0, nullptr,
                       "Select a foreign-key row, then click or press Enter; targets "
                       "missing from the catalog are unavailable.",
                       !gui_command_enabled(GUI_COMMAND_OPEN_REFERENCED_TABLE));
  if (hob_button(ctx, "Open referenced table", &o))
    gui_command_run(ctx, GUI_COMMAND_OPEN_REFERENCED_TABLE);
}

// While a large result's loaded rows are being sorted or filtered.
void OrderNote(hob_ctx* ctx, gui_conn* c) {
  // An empty note means there is nothing to report, so no empty row is left in the panel.
  if (gui_columns_view_active(c) || !c->results.store.order_note[0]) return;
  gui_row_begin(ctx);
  gui_muted_text(ctx, c->results.store.order_note, 12);
  hob_close(ctx);
}

void LocalFilterBar(hob_ctx* ctx, gui_conn* c) {
  if (gui_columns_view_active(c) || !c->results.store.local_filter) return;
  gui_row_begin(ctx);
  gui_muted_text(ctx, c->results.store.local_summary, 12);
  hob_button_opts o = gui_small_button(HOB_BUTTON_GHOST, nullptr, nullptr, c->busy);
  o.shortcut = "u";
  if (hob_button(ctx, "Clear local filters", &o))
    gui_command_run(ctx, GUI_COMMAND_CLEAR_LOADED_FILTERS);
  hob_close(ctx);
}

// Cancellation is tested before the general message, so a query the user stopped is shown as
// cancelled and not as a failed request.
void Messages(hob_ctx* ctx, gui_conn* c) {
  const char* m = c->results.store.message;
  hob_alert_opts a{};
  if (gui_query_cancelled(c)) {
    a.kind = 1;
    a.icon = "\xEE\x83\xB9";
    // The prefix is 17 characters long and repeats the alert's title, so only the text after it
    // becomes the body. A message that ends right after the prefix has no detail and gets the
    // default sentence.
    bool detail = strncmp(m, "Query cancelled. ", 17) == 0 && m[17];
    a.body = detail ? m + 17 : "The database stopped the statement. Nothing else was read.";
    (void)hob_alert(ctx, "Query cancelled", &a);
  } else if (m[0]) {
    a.kind = 4;
    a.body = m;
    (void)hob_alert(ctx, "Could not complete request", &a);
  }
}

// The statements of a Run All result; picking one shows its result (action 47).
void ScriptStatements(hob_ctx* ctx, gui_conn* c) {
  int tab = c->active_tab;
  gui_result_tab_extra* e = &c->tabs[tab].extra;
  // A single statement needs no picker, and table tabs have no script.
  if (TableTab(c) || e->script_count <= 1) return;
  const char* labels[GUI_SCRIPT_LABELS];
  // The array holds GUI_SCRIPT_LABELS pointers and the loop does not check against it, so
  // script_count must stay within that size.
  for (int i = 0; i < e->script_count; ++i) labels[i] = c->script_labels[tab][i];
  hob_select_opts o{};
  o.disabled = c->busy;
  // The widget changes this copy. The stored selection moves only once a different statement was
  // really picked.
  int32_t selected = e->script_selected;
  if (!hob_select(ctx, "script-statements", labels, e->script_count, &selected, &o) ||
      selected == e->script_selected)
    return;
  // Remember the view first, while dataset_id and script_selected still describe the statement
  // being left.
  gui_view_remember();
  c->results.dataset_id = 0;
  e->script_selected = selected;
  c->action = GUI_ACTION_SHOW_STATEMENT_RESULT;  // stored directly
  // gui_loading_line compares this with the active tab, so the progress shows only under the tab
  // that asked for it.
  c->action_tab = tab;
}

// The pending edits of this tab with their buttons, or how inline edits work here, and the status
// line of edits under them.
void EditsBar(hob_ctx* ctx, gui_conn* c) {
  if (!TableData(c)) return;
  // Pending edits are counted for the whole connection, while mine says whether they belong to
  // this tab. With any set and mine clear, another table tab holds them.
  bool any = gui_conn_pending_edits(c) > 0, mine = gui_edits_mine(c) != 0;
  const char* status = gui_edit_status();
  // In read-only mode with nothing pending the whole row is left out. The status line below does
  // not depend on this and can still appear.
  if (any || c->writing) {
    gui_row_begin(ctx);
    hob_chip_opts o{};
    o.icon = "\xEE\x87\xB9";
    o.tone = 3;
    char summary[192], done[96];
    if (mine) {
      gui_edit_summary(summary);
      // Pending deletions change the chip's tone, so a destructive change stands out from plain
      // edits.
      o.tone = c->edits.deletions > 0 ? 4 : 3;
      hob_chip(ctx, summary, &o);
    } else if (any) {
      hob_chip(ctx, "Pending changes in another table tab", &o);
    } else if (c->edits.committed_rows > 0 && c->edits.tab == c->active_tab) {
      // Reached only when nothing is pending, so new edits replace the note on the last commit. It
      // shows only in the tab the commit came from.
      int n = c->edits.committed_rows;
      snprintf(done, sizeof(done),
               c->tx_open ? "Applied %d row%s in the transaction; page reloaded"
                          : "Committed %d row%s; page reloaded",
               n, n == 1 ? "" : "s");
      o.tone = 2;
      o.icon = "\xEE\x88\xA6";
      hob_chip(ctx, done, &o);
    } else {
      // An empty table_key means no key identifies a row, so the hint explains why cells cannot be
      // edited.
      gui_muted_text(ctx,
                     c->tabs[c->active_tab].extra.table_key[0]
                         ? "Double-click or F2 edits a cell / Delete sets NULL / edits stay "
                           "pending until Commit."
                         : "No primary key or NOT NULL unique key: inline edits are unavailable "
                           "for this table.",
                     12);
    }
    hob_spacer(ctx);
    // While another tab holds the pending edits, adding and deleting rows are not offered here.
    if (mine || !any) {
      hob_button_opts add =
          gui_small_button(HOB_BUTTON_GHOST, nullptr,
                           "Add row: unset columns take their database default (Ctrl+Shift+N)",
                           !gui_command_enabled(GUI_COMMAND_ADD_ROW));
      if (hob_icon_button(ctx, "\xEE\x84\xBD", &add)) gui_command_run(ctx, GUI_COMMAND_ADD_ROW);
      hob_button_opts del = gui_small_button(
          HOB_BUTTON_GHOST, nullptr,
          "Delete rows: mark the selected rows for deletion, or unmark them (Ctrl+Delete)",
          !gui_command_enabled(GUI_COMMAND_DELETE_ROWS));
      if (hob_icon_button(ctx, "\xEE\x84\x9C", &del)) gui_command_run(ctx, GUI_COMMAND_DELETE_ROWS);
    }
    if (mine) {
      hob_button_opts undo =
          gui_small_button(4, "\xEE\x8A\xA1", "Undo the last pending change (Ctrl+Z)", c->busy);
      if (hob_button(ctx, "Undo", &undo)) gui_edit_undo_last();
      hob_button_opts discard = gui_small_button(
          4, "\xEE\x86\x8E", "Drop every pending edit, new row and deletion; nothing was written",
          c->busy);
      if (hob_button(ctx, "Discard edits", &discard))
        gui_command_run(ctx, GUI_COMMAND_DISCARD_EDITS);
      // Read-only mode disables this button but leaves Undo and Discard usable, so edits can be
      // dropped without switching to Writing.
      hob_button_opts review = gui_small_button(
          2, nullptr,
          c->writing ? "Show the exact DELETE, UPDATE and INSERT statements and confirm"
                     : "Read-only: switch to Writing to commit. Edits stay pending.",
          !c->writing || c->busy);
      if (hob_button(ctx, c->tx_open ? "Review & apply" : "Review & commit", &review))
        gui_command_run(ctx, GUI_COMMAND_REVIEW_EDITS);
    }
    hob_close(ctx);
  }
  if (status[0]) gui_warning_text(ctx, status, 12);
  if (mine && !c->writing)
    gui_warning_text(ctx, "Read-only: switch to Writing to commit. Edits stay pending.", 12);
}

void PreviewLimits(hob_ctx* ctx, gui_conn* c) {
  if (!c->results.store.clipped) return;
  char body[256];
  gui_results_conn* u = &c->results_ui;
  // A draft result with a fetch note gets this compact row with its buttons and returns. Table
  // tabs, and drafts without a note, fall through to the general alert.
  if (!TableTab(c) && u->fetch_note[0]) {
    gui_row_begin(ctx);
    (void)hob_icon(ctx, "\xEE\x83\xB9", 14, HOB_TOKEN(HOB_COL_WARNING));
    gui_muted_text(ctx, u->fetch_note, 12);
    // Fetching more runs the SQL again, so it is not offered when the tab holds the results of
    // several statements.
    if (u->fetch_more && c->tabs[c->active_tab].extra.script_count <= 1) {
      hob_button_opts more =
          gui_small_button(0, "\xEE\x81\x82",
                           "Run the same SQL again with twice the rows; the earlier rows "
                           "stay in place unless the data changed",
                           c->busy);
      if (hob_button(ctx, "Fetch more", &more)) gui_command_run(ctx, GUI_COMMAND_FETCH_MORE_ROWS);
      hob_button_opts all =
          gui_small_button(HOB_BUTTON_GHOST, "\xEE\x81\x82",
                           "Run the same SQL again and load every row, up to 100,000 rows "
                           "or 128 MiB in memory",
                           c->busy);
      if (hob_button(ctx, "Load all", &all)) {
        // Both buttons run the same command. Only fetch_all sets Load all apart, and it is raised
        // after gui_command_run has returned.
        gui_command_run(ctx, GUI_COMMAND_FETCH_MORE_ROWS);
        c->fetch_all = 1;
      }
    }
    hob_close(ctx);
    return;
  }
  // The || binds before the ?:, so a table tab, or a draft without a positive limit, reports 1000.
  // A draft with a limit of 5000 reports 5000.
  int limit = TableTab(c) || u->fetch_limit <= 0 ? 1000 : u->fetch_limit;
  snprintf(body, sizeof(body),
           "Rows, cells or catalog clipped: up to %d rows, 64 KiB per cell and 8 MiB per read. "
           "Narrow the query for full values.",
           limit);
  hob_alert_opts a{};
  a.kind = 3;
  a.body = body;
  (void)hob_alert(ctx, "Preview limited", &a);
}

// Explains a result that has columns but no rows. A result without columns is left to the empty
// state in MainArea, and a failed one to Messages.
void NoRows(hob_ctx* ctx, gui_conn* c) {
  const gui_results* r = &c->results;
  if (r->cols == 0 || r->rows > 0 || c->busy || r->store.message[0] || gui_columns_view_active(c))
    return;
  if (r->view == 1 && c->structure.tab == c->active_tab) return;  // the editor shows instead
  gui_tab_slot* t = &c->tabs[c->active_tab];
  const char* text = "Query completed successfully. No rows matched.";
  // The checks go from the narrowest cause to the widest: find text, local filter, WHERE filter,
  // then the table itself. Reordering them would blame the wrong one, for example calling a table
  // empty while find hides its rows.
  if (r->find.on) {
    text = "No loaded row matches the find text. Esc shows all loaded rows.";
  } else if (r->store.local_filter) {
    text = "No loaded rows match. Clear filters to restore the result.";
  } else if (TableData(c) && t->applied_where[0]) {
    gui_row_begin(ctx);
    gui_muted_text(ctx,
                   t->extra.loaded_page > 0 ? "No rows on this page match the WHERE filter."
                                            : "No rows match the WHERE filter.",
                   13);
    hob_button_opts o = gui_small_button(HOB_BUTTON_GHOST, "\xEE\x86\xB2", nullptr, false);
    if (hob_button(ctx, "Clear WHERE", &o)) {
      // The text must be emptied before gui_apply_where, which is given no filter of its own.
      t->where[0] = 0;
      gui_apply_where(ctx, c);
    }
    hob_close(ctx);
    return;
  } else if (TableData(c)) {
    text = t->extra.loaded_page > 0 ? "No rows on this page. Use the previous page."
                                    : "This table has no rows.";
  } else if (TableTab(c)) {
    text =
        "No visible metadata rows. Check privileges and the coverage note; this is not proof "
        "of absence.";
  }
  gui_muted_text(ctx, text, 13);
}

// The DDL view is a read-only SQL editor that takes the panel's keyboard role: t back to Data,
// r refreshes.
void DdlView(hob_ctx* ctx, gui_conn* c, int panel_kind) {
  int panel = panel_kind == 5 ? GUI_PANEL_RESULTS2 : GUI_PANEL_RESULTS;
  // The id of the text area inside the editor, not of the editor as a whole. The name must stay
  // the same as the one passed to hob_editor below, or focus and panel keys go to an id that does
  // not exist.
  uint32_t area = hob_id(ctx, "ddl-definition") ^ HOB_EDITOR_AREA_SALT;
  c->panel_key_id[panel] = area;
  // The request is cleared once it is served. While input is disabled it stays pending and is
  // served on a later frame.
  if (c->focus_request == panel && !hob_is_disabled(ctx)) {
    hob_set_focus(ctx, area);
    c->focus_request = -1;
  }
  hob_editor_opts o{};
  o.read_only = 1;
  o.language = "sql";
  o.height = -1;
  hob_editor_result res = hob_editor(ctx, "ddl-definition", c->results.store.definition,
                                     sizeof(c->results.store.definition), &o);
  // Without focus the keys are left alone, so a t or r typed elsewhere does not act on this view.
  if (!res.focused) return;
  c->focused_panel = panel;
  if (hob_key_consume(ctx, GUI_KEY_LETTER('T'), 0))
    gui_command_run(ctx, GUI_COMMAND_SHOW_RESULT_DATA);
  if (hob_key_consume(ctx, GUI_KEY_LETTER('R'), 0))
    gui_command_run(ctx, GUI_COMMAND_REFRESH_DATASET);
}

// Picks one content for the rest of the panel: structure editor, plan graph, DDL text, grid or
// empty state. The special views come before the grid test because their results can have columns
// too.
void MainArea(hob_ctx* ctx, gui_conn* c, int panel_kind) {
  hob_box_desc d{};
  d.width = {HOB_SIZE_GROW, 1};
  d.height = {HOB_SIZE_GROW, 1};
  (void)hob_column_begin(ctx, &d);
  gui_results* r = &c->results;
  int panel = panel_kind == 5 ? GUI_PANEL_RESULTS2 : GUI_PANEL_RESULTS;
  if (TableTab(c) && r->view == 1 && c->structure.tab == c->active_tab) {
    gui_structure_editor(ctx);
  } else if (!TableTab(c) && r->has_plan && c->plan.mode == 0) {
    float width = c->panel_rect[panel].w;
    if (gui_explain_view(ctx, c->busy != 0, width, c->focus_request == panel)) {
      c->plan_explain = 1;
      c->action = GUI_ACTION_AGENT_CONTEXT;  // stored directly; the context review follows
      c->return_focus = hob_focused_id(ctx);
    }
  } else if (TableTab(c) && r->view == 4 && r->store.definition[0]) {
    DdlView(ctx, c, panel_kind);
  } else if (r->cols > 0) {
    // Carries the outcome of the sync before the grid to the one after it, so the two calls must
    // stay around the same grid.
    int applied = 0;
    gui_sync_before_grid(c, &applied);
    gui_results_grid(ctx, c, panel_kind);
    gui_sync_after_grid(ctx, c, applied);
  } else if (!r->store.message[0]) {
    // Reached only without a message, since Messages has already shown it above. A running request
    // takes precedence over the note on a committed statement.
    hob_empty_state_opts e{};
    e.icon = "\xEE\x82\xAD";
    const char* title = "Your data, without the terminal";
    e.description = "Open a database connection or run a SELECT query to begin.";
    if (c->busy) {
      title = "Running query";
      e.description = "The interface stays responsive. Use Cancel to stop.";
    } else if (c->committed) {
      title = "Statement committed";
      e.description = "No result rows. Refresh table previews to see current data.";
    }
    (void)hob_empty_state(ctx, title, &e);
  }
  hob_close(ctx);
}

}  // namespace

void gui_results_panel(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!c || !ctx) return;
  // The panel drawn is the one whose block is loaded, focused or not.
  int panel_kind = c->shell.loaded_view ? 5 : 2;
  hob_box_desc d{};
  d.width = {HOB_SIZE_GROW, 1};
  d.height = {HOB_SIZE_GROW, 1};
  d.gap = 6;
  (void)hob_column_begin(ctx, &d);
  // grid_focus_frame is the first frame on which the grid may take the focus, and 0 means no
  // request. The test uses >= so that a request held back while input is disabled is still served
  // later.
  gui_find_state* f = &c->results.find;
  if (f->grid_focus_frame && hob_frame_index(ctx) >= f->grid_focus_frame && !hob_is_disabled(ctx)) {
    hob_set_focus(ctx, c->results.store.grid_id);
    f->grid_focus_frame = 0;
  }
  gui_find_grid_keys(ctx, c);
  gui_row_begin(ctx);
  hob_dock_grip(ctx);
  TabRow(ctx, c);
  hob_close(ctx);
  gui_results_toolbar(ctx, c);
  gui_sync_bar(ctx, c);
  gui_structure_bar(ctx);
  KeysRow(ctx, c);
  gui_where_bar(ctx, c);
  gui_find_bar(ctx, c);
  OrderNote(ctx, c);
  LocalFilterBar(ctx, c);
  if (c->loading) {
    // Records the time once, on the first frame of a request, and 0 marks that none is running.
    // gui_loading_line subtracts it, so this must come before that call.
    if (c->results_ui.loading_start == 0) c->results_ui.loading_start = hob_time(ctx);
  } else {
    c->results_ui.loading_start = 0;
  }
  ScriptStatements(ctx, c);
  Messages(ctx, c);
  EditsBar(ctx, c);
  PreviewLimits(ctx, c);
  NoRows(ctx, c);
  MainArea(ctx, c, panel_kind);
  gui_loading_line(ctx, c);
  // Without columns there is no grid to describe, so the status line is left out as well.
  if (c->results.cols > 0) gui_status_line(ctx, c);
  hob_close(ctx);
}
