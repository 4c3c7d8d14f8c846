// The "Keyboard shortcuts" sheet: its fixed table, the filter test and the modal that shows it.
#include "gui/shell/shortcut_sheet.h"
#include <stdio.h>
#include <string.h>
#include "gui/gui_action_codes.h"
#include "gui/shell/commands_internal.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Shows a modal list of shortcuts that narrows as the user types, built from one fixed table whose
// order is its structure: a heading owns the rows after it up to the next heading. The dialog
// draws the filter field and then DrawList, which spreads the sections over one or two columns and
// asks SectionShown before DrawSection draws one. Drawing and counting both decide through
// gui_shortcut_row_matches, so they agree on the visible rows. The open flag, the filter text and
// the focus to return to are kept in the targeted connection.
const gui_sheet_row kRows[GUI_SHEET_ROWS] = {
    {"Essentials", nullptr, -1, 0},                                                 // 0
    {"Command palette: every action", "Ctrl P|Ctrl Shift P", -1, 0},                // 1
    {"Go to any table", nullptr, GUI_COMMAND_GO_TO_TABLE, 0},                       // 2
    {"Open a database connection", nullptr, GUI_COMMAND_OPEN_CONNECTION, 0},        // 3
    {"Run the selection or current statement", nullptr, GUI_COMMAND_RUN_QUERY, 0},  // 4
    {"Run all statements", nullptr, GUI_COMMAND_RUN_ALL, 0},                        // 5
    {"Cancel the running query", nullptr, GUI_COMMAND_CANCEL_QUERY, 0},             // 6
    {"Explain the query (never ANALYZE)", nullptr, GUI_COMMAND_EXPLAIN_QUERY, 0},   // 7
    {"Explain analyze: run the query once for real timings", nullptr, GUI_COMMAND_EXPLAIN_ANALYZE,
     0},                                                                                     // 8
    {"Resync: reread tables and cached views", nullptr, GUI_COMMAND_RESYNC_CONNECTION, 0},   // 9
    {"Leave a field, close a dialog, restore zoom", "Esc", -1, 0},                           // 10
    {"This sheet", nullptr, GUI_COMMAND_KEYBOARD_SHORTCUTS, 0},                              // 11
    {"Panels and tabs", nullptr, -1, 0},                                                     // 12
    {"Focus Explorer, SQL editor, Results, Inspector", "Ctrl 1–4", -1, 0},                   // 13
    {"Open the Agent sidebar", nullptr, GUI_COMMAND_OPEN_AGENT, 0},                          // 14
    {"Focus Results 2", nullptr, GUI_COMMAND_FOCUS_RESULTS2, 0},                             // 15
    {"Move to the neighboring panel", "Ctrl h/j/k/l", -1, 0},                                // 16
    {"Cycle the tabs of a panel", "Ctrl Tab", -1, 0},                                        // 17
    {"Zoom the active panel, or restore", nullptr, GUI_COMMAND_ZOOM_PANEL, 0},               // 18
    {"Close the draft, table tab or panel in focus", nullptr, GUI_COMMAND_CLOSE_ACTIVE, 0},  // 19
    {"Close the table tab", nullptr, GUI_COMMAND_CLOSE_TABLE_TAB, 0},                        // 20
    {"Show or hide the Explorer", nullptr, GUI_COMMAND_TOGGLE_EXPLORER, 0},                  // 21
    {"Go to connection tab 1-9", "Alt 1–9", -1, 0},                                          // 22
    {"Next, previous connection tab", "Alt PgDn|Alt PgUp", -1, 0},                           // 23
    {"Interface zoom: in, out, reset", "Ctrl =|Ctrl -|Ctrl 0", -1, 0},                       // 24
    {"Explorer", nullptr, -1, 0},                                                            // 25
    {"Move down, up", "j|k", -1, 0},                                                         // 26
    {"First, last", "gg|G", -1, 0},                                                          // 27
    {"Half a page down, up", "Ctrl d|Ctrl u", -1, 0},                                        // 28
    {"Expand a schema, group or table's columns", "l|Right", -1, 0},                         // 29
    {"Collapse", "h|Left", -1, 0},                                                           // 30
    {"Filter tables", nullptr, GUI_COMMAND_FILTER_TABLES, 0},                                // 31
    {"Open the table in the active Results", "Enter", -1, 0},                                // 32
    {"Open in Results or Results 2, side by side", "Right-click", -1, 0},                    // 33
    {"Show a function, trigger or sequence below the tree", "Enter", -1, 0},                 // 34
    {"Copy the shown definition", "y|Ctrl C", -1, 0},                                        // 35
    {"Editing rows (Writing mode)", nullptr, -1, 0},                                         // 36
    {"Edit the cell", "F2|Double-click", -1, 0},                                             // 37
    {"Set the cell to NULL", "Delete", -1, 0},                                               // 38
    {"Undo the last change", "Ctrl Z", -1, 0},                                               // 39
    {"Add a row (DEFAULT until typed)", nullptr, GUI_COMMAND_ADD_ROW, 0},                    // 40
    {"Delete or unmark the selected rows", nullptr, GUI_COMMAND_DELETE_ROWS, 0},             // 41
    {"Changes stay pending until Review & commit.", "", -1, 0},                              // 42
    {"Command palette and Agent", nullptr, -1, 0},                                           // 43
    {"Select in the palette", "Ctrl j|Ctrl k|Arrows", -1, 0},                                // 44
    {"Run the selected action, or ask the Agent", "Enter", -1, 0},                           // 45
    {"Results and Inspector", nullptr, -1, 1},                                               // 46
    {"Move by column and row", "h|j|k|l", -1, 0},                                            // 47
    {"First, last column", "0|$", -1, 0},                                                    // 48
    {"First, last row", "gg|G", -1, 0},                                                      // 49
    {"Page down, up", "Ctrl d|Ctrl u", -1, 0},                                               // 50
    {"Extend the selection to a rectangle", "Shift Arrows|Shift Click", -1, 0},              // 51
    {"Select a range with Vim motions; Esc collapses it", "v", -1, 0},                       // 52
    {"Copy the selection as TSV", nullptr, GUI_COMMAND_COPY_SELECTION_TSV, 0},               // 53
    {"Copy as CSV, JSON, Markdown or INSERT; auto-fit", "Right-click", -1, 0},               // 54
    {"Sort by the column: ascending, descending", "s|Shift S", -1, 0},                       // 55
    {"Next view: Data, Columns, Indexes, Keys, DDL", "t", -1, 0},                            // 56
    {"Refresh", "r|F5", -1, 0},                                                              // 57
    {"Find in the loaded cells (never filters or runs SQL)", nullptr, GUI_COMMAND_FIND_IN_RESULTS,
     0},                                                                                    // 58
    {"Next, previous match", "n|N", -1, 0},                                                 // 59
    {"Open the selected foreign key's table, or inspect", "Enter", -1, 0},                  // 60
    {"Inspector: open the field in Cell; back to the grid", "Enter|Esc", -1, 0},            // 61
    {"Read the row a key cell refers to", nullptr, GUI_COMMAND_INSPECT_REFERENCED_ROW, 0},  // 62
    {"Filter the table to the selected value", nullptr, GUI_COMMAND_FILTER_EQUALS, 0},      // 63
    {"Next, previous page of the table", "Alt Right|Alt Left", -1, 0},                      // 64
    {"Keep, exclude the value in loaded rows", "f|Shift F", -1, 0},                         // 65
    {"Clear the loaded-row filters", nullptr, GUI_COMMAND_CLEAR_LOADED_FILTERS, 0},         // 66
    {"Draft a WHERE or DISTINCT query (never runs it)", "q|d", -1, 0},                      // 67
    {"SQL editor", nullptr, -1, 0},                                                         // 68
    {"New draft", nullptr, GUI_COMMAND_NEW_DRAFT, 0},                                       // 69
    {"Search the query history", nullptr, GUI_COMMAND_SEARCH_HISTORY, 0},                   // 70
    {"Open a SQL file in a new draft", nullptr, GUI_COMMAND_OPEN_SQL_FILE, 0},              // 71
    {"Save the draft as a file", nullptr, GUI_COMMAND_SAVE_DRAFT, 0},                       // 72
    {"Complete SQL", nullptr, GUI_COMMAND_COMPLETE_SQL, 0},                                 // 73
    {"Accept the completion", "Tab|Enter", -1, 0},                                          // 74
    {"Format the draft (whitespace only, never runs it)", nullptr, GUI_COMMAND_FORMAT_SQL,
     0},                                                                           // 75
    {"Comment or uncomment lines", nullptr, GUI_COMMAND_TOGGLE_LINE_COMMENT, 0},   // 76
    {"Duplicate the selection or line", nullptr, GUI_COMMAND_DUPLICATE_LINES, 0},  // 77
    {"Move lines up, down", "Alt Up|Alt Down", -1, 0},                             // 78
    {"Find", nullptr, GUI_COMMAND_FIND_IN_DRAFT, 0},                               // 79
    {"Replace (Ctrl H: Vim mode off)", "Ctrl Alt F|Ctrl H", -1, 0},                // 80
    {"Go to line", "Ctrl G", -1, 0},                                               // 81
    {"Undo, redo", "Ctrl Z|Ctrl Y", -1, 0},                                        // 82
    {"The band beside the text marks what Ctrl+Enter runs.", "", -1, 0},           // 83
    {"SQL editor in Vim mode", nullptr, -1, 0},                                    // 84
    {"Move by character and line", "h|j|k|l", -1, 0},                              // 85
    {"Next, previous word", "w|b", -1, 0},                                         // 86
    {"Start, end of the line", "0|$", -1, 0},                                      // 87
    {"First, last line", "gg|G", -1, 0},                                           // 88
    {"Half a page down, up", "Ctrl d|Ctrl u", -1, 0},                              // 89
    {"Find; next, previous match", "/|n|N", -1, 0},                                // 90
    {"Enter INSERT", "i|a|I|A", -1, 0},                                            // 91
    {"Back to NORMAL", "Esc", -1, 0},                                              // 92
    {"Navigation only: no operators, counts, macros or registers.", "", -1, 0},    // 93
};

// Three kinds of row are told apart by keys and command. Null keys with a negative command make a
// heading, null keys with a command id borrow that command's shortcut, and keys of zero length
// make a note. The table needs exactly GUI_SHEET_ROWS entries: missing ones would be zeroed, and
// with command 0 they would pass for ordinary rows with a null text.
bool IsHeading(const gui_sheet_row& r) { return !r.keys && r.command < 0; }

// Keys of a row: its own, else its command's shortcut text, with " / " turned into "|".
void RowKeys(const gui_sheet_row& r, char out[96]) {
  const char* k = r.keys;
  if (!k && r.command >= 0) {
    const gui_command_info* info = gui_command_get(r.command);
    // An unknown command, or one without a shortcut, ends up as an empty string, and the row is
    // then drawn without keys.
    k = info ? info->shortcut : nullptr;
  }
  gui_copy_text(out, 96, k ? k : "");
  // DrawSection splits at "|" only, so "F5 / Ctrl R" becomes "F5|Ctrl R". The p[3] test leaves a
  // separator at the very end alone, as no key follows it.
  for (char* p = strstr(out, " / "); p && p[3]; p = strstr(p, " / ")) {
    *p = '|';
    // Closes the two bytes left over from the three-byte separator; the + 1 moves the terminator
    // along.
    memmove(p + 1, p + 3, strlen(p + 3) + 1);
  }
}

// Walks up from the row to the nearest heading. A heading finds itself, and a row above the first
// heading would get an empty string.
const char* HeadingOf(int row) {
  for (int i = row; i >= 0; --i)
    if (IsHeading(kRows[i])) return kRows[i].text;
  return "";
}

// Draws the heading, a one-unit rule and the matching rows. It does not check whether any row
// matches, so SectionShown has to be asked first or a heading could stand alone.
void DrawSection(hob_ctx* ctx, int heading, const char* filter) {
  hob_text_str(ctx, kRows[heading].text, HOB_FONT_MEDIUM, 12, hob_theme_color(ctx, 6), 0);
  hob_box_desc sep{};
  sep.width = hob_size{HOB_SIZE_GROW, 1};
  sep.height = hob_size{HOB_SIZE_FIXED, 1};
  sep.background = hob_theme_color(ctx, 8);
  (void)hob_box_begin(ctx, &sep);
  hob_close(ctx);
  for (int i = heading + 1; i < GUI_SHEET_ROWS && !IsHeading(kRows[i]); ++i) {
    // Passing the heading's text spares the match test its walk back up the table for each row.
    if (!gui_shortcut_row_matches(i, kRows[heading].text, filter)) continue;
    const gui_sheet_row& r = kRows[i];
    // A note is a plain sentence: it gets another color and no key column.
    bool note = r.keys && !*r.keys;
    hob_box_desc line{};
    line.width = hob_size{HOB_SIZE_GROW, 1};
    line.gap = 8;
    (void)hob_row_begin(ctx, &line);
    hob_text_str(ctx, r.text, HOB_FONT_REGULAR, 13, hob_theme_color(ctx, note ? 7 : 5), 0);
    if (note) {
      // The row box is already open, so it must be closed here too before the loop moves on.
      hob_close(ctx);
      continue;
    }
    char keys[96];
    RowKeys(r, keys);
    for (char* alt = keys; *alt;) {
      char* bar = strchr(alt, '|');
      // Each alternative is drawn as its own text. For "Ctrl Z|Ctrl Y" the first pass draws 6
      // bytes and steps over 7, and the second finds no bar and stops at the terminator.
      int len = bar ? static_cast<int>(bar - alt) : static_cast<int>(strlen(alt));
      hob_text(ctx, alt, len, HOB_FONT_MONO, 12, hob_theme_color(ctx, 6), 0);
      alt += len + (bar ? 1 : 0);
    }
    hob_close(ctx);
  }
}

// Uses the same range and the same test as DrawSection, so a section is shown exactly when at
// least one of its rows will be drawn.
bool SectionShown(int heading, const char* filter) {
  for (int i = heading + 1; i < GUI_SHEET_ROWS && !IsHeading(kRows[i]); ++i)
    if (gui_shortcut_row_matches(i, kRows[heading].text, filter)) return true;
  return false;
}

// Sections go to the column named by the running sum of the headings' column breaks.
void DrawList(hob_ctx* ctx, const char* filter, int columns) {
  // Leaves 250 units of the viewport height for the rest of the dialog and keeps the list between
  // 200 and 580: a viewport 700 high gives 450, one 400 high gives 200.
  float vh = hob_viewport_size(ctx).y - 250.0f;
  hob_scroll_opts so{};
  so.name = "help-list";
  so.width = hob_size{HOB_SIZE_GROW, 1};
  so.height = hob_size{HOB_SIZE_FIXED, vh < 200 ? 200 : vh > 580 ? 580 : vh};
  (void)hob_scroll_begin(ctx, &so);
  hob_box_desc row{};
  row.width = hob_size{HOB_SIZE_GROW, 1};
  row.gap = 24;
  (void)hob_row_begin(ctx, &row);
  // Set across all columns, so the message for an empty result appears once, below the columns.
  bool any = false;
  for (int col = 0; col < columns; ++col) {
    hob_box_desc cd{};
    cd.width = hob_size{HOB_SIZE_GROW, 1};
    cd.gap = 14;
    (void)hob_column_begin(ctx, &cd);
    // Restarted for each column, because every pass walks the whole table and picks out its own
    // sections.
    int sum = 0;
    for (int i = 0; i < GUI_SHEET_ROWS; ++i) {
      if (!IsHeading(kRows[i])) continue;
      // Added before the comparison, so a heading with a break is itself the first section of the
      // new column.
      sum += kRows[i].column_break;
      // The one break is at "Results and Inspector": the five sections before it have sum 0 and go
      // left, it and the two after it have sum 1 and go right. A second break would give sum 2,
      // which neither column draws. With a single column the sum is ignored and table order holds.
      if ((columns == 2 && sum != col) || !SectionShown(i, filter)) continue;
      hob_box_desc sd{};
      sd.gap = 4;
      (void)hob_column_begin(ctx, &sd);
      DrawSection(ctx, i, filter);
      hob_close(ctx);
      any = true;
    }
    hob_close(ctx);
  }
  hob_close(ctx);
  if (!any)
    hob_text_str(ctx, "No shortcut matches. The command palette (Ctrl+P) lists every action.",
                 HOB_FONT_REGULAR, 13, hob_theme_color(ctx, 7), 1);
  hob_scroll_end(ctx);
}

}  // namespace

// Returns a pointer into the constant table, or null for a row out of range, so callers can test
// the result to find the end.
const gui_sheet_row* gui_sheet_row_get(int row) {
  return row >= 0 && row < GUI_SHEET_ROWS ? &kRows[row] : nullptr;
}

// A row matches when the filter fits its text, its keys or its section's heading, so typing a
// section's name brings up all of its rows. A null heading is looked up from the table, and an
// empty filter matches every valid row.
int gui_shortcut_row_matches(int row, const char* heading, const char* filter) {
  if (row < 0 || row >= GUI_SHEET_ROWS) return 0;
  if (!filter || !*filter) return 1;
  char keys[96];
  // Resolved as for drawing, so a command's shortcut can be found even though the table row does
  // not hold it.
  RowKeys(kRows[row], keys);
  return hob_fuzzy_match(kRows[row].text, filter) >= 0 ||
         (keys[0] && hob_fuzzy_match(keys, filter) >= 0) ||
         hob_fuzzy_match(heading ? heading : HeadingOf(row), filter) >= 0;
}

// Below 1000 the sheet keeps 64 units free, otherwise it is 920 wide. A viewport of 800 gives 736
// and one column, while 824 gives 760, the least width for two. Either output may be null.
void gui_shortcut_sheet_layout(float viewport_w, float* width, int* columns) {
  float w = viewport_w < 1000.0f ? viewport_w - 64.0f : 920.0f;
  if (width) *width = w;
  if (columns) *columns = w >= 760.0f ? 2 : 1;
}

// Returns the number of matching rows, headings left out and notes included, even when it exceeds
// cap; only the first cap indices are stored. A cap of 0 therefore just counts and never touches
// out_rows.
int gui_shortcut_shown_rows(const char* filter, int* out_rows, int cap) {
  int n = 0;
  for (int i = 0; i < GUI_SHEET_ROWS; ++i) {
    if (IsHeading(kRows[i]) || !gui_shortcut_row_matches(i, HeadingOf(i), filter)) continue;
    if (n < cap) out_rows[n] = i;
    ++n;
  }
  return n;
}

int gui_shortcuts_open(void) { return g_gui.target && g_gui.target->modal[GUI_MODAL_SHORTCUTS]; }

void gui_shortcuts_dialog(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  // Passing this test means the sheet was open when the draw began, which the focus step at the
  // end relies on.
  if (!ctx || !c || !c->modal[GUI_MODAL_SHORTCUTS]) return;
  float width = 0;
  int columns = 1;
  gui_shortcut_sheet_layout(hob_viewport_size(ctx).x, &width, &columns);
  hob_modal_opts opts{};
  opts.description = "Type to filter. Every action is also in the command palette (Ctrl+P).";
  opts.width = width;
  if (hob_modal(ctx, "Keyboard shortcuts", &c->modal[GUI_MODAL_SHORTCUTS], &opts)) {
    hob_text_field_opts fo{};
    fo.placeholder = "Filter by action or key: copy, sort, Shift...";
    // The field's result holds its flags; the id to focus is the one it was built with.
    (void)hob_text_field(ctx, "help-search", c->shortcut_filter,
                         static_cast<int32_t>(sizeof(c->shortcut_filter)), &fo);
    if (c->shortcut_focus_request) {
      // hob_last_id has to be read straight after the field, before another widget is built and
      // takes its place.
      hob_set_focus(ctx, hob_last_id(ctx));
      // The request is used up once; left set, it would pull the focus back into the filter on
      // every draw.
      c->shortcut_focus_request = 0;
    }
    DrawList(ctx, c->shortcut_filter, columns);
    hob_modal_footer(ctx);
    // Clears the flag only, so the footer and the modal are still ended properly in this draw.
    if (hob_button(ctx, "Close##keys", nullptr)) c->modal[GUI_MODAL_SHORTCUTS] = 0;
    hob_modal_footer_end(ctx);
    hob_modal_end(ctx);
  }
  // The sheet was open on entry, so a cleared flag means it closed during this draw, through the
  // button or the pointer given to hob_modal. The next draw returns early, so the focus is handed
  // back once; a saved id of 0 leaves it alone.
  if (!c->modal[GUI_MODAL_SHORTCUTS] && c->return_focus) hob_set_focus(ctx, c->return_focus);
}
