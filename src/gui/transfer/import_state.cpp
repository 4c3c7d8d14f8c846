// The CSV import's state: options as edited and as last read, the preview the driver parsed,
// progress and outcome.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_jobs.h"
#include "gui/transfer/job_widgets.h"

namespace {

// Keeps the import data of the target connection and is the side the driver talks to. A request
// copies the edited options into read, which the getters report; the driver answers with
// gui_import_preview, which sizes the blocks, and then fills them by name, column and cell. Those
// fill calls are ignored without a present preview or outside its counts, so gui_import_preview
// must come first. Later calls open the review and move the state from started through progress to
// finished.
gui_import_state* State() { return g_gui.target ? &g_gui.target->jobs.import : nullptr; }

// Largest preview block; the driver's counts never size more than this.
constexpr uint64_t kMaxBlock = uint64_t{1} << 30;

// A block of count x size bytes, zeroed; null when the product cannot be held.
void* Block(int64_t count, size_t size) {
  // Dividing the limit instead of multiplying the count avoids overflow: for 8-byte entries at
  // most 134,217,728 pass. The zeroed memory matters too, because FreePreview frees entries that
  // may never have been filled.
  if (count <= 0 || static_cast<uint64_t>(count) > kMaxBlock / size) return nullptr;
  return calloc(static_cast<size_t>(count), size);
}

// The entries go before their arrays, while the counts still describe them. Pointers and counts
// are then cleared, so a second call does nothing harmful.
void FreePreview(gui_import_state* s) {
  if (s->names)
    for (int i = 0; i < s->fields; ++i) free(s->names[i]);
  if (s->cells)
    for (int64_t i = 0; i < static_cast<int64_t>(s->rows) * s->fields; ++i) free(s->cells[i].text);
  // Runs up to and including targets because entry 0 is the skip entry.
  if (s->target_names)
    for (int i = 0; i <= s->targets; ++i) free(const_cast<char*>(s->target_names[i]));
  free(s->names);
  free(s->map);
  free(s->cells);
  free(static_cast<void*>(s->target_names));
  s->names = nullptr;
  s->map = nullptr;
  s->cells = nullptr;
  s->target_names = nullptr;
  s->fields = s->rows = s->targets = 0;
  s->present = 0;
}

void Replace(char** slot, const char* text) {
  // The old string is freed before the copy is made, so text must not point into it.
  free(*slot);
  *slot = gui_strdup(text);
}

}  // namespace

// The mapping is part of the preview and is lost with it. The error text is left for the caller to
// clear.
void gui_import_drop_preview(gui_conn* c) {
  FreePreview(&c->jobs.import);
  c->jobs.import.note[0] = 0;
}

void gui_jobs_clear(gui_conn* c) {
  FreePreview(&c->jobs.import);
  free(c->jobs.export_.query);
  c->jobs.export_.query = nullptr;
}

// The parsing options come from read, what the last preview was requested with, not from what is
// being edited now. Batch and keep are taken live, and without a target each getter gives 0 or
// empty text.
int gui_import_table(void) { return State() ? State()->read.table : 0; }
const char* gui_import_path(void) { return State() ? State()->read.path : ""; }
int gui_import_delimiter(void) { return State() ? State()->read.delimiter : 0; }
int gui_import_null(void) { return State() ? State()->read.null_mode : 0; }
const char* gui_import_null_text(void) { return State() ? State()->read.null_text : ""; }
int gui_import_header(void) { return State() ? State()->read.header : 0; }
int gui_import_batch(void) { return State() ? State()->batch : 0; }
int gui_import_keep(void) { return State() ? State()->keep : 0; }
int gui_import_fields(void) { return State() ? State()->fields : 0; }

int gui_import_map(int field) {
  gui_import_state* s = State();
  if (!s || !s->present || field < 0 || field >= s->fields) return -1;
  // Turns the stored select position into a table column: 3 becomes 2, and 0, the skip entry,
  // becomes -1, the same answer as for a field out of range.
  return s->map[field] - 1;
}

void gui_import_preview(int fields, int rows, int targets, int64_t total_bytes, const char* note,
                        const char* error) {
  gui_import_state* s = State();
  if (!s) return;
  FreePreview(s);
  gui_copy_text(s->note, sizeof(s->note), note ? note : "");
  gui_copy_text(s->error, sizeof(s->error), error ? error : "");
  s->total_bytes = total_bytes;
  // The old preview is already gone here, so on an error or without columns the dialog is left
  // with the note and the error alone.
  if (s->error[0] || fields <= 0 || targets <= 0) return;
  // Only the rows shown are kept; the counts come from the driver and are checked before use.
  if (rows < 0) rows = 0;
  if (rows > 5) rows = 5;
  s->names = static_cast<char**>(Block(fields, sizeof(char*)));
  s->map = static_cast<int32_t*>(Block(fields, sizeof(int32_t)));
  // Widened before the 1 is added, so the largest int cannot overflow.
  s->target_names =
      static_cast<const char**>(Block(static_cast<int64_t>(targets) + 1, sizeof(char*)));
  if (rows > 0)
    s->cells = static_cast<gui_import_cell_text*>(
        Block(static_cast<int64_t>(rows) * fields, sizeof(gui_import_cell_text)));
  // Missing cells are a failure only if there are rows; a file with none still gets names and a
  // mapping.
  if (!s->names || !s->map || !s->target_names || (rows > 0 && !s->cells)) {
    // No entry is filled yet and the counts are still 0, so freeing the arrays themselves is
    // enough.
    free(s->names);
    free(s->map);
    free(static_cast<void*>(s->target_names));
    free(s->cells);
    s->names = nullptr;
    s->map = nullptr;
    s->target_names = nullptr;
    s->cells = nullptr;
    gui_copy_text(s->error, sizeof(s->error), "The file has too many columns to preview.");
    return;
  }
  s->fields = fields;
  s->rows = rows;
  s->targets = targets;
  s->target_names[0] = gui_strdup("Skip (not imported)");
  // Empty text holds each place until gui_import_column names it.
  for (int t = 1; t <= targets; ++t) s->target_names[t] = gui_strdup("");
  s->present = 1;
}

void gui_import_name(int field, const char* name, int target) {
  gui_import_state* s = State();
  if (!s || !s->present || field < 0 || field >= s->fields) return;
  Replace(&s->names[field], name);
  // Stores the driver's match one higher to leave 0 for skip: target 2 of 5 becomes 3, while -1 or
  // 5 becomes 0.
  s->map[field] = target >= 0 && target < s->targets ? target + 1 : 0;
}

void gui_import_column(int target, const char* name) {
  gui_import_state* s = State();
  if (!s || !s->present || target < 0 || target >= s->targets) return;
  free(const_cast<char*>(s->target_names[target + 1]));
  s->target_names[target + 1] = gui_strdup(name);
}

void gui_import_cell(int row, int field, const char* text, int is_null) {
  gui_import_state* s = State();
  if (!s || !s->present || row < 0 || row >= s->rows || field < 0 || field >= s->fields) return;
  // The range check above also drops rows beyond the five kept, so the driver may send more.
  gui_import_cell_text& cell = s->cells[static_cast<int64_t>(row) * s->fields + field];
  Replace(&cell.text, text);
  cell.is_null = is_null != 0;
}

void gui_import_review(const char* sql, const char* message, const char* warning,
                       const char* phrase, const char* error) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_copy_text(c->jobs.import.error, sizeof(c->jobs.import.error), error ? error : "");
  // With an error no review opens, and the dialog shows the error instead.
  if (error && error[0]) return;
  gui_job_fill_review(c, sql, message, warning, phrase, GUI_REVIEW_IMPORT);
}

void gui_import_progress(int64_t inserted, int64_t committed, int64_t bytes, double seconds) {
  gui_import_state* s = State();
  if (!s) return;
  // The figures are running totals that replace the previous ones, not amounts to add.
  s->inserted = inserted;
  s->committed = committed;
  s->bytes = bytes;
  s->seconds = seconds;
}

void gui_import_finish(const char* message, int failed) {
  gui_import_state* s = State();
  if (!s) return;
  s->running = 0;
  s->finished = 1;
  s->failed = failed != 0;
  gui_copy_text(s->outcome, sizeof(s->outcome), message ? message : "");
}

void gui_import_started(gui_conn* c) {
  gui_import_state& s = c->jobs.import;
  s.running = 1;
  s.finished = s.failed = 0;
  s.inserted = s.committed = s.bytes = 0;
  s.seconds = 0;
  s.outcome[0] = 0;
}

void gui_import_request_preview(gui_conn* c) {
  gui_import_state& s = c->jobs.import;
  // Must precede the action: the driver reads its options from read and would otherwise parse with
  // the previous ones.
  s.read = s.edit;
  s.error[0] = 0;
  gui_post_action(GUI_ACTION_PREVIEW_IMPORT);
}

void gui_import_pick_path(gui_conn* c, const char* path) {
  gui_import_state& s = c->jobs.import;
  // Compared before the copy overwrites the old path; picking the same file again keeps its
  // preview and mapping.
  if (strcmp(s.edit.path, path) != 0) gui_import_drop_preview(c);
  gui_copy_text(s.edit.path, sizeof(s.edit.path), path);
  s.error[0] = 0;
}
