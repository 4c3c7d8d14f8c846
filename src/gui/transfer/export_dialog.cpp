// The export dialog: what each of the four kinds writes and does not write, the format, the new
// file's path, progress and the outcome.
#include <stdio.h>
#include <string.h>

#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_jobs.h"
#include "gui/gui_results.h"
#include "gui/transfer/job_widgets.h"
#include "gui/transfer/transfer.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_select.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Draws the export modal for the shown connection and posts the chosen export as an action; no
// file is written here. The state in jobs.export_ is prepared by the functions that open the
// dialog and updated by progress and finish reports. Its kind, 0 visible rows, 1 full query, 2
// single value, 3 table, picks the title, texts, height and action code. gui_export_dialog works
// out the value mode once per frame and hands it to Body, Settings and Footer, so the explanation,
// the limits and the button agree.
constexpr size_t kShownQuery = 16384;  // longer drafts are described by their size

// Indexed by kind, so the order must match the cases in Body.
const char* const kTitles[4] = {"Export visible loaded Data", "Execute and export full query",
                                "Save full value", "Export table"};
// Indexed by format. The order must match the names gui_export_format returns (csv, json, insert,
// xlsx), or the user would pick one format and get another.
const char* const kFormats[4] = {"CSV", "Typed JSON (lossless)", "SQL INSERT", "Excel (.xlsx)"};
const char* const kPlaceholders[4] = {"/path/to/new-export.csv", "/path/to/new-export.json",
                                      "/path/to/new-export.sql", "/path/to/new-export.xlsx"};

hob_size Fixed(float v) { return hob_size{HOB_SIZE_FIXED, v}; }

// How a value export reaches its cell: 0 as retained, 1 fetched again by the primary key,
// 2 not at all (a clipped cell of a query result).
int ValueMode(const gui_conn* c) {
  const gui_cell* cell = gui_selected_cell();
  // No selected cell counts as 0 as well, so neither the fetch text nor the clipped-cell alert
  // appears.
  if (!cell || !cell->truncated) return 0;
  return c->results.table[0] ? 1 : 2;
}

void SqlBlock(hob_ctx* ctx, const char* name, const char* text, float height) {
  // The text area takes a writable buffer, so the const text is copied first. The buffer is static
  // and shared: a second block in the same frame would overwrite the first one's text, and Body
  // draws at most one.
  static char scratch[kShownQuery + 1];
  gui_copy_text(scratch, sizeof(scratch), text);
  hob_text_field_opts o{};
  o.read_only = 1;
  o.height = height;
  (void)hob_text_area(ctx, name, scratch, sizeof(scratch), &o);
}

void Body(hob_ctx* ctx, gui_conn* c, int mode) {
  gui_export_state& e = c->jobs.export_;
  char line[1400];
  switch (e.kind) {
    case 0:
      snprintf(line, sizeof(line),
               "%d visible loaded rows, all Data columns, current sort/filter order. Not a full "
               "database export.",
               gui_visible_count());
      hob_label(ctx, line);
      gui_job_muted(ctx,
                    "No SQL runs. Clipped cells refuse the entire file. CSV carries no "
                    "completeness metadata.");
      // Any one of the three signs is enough to warn: a result marked incomplete, more rows to
      // fetch, or a message on the connection.
      if (c->results.incomplete || c->results.can_fetch_more || c->message[0])
        gui_job_alert(ctx, "Incomplete source preview",
                      "Only visible retained rows can be exported, not unloaded rows or missing "
                      "values. A new full query is a separate action.",
                      3);
      break;
    case 1: {
      gui_job_alert(ctx, "Explicit NEW execution",
                    "Runs the SQL below, not the table preview or loaded-row filters. A new "
                    "database read may differ from cached results. Does not replace the grid.",
                    3);
      size_t n = e.query ? strlen(e.query) : 0;
      // A draft of exactly 16384 bytes still fits scratch with its terminator and is shown whole.
      // One byte more and only its size is given, so a cut-off query never passes for the full
      // one.
      if (n > kShownQuery) {
        snprintf(line, sizeof(line), "The whole draft: %zu bytes of SQL, in the SQL editor.", n);
        hob_label(ctx, line);
      } else {
        SqlBlock(ctx, "export-query", e.query ? e.query : "", 140);
      }
      break;
    }
    case 2:
      gui_job_muted(ctx, mode == 1 ? "Explicitly fetch by the table's primary key, then save raw "
                                     "bytes. This is a NEW read; row/key reuse or external edits "
                                     "may change the value."
                                   : "Save the complete retained cell as raw bytes, not escaped "
                                     "display text. No SQL runs. Text/JSON retain their original "
                                     "encoding; blobs stay binary.");
      if (mode == 2)
        gui_job_alert(ctx, "Cannot identify this clipped SQL cell safely",
                      "No query will be replayed. Write an explicit single-value SELECT in the "
                      "scratchpad and use Execute and export full query.",
                      3);
      else if (mode == 1)
        gui_job_muted(ctx,
                      "No primary key, missing/clipped/NULL keys, or a deleted row are "
                      "explicit errors; no guessed row offsets.");
      break;
    default:
      snprintf(line, sizeof(line),
               "Every row of %s%s, read fresh on the read-only connection. Not limited to loaded "
               "pages.",
               e.quoted, e.filter[0] ? " matching the tab's WHERE" : "");
      hob_label(ctx, line);
      SqlBlock(ctx, "export-where", e.filter, 100);
      // A negative order_column means the tab has no sort. gui_export_table_open stores sort_col -
      // 1, so sort_col 0 becomes -1 and sort_col 3 becomes column 2.
      gui_job_muted(
          ctx, e.order_column < 0 ? "Order: primary key (unordered when the table has none). Local "
                                    "Keep/Exclude filters and hidden columns do not apply."
               : e.descending ? "Order: the tab's sort column descending, then primary key. Local "
                                "Keep/Exclude filters and hidden columns do not apply."
                              : "Order: the tab's sort column ascending, then primary key. Local "
                                "Keep/Exclude filters and hidden columns do not apply.");
  }
}

const char* FormatNote(const gui_conn* c) {
  const gui_export_state& e = c->jobs.export_;
  if (e.format == 3)
    return "XLSX: headers, NULL = empty cell, binary/invalid UTF-8/CR+LF pairs = base64:. "
           "Integers and numbers of up to 15 significant digits are real number cells; "
           "everything else stays text, so no value changes and no cell can run a formula "
           "(values starting with = + - @ included). Dates and times stay text as the database "
           "sent them. Up to 1,048,575 data rows per sheet; longer exports continue on Data 2, "
           "Data 3... A cell over 32,767 characters stops the export with a clear error.";
  if (e.format == 2) {
    // Says whether the INSERT text can name a real table. Kind 3 always can, and kind 0 can on
    // tabs 1 to 8; a full query, or visible rows on tab 0, gets the table_name wording instead.
    bool named = e.kind == 3 || (e.kind == 0 && c->active_tab >= 1 && c->active_tab <= 8);
    return named ? "SQL INSERT: one statement per row into the table as named in the catalog, "
                   "literals and quoting for this engine."
                 : "SQL INSERT: one statement per row into table_name (replace it), literals "
                   "and quoting for this engine.";
  }
  if (e.format == 1)
    return "Typed JSON: one JSON document with the columns (name, database type, nullable) and "
           "each row as an array of cells: null for NULL, else the value's kind and its exact "
           "text (binary and invalid UTF-8 as base64), so every value reads back as it was. It "
           "also says whether the source was complete.";
  // Also the answer for a format outside 1 to 3, in line with gui_export_format, which falls back
  // to "csv".
  return "CSV: headers, raw text, NULL = \\N unquoted (only that form); an empty text is written "
         "\"\" and a text \\N as \"\\N\", quoted, so both read back as text; binary/invalid "
         "UTF-8 = base64:. A text that begins with base64: is ambiguous; use JSON for lossless "
         "types. Numbers stay exact strings in JSON.";
}

// Kind 2 reaches the last return, where mode 1 is the case that runs a query and so has a timeout.
// Mode 2 gets the same text as mode 0.
const char* Limits(int kind, int mode) {
  if (kind == 1 || kind == 3)
    return "30-minute export deadline (Cancel stops it any time) / 8 MiB per cell / 16 MiB per "
           "row / 1 GiB file. Preview guards stay unchanged.";
  if (kind == 0) return "16 MiB per row / 1 GiB file. No SQL runs.";
  return mode == 1 ? "The connection's query timeout / 8 MiB per value."
                   : "8 MiB per value. No SQL runs.";
}

const char* ActionLabel(int kind, int mode) {
  if (kind == 3) return "Export";
  if (kind == 1) return "Execute + export";
  if (kind == 2 && mode == 1) return "Fetch + save";
  return "Save";
}

void Settings(hob_ctx* ctx, gui_conn* c, int mode) {
  gui_export_state& e = c->jobs.export_;
  // A saved export stays locked with its path on view. Opening the dialog again clears saved and
  // unlocks the form.
  bool locked = c->busy || e.saved;
  // A single value is written as raw bytes, so it has no format to choose.
  if (e.kind != 2) {
    hob_select_opts so{};
    so.label = "Format";
    so.disabled = locked;
    so.width = Fixed(260);
    (void)hob_select(ctx, "export-format", kFormats, 4, &e.format, &so);
    hob_text_style st{};
    st.color = HOB_TOKEN(HOB_COL_TEXT_SECONDARY);
    st.width = hob_size{HOB_SIZE_GROW, 1};
    (void)hob_text_styled(ctx, FormatNote(c), &st);
  }
  gui_job_muted(ctx, Limits(e.kind, mode));
  hob_push_disabled(ctx, locked);
  gui_job_row(ctx);
  hob_text_field_opts f{};
  f.label = "New output filename";
  // The mask keeps the index within the four placeholders even for a format out of range: 5 would
  // read entry 1.
  f.placeholder = e.kind == 2 ? "/path/to/new-value.bin" : kPlaceholders[e.format & 3];
  (void)hob_text_field(ctx, "export-path", e.path, sizeof(e.path), &f);
  gui_browse_button(ctx, "Browse...##export", 5, e.path);
  hob_close(ctx);
  hob_pop_disabled(ctx);
  // Kinds 1 and 3 are the ones that show running counts; for the other two a busy connection just
  // locks the form.
  if (c->busy && (e.kind == 1 || e.kind == 3)) {
    char size[32], line[160];
    gui_size_text(size, e.bytes);
    snprintf(line, sizeof(line), "Exporting: %lld rows \xC2\xB7 %s written \xC2\xB7 %.0f s",
             static_cast<long long>(e.rows), size, e.seconds);
    hob_label(ctx, line);
  }
  if (e.outcome[0])
    gui_job_alert(ctx, e.failed ? "Not saved" : "Saved", e.outcome, e.failed ? 4 : 2);
}

void Footer(hob_ctx* ctx, gui_conn* c, int mode) {
  gui_export_state& e = c->jobs.export_;
  hob_modal_footer(ctx);
  // While the connection is busy, Cancel takes the place of Close, and no_dismiss is set from the
  // same flag. Cancelling only posts a request; the dialog stays open for the outcome.
  if (c->busy) {
    if (hob_button(ctx, "Cancel operation", nullptr)) gui_post_action(GUI_ACTION_CANCEL_REQUEST);
  } else if (hob_button(ctx, "Close##export", nullptr)) {
    c->modal[GUI_MODAL_EXPORT] = 0;
  }
  // After a successful save the action button is gone, so the same export cannot be started twice
  // from one opening. After a failure it remains for another try.
  if (!e.saved) {
    hob_button_opts p{};
    p.variant = HOB_BUTTON_PRIMARY;
    // Mode 2 blocks the button whatever the path, since the clipped cell can be neither saved
    // whole nor fetched again.
    p.disabled = c->busy || !e.path[0] || mode == 2;
    if (hob_button(ctx, ActionLabel(e.kind, mode), &p)) {
      // Clears the last attempt's outcome and counters, so a retry does not start out showing old
      // numbers or the old alert.
      e.outcome[0] = 0;
      e.failed = e.finished = 0;
      e.rows = e.bytes = 0;
      e.seconds = 0;
      // The four export action codes must be consecutive and in kind order: kind 0 posts
      // GUI_ACTION_EXPORT_LOADED itself, kind 3 the code three above it.
      gui_post_action(GUI_ACTION_EXPORT_LOADED + e.kind);
    }
  }
  hob_modal_footer_end(ctx);
}

}  // namespace

void gui_export_dialog(hob_ctx* ctx) {
  gui_conn* c = g_gui.shown;
  if (!c) return;
  uint8_t* open = &c->modal[GUI_MODAL_EXPORT];
  bool was_open = *open;
  if (!*open) return;
  gui_export_state& e = c->jobs.export_;
  // Must come before the title and height lookups, which index four-entry arrays with kind.
  if (e.kind < 0 || e.kind > 3) e.kind = 0;
  int mode = e.kind == 2 ? ValueMode(c) : 0;
  hob_modal_opts o{};
  o.width = 720;
  o.no_dismiss = c->busy;
  o.description =
      "Native files only. Enter a NEW filename; existing files are never "
      "overwritten. Failed/cancelled output is discarded.";
  if (hob_modal(ctx, kTitles[e.kind], open, &o)) {
    static const float kHeights[4] = {420, 520, 330, 520};
    float window = hob_viewport_size(ctx).y - 250;
    hob_scroll_opts body{};
    body.name = "export-body";
    body.padding = 16;
    body.gap = 10;
    // Takes the smaller of the kind's own height and the viewport less 250. With a viewport of 700
    // the limit is 450: kind 1 shrinks from 520 to 450, kind 0 keeps its 420.
    body.height = Fixed(kHeights[e.kind] < window ? kHeights[e.kind] : window);
    hob_scroll_begin(ctx, &body);
    Body(ctx, c, mode);
    Settings(ctx, c, mode);
    hob_scroll_end(ctx);
    // The outcome alert is the last thing in the body and may be out of view. gui_export_finish
    // sets finished and clears scrolled, so this jumps down once per result and then leaves
    // scrolling to the user.
    if (e.finished && !e.scrolled) {
      e.scrolled = 1;
      hob_scroll_set_y(ctx, "export-body", 1e9f);
    }
    Footer(ctx, c, mode);
    hob_modal_end(ctx);
  }
  // Runs on the frame in which the dialog closes, by its button or by hob_modal; later frames
  // return before reaching it.
  if (was_open && !*open && c->return_focus) hob_set_focus(ctx, c->return_focus);
}
