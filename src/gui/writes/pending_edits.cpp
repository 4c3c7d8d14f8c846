// Pending grid edits: cell values, new rows and deletion marks of one table tab's load, kept
// under one change sequence, the driver's getters for their plan, and the status line of edits.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "gui/conn_record.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// All pending state belongs to the target connection, so switching the target switches the set of
// edits that the getters and setters below work on. Null means that no connection is selected.
gui_edits* Edits() { return g_gui.target ? &g_gui.target->edits : nullptr; }

int Pending(const gui_edits* e) { return e->cell_count + e->new_rows + e->deletions; }

// Cells are stored row by row: with 5 columns, row 2 column 3 is entry 2 * 5 + 3 = 13. Negative
// rows, which stand for new rows, and rows not loaded give null.
const gui_cell* LoadedCell(const gui_conn* c, int row, int column) {
  const gui_results* r = &c->results;
  if (!r->cells || row < 0 || row >= r->loaded_rows || column < 0 || column >= r->cols)
    return nullptr;
  return &r->cells[static_cast<int64_t>(row) * r->cols + column];
}

// The typed value is the loaded one: typing it back undoes the change.
bool EqualsLoaded(const gui_conn* c, int row, int column, bool null, const char* text) {
  // New rows have no loaded value to compare with, so an edit there never counts as unchanged,
  // even when it is empty.
  const gui_cell* cell = row >= 0 ? LoadedCell(c, row, column) : nullptr;
  if (!cell) return false;
  // Kind 0 is a loaded NULL. NULL and the empty string therefore differ, and replacing one with
  // the other is a real edit.
  if (null) return cell->kind == 0;
  return cell->kind != 0 && strcmp(cell->text ? cell->text : "", text) == 0;
}

// The message is tied to the current load; gui_edit_status stops showing it once another dataset
// is in place.
void SetMessage(gui_conn* c, const char* text) {
  gui_copy_text(c->edits.message, sizeof(c->edits.message), text);
  c->edits.message_dataset = static_cast<int32_t>(c->results.dataset_id);
}

int RowsShown(const gui_conn* c) { return c->results.rows + gui_edit_new_rows_shown(c); }

void ClampSelection(gui_conn* c) {
  gui_results* r = &c->results;
  int last = RowsShown(c) - 1;
  if (r->cur_row > last) r->cur_row = last < 0 ? 0 : last;
}

// The array owns each value, so it is freed before the later entries move down. The vacated last
// slot is zeroed, because gui_edit_set frees whatever pointer it finds in a slot it takes over.
void RemoveCell(gui_edits* e, int i) {
  free(e->cells[i].value);
  memmove(&e->cells[i], &e->cells[i + 1], sizeof(e->cells[0]) * (e->cell_count - i - 1));
  --e->cell_count;
  memset(&e->cells[e->cell_count], 0, sizeof(e->cells[0]));
}

// Removes the k-th new row with its cell edits; the edits of later new rows move up one row.
void RemoveNewRow(gui_edits* e, int k) {
  // New row k is stored as row -1 - k. With k = 1, the edits of row -2 are dropped and those of
  // row -3 become row -2. The scan runs backwards because RemoveCell shifts the entries after i.
  for (int i = e->cell_count - 1; i >= 0; --i)
    if (e->cells[i].row == -1 - k) RemoveCell(e, i);
  for (int i = 0; i < e->cell_count; ++i)
    if (e->cells[i].row < -1 - k) ++e->cells[i].row;
  memmove(&e->new_row_seq[k], &e->new_row_seq[k + 1], sizeof(int32_t) * (e->new_rows - k - 1));
  e->new_row_seq[--e->new_rows] = 0;
}

}  // namespace

// With nothing pending, any table tab in its data view qualifies. Otherwise both the tab and the
// dataset must match those recorded at the first change, since row numbers mean something only
// within that load.
bool gui_edits_here(const gui_conn* c) {
  if (!c || !gui_is_table_tab(c->active_tab) || c->results.view != 0) return false;
  const gui_edits* e = &c->edits;
  return Pending(e) == 0 || (e->tab == c->active_tab && e->dataset == c->results.dataset_id);
}

int gui_edit_new_rows_shown(const gui_conn* c) { return gui_edits_here(c) ? c->edits.new_rows : 0; }

int gui_conn_pending_edits(const gui_conn* c) { return c ? Pending(&c->edits) : 0; }

int gui_edits_mine(const gui_conn* c) {
  return c && Pending(&c->edits) > 0 && c->edits.tab == c->active_tab;
}

int gui_pending_edits(void) { return gui_conn_pending_edits(g_gui.target); }

int gui_edit_count(void) { return g_gui.target ? g_gui.target->edits.cell_count : 0; }

static const gui_pending_cell* Cell(int i) {
  gui_edits* e = Edits();
  return e && i >= 0 && i < e->cell_count ? &e->cells[i] : nullptr;
}

int gui_edit_row(int i) { return Cell(i) ? Cell(i)->row : 0; }
int gui_edit_column(int i) { return Cell(i) ? Cell(i)->column : 0; }
int gui_edit_null(int i) { return Cell(i) ? Cell(i)->null : 0; }
const char* gui_edit_value(int i) { return Cell(i) && Cell(i)->value ? Cell(i)->value : ""; }
int gui_edit_new_rows(void) { return Edits() ? Edits()->new_rows : 0; }
int gui_edit_delete_count(void) { return Edits() ? Edits()->deletions : 0; }
int gui_edit_dataset(void) { return Edits() ? Edits()->dataset : 0; }
int gui_edit_tab(void) { return Edits() ? Edits()->tab : 0; }

int gui_edit_deleted(int n) {
  gui_edits* e = Edits();
  if (!e || n < 0) return -1;
  // Counts down only on marked rows, which gives the marks in ascending order. With rows 4 and 9
  // marked, n = 0 returns 4, n = 1 returns 9 and n = 2 returns -1.
  for (int row = 0; row < GUI_EDIT_MARKS; ++row)
    if (e->marks[row] && n-- == 0) return row;
  return -1;
}

int gui_edit_marked(int data_row) {
  gui_edits* e = Edits();
  return e && data_row >= 0 && data_row < GUI_EDIT_MARKS && e->marks[data_row] != 0;
}

// Has to run before the counters are raised: an empty set is what tells it to bind the edits to
// the current tab and load. Later changes keep that binding and the first snapshot, and only clear
// the message and the last commit's result.
void gui_edit_first_change(void) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_edits* e = &c->edits;
  if (Pending(e) == 0) {
    e->dataset = static_cast<int32_t>(c->results.dataset_id);
    e->tab = c->active_tab;
    e->snapshot = c->tabs[c->active_tab];
  }
  e->message[0] = 0;
  e->committed_rows = 0;
  e->committed = 0;
}

int gui_edit_find(int row, int column) {
  gui_edits* e = Edits();
  if (!e) return -1;
  for (int i = 0; i < e->cell_count; ++i)
    if (e->cells[i].row == row && e->cells[i].column == column) return i;
  return -1;
}

void gui_edit_remove(int i) {
  gui_edits* e = Edits();
  if (e && i >= 0 && i < e->cell_count) RemoveCell(e, i);
}

// Stores one cell value, replacing an earlier edit of the same cell, or drops the edit when the
// value equals the loaded one. The cell limit applies only to new entries, so existing edits can
// still be changed when the list is full.
void gui_edit_set(int row, int column, int null, const char* text) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_edits* e = &c->edits;
  // A NULL edit carries an empty text beside its null flag, so readers of the value still get a
  // valid string.
  if (!text || null) text = "";
  int i = gui_edit_find(row, column);
  bool equal = EqualsLoaded(c, row, column, null != 0, text);
  if (equal) {
    if (i >= 0) RemoveCell(e, i);
    return;
  }
  if (i < 0) {
    if (e->cell_count >= GUI_EDIT_CELLS) {
      char m[96];
      snprintf(m, sizeof(m), "At most %d pending cells; commit or discard some first.",
               GUI_EDIT_CELLS);
      SetMessage(c, m);
      return;
    }
    gui_edit_first_change();
    i = e->cell_count++;
    e->cells[i].row = row;
    e->cells[i].column = column;
  }
  gui_pending_cell* p = &e->cells[i];
  free(p->value);
  p->value = nullptr;
  // Every change takes a fresh number, so editing a cell again makes it the newest change. Undo
  // then removes the whole cell edit and does not bring back the value typed before.
  p->seq = ++e->seq;
  p->null = null != 0;
  p->value = gui_strdup(text);
  e->message[0] = 0;
}

// Cells, new rows and marks draw from one counter, so the highest number is the latest change and
// 0 means there is none. Rows marked by one delete share a number and are unmarked together.
void gui_edit_undo_last(void) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_edits* e = &c->edits;
  int last = 0;
  for (int i = 0; i < e->cell_count; ++i)
    if (e->cells[i].seq > last) last = e->cells[i].seq;
  // Looking at the last new row is enough, because rows are appended with rising numbers and
  // removals keep their order.
  if (e->new_rows > 0 && e->new_row_seq[e->new_rows - 1] > last)
    last = e->new_row_seq[e->new_rows - 1];
  for (int row = 0; row < GUI_EDIT_MARKS; ++row)
    if (e->marks[row] > last) last = e->marks[row];
  if (last == 0) return;
  for (int i = e->cell_count - 1; i >= 0; --i)
    if (e->cells[i].seq == last) RemoveCell(e, i);
  // No cell edits need removing here: an edit in this row got its number after the row did, so
  // undo has already taken it away.
  if (e->new_rows > 0 && e->new_row_seq[e->new_rows - 1] == last) e->new_row_seq[--e->new_rows] = 0;
  for (int row = 0; row < GUI_EDIT_MARKS; ++row)
    if (e->marks[row] == last) {
      e->marks[row] = 0;
      --e->deletions;
    }
  ClampSelection(c);
}

// Drops everything pending on the target. The tab and dataset binding may stay, since the next
// first change overwrites it.
void gui_edits_reset(void) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_edits* e = &c->edits;
  // Must be read before the counters are zeroed. A cursor on a new row would otherwise point past
  // the end, so it goes to the last loaded row below.
  bool on_new_row = e->new_rows > 0 && c->results.cur_row >= c->results.rows;
  for (int i = 0; i < e->cell_count; ++i) free(e->cells[i].value);
  memset(e->cells, 0, sizeof(e->cells));
  memset(e->marks, 0, sizeof(e->marks));
  memset(e->new_row_seq, 0, sizeof(e->new_row_seq));
  e->cell_count = e->new_rows = e->deletions = e->seq = 0;
  c->inline_editor_open = 0;
  // A failed commit's message spoke of these edits as still pending: it goes with them.
  if (e->failure_shown) c->results.store.message[0] = 0;
  e->failure_shown = 0;
  if (on_new_row) c->results.cur_row = c->results.rows > 0 ? c->results.rows - 1 : 0;
}

// Counts edits that will change loaded rows. Cells in new rows and in rows marked for deletion are
// left out, as those rows are counted on their own. Edits at (3,0), (3,2) and (5,1) give 3 cells
// in 2 rows; marking row 5 leaves 2 cells in 1 row.
int gui_edit_row_count(int* cells) {
  gui_edits* e = Edits();
  int n = 0, rows = 0;
  if (e)
    for (int i = 0; i < e->cell_count; ++i) {
      int row = e->cells[i].row;
      if (row < 0 || gui_edit_marked(row)) continue;
      ++n;
      bool seen = false;
      // A row counts only at its first edit, found by searching the entries before it. Marked rows
      // need no check here, since all edits of such a row are skipped alike.
      for (int j = 0; j < i && !seen; ++j) seen = e->cells[j].row == row;
      if (!seen) ++rows;
    }
  if (cells) *cells = n;
  return rows;
}

// Joins the parts that apply, for example "3 pending edits in 2 rows, 1 new row / not written
// yet".
void gui_edit_summary(char out[192]) {
  gui_edits* e = Edits();
  int cells = 0, rows = gui_edit_row_count(&cells);
  size_t at = 0;
  out[0] = 0;
  auto part = [&](const char* text) {
    if (at >= 192) return;
    // snprintf returns the length the text would have needed, so at can pass 192 after a cut. The
    // tests of at keep 192 - at from wrapping around to a huge size.
    int k = snprintf(out + at, 192 - at, "%s%s", at ? ", " : "", text);
    at = k < 0 ? at : at + static_cast<size_t>(k);
  };
  auto plural = [](int n) { return n == 1 ? "" : "s"; };
  char buf[96];
  if (cells > 0) {
    snprintf(buf, sizeof(buf), "%d pending edit%s in %d row%s", cells, plural(cells), rows,
             plural(rows));
    part(buf);
  }
  if (e && e->new_rows > 0) {
    snprintf(buf, sizeof(buf), "%d new row%s", e->new_rows, plural(e->new_rows));
    part(buf);
  }
  if (e && e->deletions > 0) {
    snprintf(buf, sizeof(buf), "%d row%s to delete", e->deletions, plural(e->deletions));
    part(buf);
  }
  if (at < 192) snprintf(out + at, 192 - at, " / not written yet");
}

int gui_edits_allowed_here(void) { return gui_edits_here(g_gui.target); }

// Null means that edits are allowed; otherwise the text is the reason to show. The checks go from
// the wrong place, through write mode and the missing key, to states that pass or can be settled.
const char* gui_edit_refusal(void) {
  gui_conn* c = g_gui.target;
  if (!c) return "Select a cell first.";
  if (!gui_is_table_tab(c->active_tab) || c->results.view != 0)
    return "Inline changes work in a table's Data view. Open the table from the Explorer.";
  if (!c->writing) return "Read-only. Switch to Writing to edit, add or delete rows.";
  if (!c->tabs[c->active_tab].extra.table_key[0])
    return "No primary key or NOT NULL unique key, so rows cannot be identified safely. Use "
           "explicit SQL in the SQL scratchpad.";
  if (c->busy) return "Wait for the current request to finish.";
  if (Pending(&c->edits) == 0 || gui_edits_here(c)) return nullptr;
  return "Pending changes belong to another page or load of this table. Commit or discard them "
         "first.";
}

const char* gui_cell_edit_begin(int row, int column) {
  gui_conn* c = g_gui.target;
  if (const char* why = gui_edit_refusal()) return why;
  const gui_results* r = &c->results;
  // Valid rows run from minus the number of new rows up to the last loaded row. With 2 new rows,
  // -1 and -2 are accepted and -3 is refused.
  if (row < -c->edits.new_rows || row >= r->loaded_rows || column < 0 || column >= r->cols)
    return "Select a cell first.";
  // A new row cannot be marked or clipped, so the remaining checks apply to loaded rows only.
  if (row < 0) return nullptr;
  if (gui_edit_marked(row)) return "This row is marked for deletion. Ctrl+Delete unmarks it.";
  const gui_cell* cell = LoadedCell(c, row, column);
  if (cell && cell->truncated)
    return "This value is clipped in the preview and cannot be edited inline.";
  return nullptr;
}

// Returns 1 when there is no text, so a refusal can be passed straight in and the result read as
// permission. A null text leaves the present message in place.
int gui_status_message(hob_ctx* ctx, const char* text) {
  gui_conn* c = g_gui.target;
  if (!text || !c) return 1;
  SetMessage(c, text);
  if (ctx) hob_request_redraw(ctx);
  return 0;
}

const char* gui_edit_status(void) {
  gui_conn* c = g_gui.target;
  if (!c || c->edits.message_dataset != c->results.dataset_id) return "";
  return c->edits.message;
}

int gui_cell_edit_check(hob_ctx* ctx, int row, int column) {
  return gui_status_message(ctx, gui_cell_edit_begin(row, column));
}

int gui_cell_value_edit_begin(hob_ctx* ctx, int row, int column) {
  gui_conn* c = g_gui.target;
  if (!c || !gui_cell_edit_check(ctx, row, column)) return 0;
  gui_inline_editor* ed = &c->inline_edit;
  int i = gui_edit_find(row, column);
  const gui_cell* cell = LoadedCell(c, row, column);
  // A pending value wins over the loaded one, so reopening a cell continues from the last edit.
  // NULL opens as empty text.
  const char* text = i >= 0 ? c->edits.cells[i].value : cell && cell->kind ? cell->text : "";
  gui_copy_text(ed->text, sizeof(ed->text), text ? text : "");
  ed->row = row;
  ed->column = column;
  ed->tab = c->active_tab;
  ed->id = 0;
  ed->from_inspector = 0;
  ed->in_place = 0;
  c->inline_editor_open = 1;
  c->edits.committed_rows = 0;
  c->edits.message[0] = 0;
  if (ctx) hob_request_redraw(ctx);
  return 1;
}

void gui_rows_add(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!c || !gui_status_message(ctx, gui_edit_refusal())) return;
  gui_edits* e = &c->edits;
  if (e->new_rows >= GUI_EDIT_NEW_ROWS) {
    (void)gui_status_message(ctx, "At most 100 new rows per commit; commit or discard some first.");
    return;
  }
  gui_edit_first_change();
  // The number is taken from the counter shared with cells and marks, which lets undo compare all
  // three kinds.
  e->new_row_seq[e->new_rows++] = ++e->seq;
  gui_results* r = &c->results;
  // New rows are shown after the loaded ones. With 20 loaded rows and a second new row, the cursor
  // goes to 20 + 2 - 1 = 21.
  r->cur_row = r->rows + e->new_rows - 1;
  r->cur_col = 0;
  r->anchor_row = r->anchor_col = -1;
  r->store.visual = 0;
  r->store.follow = 1;
  if (ctx) hob_request_redraw(ctx);
}

// Works on the rows between anchor and cursor. New rows are removed at once, while loaded rows are
// only marked, or unmarked when every one that can be marked already is.
void gui_rows_delete(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!c || !gui_status_message(ctx, gui_edit_refusal())) return;
  gui_edits* e = &c->edits;
  gui_results* r = &c->results;
  int total = r->rows + e->new_rows;
  if (r->cur_row < 0 || r->cur_row >= total) {
    (void)gui_status_message(ctx, "Select one or more rows first.");
    return;
  }
  // A missing or outdated anchor falls back to the cursor row, so just that row is affected.
  // Anchor 7 with the cursor at 4 covers 4 to 7.
  int a = r->anchor_row >= 0 && r->anchor_row < total ? r->anchor_row : r->cur_row;
  int lo = a < r->cur_row ? a : r->cur_row, hi = a > r->cur_row ? a : r->cur_row;
  // Goes from the highest position down, because each removal renumbers the new rows after it.
  // With 20 loaded rows and 19 to 21 selected, new rows 1 and 0 go, and row 19 is left to the
  // marking below.
  for (int p = hi; p >= lo; --p)
    if (p >= r->rows) RemoveNewRow(e, p - r->rows);
  bool all = true, any = false, beyond = false;
  for (int p = lo; p <= hi && p < r->rows; ++p) {
    // Marks are kept by data row, not by position in the grid, so each position is translated
    // first and those without a data row are skipped.
    int row = gui_grid_data_row(c, p);
    if (row < 0) continue;
    if (row >= GUI_EDIT_MARKS) {
      beyond = true;
      continue;
    }
    any = true;
    all = all && e->marks[row] != 0;
  }
  if (any && all) {
    for (int p = lo; p <= hi && p < r->rows; ++p) {
      int row = gui_grid_data_row(c, p);
      if (row >= 0 && row < GUI_EDIT_MARKS && e->marks[row]) {
        e->marks[row] = 0;
        --e->deletions;
      }
    }
  } else if (any) {
    gui_edit_first_change();
    int seq = ++e->seq;
    for (int p = lo; p <= hi && p < r->rows; ++p) {
      int row = gui_grid_data_row(c, p);
      // Rows already marked keep their older number. If row 3 was marked before and 2 to 4 are
      // deleted now, one undo unmarks 2 and 4 and leaves 3 marked.
      if (row >= 0 && row < GUI_EDIT_MARKS && !e->marks[row]) {
        e->marks[row] = seq;
        ++e->deletions;
      }
    }
  }
  // Marks cover the first 1,000 rows of a load; a row past them is refused, never dropped.
  if (beyond)
    (void)gui_status_message(ctx,
                             "Only the first 1,000 rows of a load can be marked for deletion.");
  // Counted again after the removals, so that the cursor and the selection do not point at rows
  // that are gone.
  int shown = r->rows + e->new_rows;
  if (r->cur_row >= shown) r->cur_row = shown > 0 ? shown - 1 : 0;
  if (hi >= shown) {
    r->anchor_row = r->anchor_col = -1;
    r->store.visual = 0;
  }
  if (ctx) hob_request_redraw(ctx);
}

void gui_edit_review(const char* sql, const char* summary, const char* detail, const char* error) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  if (error && error[0]) {
    gui_copy_text(c->results.store.message, sizeof(c->results.store.message), error);
    c->results.store.cancelled = 0;
    // Remembers that the result message came from these edits, so gui_edits_reset knows to clear
    // it with them.
    c->edits.failure_shown = 1;
    return;
  }
  // The summary is the review's heading and the detail its warning.
  gui_write_review(sql, "");
  gui_write_impact(summary, "", detail, "", "");
  c->write.kind = GUI_REVIEW_EDITS;
}

void gui_edits_committed(void) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  int cells = 0, rows = gui_edit_row_count(&cells);
  // Taken before the reset zeroes the counters. The total is in rows, not cells: 3 edits in 2
  // rows, 1 new row and 1 deletion report 4.
  int committed = rows + c->edits.new_rows + c->edits.deletions;
  gui_edits_reset();
  c->edits.committed_rows = committed;
  c->edits.committed = 1;
}
