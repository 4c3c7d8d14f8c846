// The Inspector panel: the selected row's fields (Row mode, editable in place) or the selected
// cell in full (Cell mode: escaped text or indented JSON formatted by the driver).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/gui_edits.h"
#include "gui/gui_shell.h"
#include "gui/results/results.h"
#include "hob/dock/hob_dock.h"
#include "hob/editor/hob_editor.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Shared by the row boxes, the virtual list and the scroll offset in RowMode. If they differed,
// the list would draw the wrong rows and scroll to the wrong place.
constexpr float kFieldHeight = 30;
constexpr double kDoubleClick = 0.4;
constexpr const char* kPencil = "\xEE\x87\xB9";  // U+E1F9
constexpr const char* kPlus = "\xEE\x84\xBD";    // U+E13D
constexpr const char* kTrash = "\xEE\x86\x8E";   // U+E18E
constexpr const char* kSearch = "\xEE\x85\x91";  // U+E151
constexpr const char* kCancel = "\xEE\x86\xB2";  // U+E1B2
constexpr const char* kSave = "\xEE\x82\xB2";    // U+E0B2
constexpr const char* kTooLong = "Too long to edit here. Use the SQL scratchpad.";

// One formatted text and the identity of the value it was made from. The dataset, view, row,
// column and pending text must all agree before the text may be shown; view is compared with
// results_current, not with the Data or Columns choice. The struct owns both heap strings.
struct JsonCache {
  char* text;  // heap, null when none
  char error[192];
  uint8_t waiting, raw;  // raw: the Raw choice
  int64_t dataset;
  int32_t view, row, column;
  char* pending;  // heap: the pending value formatted instead of the loaded one, or null
};

// State of the single Inspector panel, kept between frames and shared by all connections. What
// belongs to one connection, such as an open in-place edit, lives in gui_conn instead.
struct Inspector {
  int32_t mode;  // 0 Row, 1 Cell
  char filter[128];
  const void* filter_layout;  // the column layout the filter was typed for
  JsonCache json;
  int32_t click_column;
  double click_time;
  float box_x, box_y;
  double box_time;
  int32_t last_column;
  // editor_shown tells that the text was already selected once for this edit; editor_focused is
  // the focus as the editor reported it in the last frame.
  uint8_t editor_shown, editor_focused;  // the cell edit box's editor
};
// The values follow the order of the fields, and gui_inspector_reset repeats them, so a new field
// must be added in both places. A click time of -10 lies more than kDoubleClick before any time
// from zero on, so the first click can't count as a second one.
Inspector g_in = {0,  {}, nullptr, {nullptr, {}, 0, 0, -1, -1, -1, -1, nullptr}, -1, -10, 0, 0, -10,
                  -1, 0,  0};

// The position in the list is the kind number. Other code here relies on 0 being NULL and 4 being
// text.
const char* KindName(int kind) {
  static const char* const names[] = {"NULL", "Boolean", "Integer",       "Number",
                                      "Text", "Binary",  "Date and time", "Other"};
  return kind >= 0 && kind < 8 ? names[kind] : "Other";
}

void Muted(hob_ctx* ctx, const char* text, float size = 12) {
  hob_text_style s{};
  s.size = size;
  s.color = HOB_TOKEN(HOB_COL_TEXT_MUTED);
  s.width = {HOB_SIZE_GROW, 1};
  (void)hob_text_styled(ctx, text, &s);
}

void Line(hob_ctx* ctx, const char* text, uint32_t color, float size = 13, bool grow = false) {
  hob_text_style s{};
  s.size = size;
  s.color = color;
  s.no_wrap = 1;
  if (grow) s.width = {HOB_SIZE_GROW, 1};
  (void)hob_text_styled(ctx, text, &s);
}

void Chip(hob_ctx* ctx, const char* text, uint32_t tone, const char* icon = nullptr) {
  hob_chip_opts o{};
  o.tone = tone;
  o.size = 1;
  o.icon = icon;
  hob_chip(ctx, text, &o);
}

bool EditableTab(const gui_conn* c) {
  return gui_is_table_tab(c->active_tab) && c->results.view == 0 && !gui_columns_view_active(c);
}

// Keeps an open in-place edit of the Inspector as a pending edit and closes it.
void KeepInPlace(gui_conn* c) {
  // inline_editor_open also covers the grid's own editor, so in_place is what shows that the edit
  // belongs to the Inspector. Without that test the grid's edit would be closed from here.
  if (!c->inline_editor_open || !c->inline_edit.in_place) return;
  gui_edit_set(c->inline_edit.row, c->inline_edit.column, 0, c->inline_edit.text);
  c->inline_editor_open = 0;
  c->inline_edit.in_place = 0;
}

void FocusGrid(hob_ctx* ctx, gui_conn* c) {
  if (c->results.store.grid_id) hob_set_focus(ctx, c->results.store.grid_id);
}

void SetMode(gui_conn* c, int mode) {
  // An edit open in a Row mode field would have no field left after the switch, so it is kept
  // first. Setting the same mode again leaves it open.
  if (mode != g_in.mode) KeepInPlace(c);
  g_in.mode = mode;
}

// Both pointers are cleared because the cache stays in use and may be freed again; free accepts
// null.
void FreeJson() {
  free(g_in.json.text);
  free(g_in.json.pending);
  g_in.json.text = g_in.json.pending = nullptr;
}

// Only the first character after spaces and tabs is looked at, so "[oops" passes too. Whether the
// text can be formatted shows later, when gui_json_view receives a text or an error.
bool JsonPossible(const gui_cell* cell) {
  if (!cell || cell->kind != 4 || cell->truncated || !cell->text) return false;
  const char* p = cell->text;
  while (*p == ' ' || *p == '\t') ++p;
  return *p == '[' || *p == '{';
}

// The cell mode's value: the loaded cell or, where edits apply, its pending value.
struct CellValue {
  const char* text;
  int kind;
  int64_t bytes;
  bool clipped, pending;
};

// Starts from the loaded cell and lets a pending edit replace it. A new row has a negative data
// row, skips the loaded part and reads as NULL until one of its fields is set. The text is
// borrowed from the cell or the edit, so don't keep it beyond the frame.
CellValue ValueOf(gui_conn* c, int data, int column) {
  CellValue v{"", 0, 0, false, false};
  gui_results* r = &c->results;
  if (data >= 0 && data < r->rows && column >= 0 && column < r->cols) {
    const gui_cell* cell = &r->cells[static_cast<int64_t>(data) * r->cols + column];
    v.text = cell->text ? cell->text : "";
    v.kind = cell->kind;
    // value_size is the full size when it is known, so a clipped cell can report more bytes than
    // its preview holds.
    v.bytes = cell->value_size > 0 ? cell->value_size : static_cast<int64_t>(strlen(v.text));
    v.clipped = cell->truncated != 0;
  }
  if (gui_edits_here(c)) {
    int e = gui_edit_find(data, column);
    if (e >= 0) {
      const gui_pending_cell* p = &c->edits.cells[e];
      v.text = p->null ? "" : p->value;
      v.kind = p->null ? 0 : 4;
      v.bytes = static_cast<int64_t>(strlen(v.text));
      v.clipped = false;
      v.pending = true;
    }
  }
  return v;
}

void EditsRow(hob_ctx* ctx, gui_conn* c) {
  if (!gui_edits_here(c) || gui_edits_mine(c) <= 0) return;
  // The panel is narrow by default: the button goes below the summary rather than past the edge.
  hob_box_desc d{};
  d.gap = 8;
  d.cross_align = HOB_ALIGN_CENTER;
  d.wrap = 1;
  (void)hob_row_begin(ctx, &d);
  char summary[192];
  gui_edit_summary(summary);
  Chip(ctx, summary, c->edits.deletions > 0 ? 4 : 3);
  hob_button_opts b{};
  b.variant = 2;
  b.size = HOB_BUTTON_SMALL;
  b.disabled = !gui_command_enabled(101);
  if (hob_button(ctx, c->tx_open ? "Review & apply##inspector" : "Review & commit##inspector", &b))
    gui_command_run(ctx, 101);
  hob_close(ctx);
}

// A field's value in Row mode.
void FieldValue(hob_ctx* ctx, gui_conn* c, int data, int column) {
  gui_results* r = &c->results;
  bool edits = gui_edits_here(c);
  gui_inline_editor* ed = &c->inline_edit;
  if (c->inline_editor_open && ed->in_place && ed->row == data && ed->column == column) {
    const gui_cell* cell =
        data >= 0 ? &r->cells[static_cast<int64_t>(data) * r->cols + column] : nullptr;
    hob_text_field_opts o{};
    o.size = 1;
    o.placeholder = data < 0                  ? "DEFAULT (type a value)"
                    : cell && cell->kind == 0 ? "NULL (type to replace)"
                                              : nullptr;
    // Escape has to be taken before the text field is drawn, or the field could use it up itself.
    bool escape =
        hob_focused_id(ctx) == ed->id && ed->id && hob_key_consume(ctx, HOB_KEY_ESCAPE, 0);
    uint32_t bits = hob_text_field(ctx, "inspector-edit", ed->text, sizeof(ed->text), &o);
    uint32_t id = hob_last_id(ctx);
    // Tells gui_inspector_panel that the field still exists this frame. An edit not drawn, for
    // example because its row was scrolled away, is kept and closed there.
    ed->drawn = 1;
    // The first frame of an edit only gives the new field the focus and its text. It returns
    // before the focus check below, which would otherwise risk ending the edit at once.
    if (ed->id != id) {
      ed->id = id;
      hob_set_focus(ctx, id);
      hob_text_field_reset(ctx, id, ed->text);
      return;
    }
    // Closes without gui_edit_set, so the typed text is dropped and an earlier pending value stays
    // as it was.
    if (escape) {
      c->inline_editor_open = 0;
      ed->in_place = 0;
      FocusGrid(ctx, c);
      return;
    }
    bool lost = (bits & HOB_TEXT_FOCUS_LOST) != 0 || hob_focused_id(ctx) != id;
    if ((bits & HOB_TEXT_SUBMITTED) || lost) {
      KeepInPlace(c);
      // After Enter the keyboard goes back to the grid. When the focus was lost, the user has
      // already gone elsewhere, and it isn't pulled away from there.
      if (!lost) FocusGrid(ctx, c);
    }
    return;
  }
  // The mark for deletion comes before a pending value, so such a row shows its loaded values even
  // where a field was edited earlier.
  if (edits && data >= 0 && gui_edit_marked(data)) {
    (void)hob_icon(ctx, kTrash, 13, HOB_TOKEN(HOB_COL_DANGER));
    const gui_cell* cell = &r->cells[static_cast<int64_t>(data) * r->cols + column];
    Line(ctx, cell->kind == 0 ? "NULL" : gui_clip_display(ctx, cell->text),
         HOB_TOKEN(HOB_COL_DANGER), 13, true);
    return;
  }
  int e = edits ? gui_edit_find(data, column) : -1;
  if (e >= 0) {
    const gui_pending_cell* p = &c->edits.cells[e];
    if (data >= 0)
      (void)hob_icon(ctx, kPencil, 13, HOB_TOKEN(HOB_COL_WARNING));
    else
      (void)hob_icon(ctx, kPlus, 13, HOB_TOKEN(HOB_COL_SUCCESS));
    // NULL and an empty text are different values and must look different: the first is a chip,
    // the second the word (empty).
    if (p->null)
      Chip(ctx, "NULL", 3);
    else if (!p->value[0])
      Line(ctx, "(empty)", HOB_TOKEN(HOB_COL_TEXT_MUTED), 13, true);
    else
      Line(ctx, gui_clip_display(ctx, p->value), HOB_TOKEN(HOB_COL_TEXT), 13, true);
    return;
  }
  if (data < 0) {
    (void)hob_icon(ctx, kPlus, 13, HOB_TOKEN(HOB_COL_SUCCESS));
    Line(ctx, "DEFAULT", HOB_TOKEN(HOB_COL_TEXT_MUTED), 13, true);
    return;
  }
  const gui_cell* cell = &r->cells[static_cast<int64_t>(data) * r->cols + column];
  if (cell->kind == 0) {
    Chip(ctx, "NULL", 3);
  } else if (!cell->text || !cell->text[0]) {
    Line(ctx, "(empty)", HOB_TOKEN(HOB_COL_TEXT_MUTED), 13, true);
  } else {
    Line(ctx, gui_clip_display(ctx, cell->text), HOB_TOKEN(HOB_COL_TEXT), 13, true);
  }
  if (cell->truncated) Chip(ctx, "clipped preview", 0);
}

// Moves the grid's column cursor, not its row, and drops the range. The first click hands the
// keyboard to the grid; a second one on the same column edits in place, or opens the Cell mode
// where editing isn't possible or doesn't begin.
void FieldClicked(hob_ctx* ctx, gui_conn* c, int data, int column) {
  gui_results* r = &c->results;
  double now = hob_time(ctx);
  bool twice = g_in.click_column == column && now - g_in.click_time <= kDoubleClick;
  r->cur_col = column;
  r->anchor_row = r->anchor_col = -1;
  r->store.follow = 1;
  g_in.click_column = column;
  g_in.click_time = now;
  if (!twice) {
    FocusGrid(ctx, c);
    return;
  }
  // Clearing the time makes a third click count as a first one: clicks at 1.0, 1.3 and 1.6 give
  // one double click, not two.
  g_in.click_time = -10;
  if (c->writing && EditableTab(c) && gui_cell_value_edit_begin(ctx, data, column)) {
    c->inline_edit.in_place = 1;
    // Without this the check at the end of gui_inspector_panel would find the edit undrawn and
    // close it in the frame it began.
    c->inline_edit.drawn = 1;  // its field is drawn from the next frame on
    return;
  }
  SetMode(c, 1);
  FocusGrid(ctx, c);
}

void RowMode(hob_ctx* ctx, gui_conn* c, int data) {
  gui_results* r = &c->results;
  // Enter opens the field in Cell from the grid and from the Inspector panel itself (Ctrl+4),
  // not from a field or button inside it.
  uint32_t focus = hob_focused_id(ctx);
  bool grid = focus == r->store.grid_id && r->store.grid_id;
  bool panel = c->focused_panel == GUI_PANEL_INSPECTOR &&
               (focus == 0 || focus == c->panel_key_id[GUI_PANEL_INSPECTOR]);
  if ((grid || panel) && hob_key_consume(ctx, HOB_KEY_ENTER, 0)) {
    SetMode(c, 1);
    return;
  }
  const int* map = nullptr;
  int visible = gui_grid_visible_columns(c, &map);
  // Holds result column numbers in grid order, without hidden columns and those the filter
  // rejects. The loop stops at 1024 fields to stay inside the array.
  int fields[1024];
  int n = 0;
  for (int p = 0; p < visible && n < 1024; ++p) {
    const char* name = r->col_names ? r->col_names[map[p]] : "";
    if (!g_in.filter[0] || gui_text_match(name, g_in.filter)) fields[n++] = map[p];
  }
  hob_text_field_opts fo{};
  fo.placeholder = "Filter columns";
  fo.icon = kSearch;
  fo.size = 1;
  uint32_t filter_id = hob_id(ctx, "inspector-filter");
  // Enter and Esc act after the text typed before them in the frame.
  fo.leaves_escape = 1;
  uint32_t bits = hob_text_field(ctx, "inspector-filter", g_in.filter, sizeof(g_in.filter), &fo);
  bool focused = hob_focused_id(ctx) == filter_id;
  // The first Escape empties the filter, and the next one, with nothing left to clear, returns to
  // the grid.
  if (focused && hob_key_consume(ctx, HOB_KEY_ESCAPE, 0)) {
    if (g_in.filter[0])
      g_in.filter[0] = 0;
    else
      FocusGrid(ctx, c);
  }
  if (bits & HOB_TEXT_SUBMITTED) FocusGrid(ctx, c);
  char line[160];
  // snprintf returns the length the text would have had, so at is a valid offset only while every
  // piece fits. These pieces hold just short words and numbers; a longer one would need a check
  // before the next call.
  int at = data >= 0 ? snprintf(line, sizeof(line), "Row %d · ", r->cur_row + 1)
                     : snprintf(line, sizeof(line), "New row · ");
  if (g_in.filter[0])
    at += snprintf(line + at, sizeof(line) - at, "%d of %d columns", n, visible);
  else
    at += snprintf(line + at, sizeof(line) - at, "%d column%s", visible, visible == 1 ? "" : "s");
  if (visible < r->cols)
    snprintf(line + at, sizeof(line) - at, " · %d hidden in the grid", r->cols - visible);
  Muted(ctx, line);
  const char* message = gui_edit_status();
  if (message[0]) gui_warning_text(ctx, message, 12);
  EditsRow(ctx, c);
  if (n == 0) {
    Muted(ctx,
          g_in.filter[0] ? "No column name matches the filter."
                         : "Every column is hidden in the grid.",
          13);
    return;
  }
  hob_box_desc box{};
  box.name = "inspector-fields-box";
  box.width = {HOB_SIZE_GROW, 1};
  box.height = {HOB_SIZE_GROW, 1};
  box.min_height = 120;
  (void)hob_column_begin(ctx, &box);
  int selected_index = 0;
  for (int i = 0; i < n; ++i)
    if (fields[i] == r->cur_col) selected_index = i;
  // Scrolls only when the column has changed since the last frame, so that scrolling by hand isn't
  // undone. Two fields stay visible above the selected one: index 7 gives (7 - 2) * 30 = 150, and
  // indexes 0 to 2 give 0.
  if (r->cur_col != g_in.last_column) {
    g_in.last_column = r->cur_col;
    float y = selected_index < 3 ? 0.0f : static_cast<float>(selected_index - 2) * kFieldHeight;
    hob_scroll_set_y(ctx, "inspector-fields", y);
  }
  int32_t first = 0, end = 0;
  hob_virtual_list_begin(ctx, "inspector-fields", n, kFieldHeight, {HOB_SIZE_GROW, 1}, &first,
                         &end);
  for (int i = first; i < end; ++i) {
    int column = fields[i];
    // Every row uses the name "field", so the column number keeps their ids apart. It also stays
    // with the column when the filter changes, which the index i would not.
    hob_push_id_int(ctx, column);
    hob_box_desc row{};
    row.name = "field";
    row.padding_x = 8;
    row.gap = 8;
    row.width = {HOB_SIZE_GROW, 1};
    row.height = {HOB_SIZE_FIXED, kFieldHeight};
    row.cross_align = HOB_ALIGN_CENTER;
    row.radius = 4;
    if (column == r->cur_col) row.background = HOB_TOKEN(HOB_COL_SELECTED);
    hob_interaction in = hob_behavior_ex(ctx, hob_id(ctx, row.name), 0);
    (void)hob_row_begin(ctx, &row);
    if (hob_node* node = hob_node_at(ctx, hob_open_parent(ctx))) node->flags |= HOB_NODE_HIT_REGION;
    hob_text_style ns{};
    ns.size = 13;
    ns.no_wrap = 1;
    ns.width = {HOB_SIZE_FIXED, 140};
    if (g_in.filter[0]) hob_highlight_push(ctx, g_in.filter);
    (void)hob_text_styled(ctx, r->col_names ? r->col_names[column] : "", &ns);
    if (g_in.filter[0]) hob_highlight_pop(ctx);
    // The declared type is preferred. Where none is known, the kind of the present value stands
    // in, including that of a pending edit.
    const char* type = r->store.col_types ? r->store.col_types[column] : nullptr;
    if (!type || !type[0]) {
      CellValue v = ValueOf(c, data, column);
      type = KindName(v.kind);
    }
    hob_text_style ts{};
    ts.size = 12;
    ts.no_wrap = 1;
    ts.color = HOB_TOKEN(HOB_COL_TEXT_MUTED);
    ts.width = {HOB_SIZE_FIXED, 90};
    (void)hob_text_styled(ctx, type, &ts);
    FieldValue(ctx, c, data, column);
    hob_close(ctx);
    hob_pop_id(ctx);
    if (in.clicked) FieldClicked(ctx, c, data, column);
  }
  hob_virtual_list_end(ctx);
  hob_close(ctx);
}

// The first condition that holds picks the hint: editing, then clipped, then shown JSON, then an
// error from formatting. The clipped case can add a second line on how to get the full value.
void CellHint(hob_ctx* ctx, gui_conn* c, const CellValue& v, bool editing, bool json_shown,
              bool json_chosen) {
  const char* hint = "Escaped display text; binary shown as hex.";
  if (editing) {
    hint = strchr(gui_cell_edit_text(), '\\') || gui_cell_edit_literal()
               ? "Control escapes shown as \\r / \\xNN; type \\\\ for a literal backslash. "
                 "Ctrl+Enter keeps."
               : "Ctrl+Enter keeps as a pending edit; Esc cancels.";
  } else if (v.clipped) {
    hint = "Clipped preview; full-value copy and local sorting disabled.";
  } else if (json_shown) {
    hint = "Indented JSON; keys, numbers and escapes as stored.";
  } else if (json_chosen && g_in.json.error[0]) {
    hint = g_in.json.error;
  }
  Muted(ctx, hint);
  if (v.clipped && c->results.view == 0 && !gui_columns_view_active(c))
    Muted(ctx, gui_is_table_tab(c->active_tab)
                   ? "Save full value fetches by complete primary key. New read; the row may "
                     "have changed."
                   : "No safe row identity for this SQL cell. Use an explicit single-value "
                     "SELECT/export; no automatic replay.");
}

// Shows one value in full or the editor for it, and asks for JSON formatting when the cache
// doesn't fit the cell. The Columns view comes here too, with no data row, so cv must be tested
// before data is used as an index.
void CellMode(hob_ctx* ctx, gui_conn* c, int data) {
  gui_results* r = &c->results;
  bool cv = gui_columns_view_active(c);
  if (data < 0 && !cv) {
    Muted(ctx, "A pending new row has no loaded value. Row shows and edits its fields.", 13);
    return;
  }
  CellValue v{"", 4, 0, false, false};
  if (cv) {
    v.text = gui_column_text(c, r->cols_cur_row, r->cols_cur_col);
    v.bytes = static_cast<int64_t>(strlen(v.text));
  } else {
    v = ValueOf(c, data, r->cur_col);
  }
  // Wraps the value as a cell so that JsonPossible judges what is shown now, which may be a
  // pending edit and not the loaded cell.
  gui_cell probe{v.text, 0, static_cast<uint8_t>(v.kind), static_cast<uint8_t>(v.clipped)};
  bool json = !cv && JsonPossible(&probe);
  bool editing = gui_cell_edit_is_open();
  // Cleared while no edit is open, so that the next one starts with its whole text selected and
  // without the focus state of the last.
  if (!editing) g_in.editor_shown = g_in.editor_focused = 0;
  bool matches = gui_json_cache_matches();
  // A request is made only while no other action is set. Once the cache below carries this cell's
  // identity it matches from the next frame on, so a cell is asked for once, even when the answer
  // is an error.
  if (json && !g_in.json.raw && !matches && c->action == 0 && r->dataset_id) {
    // Must come before the assignment, which overwrites the two heap pointers.
    FreeJson();
    g_in.json = JsonCache{nullptr,
                          {},
                          1,
                          0,
                          r->dataset_id,
                          c->results_current,
                          data,
                          r->cur_col,
                          v.pending ? gui_strdup(v.text) : nullptr};
    c->action = GUI_ACTION_JSON_VIEW;
    c->action_tab = c->active_tab;
    c->json_view_shown = 1;
  }
  // matches was read before the cache was replaced, so the frame that makes the request shows the
  // raw text, as do later ones until a formatted text arrives.
  bool json_shown = json && !g_in.json.raw && matches && g_in.json.text;
  // The header row.
  gui_row_begin(ctx);
  Chip(ctx, KindName(v.kind), v.kind == 0 ? 3 : 0);
  if (v.pending) Chip(ctx, "Pending", 3, kPencil);
  char info[96];
  snprintf(info, sizeof(info), "Row %d · %lld bytes", (cv ? r->cols_cur_row : r->cur_row) + 1,
           static_cast<long long>(v.bytes));
  Line(ctx, info, HOB_TOKEN(HOB_COL_TEXT_MUTED), 12);
  hob_spacer(ctx);
  if (editing) {
    hob_button_opts x = gui_small_button(HOB_BUTTON_GHOST, kCancel, "Cancel the edit (Esc)", false);
    if (hob_icon_button(ctx, kCancel, &x)) {
      gui_cell_edit_commit(0);
      FocusGrid(ctx, c);
    }
    hob_button_opts done{};
    done.variant = 2;
    done.size = HOB_BUTTON_SMALL;
    done.tooltip = "Keep as a pending edit (Ctrl+Enter); Review & commit writes it";
    if (hob_button(ctx, "Done##cell-edit", &done)) {
      gui_cell_edit_commit(1);
      FocusGrid(ctx, c);
    }
  } else {
    if (json) {
      static const char* const choices[] = {"JSON", "Raw"};
      int32_t pick = g_in.json.raw;
      if (hob_segmented(ctx, "cell-json", choices, 2, &pick, nullptr))
        g_in.json.raw = static_cast<uint8_t>(pick);
    }
    // Copying is off for NULL, which has no text, and for a clipped value, where only part would
    // be copied.
    hob_push_disabled(ctx, v.kind == 0 || v.clipped);
    (void)hob_copy_button(ctx, "copy-cell", json_shown ? g_in.json.text : v.text);
    hob_pop_disabled(ctx);
    if (c->writing && EditableTab(c)) {
      hob_button_opts e = gui_small_button(HOB_BUTTON_GHOST, kPencil, "Edit (F2)", false);
      if (hob_icon_button(ctx, kPencil, &e)) gui_cell_edit_open(ctx, data, r->cur_col);
    }
    if (r->view == 0 && !cv) {
      hob_button_opts s =
          gui_small_button(HOB_BUTTON_GHOST, kSave, "Save full value...", !gui_command_enabled(44));
      if (hob_icon_button(ctx, kSave, &s)) gui_command_run(ctx, 44);
    }
  }
  hob_close(ctx);
  const char* type = cv                   ? "Query output column metadata"
                     : r->store.col_types ? r->store.col_types[r->cur_col]
                                          : "";
  if (type && type[0]) Muted(ctx, type);
  CellHint(ctx, c, v, editing, json_shown, json && !g_in.json.raw);
  const char* message = gui_edit_status();
  if (message[0]) gui_warning_text(ctx, message, 12);
  if (editing) {
    char* text = gui_cell_edit_text();
    if (!g_in.editor_shown) {
      hob_editor_set_selection(ctx, "cell-edit", 0, static_cast<int32_t>(strlen(text)));
      g_in.editor_shown = 1;
    }
    // The keys are taken before hob_editor runs, so it can't treat them as input. That is why the
    // focus of the last frame is used: this frame's is known only after the call.
    bool keep = g_in.editor_focused && hob_key_consume(ctx, HOB_KEY_ENTER, HOB_MOD_CTRL);
    // In Vim mode Escape is left to the editor, so an edit is dropped there with the Cancel
    // button.
    bool drop =
        g_in.editor_focused && !keep && !c->vim_mode && hob_key_consume(ctx, HOB_KEY_ESCAPE, 0);
    hob_editor_opts o{};
    o.language = json ? "json" : nullptr;
    o.height = -1;
    o.vim_mode = c->vim_mode;
    hob_editor_result res = hob_editor(ctx, "cell-edit", text, GUI_EDIT_TEXT, &o);
    g_in.editor_focused = res.focused;
    if (res.focused) c->focused_panel = GUI_PANEL_INSPECTOR;
    if (res.too_long) (void)gui_status_message(ctx, kTooLong);
    // Committed only after the editor has run, so that text typed earlier in the same frame is
    // included.
    if (keep || drop) {
      gui_cell_edit_commit(keep ? 1 : 0);
      FocusGrid(ctx, c);
    }
    return;
  }
  hob_box_desc box{};
  box.name = "cell-value-box";
  box.width = {HOB_SIZE_GROW, 1};
  box.height = {HOB_SIZE_GROW, 1};
  box.min_height = 140;
  uint32_t box_id = hob_id(ctx, box.name);
  hob_interaction in = hob_behavior_ex(ctx, box_id, 0);
  (void)hob_column_begin(ctx, &box);
  if (hob_node* node = hob_node_at(ctx, hob_open_parent(ctx))) node->flags |= HOB_NODE_HIT_REGION;
  const char* shown = json_shown ? g_in.json.text : v.text;
  hob_text_style s{};
  s.size = 13;
  s.font = HOB_FONT_MONO;
  s.width = {HOB_SIZE_GROW, 1};
  (void)hob_text_styled(ctx, v.kind == 0 && !json_shown ? "NULL" : shown, &s);
  hob_close(ctx);
  if (in.pressed) {
    double now = hob_time(ctx);
    bool twice = now - g_in.box_time <= kDoubleClick;
    // The second press resets the time, so a third starts a new pair.
    g_in.box_time = twice ? -10 : now;
    if (twice && c->writing && EditableTab(c)) gui_cell_edit_open(ctx, data, r->cur_col);
  }
}

}  // namespace

// Stores the answer to a formatting request, either a text or an error and not both. pending is
// left alone because it is part of the identity the answer belongs to.
void gui_json_view(const char* formatted, const char* error) {
  JsonCache& j = g_in.json;
  free(j.text);
  j.text = nullptr;
  const char* e = error ? error : "";
  if (!e[0]) j.text = gui_strdup(formatted ? formatted : "");
  gui_copy_text(j.error, sizeof(j.error), e);
  // Turns a lowercase ASCII first letter into a capital, as the error is shown as a hint of its
  // own: 'u' is 117, and 117 - 32 = 85 is 'U'.
  if (j.error[0] >= 'a' && j.error[0] <= 'z') j.error[0] = static_cast<char>(j.error[0] - 32);
  j.waiting = 0;
}

// The cache belongs to the selected cell as it now reads: a pending edit made, changed or
// dropped since the text was formatted is another value.
bool gui_json_cache_matches(void) {
  gui_conn* c = g_gui.target;
  if (!c) return false;
  const gui_results* r = &c->results;
  const JsonCache& j = g_in.json;
  const int data = gui_grid_data_row(c, r->cur_row);
  if (j.dataset != r->dataset_id || j.view != c->results_current || j.row != data ||
      j.column != r->cur_col)
    return false;
  const CellValue v = ValueOf(c, data, r->cur_col);
  // With a pending edit the cached text must be equal to it; without one the cache must have been
  // made from the loaded value. Undoing an edit therefore makes the cache stale even though the
  // cell is the same.
  return v.pending ? j.pending && strcmp(j.pending, v.text) == 0 : !j.pending;
}

// The cache owns this string and frees it with the next request or reset. Null means that the
// loaded value is the one to format.
const char* gui_json_view_pending(void) { return g_in.json.pending; }

int gui_inspector_mode(void) { return g_in.mode; }
// Any mode but 1 becomes 0, and nothing changes without a current connection.
void gui_inspector_set_mode(int mode) {
  if (g_gui.target) SetMode(g_gui.target, mode == 1 ? 1 : 0);
}
const char* gui_inspector_filter(void) { return g_in.filter; }

void gui_inline_edit_commit(hob_ctx* ctx) {
  (void)ctx;
  if (g_gui.target) KeepInPlace(g_gui.target);
}

void gui_inspector_reset(void) {
  // Frees the strings before the assignment loses their pointers. An open in-place edit isn't kept
  // or closed here, since it is held by the connection.
  FreeJson();
  g_in = Inspector{
      0, {}, nullptr, {nullptr, {}, 0, 0, -1, -1, -1, -1, nullptr}, -1, -10, 0, 0, -10, -1, 0, 0};
}

void gui_inspector_panel(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!ctx || !c) return;
  gui_results* r = &c->results;
  // Keys come first, so that everything drawn below already uses the moved cursor.
  gui_grid_keys(ctx, GUI_PANEL_INSPECTOR);
  const void* layout = gui_columns_view_active(c) ? nullptr : gui_layout_current();
  // A filter typed for one set of columns would hide fields in another. Entering the Columns view
  // sets the layout to null and so clears the filter as well.
  if (layout != g_in.filter_layout) {
    g_in.filter_layout = layout;
    g_in.filter[0] = 0;
  }
  int total_rows = r->rows + gui_edit_new_rows_shown(c);
  bool cv = gui_columns_view_active(c);
  bool selected = r->cols > 0 && (cv ? r->cols_cur_row >= 0
                                     : r->cur_row >= 0 && r->cur_row < total_rows &&
                                           r->cur_col >= 0 && r->cur_col < r->cols);
  // A selected new row has a negative data row, but -1 also stands for the Columns view and for no
  // selection, so those cases are told apart by cv and selected.
  int data = selected && !cv ? gui_grid_data_row(c, r->cur_row) : -1;
  gui_inline_editor* ed = &c->inline_edit;
  // Keeps the edit when its field can't appear this frame: nothing selected, another mode or view,
  // writing turned off, or the cursor on another row.
  if (c->inline_editor_open && ed->in_place &&
      (!selected || g_in.mode != 0 || cv || !c->writing || ed->row != data))
    KeepInPlace(c);
  ed->drawn = 0;
  hob_box_desc body{};
  body.name = "inspector-body";
  body.padding = 16;
  body.gap = 8;
  body.width = {HOB_SIZE_GROW, 1};
  body.height = {HOB_SIZE_GROW, 1};
  body.background = HOB_TOKEN(HOB_COL_SURFACE);
  (void)hob_column_begin(ctx, &body);
  gui_row_begin(ctx);
  hob_dock_grip(ctx);
  if (!selected) {
    Muted(ctx, "Select a result cell to inspect its type and value.", 13);
    hob_spacer(ctx);
    gui_panel_header(ctx, GUI_PANEL_INSPECTOR);
    hob_close(ctx);
    hob_close(ctx);
    return;
  }
  if (!cv) {
    static const char* const modes[] = {"Row", "Cell"};
    int32_t mode = g_in.mode;
    if (hob_segmented(ctx, "inspector-mode", modes, 2, &mode, nullptr)) SetMode(c, mode);
  }
  if (g_in.mode == 1 || cv) {
    static const char* const meta[] = {"Column", "Declared type", "Nullable"};
    // The list writes its choice straight into the cursor, so picking a column here moves the
    // grid's cursor too. The range is then dropped, as its anchor belonged to the old place.
    int32_t* column = cv ? &r->cols_cur_col : &r->cur_col;
    const char* const* names = cv ? meta : r->col_names;
    int count = cv ? 3 : r->cols;
    hob_select_opts so{};
    so.searchable = count > 8;
    if (names && hob_select(ctx, "inspect-column", names, count, column, &so)) {
      if (cv)
        r->cols_anchor_row = r->cols_anchor_col = -1;
      else
        r->anchor_row = r->anchor_col = -1;
    }
  }
  hob_spacer(ctx);
  gui_panel_header(ctx, GUI_PANEL_INSPECTOR);
  hob_close(ctx);
  if (g_in.mode == 0 && !cv)
    RowMode(ctx, c, data);
  else
    CellMode(ctx, c, data);
  hob_close(ctx);
  // Catches an edit whose field wasn't drawn although the row is right, for example when the
  // filter hides its column. The typed text becomes a pending edit and isn't lost.
  if (c->inline_editor_open && ed->in_place && !ed->drawn) KeepInPlace(c);
}
