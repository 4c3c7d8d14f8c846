// The structure draft of a table tab: what the driver loaded, what the user changed, the
// generated SQL and the outcome of the last apply, with the entry points the driver calls.
#include <stdio.h>
#include <string.h>

#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_structure.h"

namespace {

// Keeps a structure draft in the connection record and carries it from load to apply.
// gui_structure_open posts the load; gui_structure_reset, the row setters and gui_structure_loaded
// then fill it, in that order. Edits raise changed, gui_structure_take_plan hands that out once,
// and gui_structure_sql stores the generated statements. gui_structure_review opens the write
// confirmation, and gui_structure_done keeps the draft with an error or clears it. The loaded rows
// stay unedited as the baseline for counting changes.
int g_open_request = -1;  // table tab asked for by "Edit structure of this table", -1 none

gui_conn* Target() { return g_gui.target; }

// Copies a driver text into a row buffer; true when it had to be cut.
bool Fill(char* dst, size_t cap, const char* src) {
  if (!src) src = "";
  gui_copy_text(dst, cap, src);
  // The terminator needs a byte: with a cap of 128, 127 characters fit and 128 count as cut.
  return strlen(src) >= cap;
}

// Zero counts are enough to drop the edited rows. The loaded rows, done_message and done_tab
// survive, so callers reset those themselves.
void ClearDraft(gui_structure_draft* s) {
  s->tab = 0;
  s->columns = s->indexes = 0;
  s->error[0] = s->sql[0] = 0;
  s->loading = s->changed = s->sql_error = s->review = 0;
}

// A new index counts unless it is also dropped; a loaded one counts only when dropped, as its
// other fields cannot be edited.
bool IndexChanged(const gui_structure_index_row& r) { return r.source < 0 ? !r.drop : r.drop != 0; }

}  // namespace

// A new row counts unless it is dropped, and a dropped loaded row counts whatever else was edited.
// Other rows are compared with the loaded row named by source.
int gui_structure_row_changed(const gui_conn* c, int row) {
  const gui_structure_draft* s = &c->structure;
  if (row < 0 || row >= s->columns) return 0;
  const gui_structure_column_row& r = s->col[row];
  if (r.source < 0) return !r.drop;
  if (r.drop) return 1;
  // Such a source has no baseline row, so there is nothing valid to compare with.
  if (r.source >= s->loaded_columns) return 1;
  const gui_structure_column_row& l = s->loaded_col[r.source];
  return strcmp(r.name, l.name) != 0 || strcmp(r.type, l.type) != 0 || strcmp(r.def, l.def) != 0 ||
         r.not_null != l.not_null;
}

int gui_structure_changes(const gui_conn* c) {
  if (!c || !c->structure.tab) return 0;
  int n = 0;
  // A row adds at most 1, so one column with a new name and type plus one dropped index gives 2.
  for (int i = 0; i < c->structure.columns; ++i) n += gui_structure_row_changed(c, i);
  for (int i = 0; i < c->structure.indexes; ++i) n += IndexChanged(c->structure.idx[i]);
  return n;
}

int gui_structure_change_count(void) { return gui_structure_changes(Target()); }
int gui_structure_draft_tab(void) { return Target() ? Target()->structure.tab : 0; }
const char* gui_structure_error(void) { return Target() ? Target()->structure.error : ""; }
const char* gui_structure_generated_sql(void) { return Target() ? Target()->structure.sql : ""; }

// There is a single slot: a later request replaces an earlier one, and -1 empties it.
void gui_structure_request(int tab) { g_open_request = tab; }
int gui_structure_pending_request(void) { return g_open_request; }

// Must run before the row setters, which check their row against the loaded counts stored here.
// After an error or an oversized table, tab stays 0 and no draft opens.
void gui_structure_reset(int tab, int columns, int indexes, const char* title, const char* note,
                         const char* error) {
  gui_conn* c = Target();
  if (!c) return;
  gui_structure_draft* s = &c->structure;
  ClearDraft(s);
  s->done_message[0] = 0;
  // Stored before the checks, so the bar can show a load error on the tab that asked.
  s->done_tab = tab;
  s->loaded_columns = s->loaded_indexes = 0;
  if (error && error[0]) {
    gui_copy_text(s->error, sizeof(s->error), error);
    return;
  }
  if (columns > GUI_STRUCTURE_COLUMNS || indexes > GUI_STRUCTURE_INDEXES) {
    gui_copy_text(s->error, sizeof(s->error),
                  "This table has more columns or indexes than the structure editor shows (400 "
                  "columns, 64 indexes). Use hand-written ALTER TABLE.");
    return;
  }
  if (!gui_is_table_tab(tab)) return;
  s->loaded_columns = columns > 0 ? columns : 0;
  s->loaded_indexes = indexes > 0 ? indexes : 0;
  memset(s->loaded_col, 0, sizeof(s->loaded_col[0]) * static_cast<size_t>(s->loaded_columns));
  memset(s->loaded_idx, 0, sizeof(s->loaded_idx[0]) * static_cast<size_t>(s->loaded_indexes));
  // Ties each row to its own position even if its setter is never called.
  for (int i = 0; i < s->loaded_columns; ++i) s->loaded_col[i].source = i;
  for (int i = 0; i < s->loaded_indexes; ++i) s->loaded_idx[i].source = i;
  s->tab = tab;
  s->loading = 1;  // until the rows arrive with gui_structure_loaded
  gui_copy_text(s->title, sizeof(s->title), title ? title : "");
  gui_copy_text(s->note, sizeof(s->note), note ? note : "");
}

// Writes the baseline only; the editable rows get these values when gui_structure_loaded copies
// them over.
void gui_structure_column_set(int row, const char* name, const char* type, const char* def,
                              int not_null, int primary_key, const char* note) {
  gui_conn* c = Target();
  if (!c || row < 0 || row >= c->structure.loaded_columns) return;
  gui_structure_column_row* r = &c->structure.loaded_col[row];
  r->source = row;
  r->drop = 0;
  r->not_null = not_null != 0;
  r->primary_key = primary_key != 0;
  bool cut = Fill(r->name, sizeof(r->name), name);
  // Fill stands left of the || so that it still copies when an earlier value was cut.
  cut = Fill(r->type, sizeof(r->type), type) || cut;
  cut = Fill(r->def, sizeof(r->def), def) || cut;
  // A cut value must never be written back, so the row is locked.
  gui_copy_text(r->note, sizeof(r->note), cut ? "value too long to edit here" : note ? note : "");
}

void gui_structure_index_set(int row, const char* name, const char* columns, int unique,
                             const char* note) {
  gui_conn* c = Target();
  if (!c || row < 0 || row >= c->structure.loaded_indexes) return;
  gui_structure_index_row* r = &c->structure.loaded_idx[row];
  r->source = row;
  r->drop = 0;
  r->unique = unique != 0;
  (void)Fill(r->name, sizeof(r->name), name);
  (void)Fill(r->columns, sizeof(r->columns), columns);
  (void)Fill(r->note, sizeof(r->note), note);
}

void gui_structure_loaded(void) {
  gui_conn* c = Target();
  if (!c) return;
  gui_structure_draft* s = &c->structure;
  memcpy(s->col, s->loaded_col, sizeof(s->col[0]) * static_cast<size_t>(s->loaded_columns));
  memcpy(s->idx, s->loaded_idx, sizeof(s->idx[0]) * static_cast<size_t>(s->loaded_indexes));
  s->columns = s->loaded_columns;
  s->indexes = s->loaded_indexes;
  s->loading = 0;
  // Makes the next gui_structure_take_plan return the tab although the user has edited nothing
  // yet.
  s->changed = 1;
}

int gui_structure_count(int indexes) {
  gui_conn* c = Target();
  if (!c) return 0;
  return indexes ? c->structure.indexes : c->structure.columns;
}

// The pointer leads into the live row, so its text changes with later edits or removals. For an
// index, 0 picks the name and any other value the column list.
const char* gui_structure_text(int indexes, int row, int which) {
  gui_conn* c = Target();
  if (!c || row < 0 || row >= gui_structure_count(indexes)) return "";
  if (indexes) {
    const gui_structure_index_row& r = c->structure.idx[row];
    return which == 0 ? r.name : r.columns;
  }
  const gui_structure_column_row& r = c->structure.col[row];
  return which == 0 ? r.name : which == 1 ? r.type : which == 2 ? r.def : "";
}

// A bad row also gives 0, which is a real source for the first loaded row, so check the row
// against gui_structure_count first.
int gui_structure_flag(int indexes, int row, int which) {
  gui_conn* c = Target();
  if (!c || row < 0 || row >= gui_structure_count(indexes)) return 0;
  if (indexes) {
    const gui_structure_index_row& r = c->structure.idx[row];
    return which == 0 ? r.source : which == 1 ? r.drop : which == 2 ? r.unique : 0;
  }
  const gui_structure_column_row& r = c->structure.col[row];
  return which == 0 ? r.source : which == 1 ? r.drop : which == 2 ? r.not_null : 0;
}

int gui_structure_take_plan(void) {
  gui_conn* c = Target();
  if (!c) return 0;
  gui_structure_draft* s = &c->structure;
  // During a load the flag is dropped and 0 returned; nothing is lost, because
  // gui_structure_loaded raises it again.
  int tab = s->changed && !s->loading ? s->tab : 0;
  s->changed = 0;
  return tab;
}

// A null or empty error clears the previous one, including the message of a failed apply.
void gui_structure_sql(const char* sql, const char* error) {
  gui_conn* c = Target();
  if (!c) return;
  gui_structure_draft* s = &c->structure;
  gui_copy_text(s->sql, sizeof(s->sql), sql ? sql : "");
  gui_copy_text(s->error, sizeof(s->error), error ? error : "");
  s->sql_error = s->error[0] != 0;
}

void gui_structure_review(const char* sql, const char* message, const char* warning,
                          const char* phrase, const char* error) {
  gui_conn* c = Target();
  if (!c) return;
  gui_copy_text(c->structure.error, sizeof(c->structure.error), error ? error : "");
  gui_create_table_fail(error ? error : "");
  if (error && error[0]) return;
  gui_write_review(sql, "");
  gui_write_impact(message, "", warning, phrase, "");
  c->write.kind = GUI_REVIEW_STRUCTURE;
  c->structure.review = 1;
}

void gui_structure_done(int ok, const char* message) {
  gui_conn* c = Target();
  if (!c) return;
  gui_structure_draft* s = &c->structure;
  s->review = 0;
  if (!ok) {
    // Without a draft the message goes to the create-table side alone. With one, the edited rows
    // are kept for another try.
    if (s->tab) gui_copy_text(s->error, sizeof(s->error), message ? message : "");
    gui_create_table_fail(message ? message : "");
    return;
  }
  gui_create_table_finish();
  // Read before ClearDraft zeroes it. It is 0 when no structure draft was open, which skips the
  // refresh below.
  int tab = s->tab;
  ClearDraft(s);
  gui_copy_text(s->done_message, sizeof(s->done_message), message ? message : "");
  s->done_tab = tab;
  if (tab) {
    c->shell.structure_refresh = 1;
    c->shell.structure_tab = tab;
  }
}

void gui_structure_discard(void) {
  gui_conn* c = Target();
  if (c) ClearDraft(&c->structure);
}

// Discards any existing draft at once and claims the active tab, so the bar can show the load in
// progress before the rows arrive.
void gui_structure_open(void) {
  gui_conn* c = Target();
  if (!c) return;
  gui_structure_draft* s = &c->structure;
  ClearDraft(s);
  s->done_message[0] = 0;
  s->loading = 1;
  s->tab = c->active_tab;
  if (gui_is_table_tab(c->active_tab)) c->explorer_cursor = c->tabs[c->active_tab].index;
  c->action_table = c->results.catalog_table;
  gui_copy_text(c->action_text, sizeof(c->action_text), c->results.table);
  gui_post_action(GUI_ACTION_LOAD_STRUCTURE);
}

namespace {

const char* NewColumnType(int dialect) {
  return dialect == 2 ? "varchar(255)" : dialect == 3 ? "NVARCHAR(255)" : "text";
}

}  // namespace

void gui_structure_add_column(void) {
  gui_conn* c = Target();
  if (!c || !c->structure.tab || c->structure.columns >= GUI_STRUCTURE_COLUMNS) return;
  gui_structure_draft* s = &c->structure;
  gui_structure_column_row* r = &s->col[s->columns++];
  // The slot may still hold a removed row, whose note or drop flag would lock the new one.
  memset(r, 0, sizeof(*r));
  r->source = -1;
  // The count has already grown: with 5 rows the new one sits in slot 5 and is named new_column_6.
  snprintf(r->name, sizeof(r->name), "new_column_%d", s->columns);
  gui_copy_text(r->type, sizeof(r->type), NewColumnType(c->dialect));
  s->changed = 1;
}

void gui_structure_add_index(void) {
  gui_conn* c = Target();
  if (!c || !c->structure.tab || c->structure.indexes >= GUI_STRUCTURE_INDEXES) return;
  gui_structure_draft* s = &c->structure;
  gui_structure_index_row* r = &s->idx[s->indexes++];
  memset(r, 0, sizeof(*r));
  r->source = -1;
  snprintf(r->name, sizeof(r->name), "new_index_%d", s->indexes);
  if (s->columns > 0) gui_copy_text(r->columns, sizeof(r->columns), s->col[0].name);
  s->changed = 1;
}

void gui_structure_edit_column(int row, int which, const char* text) {
  gui_conn* c = Target();
  if (!c || row < 0 || row >= c->structure.columns) return;
  gui_structure_column_row* r = &c->structure.col[row];
  if (r->note[0] || r->drop) return;
  char* dst = which == 0 ? r->name : which == 1 ? r->type : which == 2 ? r->def : nullptr;
  size_t cap = which == 2 ? sizeof(r->def) : sizeof(r->name);
  if (!dst) return;
  gui_copy_text(dst, cap, text ? text : "");
  c->structure.changed = 1;
}

// A loaded index can only flip drop, and not when it has a note; unique is for new ones. A column
// with a note refuses both flags, and a dropped one keeps its NOT NULL.
void gui_structure_toggle(int indexes, int row, int which) {
  gui_conn* c = Target();
  if (!c || row < 0 || row >= gui_structure_count(indexes)) return;
  if (indexes) {
    gui_structure_index_row* r = &c->structure.idx[row];
    if (which == 1 && !r->note[0]) r->drop = !r->drop;
    if (which == 2 && r->source < 0) r->unique = !r->unique;
  } else {
    gui_structure_column_row* r = &c->structure.col[row];
    if (r->note[0]) return;
    if (which == 1) r->drop = !r->drop;
    if (which == 2 && !r->drop) r->not_null = !r->not_null;
  }
  c->structure.changed = 1;
}

// Only rows added in the draft vanish. Loaded ones need the drop flag instead, so that the drop is
// counted and can be undone.
void gui_structure_remove(int indexes, int row) {
  gui_conn* c = Target();
  if (!c || row < 0 || row >= gui_structure_count(indexes)) return;
  gui_structure_draft* s = &c->structure;
  if (indexes) {
    if (s->idx[row].source >= 0) return;
    // With 5 indexes and row 2, 5 - 2 - 1 = 2 rows move down; for the last row the size is 0.
    memmove(&s->idx[row], &s->idx[row + 1], sizeof(s->idx[0]) * (size_t)(s->indexes - row - 1));
    --s->indexes;
  } else {
    if (s->col[row].source >= 0) return;
    memmove(&s->col[row], &s->col[row + 1], sizeof(s->col[0]) * (size_t)(s->columns - row - 1));
    --s->columns;
  }
  s->changed = 1;
}

// For ids 4, 7 and 9, closing 7 gives 4, while 4 has nothing before it and gives 7. An unknown id
// or fewer than two ids gives -1.
int gui_pick_neighbour(const int* ids, int count, int id) {
  if (!ids || count < 2) return -1;
  for (int i = 0; i < count; ++i)
    if (ids[i] == id) return i > 0 ? ids[i - 1] : ids[1];
  return -1;
}

int gui_plan_shown(void) {
  gui_conn* c = Target();
  return c && c->results.has_plan && c->results.plan_shown;
}
