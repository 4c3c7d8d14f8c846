// "Import CSV into table": the settings with the preview and the mapping, then progress and the
// outcome.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_jobs.h"
#include "gui/transfer/job_widgets.h"
#include "gui/transfer/transfer.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_select.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Draws the CSV import dialog anew on each frame from the shown connection's import state. While
// no import runs or has just ended, the settings view edits the options, and ReRead compares them
// with those of the last read to ask for a new preview or drop a stale one. The footer then posts
// the review, and once the import has started the dialog shows progress and finally the outcome.
// The widgets write straight into the shared state, so the order of calls within a frame matters.
constexpr int kShownFields = 64;

// The position in each of these lists is the value stored in the import state, so entries cannot
// be reordered or inserted on their own. Settings relies on null_mode 4 being "Custom text",
// gui_import_open on batch 2 being "1,000 rows", and the texts on keep 1 being "keep committed
// batches".
const char* const kDelimiters[] = {"Comma ( , )", "Semicolon ( ; )", "Tab", "Pipe ( | )"};
const char* const kNulls[] = {"Empty field or \\N", "Only \\N", "Only an empty field",
                              "Never (empty is empty text)", "Custom text"};
const char* const kBatches[] = {"100 rows", "500 rows", "1,000 rows", "5,000 rows"};
const char* const kKeeps[] = {"Stop and roll back everything", "Stop, keep committed batches"};

hob_size Fixed(float v) { return hob_size{HOB_SIZE_FIXED, v}; }

void Select(hob_ctx* ctx, const char* name, const char* label, const char* const* options,
            int count, int32_t* value, float width) {
  hob_select_opts o{};
  o.label = label;
  o.width = Fixed(width);
  (void)hob_select(ctx, name, options, count, value, &o);
}

void RunningView(hob_ctx* ctx, gui_conn* c) {
  gui_import_state& s = c->jobs.import;
  char key[600], heading[640];
  const char* name = gui_job_table_key(c, s.read.table, key, sizeof(key));
  snprintf(heading, sizeof(heading), "Import CSV into %s", name[0] ? name : "table");
  hob_label(ctx, heading);
  if (s.running) {
    // An unknown or empty size gives 0 instead of a division by zero; 250 of 1,000 bytes gives
    // 0.25.
    float value =
        s.total_bytes >= 1 ? static_cast<float>(static_cast<double>(s.bytes) / s.total_bytes) : 0;
    hob_progress(ctx, value, nullptr);
    char bytes[32], total[32], line[160];
    gui_size_text(bytes, s.bytes);
    gui_size_text(total, s.total_bytes);
    snprintf(line, sizeof(line), "%lld rows inserted \xC2\xB7 %s of %s",
             static_cast<long long>(s.inserted), bytes, total);
    hob_label(ctx, line);
    // The first half second is too short for a steady rate, and bytes is the divisor of the
    // estimate below. With 2,000 rows and 1 MB of 4 MB done in 2 s, the line says 1000 rows/s and
    // about 6 s left (3 MB * 2 s / 1 MB).
    if (s.seconds > 0.5 && s.bytes > 0) {
      double rate = static_cast<double>(s.inserted) / s.seconds;
      double left = static_cast<double>(s.total_bytes - s.bytes) * s.seconds / s.bytes;
      snprintf(line, sizeof(line), "%.0f rows/s \xC2\xB7 about %.0f s left", rate,
               left < 0 ? 0 : left);
      gui_job_muted(ctx, line);
    }
    gui_job_muted(ctx, s.keep ? "Each batch commits as it finishes. Cancel keeps the batches "
                                "already committed and rolls back the current one."
                              : "Nothing is committed until the last batch. Cancel rolls back "
                                "every inserted row.");
  } else if (s.finished) {
    // A failure is told apart by what stayed in the table: with no committed rows it is "Nothing
    // imported", with some it is "Stopped".
    const char* title = !s.failed ? "Imported" : s.committed == 0 ? "Nothing imported" : "Stopped";
    gui_job_alert(ctx, title, s.outcome, s.failed ? 4 : 2);
  }
}

void Preview(hob_ctx* ctx, gui_import_state& s, bool low) {
  // The preview is cut at kShownFields columns to keep the table drawable. The heading below
  // spells out 64, so both have to change together.
  int fields = s.fields < kShownFields ? s.fields : kShownFields;
  int rows = s.rows < (low ? 3 : 5) ? s.rows : (low ? 3 : 5);
  char heading[96];
  snprintf(heading, sizeof(heading), "Preview \xC2\xB7 first %d rows%s", rows,
           s.fields > kShownFields ? " \xC2\xB7 first 64 columns" : "");
  hob_label(ctx, heading);
  std::vector<hob_table_col> cols(static_cast<size_t>(fields));
  for (int f = 0; f < fields; ++f) {
    cols[static_cast<size_t>(f)].title = s.names[f] ? s.names[f] : "";
    cols[static_cast<size_t>(f)].width = Fixed(130);
  }
  hob_scroll_opts box{};
  box.name = "import-preview-box";
  box.horizontal = 1;
  // Room for the rows plus the header row at 37 each, and 8 spare: 5 rows give 6 * 37 + 8 = 230.
  box.height = Fixed(static_cast<float>((rows + 1) * 37 + 8));
  hob_scroll_begin(ctx, &box);
  hob_table_opts t{};
  t.compact = 1;
  (void)hob_table_begin_cols(ctx, "import-preview", cols.data(), fields, &t);
  for (int r = 0; r < rows; ++r) {
    (void)hob_table_row(ctx, 0);
    for (int f = 0; f < fields; ++f) {
      // The stride is s.fields, the full count the block was allocated with, not the clipped
      // fields. With 100 columns row 1 starts at cell 100; a stride of 64 would show cells of row
      // 0 there.
      const gui_import_cell_text& cell = s.cells[static_cast<int64_t>(r) * s.fields + f];
      if (cell.is_null) {
        hob_table_cell_begin(ctx);  // the next cell call or the table's end closes it
        gui_job_muted(ctx, "NULL");
      } else {
        (void)hob_table_next_cell(ctx, cell.text ? cell.text : "");
      }
    }
  }
  hob_table_end(ctx);
  hob_scroll_end(ctx);
}

void Mapping(hob_ctx* ctx, gui_import_state& s, bool low) {
  hob_label(ctx, "Column mapping \xC2\xB7 CSV \xE2\x86\x92 table");
  hob_scroll_opts o{};
  o.name = "import-map";
  o.gap = 4;
  // Each mapping row counts as 40 high up to the cap: 3 fields take 120, while 10 fields would
  // need 400 and scroll inside 200, or 160 in a low window.
  float high = static_cast<float>(s.fields) * 40;
  float cap = low ? 160 : 200;
  o.height = Fixed(high < cap ? high : cap);
  hob_scroll_begin(ctx, &o);
  // Runs over all fields, not just the 64 previewed, because a column beyond the preview must
  // still be mappable.
  for (int f = 0; f < s.fields; ++f) {
    gui_job_row(ctx);
    hob_text_style st{};
    st.width = Fixed(240);
    (void)hob_text_styled(ctx, s.names[f] ? s.names[f] : "", &st);
    char name[32];
    // The field's index keeps the select names distinct, as all rows are drawn by the same code.
    snprintf(name, sizeof(name), "import-map-%d", f);
    // map already holds select positions, with 0 for the skip entry, so it is passed without
    // conversion and the list has targets + 1 entries. Choosing the third table column stores 3.
    hob_select_opts so{};
    so.width = Fixed(260);
    (void)hob_select(ctx, name, s.target_names, s.targets + 1, &s.map[f], &so);
    hob_close(ctx);
  }
  hob_scroll_end(ctx);
  gui_job_muted(ctx, s.edit.header
                         ? "Matched by name (case-insensitive). Table columns not mapped get their "
                           "defaults."
                         : "Matched by position. Table columns not mapped get their defaults.");
}

// Re-reads the file when an option of the last read changed, or drops the preview of another path.
void ReRead(gui_conn* c, uint32_t null_field, hob_ctx* ctx) {
  gui_import_state& s = c->jobs.import;
  // null_field is 0 when the custom text field is not drawn, which counts as not focused.
  bool focused = null_field && hob_focused_id(ctx) == null_field;
  bool left = s.null_text_focused && !focused;
  s.null_text_focused = focused;
  if (!s.present || c->busy) return;
  // A changed path only drops the preview, so typing a path does not start a read at each
  // character. With present now 0, later frames stop at the check above until "Read file" is
  // pressed.
  if (strcmp(s.edit.path, s.read.path) != 0) {
    gui_import_drop_preview(c);
    return;
  }
  // The comparison is with the options of the last request. gui_import_request_preview copies edit
  // over read, so one change leads to one request and not one per frame.
  bool changed = s.edit.table != s.read.table || s.edit.delimiter != s.read.delimiter ||
                 s.edit.header != s.read.header || s.edit.null_mode != s.read.null_mode;
  // The custom NULL text counts only in the frame its field loses focus, so the file is not read
  // again while the user is still typing.
  if (changed || (left && strcmp(s.edit.null_text, s.read.null_text) != 0))
    gui_import_request_preview(c);
}

void Settings(hob_ctx* ctx, gui_conn* c) {
  gui_import_state& s = c->jobs.import;
  float window = hob_viewport_size(ctx).y;
  bool low = window < 1000;
  hob_scroll_opts body{};
  body.name = "import-body";
  body.padding = 12;
  body.gap = 10;
  float high = s.present ? 760 : 330;
  // The wanted height is 760 with a preview and 330 without, but 250 of the window is left for the
  // rest of the dialog. In a 900 high window that makes 650 and 330.
  body.height = Fixed(high < window - 250 ? high : window - 250);
  hob_scroll_begin(ctx, &body);
  hob_push_disabled(ctx, c->busy);
  gui_job_row(ctx);
  // labels points into the strings of keys, so keys must have its final size before the pointers
  // are taken. Both are static, which keeps the texts alive after this function returns, and both
  // are refilled on each frame.
  static std::vector<std::string> keys;
  static std::vector<const char*> labels;
  keys.resize(static_cast<size_t>(c->explorer_table_count > 0 ? c->explorer_table_count : 0));
  labels.resize(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    char key[600];
    keys[i] = gui_job_table_key(c, static_cast<int>(i), key, sizeof(key));
    labels[i] = keys[i].c_str();
  }
  Select(ctx, "import-table", "Target table", labels.data(), static_cast<int>(labels.size()),
         &s.edit.table, 260);
  hob_text_field_opts f{};
  f.label = "CSV file";
  f.placeholder = "/path/to/file.csv";
  (void)hob_text_field(ctx, "import-path", s.edit.path, sizeof(s.edit.path), &f);
  // Kind 4 brings the answer back through gui_import_pick_path, or into this dialog's error.
  gui_browse_button(ctx, "Browse...##import", 4, s.edit.path);
  hob_button_opts read{};
  read.disabled = s.edit.path[0] == 0;
  if (hob_button(ctx, "Read file", &read)) gui_import_request_preview(c);
  hob_close(ctx);
  gui_job_row(ctx);
  Select(ctx, "import-delimiter", "Delimiter", kDelimiters, 4, &s.edit.delimiter, 170);
  Select(ctx, "import-null", "NULL is", kNulls, 5, &s.edit.null_mode, 230);
  // Stays 0 unless the custom text field is drawn in this frame, and ReRead depends on that.
  uint32_t null_field = 0;
  if (s.edit.null_mode == 4) {
    hob_text_field_opts n{};
    n.label = "NULL text";
    n.placeholder = "NULL";
    n.width = Fixed(140);
    null_field = hob_id(ctx, "import-null-text");
    (void)hob_text_field(ctx, "import-null-text", s.edit.null_text, sizeof(s.edit.null_text), &n);
    s.null_text_id = null_field;
  }
  // The checkbox works on a byte while the option is an int32_t, so it gets a copy that is written
  // back when it is toggled.
  uint8_t header = static_cast<uint8_t>(s.edit.header);
  if (hob_checkbox(ctx, "First row is header", &header, nullptr)) s.edit.header = header;
  hob_close(ctx);
  hob_pop_disabled(ctx);
  // Placed after the option widgets, so it sees this frame's edits, and before the preview is
  // drawn. It may free the preview, which is why s.present is tested again further down.
  ReRead(c, null_field, ctx);
  if (c->busy)
    gui_job_muted(ctx, "Reading the file and the table's columns...");
  else if (s.note[0])
    gui_job_muted(ctx, s.note);
  else if (!s.present && !s.error[0])
    gui_job_muted(ctx,
                  "Enter the CSV file's path and press Read file to preview it and map its "
                  "columns.");
  if (s.error[0]) gui_job_alert(ctx, "Cannot import", s.error, 4);
  if (s.present) {
    Preview(ctx, s, low);
    Mapping(ctx, s, low);
  }
  // Batch size and the bad row rule affect writing, not parsing, so they live outside edit and
  // read, and changing them keeps the preview.
  hob_push_disabled(ctx, c->busy);
  gui_job_row(ctx);
  Select(ctx, "import-batch", "Batch size", kBatches, 4, &s.batch, 170);
  Select(ctx, "import-keep", "On a bad row or cancel", kKeeps, 2, &s.keep, 300);
  hob_close(ctx);
  hob_pop_disabled(ctx);
  hob_text_style st{};
  st.color = HOB_TOKEN(HOB_COL_TEXT_SECONDARY);
  st.width = hob_size{HOB_SIZE_GROW, 1};
  (void)hob_text_styled(ctx,
                        s.keep ? "Commits after each batch: a failure or cancel leaves the "
                                 "earlier batches in the table and says how many."
                               : "One transaction: all rows or none. A bad row or a cancel rolls "
                                 "everything back.",
                        &st);
  hob_scroll_end(ctx);
}

void Footer(hob_ctx* ctx, gui_conn* c) {
  gui_import_state& s = c->jobs.import;
  uint8_t* open = &c->modal[GUI_MODAL_IMPORT];
  hob_modal_footer(ctx);
  if (s.running) {
    // This only asks for the cancel. The view stays on progress until gui_import_finish clears
    // running.
    if (hob_button(ctx, "Cancel import", nullptr)) gui_post_action(GUI_ACTION_CANCEL_REQUEST);
  } else if (s.finished) {
    // Clearing finished is enough to return to the settings; the preview and the mapping were not
    // freed and appear as before.
    if (hob_button(ctx, "Back to settings", nullptr)) s.finished = 0;
    hob_button_opts p{};
    p.variant = HOB_BUTTON_PRIMARY;
    if (hob_button(ctx, "Close##import", &p)) *open = 0;
  } else {
    if (hob_button(ctx, "Cancel##import", nullptr)) *open = 0;
    hob_button_opts p{};
    p.variant = HOB_BUTTON_PRIMARY;
    // The mapping exists only together with a preview, so there is nothing to review without one.
    p.disabled = c->busy || !s.present;
    if (hob_button(ctx, "Review import...", &p)) gui_post_action(GUI_ACTION_REVIEW_IMPORT);
  }
  hob_modal_footer_end(ctx);
}

}  // namespace

void gui_import_open(hob_ctx* ctx, gui_conn* c) {
  gui_import_state& s = c->jobs.import;
  c->return_focus = ctx ? hob_focused_id(ctx) : 0;
  // Tabs 1 to 8 lie between the first draft's tab 0 and the other drafts' tabs from 9 up; on them
  // the table of the results is proposed, elsewhere the one under the explorer's cursor.
  bool on_tab = c->active_tab >= 1 && c->active_tab <= 8;
  int table = on_tab ? c->results.catalog_table : c->explorer_cursor;
  bool valid = table >= 0 && table < c->explorer_table_count;
  // Another table makes the preview's column names and mapping wrong, so it is dropped. For the
  // same table it survives closing and reopening the dialog.
  if (valid && table != s.edit.table) {
    s.edit.table = table;
    gui_import_drop_preview(c);
  } else if (!valid && (s.edit.table < 0 || s.edit.table >= c->explorer_table_count)) {
    // Reached when no table is proposed and the remembered index no longer fits the list, for
    // instance index 7 after it shrank to 5 tables.
    s.edit.table = 0;
    gui_import_drop_preview(c);
  }
  // The defaults, a header row and 1,000 rows per batch, are set once per connection; later
  // openings keep the user's choices.
  if (!s.initialised) {
    s.initialised = 1;
    s.edit.header = 1;
    s.batch = 2;
  }
  s.finished = s.failed = 0;
  s.error[0] = s.outcome[0] = 0;
  c->modal[GUI_MODAL_IMPORT] = 1;
}

void gui_import_dialog(hob_ctx* ctx) {
  gui_conn* c = g_gui.shown;
  if (!c) return;
  uint8_t* open = &c->modal[GUI_MODAL_IMPORT];
  bool was_open = *open;
  if (!*open) return;
  // Taken once before drawing, so the modal's options, the choice of view and the forced reopening
  // below agree within a frame.
  bool running = c->jobs.import.running;
  hob_modal_opts o{};
  o.width = 900;
  o.no_dismiss = o.no_close_button = running;
  o.description =
      "Inserts new rows into an existing table. Native files only; the file is read, never "
      "changed. Nothing is written until you confirm.";
  if (hob_modal(ctx, "Import CSV into table", open, &o)) {
    if (running || c->jobs.import.finished)
      RunningView(ctx, c);
    else
      Settings(ctx, c);
    Footer(ctx, c);
    hob_modal_end(ctx);
  }
  // A running import keeps its dialog, whatever a widget did to the open flag in this frame.
  if (running) *open = 1;
  // Gives the focus back to the element that had it at opening; 0 means there was none to
  // remember.
  if (was_open && !*open && c->return_focus) hob_set_focus(ctx, c->return_focus);
}
