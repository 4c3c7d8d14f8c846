// Finishing a request and the paging state of the active result tab: what the driver pushes
// after a read and what it reads back before the next one.
#include <stdio.h>
#include <string.h>
#include "gui/conn_record.h"
#include "gui/gui_explorer.h"

namespace {

gui_conn* Target() { return g_gui.target; }

// Null when active_tab is outside the slots, so callers test the pointer instead of the index.
gui_tab_slot* ActiveTab(gui_conn* c) {
  return c->active_tab >= 0 && c->active_tab < GUI_RESULT_TABS ? &c->tabs[c->active_tab] : nullptr;
}

// True for the rows of a table tab, view 0, whose order the getters below report as the database's
// sort rather than a local one.
bool TableData(const gui_conn* c) {
  return gui_is_table_tab(c->active_tab) && c->results.view == 0;
}

// Wipes every tab slot, then marks tab 0 and the tabs that hold drafts as in use. Titles, filters
// and loaded flags of the earlier tabs are lost, so it fits only where all tabs start over.
void OpenDraftTabs(gui_conn* c) {
  for (gui_tab_slot& t : c->tabs) memset(&t, 0, sizeof(t));
  c->tabs[0].in_use = 1;
  int keys[GUI_DRAFTS];
  int n = gui_draft_tab_keys(keys);
  for (int i = 0; i < n; ++i)
    if (keys[i] >= 0 && keys[i] < GUI_RESULT_TABS) c->tabs[keys[i]].in_use = 1;
}

// Puts back the selection that gui_fetch_more_remember saved, cut to the new result: a saved row
// 499 becomes 99 if only 100 rows came back, and a column that no longer exists becomes 0. There
// must be at least one row, or the cursor would be -1; the caller checks that.
void RestoreFetchSelection(gui_conn* c) {
  gui_results* r = &c->results;
  const gui_results_conn* u = &c->results_ui;
  r->cur_row = u->fetch_row < r->rows - 1 ? u->fetch_row : r->rows - 1;
  r->cur_col = u->fetch_column >= 0 && u->fetch_column < r->cols ? u->fetch_column : 0;
  r->store.scroll[0] = u->fetch_scroll[0];
  r->store.scroll[1] = u->fetch_scroll[1];
  r->store.refresh = 1;
}

}  // namespace

// Call this before the read that fetches more rows: gui_data_reset sets cursor and scroll back,
// and RestoreFetchSelection needs the earlier values.
void gui_fetch_more_remember(gui_conn* c) {
  c->results_ui.fetch_row = c->results.cur_row;
  c->results_ui.fetch_column = c->results.cur_col;
  c->results_ui.fetch_scroll[0] = c->results.store.scroll[0];
  c->results_ui.fetch_scroll[1] = c->results.store.scroll[1];
}

bool gui_is_table_tab(int tab) { return tab >= 1 && tab <= GUI_TABLE_TABS; }

// Closes a request: it stores message, duration and completeness, then ties the result to its tab.
// Call it after the rows are stored, since restoring the selection needs the final row and column
// counts.
void gui_result(const char* database, const char* table, const char* query, const char* error,
                int clipped, double duration_ms, int request_kind) {
  (void)query;
  gui_conn* c = Target();
  if (!c) return;
  gui_results* r = &c->results;
  // Kind 12 is the exception twice: it does not finish the running request here, and a message
  // does not stop it from updating the tab below.
  if (request_kind != 12) gui_request_finish();
  gui_copy_text(r->store.message, sizeof(r->store.message), error);
  r->store.cancelled = 0;
  c->edits.failure_shown = 0;  // the message is this result's now
  r->store.clipped = clipped ? 1 : 0;
  // A failed request says so in the status bar, and whatever rows it left are not the whole
  // result (an export of them warns).
  c->failed = error && *error ? 1 : 0;
  r->incomplete = clipped || c->failed ? 1 : 0;
  r->duration_ms = duration_ms;
  gui_copy_text(c->database, sizeof(c->database), database);
  if (request_kind == 44 && r->rows > 0) RestoreFetchSelection(c);
  // After an error the tab, the table name and the view stay as they were; only the message and
  // status fields above change.
  if (r->store.message[0] && request_kind != 12) return;
  // Kind 1 starts with fresh tabs and shows either the first table tab, when the answer names a
  // table, or the query tab.
  if (request_kind == 1) {
    OpenDraftTabs(c);
    c->active_tab = table && *table ? 1 : gui_query_tab();
  }
  gui_copy_text(r->table, sizeof(r->table), table);
  gui_copy_text(c->results_ui.table_to_browse, sizeof(c->results_ui.table_to_browse), table);
  if (gui_tab_slot* t = ActiveTab(c)) {
    // A table tab the answer opens (a restored table) shows the catalog entry of its table.
    if (!t->in_use && gui_is_table_tab(c->active_tab)) t->index = gui_table_find(table);
    t->in_use = 1;
    // A table tab shows the catalog entry it was opened on; the block follows it, so that the
    // next page, filter or refresh of the tab reads the same table.
    if (gui_is_table_tab(c->active_tab) && t->index >= 0)
      r->catalog_table = t->index;
    else
      t->index = r->catalog_table;
    gui_copy_text(t->title, sizeof(t->title), table);
    if (gui_is_table_tab(c->active_tab)) r->view = t->table_view;
  }
  if (request_kind == 1) r->view = 0;
}

// Call it after gui_result, which stores the message and clears the flag. Without a message there
// is nothing to mark, and gui_query_cancelled would report false anyway.
void gui_result_cancelled(void) {
  if (gui_conn* c = Target(); c && c->results.store.message[0]) c->results.store.cancelled = 1;
}

// Empties the current result before a new one. gui_view_remember runs first, while the table, view
// and dataset are still set.
void gui_result_reset(void) {
  gui_conn* c = Target();
  if (!c) return;
  c->results_current = 0;
  gui_view_remember();
  // With the id at 0, gui_grid_streamed may report rows as they arrive, and lookups or key targets
  // tied to an earlier nonzero id no longer match.
  c->results.dataset_id = 0;
  c->results.store.clipped = 0;
  gui_plan_reset(0, -1, "");
  gui_data_reset(0, 0);
  c->results.table[0] = 0;
  c->results.view = 0;
  gui_tab_slot* t = &c->tabs[gui_query_tab()];
  t->table_view = 0;
  t->extra.script_count = t->extra.script_selected = 0;
}

// Ends the row count of one tab, which need not be the active one. A null or empty failure means
// success; otherwise the count is marked as not valid and a notice gives the reason.
void gui_row_count(int tab, int64_t total, const char* failure) {
  gui_conn* c = Target();
  if (!c || tab < 0 || tab >= GUI_RESULT_TABS) return;
  gui_result_tab_extra* x = &c->tabs[tab].extra;
  x->counting = 0;
  x->counted = !failure || !*failure;
  x->counted_rows = total;
  // The filter is kept with the total, because the number holds only for that filter.
  gui_copy_text(x->count_filter, sizeof(x->count_filter), c->tabs[tab].applied_where);
  if (!x->counted) {
    char notice[384];
    snprintf(notice, sizeof(notice), "Rows not counted: %.340s", failure);
    gui_copy_notice(nullptr, notice);
  }
}

// Records on the active tab which page was read and in what order. order_column counts from 0 with
// -1 for none, but the tab stores it plus one: column 2 is kept as 3, and no order as 0, which is
// also what a wiped slot holds.
void gui_page_state(int page, int has_next, int order_column, int descending,
                    const char* applied_filter, const char* order_note, int complete) {
  gui_conn* c = Target();
  gui_tab_slot* t = c ? ActiveTab(c) : nullptr;
  if (!t) return;
  t->page = t->extra.loaded_page = page;
  t->sort_col = order_column + 1;
  t->sort_desc = descending ? 1 : 0;
  t->extra.has_next = has_next ? 1 : 0;
  t->extra.complete = complete ? 1 : 0;
  gui_copy_text(t->applied_where, sizeof(t->applied_where), applied_filter);
  gui_copy_text(t->extra.order_note, sizeof(t->extra.order_note), order_note);
  gui_results* r = &c->results;
  r->last_sort_col = r->sort_col = order_column;
  r->last_sort_desc = r->sort_desc = t->sort_desc;
}

// The page of the active tab, and 0 also when there is no target or no valid tab.
int gui_page(void) {
  gui_conn* c = Target();
  gui_tab_slot* t = c ? ActiveTab(c) : nullptr;
  return t ? t->page : 0;
}

const char* gui_table(void) { return Target() ? Target()->results_ui.table_to_browse : ""; }

void gui_table_key(const char* text) {
  gui_conn* c = Target();
  if (gui_tab_slot* t = c ? ActiveTab(c) : nullptr)
    gui_copy_text(t->extra.table_key, sizeof(t->extra.table_key), text);
}

// Marks one of the tab's five views as read. Filter or table changes must clear the marks again,
// or an old view would be shown as current.
void gui_tab_loaded(int tab, int view) {
  gui_conn* c = Target();
  if (c && tab >= 0 && tab < GUI_RESULT_TABS && view >= 0 && view < 5)
    c->tabs[tab].extra.loaded[view] = 1;
}

void gui_tab_stale(int tab) {
  gui_conn* c = Target();
  if (c && tab >= 0 && tab < GUI_RESULT_TABS)
    memset(c->tabs[tab].extra.loaded, 0, sizeof(c->tabs[tab].extra.loaded));
}

// -1 for tabs that are not table tabs, even if their slot holds an index.
int gui_tab_table_index(int tab) {
  gui_conn* c = Target();
  return c && gui_is_table_tab(tab) ? c->tabs[tab].index : -1;
}

int gui_view_mode(void) {
  gui_conn* c = Target();
  return c && gui_is_table_tab(c->active_tab) ? c->results.view : 0;
}

// The local sort column, or -1 for the rows of a table tab. There gui_page_state also fills
// sort_col, but with the database's order, and returning it would present that as a local sort.
int gui_sort_column(void) {
  gui_conn* c = Target();
  return !c || TableData(c) ? -1 : c->results.sort_col;
}

int gui_sort_descending(void) {
  gui_conn* c = Target();
  return !c || TableData(c) ? 0 : c->results.sort_desc;
}

// Undoes the offset of gui_page_state: a stored 3 is column 2 and a stored 0 gives -1, no order.
int gui_database_sort_column(void) {
  gui_conn* c = Target();
  gui_tab_slot* t = c ? ActiveTab(c) : nullptr;
  return t && gui_is_table_tab(c->active_tab) ? t->sort_col - 1 : -1;
}

int gui_database_sort_descending(void) {
  gui_conn* c = Target();
  gui_tab_slot* t = c ? ActiveTab(c) : nullptr;
  return t && gui_is_table_tab(c->active_tab) ? t->sort_desc : 0;
}

// Keeps the row limit and whether more rows exist for the next fetch; any nonzero more_rows is
// stored as 1.
void gui_fetch_state(int row_limit, int more_rows, const char* note) {
  gui_conn* c = Target();
  if (!c) return;
  c->results_ui.fetch_limit = row_limit;
  c->results_ui.fetch_more = more_rows ? 1 : 0;
  // Command 103 reads these: more rows exist only when the run stopped at its row limit.
  c->results.can_fetch_more = c->results.at_row_limit = c->results_ui.fetch_more;
  gui_copy_text(c->results_ui.fetch_note, sizeof(c->results_ui.fetch_note), note);
}

int gui_fetch_all(void) { return Target() ? Target()->fetch_all : 0; }
