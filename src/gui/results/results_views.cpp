// The two Results view states: one loaded into the working block, the other kept aside, so that
// Results and Results 2 show different table tabs while the layer addresses one current result.
#include <string.h>

#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"

namespace {

void ClearResults(gui_results* r) {
  memset(r, 0, sizeof(*r));
  // Zero is a valid row and column, so after the memset the cursor, anchor, sort and catalog
  // fields need -1 to mean none.
  r->cur_row = r->cur_col = r->anchor_row = r->anchor_col = -1;
  r->cols_cur_row = r->cols_cur_col = r->cols_anchor_row = r->cols_anchor_col = -1;
  r->sort_col = r->last_sort_col = -1;
  r->catalog_table = -1;
}

// A table tab of Results 2 for the catalog table: the one showing it, else the first free slot.
int FindOrTakeTab(gui_conn* c, int table) {
  // Looks for the table first, so opening it again reuses its tab and does not use up a second
  // slot. Slot 0 is not a table tab and is skipped; -1 means that no slot is free.
  for (int t = 1; t <= 8; ++t)
    if (c->tabs[t].in_use && c->tabs[t].results_view == 1 && c->tabs[t].index == table) return t;
  for (int t = 1; t <= 8; ++t) {
    if (c->tabs[t].in_use || t == c->shell.kept_active_tab) continue;  // Results shows that one
    memset(&c->tabs[t], 0, sizeof(c->tabs[t]));
    c->tabs[t].in_use = 1;
    c->tabs[t].results_view = 1;
    c->tabs[t].index = table;
    return t;
  }
  return -1;
}

}  // namespace

// Exchanges the block, active tab and title together, as they describe one view. With active_tab 2
// and kept_active_tab 5, loading the other view leaves 5 active and 2 kept. Pointers into
// c->results see the other view afterwards. results_current is left to the caller.
void gui_results_swap(int view) {
  gui_conn* c = g_gui.target;
  if (!c || (view != 0 && view != 1) || view == c->shell.loaded_view) return;
  gui_results kept = c->results_other;
  c->results_other = c->results;
  c->results = kept;
  int tab = c->shell.kept_active_tab;
  c->shell.kept_active_tab = c->active_tab;
  c->active_tab = tab;
  char title[sizeof(c->active_title)];
  memcpy(title, c->shell.kept_active_title, sizeof(title));
  memcpy(c->shell.kept_active_title, c->active_title, sizeof(title));
  memcpy(c->active_title, title, sizeof(title));
  c->shell.loaded_view = view;
}

int gui_split_active(void) {
  gui_conn* c = g_gui.target;
  if (!c) return 0;
  for (int t = 1; t <= 8; ++t)
    if (c->tabs[t].in_use && c->tabs[t].results_view == 1) return 1;
  return 0;
}

// Falls back to Results when Results 2 owns no tab. The focus moves only between the two result
// panels; a focus elsewhere, such as the explorer, stays. Returns the focused panel.
int gui_results_select(int view) {
  gui_conn* c = g_gui.target;
  if (!c) return 0;
  if (view != 1 || !gui_split_active()) view = 0;
  c->results_current = view;
  gui_results_swap(view);
  if (c->focused_panel == GUI_PANEL_RESULTS || c->focused_panel == GUI_PANEL_RESULTS2)
    c->focused_panel = view ? GUI_PANEL_RESULTS2 : GUI_PANEL_RESULTS;
  return c->focused_panel;
}

void gui_split_reset(void) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  // The tabs go first, so that gui_split_active is already false when the closing select returns
  // to Results.
  for (int t = 1; t <= 8; ++t)
    if (c->tabs[t].results_view == 1) memset(&c->tabs[t], 0, sizeof(c->tabs[t]));
  // Loads Results 2 into the working block, so the clearing below hits its state and not that of
  // Results.
  gui_results_swap(1);
  ClearResults(&c->results);
  gui_arena_reset(&c->results_arena[1]);
  c->active_tab = 0;
  c->active_title[0] = 0;
  (void)gui_results_select(0);
}

// Returns the tab used, or -1 for a bad table or view index or when no slot is free.
int gui_split_restore(int catalog_table, int view) {
  gui_conn* c = g_gui.target;
  if (!c || catalog_table < 0 || catalog_table >= c->explorer_table_count || view < 0 || view > 4)
    return -1;
  int remembered = c->shell.loaded_view;
  // Must come before FindOrTakeTab, which takes kept_active_tab as the tab Results shows; that
  // holds only while Results 2 is loaded.
  gui_results_swap(1);
  int tab = FindOrTakeTab(c, catalog_table);
  if (tab > 0) {
    c->tabs[tab].table_view = view;
    c->results.view = view;
    c->active_tab = tab;
    c->results.catalog_table = catalog_table;
    gui_copy_text(c->results.table, sizeof(c->results.table), c->tabs[tab].title);
  }
  gui_results_swap(remembered);
  return tab;
}

void gui_open_table_in_view(hob_ctx* ctx, int catalog_table, int view) {
  gui_conn* c = g_gui.target;
  if (!c || (view != 0 && view != 1)) return;
  if (view == 1 && !c->panel_visible[GUI_PANEL_RESULTS2]) (void)gui_split_open(ctx, 0);
  c->results_current = view;
  // The browse command works on the loaded view and the explorer cursor, so both are set before it
  // runs. The final select falls back to Results if no Results 2 tab came of it.
  gui_results_swap(view);
  c->explorer_cursor = catalog_table;
  gui_command_run(ctx,
                  GUI_COMMAND_BROWSE_TABLE);  // opens or finds the table's tab in the loaded view
  (void)gui_results_select(c->results_current);
}
