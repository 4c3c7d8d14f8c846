// Result tabs of a connection record (draft results and up to eight table tabs), the driver's
// dataset brackets and the view memory that brings a left dataset back as it was.
#include <stdlib.h>
#include <string.h>
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_structure.h"

namespace {

int32_t g_order_counter = 0;  // order keys only grow, across all records

// The one slot is filled by gui_dataset_begin in mode 2 and emptied by the next gui_dataset_end.
// It is shared by all records, so those two calls belong together.
struct PagingCarry {
  uint8_t pending;
  int32_t row, column, cols_row, cols_column;
  float scroll[4];
} g_carry = {};

// Draft result tabs keep their order numbers with the drafts; table tabs in their slots.
int32_t* OrderKey(gui_conn* c, int tab) {
  if (gui_is_table_tab(tab)) return &c->tabs[tab].extra.order_key;
  // Draft tab 0 uses number 0, and the drafts after the table tabs follow on: tab 9 uses number 1,
  // tab 10 number 2.
  return &c->drafts.order[tab == 0 ? 0 : tab - 8];
}

bool IsDraftTab(int tab) { return tab == 0 || (tab > GUI_TABLE_TABS && tab < GUI_RESULT_TABS); }

// Insertion sort by order key. Equal keys fall back to the tab number, so tabs that were never
// given a key still come out in a fixed order.
void SortTabs(gui_conn* c, int* list, int n) {
  for (int i = 1; i < n; ++i) {
    int v = list[i], j = i - 1;
    while (j >= 0 && (*OrderKey(c, list[j]) > *OrderKey(c, v) ||
                      (*OrderKey(c, list[j]) == *OrderKey(c, v) && list[j] > v))) {
      list[j + 1] = list[j];
      --j;
    }
    list[j + 1] = v;
  }
}

void FreeEntry(gui_view_memory_entry* e) {
  free(e->order);
  memset(e, 0, sizeof(*e));
}

// Takes entry i out, shifting the newer ones one place towards the start.
void DropEntry(gui_conn* c, int i) {
  gui_view_memory_entry* m = c->results_ui.memory;
  free(m[i].order);
  memmove(&m[i], &m[i + 1], sizeof(m[0]) * static_cast<size_t>(GUI_VIEW_MEMORY - 1 - i));
  // After the shift the last place still holds the same order pointer as the one before it. It is
  // zeroed without a free, or two entries would own one block.
  memset(&m[GUI_VIEW_MEMORY - 1], 0, sizeof(m[0]));
}

// Searches from the newest entry. Id 0 marks an empty place, and the Results view must match too,
// so both views can remember the same dataset separately.
int FindEntry(const gui_conn* c, int64_t dataset) {
  for (int i = GUI_VIEW_MEMORY - 1; i >= 0; --i) {
    const gui_view_memory_entry& e = c->results_ui.memory[i];
    if (e.dataset_id != 0 && e.dataset_id == dataset && e.results_view == c->results_current)
      return i;
  }
  return -1;
}

void WriteEntry(gui_conn* c, gui_view_memory_entry* e) {
  const gui_results* r = &c->results;
  e->dataset_id = static_cast<int32_t>(r->dataset_id);
  e->results_view = c->results_current;
  e->row = r->cur_row;
  e->column = r->cur_col;
  e->visible = r->rows;
  e->local_filter = r->store.local_filter;
  e->cols_row = r->cols_cur_row;
  e->cols_column = r->cols_cur_col;
  e->view = r->view;
  // The old pointer is overwritten, not freed, so the entry passed in must already be empty;
  // gui_view_remember sees to that through DropEntry.
  e->order = nullptr;
  if (r->rows > 0 && r->store.order) {
    e->order = static_cast<int32_t*>(malloc(sizeof(int32_t) * static_cast<size_t>(r->rows)));
    if (!e->order) abort();
    memcpy(e->order, r->store.order, sizeof(int32_t) * static_cast<size_t>(r->rows));
  }
  memcpy(e->filters, r->filters, sizeof(e->filters));
  memcpy(e->local_summary, r->store.local_summary, sizeof(e->local_summary));
  e->sort_col = r->sort_col;
  e->sort_desc = static_cast<uint8_t>(r->sort_desc);
  memcpy(e->scroll, r->store.scroll, sizeof(e->scroll));
}

void RestoreEntry(gui_conn* c, const gui_view_memory_entry* e) {
  gui_results* r = &c->results;
  // The dataset may have come back with fewer rows: 500 remembered and 200 loaded gives 200. The
  // clamp also keeps the order copy below within both arrays.
  int visible = e->visible < 0 ? 0 : e->visible > r->loaded_rows ? r->loaded_rows : e->visible;
  // A row past the end becomes the last row, and with no visible rows this gives -1, no selection.
  r->cur_row = e->row < visible ? e->row : visible - 1;
  r->cur_col = e->column < r->cols ? e->column : 0;
  r->rows = visible;
  r->store.local_filter = static_cast<uint8_t>(e->local_filter);
  r->sort_col = r->last_sort_col = e->sort_col;
  r->sort_desc = r->last_sort_desc = e->sort_desc;
  memcpy(r->store.scroll, e->scroll, sizeof(e->scroll));
  r->cols_cur_row = e->cols_row;
  r->cols_cur_col = e->cols_column;
  if (IsDraftTab(c->active_tab)) r->view = e->view;
  if (e->order && r->store.order)
    memcpy(r->store.order, e->order, sizeof(int32_t) * static_cast<size_t>(visible));
  memcpy(r->filters, e->filters, sizeof(e->filters));
  memcpy(r->store.local_summary, e->local_summary, sizeof(e->local_summary));
}

// Applies a carried position once. Row 40 on a new page of 25 rows becomes row 24; an empty page
// leaves the row as it is.
void UseCarry(gui_results* r) {
  if (!g_carry.pending) return;
  g_carry.pending = 0;
  if (r->rows > 0) r->cur_row = g_carry.row < r->rows - 1 ? g_carry.row : r->rows - 1;
  if (r->cols > 0) r->cur_col = g_carry.column < r->cols - 1 ? g_carry.column : r->cols - 1;
  r->cols_cur_row = g_carry.cols_row;
  r->cols_cur_col = g_carry.cols_column;
  memcpy(r->store.scroll, g_carry.scroll, sizeof(g_carry.scroll));
}

void SelectNamedColumn(gui_results* r) {
  // Outside view 0 the request is kept for a later dataset end. In view 0 it is used up even when
  // no column has that name; among equal names the last one wins.
  if (r->view != 0 || !r->store.select_column[0]) return;
  for (int i = 0; i < r->cols; ++i)
    if (strcmp(r->col_names[i], r->store.select_column) == 0) r->cur_col = i;
  r->store.select_column[0] = 0;
}

// The tab to show after closing one: the table tab before it, else the one after it, else the
// draft result.
int Neighbour(int tab) {
  // The closing tab must still be in use here, since its place is looked up in the tab list. With
  // tables shown as 3, 1, 5, closing 1 gives 3 and closing 3 gives 1.
  int list[GUI_RESULT_TABS];
  int n = gui_result_tab_list(list), tables[GUI_RESULT_TABS], t = 0, at = -1;
  for (int i = 0; i < n; ++i)
    if (gui_is_table_tab(list[i])) {
      if (list[i] == tab) at = t;
      tables[t++] = list[i];
    }
  if (at > 0) return tables[at - 1];
  if (at == 0 && t > 1) return tables[1];
  return gui_query_tab();
}

}  // namespace

// Writes the drafts first and then the tables, and returns the count; out needs room for
// GUI_RESULT_TABS entries.
int gui_result_tab_list(int* out) {
  gui_conn* c = g_gui.target;
  if (!c || !out) return 0;
  // The tabs of the view whose block is loaded: the panel being drawn, else the current one.
  const int view = c->shell.loaded_view;
  int n = 0;
  for (int tab = 0; tab < GUI_RESULT_TABS; ++tab) {
    const gui_tab_slot& t = c->tabs[tab];
    if (!IsDraftTab(tab) || !t.in_use || t.results_view != view) continue;
    // A draft without a loaded result is listed only while it is the active tab.
    if (tab == c->active_tab || t.extra.loaded[0]) out[n++] = tab;
  }
  SortTabs(c, out, n);
  int first_table = n;
  for (int tab = 1; tab <= GUI_TABLE_TABS; ++tab)
    if (c->tabs[tab].in_use && c->tabs[tab].results_view == view) out[n++] = tab;
  // Sorted apart from the drafts, so no order key can bring a table in front of a draft.
  SortTabs(c, out + first_table, n - first_table);
  return n;
}

// from and to are positions in list, not tab numbers: moving 0 to 2 in {4, 3, 1} gives {3, 1, 4}.
void gui_result_tab_move(int* list, int length, int from, int to) {
  gui_conn* c = g_gui.target;
  if (!c || !list || from < 0 || to < 0 || from >= length || to >= length) return;
  int moved = list[from];
  if (from < to)
    memmove(&list[from], &list[from + 1], sizeof(int) * static_cast<size_t>(to - from));
  else
    memmove(&list[to + 1], &list[to], sizeof(int) * static_cast<size_t>(from - to));
  list[to] = moved;
  // Every listed tab gets a fresh key. With the counter at 10, three tabs get 11 to 13, and the
  // next table opened gets 14 and comes last.
  for (int i = 0; i < length; ++i)
    if (list[i] >= 0 && list[i] < GUI_RESULT_TABS) *OrderKey(c, list[i]) = g_order_counter + i + 1;
  g_order_counter += length;
}

// Returns the tab that already shows this table in the current view, else takes the first free
// slot. The slots are shared by both Results views. The tab is not activated here; -1 means none
// could be opened.
int gui_table_tab_open(hob_ctx* ctx, int catalog_index) {
  gui_conn* c = g_gui.target;
  if (!c) return -1;
  for (int tab = 1; tab <= GUI_TABLE_TABS; ++tab) {
    const gui_tab_slot& t = c->tabs[tab];
    if (t.in_use && t.results_view == c->results_current && t.index == catalog_index) return tab;
  }
  for (int tab = 1; tab <= GUI_TABLE_TABS; ++tab) {
    gui_tab_slot* t = &c->tabs[tab];
    if (t->in_use) continue;
    memset(t, 0, sizeof(*t));
    t->results_view = static_cast<uint8_t>(c->results_current);
    t->index = catalog_index;
    t->extra.order_key = ++g_order_counter;
    t->in_use = 1;
    return tab;
  }
  gui_notice(ctx, "Eight tables are open. Close a table tab to open another.");
  return -1;
}

void gui_table_tab_close(hob_ctx* ctx, int tab, int force) {
  gui_conn* c = g_gui.target;
  if (!c || !gui_is_table_tab(tab)) return;
  bool edits = gui_conn_pending_edits(c) > 0 && c->edits.tab == tab;
  bool structure = c->structure.tab == tab && gui_structure_changes(c) > 0;
  // Without force, unsaved work only raises the question and notes the tab; nothing is closed yet.
  if (!force && (edits || structure)) {
    c->modal[GUI_MODAL_CLOSE_TABLE] = 1;
    c->action_tab = tab;
    return;
  }
  // Must come before the slot is cleared, or the tab would no longer be found in the list.
  int next = Neighbour(tab);
  if (edits) gui_edits_reset();
  if (c->structure.tab == tab) gui_structure_discard();
  memset(&c->tabs[tab], 0, sizeof(c->tabs[tab]));
  if (c->active_tab == tab) {
    gui_activate_tab(ctx, next);
  } else {
    // The shown dataset stays, so its view is saved now. Id 0 then keeps the next
    // gui_dataset_begin from saving it a second time.
    gui_view_remember();
    c->results.dataset_id = 0;
  }
  c->action = GUI_ACTION_RESET_TAB;  // reset_tab, stored directly
  c->action_tab = tab;
}

void gui_result_tab(int tab, int view) {
  gui_conn* c = g_gui.target;
  if (!c || tab < 0 || tab >= GUI_RESULT_TABS) return;
  c->results_current = c->tabs[tab].results_view;
  if (IsDraftTab(tab)) c->current_draft = tab == 0 ? 0 : tab - 8;
  c->active_tab = tab;
  c->results.view = view;
  // The slot keeps the view as well, because gui_dataset_end reads it back from there for draft
  // tabs.
  c->tabs[tab].table_view = view;
}

// Mode 0 remembers the view being left, other modes forget it, and mode 2 also carries the
// position to the new rows. Everything that saves or looks up the old dataset must run before
// dataset_id changes.
void gui_dataset_begin(int dataset_id, int reset, int mode) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_results* r = &c->results;
  if (mode == 2) {
    g_carry = {1, r->cur_row, r->cur_col, r->cols_cur_row, r->cols_cur_col, {}};
    memcpy(g_carry.scroll, r->store.scroll, sizeof(g_carry.scroll));
  }
  r->store.fetched = r->store.cache_note = 0;
  if (mode == 0) {
    gui_view_remember();
  } else if (int i = FindEntry(c, r->dataset_id); i >= 0) {
    DropEntry(c, i);  // a reload must not bring back the old view
  }
  // Runs after the save above, so a reset also drops the view just remembered.
  if (reset) {
    gui_edits_reset();
    gui_view_memory_clear();
  }
  r->dataset_id = dataset_id;
  c->inline_editor_open = 0;
}

// Call once the new rows are in place. Later steps override earlier ones: the slot's view, the
// remembered view, the carried position, then a column asked for by name.
void gui_dataset_end(void) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_results* r = &c->results;
  if (IsDraftTab(c->active_tab)) r->view = c->tabs[c->active_tab].table_view;
  if (int i = r->dataset_id != 0 ? FindEntry(c, r->dataset_id) : -1; i >= 0)
    RestoreEntry(c, &c->results_ui.memory[i]);
  UseCarry(r);
  r->store.refresh = 1;
  SelectNamedColumn(r);
}

void gui_view_remember(void) {
  gui_conn* c = g_gui.target;
  if (!c || c->results.dataset_id == 0) return;
  gui_view_memory_entry* m = c->results_ui.memory;
  int i = FindEntry(c, c->results.dataset_id);
  // Entries gather at the end, newest last. A dataset already remembered gives up its old place;
  // otherwise a free one is used, and when all are taken the oldest, entry 0, goes.
  if (i < 0)
    for (int k = GUI_VIEW_MEMORY - 1; k >= 0 && i < 0; --k)
      if (m[k].dataset_id == 0) i = k;
  DropEntry(c, i < 0 ? 0 : i);
  WriteEntry(c, &m[GUI_VIEW_MEMORY - 1]);
}

void gui_view_memory_clear(void) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  for (gui_view_memory_entry& e : c->results_ui.memory) FreeEntry(&e);
}

// Works on the record passed in, not the current target. The pointers are cleared, so a second
// call does no harm.
void gui_results_conn_free(gui_conn* c) {
  for (gui_view_memory_entry& e : c->results_ui.memory) FreeEntry(&e);
  free(c->results_ui.copy_text);
  c->results_ui.copy_text = nullptr;
}

int gui_sql_quoted_name(const char* schema, const char* name, char* out) {
  gui_conn* c = g_gui.target;
  int dialect = c ? c->dialect : 0;
  char open = dialect == 2 ? '`' : dialect == 3 ? '[' : '"';
  char close = dialect == 2 ? '`' : dialect == 3 ? ']' : '"';
  // Dialect 0 leaves out the schema "main"; other dialects write it.
  bool with_schema = schema && *schema && !(dialect == 0 && strcmp(schema, "main") == 0);
  size_t at = 0;
  // A name cut short would name another object, so nothing partial is ever returned.
  auto put = [&](char ch) {
    // Keeps one byte for the terminator, so out must hold GUI_SQL_NAME_BYTES.
    if (at + 1 >= GUI_SQL_NAME_BYTES) return false;
    out[at++] = ch;
    return true;
  };
  auto part = [&](const char* s) {
    if (!put(open)) return false;
    // A closing quote inside the name is doubled: in dialect 3, a]b becomes [a]]b].
    for (; s && *s; ++s)
      if (!put(*s) || (*s == close && !put(close))) return false;
    return put(close);
  };
  bool ok = (!with_schema || (part(schema) && put('.'))) && part(name);
  // On failure out is the empty string and the result 0.
  out[ok ? at : 0] = 0;
  return ok ? 1 : 0;
}
