// The "results" data grid of a Results panel: columns in layout order with layout widths,
// header-click sorting, auto-fit, and cell display (plain, NULL, clipped).
#include <stdlib.h>
#include <string.h>
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "gui/results/results.h"
#include "hob/core/hob_text.h"
#include "hob/views/hob_grid.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Auto-fit measures at most the first 2000 rows in display order, so a longer value further down
// does not widen the column.
constexpr int kFitRows = 2000;
constexpr size_t kFitBytes = 240;

// True only for a table tab in view 0. It decides whether a sort browses the table again or
// reorders the rows already loaded.
bool TableData(const gui_conn* c) {
  return gui_is_table_tab(c->active_tab) && c->results.view == 0;
}

// Only grows, to exactly the size asked for, and stops the program when memory runs out, so
// callers need no null check. The block may move, so pointers into the old one must not be kept.
void* Grow(void* p, int* cap, int need, size_t size) {
  if (need <= *cap) return p;
  void* q = realloc(p, size * static_cast<size_t>(need));
  if (!q) abort();
  *cap = need;
  return q;
}

// While the connection is busy no header can be sorted. Table data can then sort on any column,
// other results only on columns marked complete.
void SetSortable(gui_conn* c) {
  gui_results* r = &c->results;
  for (int i = 0; i < r->cols; ++i)
    r->store.grid_cols[i].sortable = c->busy ? 0 : TableData(c) ? 1 : r->store.infos[i].complete;
}

// Acts when the sort state differs from the one last handled. gui_results_grid stores a header
// click after this has run, so the click is picked up here on the next frame.
void HeaderSort(gui_conn* c) {
  gui_results* r = &c->results;
  if (r->sort_col < 0 || (r->sort_col == r->last_sort_col && r->sort_desc == r->last_sort_desc))
    return;
  if (TableData(c)) {
    gui_tab_slot* t = &c->tabs[c->active_tab];
    // A new order changes which rows a page holds, so browsing starts again from the first page.
    t->page = 0;
    // Stored one-based in the tab slot: column 2 becomes 3.
    t->sort_col = r->sort_col + 1;
    t->sort_desc = r->sort_desc;
    gui_post_action(GUI_ACTION_BROWSE_TABLE);
  } else {
    c->action = GUI_ACTION_SORT_LOADED_ROWS;  // sort_loaded_rows, stored directly
    c->action_tab = c->active_tab;
  }
  // Remembering the handled sort keeps the same request from being raised again on each frame.
  r->last_sort_col = r->sort_col;
  r->last_sort_desc = r->sort_desc;
}

// The width of the first 240 bytes at most, cut back to a character boundary.
float MeasureCapped(hob_ctx* ctx, int font, float size, const char* text) {
  // Reading stops at byte 241, which is enough to know the text is too long without scanning a
  // huge value. If a three-byte character starts at byte 239, text[240] is a continuation byte, so
  // n steps back to 239 and the character is left out whole.
  size_t n = strnlen(text, kFitBytes + 1);
  if (n > kFitBytes) {
    n = kFitBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  return hob_text_measure_raw(ctx, font, size, text, static_cast<int32_t>(n), 0).w;
}

// Takes the widest of the header and the measured cells, adds room for the cell's surroundings and
// keeps the result between 60 and limit. A widest text of 100 gives 132 in a plain column and 154
// in a reference column; 470 in a plain column gives 502, cut to 480 when that is the limit.
float FitWidth(hob_ctx* ctx, const gui_results* r, int col, float limit) {
  hob_theme* th = hob_get_theme(ctx);
  float w =
      hob_text_measure_raw(ctx, 1, th->small_size * th->text_scale, r->col_names[col], -1, 0).w +
      16;
  int rows = r->rows < kFitRows ? r->rows : kFitRows;
  for (int i = 0; i < rows; ++i) {
    // order turns the display position into the loaded row. The index is widened to 64 bits before
    // multiplying, so rows times columns cannot overflow an int.
    const gui_cell* cell = &r->cells[static_cast<int64_t>(r->store.order[i]) * r->cols + col];
    // NULL is drawn as a chip rather than as text, so it counts with a fixed width.
    float v =
        cell->kind == 0 ? 48.0f : MeasureCapped(ctx, 0, th->body_size * th->text_scale, cell->text);
    if (v > w) w = v;
  }
  w += r->store.infos[col].reference_kind ? 54.0f : 32.0f;
  return w < 60.0f ? 60.0f : w < limit ? w : limit;
}

// auto_fit is 0 for no request, -1 for all columns and k + 1 for column k alone. Without a layout
// the request is left pending instead of being cleared. A single column may grow to 900, while
// fitting all of them stops at 480 each.
void AutoFit(hob_ctx* ctx, gui_conn* c, gui_column_layout* l) {
  int req = c->auto_fit;
  if (req == 0 || !l) return;
  c->auto_fit = 0;
  gui_results* r = &c->results;
  for (int k = 0; k < r->cols; ++k)
    if (req == -1 || req == k + 1) l->widths[k] = FitWidth(ctx, r, k, req == -1 ? 480.0f : 900.0f);
}

// If the current column is no longer visible, the cursor moves to the first visible column and the
// range is dropped. If only the anchor's column is hidden, just the range goes. With no visible
// columns map has no first entry, so nothing is touched.
void KeepSelectionVisible(gui_conn* c, const int* map, int n) {
  gui_results* r = &c->results;
  if (n == 0) return;
  if (gui_grid_column_position(c, r->cur_col) < 0) {
    r->cur_col = map[0];
    r->anchor_row = r->anchor_col = -1;
  }
  if (r->anchor_col >= 0 && gui_grid_column_position(c, r->anchor_col) < 0)
    r->anchor_row = r->anchor_col = -1;
}

// Cell kinds that hold numbers (integers and decimals); 0 is NULL.
constexpr uint8_t kKindNumber = 2, kKindDecimal = 3;
// Alignment is decided from at most this many loaded rows, which bounds the work done for each
// column on each frame.
constexpr int kNumericScanRows = 200;
// Three bytes and a NUL; Fitted copies all four at once and counts three of them as text.
constexpr const char* kEllipsis = "\xE2\x80\xA6";  // U+2026
constexpr float kCellPadding = 24.0f;              // a grid cell's left and right padding

float CellTextWidth(hob_ctx* ctx, const char* text, size_t len) {
  return hob_text_measure(ctx, HOB_FONT_REGULAR, hob_get_theme(ctx)->body_size, text,
                          static_cast<int32_t>(len))
      .w;
}

// The cell text as drawn in a column `width` wide: whole when it fits, otherwise its longest
// prefix cut between characters that fits with "…" after it (frame arena).
const char* Fitted(hob_ctx* ctx, const char* text, float width) {
  size_t len = strlen(text);
  float room = width - kCellPadding;
  if (len == 0 || CellTextWidth(ctx, text, len) <= room) return text;
  // One slot per byte covers the worst case, where every byte starts a character.
  auto* starts = static_cast<size_t*>(hob_arena_alloc(ctx, sizeof(size_t) * len));
  // Room for the longest prefix, the three bytes of the ellipsis and the NUL.
  auto* cut = static_cast<char*>(hob_arena_alloc(ctx, len + 4));
  if (!starts || !cut) return text;
  int n = 0;
  for (size_t i = 0; i < len; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u) starts[n++] = i;
  // Each probe overwrites cut, so the buffer holds the last length tried, not the best one. That
  // is why the chosen length is built once more after the search.
  auto fits = [&](size_t k) {
    memcpy(cut, text, k);
    memcpy(cut + k, kEllipsis, 4);  // with its NUL
    return CellTextWidth(ctx, cut, k + 3) <= room;
  };
  // Binary search over character starts. For "abcd" they are 0 to 3: mid = 2 tries "ab…"; if it
  // fits, mid = 3 tries "abc…"; if that is too wide, hi drops to 2 and "ab…" is the answer.
  int lo = 0, hi = n - 1;  // "…" alone (the prefix at starts[0] = 0) is the shortest
  while (lo < hi) {
    // Rounds up so the range always shrinks: with lo = 2 and hi = 3, rounding down would give 2
    // again and loop forever when it fits.
    int mid = (lo + hi + 1) / 2;
    if (fits(starts[mid]))
      lo = mid;
    else
      hi = mid - 1;
  }
  (void)fits(starts[lo]);
  return cut;
}

// A column whose loaded values are numbers (NULLs aside) shows them right-aligned.
bool NumericColumn(const gui_results* r, int col) {
  // Rows are read in loaded order, not display order. One value of another kind makes the column
  // non-numeric, and a column with nothing but NULLs in the scanned rows is not numeric either.
  if (!r->cells || col < 0 || col >= r->cols) return false;
  int rows = r->rows < kNumericScanRows ? r->rows : kNumericScanRows;
  bool any = false;
  for (int i = 0; i < rows; ++i) {
    uint8_t kind = r->cells[static_cast<int64_t>(i) * r->cols + col].kind;
    if (kind == 0) continue;
    if (kind != kKindNumber && kind != kKindDecimal) return false;
    any = true;
  }
  return any;
}

void DataCell(hob_ctx* ctx, const gui_cell* cell, float width) {
  if (cell->kind == 0) {
    hob_grid_cell(ctx);
    hob_chip_opts o{};
    o.tone = 3;
    o.size = 1;
    hob_chip(ctx, "NULL", &o);
    return;
  }
  // Clipping comes first, so the fitting search works on at most 1024 bytes however large the
  // value is.
  hob_grid_text_cell(ctx, Fitted(ctx, gui_clip_display(ctx, cell->text ? cell->text : ""), width));
}

// A find match: the cell text in the accent colour.
void MatchCell(hob_ctx* ctx, const char* text, float width) {
  hob_grid_cell(ctx);
  hob_text_style st{};
  st.color = HOB_TOKEN(35);
  st.no_wrap = 1;
  (void)hob_text_styled(ctx, Fitted(ctx, gui_clip_display(ctx, text), width), &st);
}

// Buffers reused from frame to frame and shared by every grid drawn. BuildColumns fills them, so
// their contents hold only until its next call. Each buffer has its own capacity because Grow
// updates the one it is given; with a shared one the second call would return without allocating.
struct Scratch {
  hob_grid_column* cols = nullptr;
  float* widths = nullptr;
  int cap = 0, wcap = 0;
};
Scratch g_scratch;

// Grid columns in visible order; the Columns view of a query result has three fixed ones.
int BuildColumns(gui_conn* c, const int* map, int n, gui_column_layout* l) {
  // At least three slots, since the Columns view needs three even when fewer data columns are
  // visible.
  g_scratch.cols = static_cast<hob_grid_column*>(
      Grow(g_scratch.cols, &g_scratch.cap, n > 3 ? n : 3, sizeof(hob_grid_column)));
  g_scratch.widths =
      static_cast<float*>(Grow(g_scratch.widths, &g_scratch.wcap, n > 3 ? n : 3, sizeof(float)));
  if (gui_columns_view_active(c)) {
    static const char* const kTitles[3] = {"Column", "Declared type", "Nullable"};
    for (int i = 0; i < 3; ++i) {
      g_scratch.cols[i] = hob_grid_column{kTitles[i], 180, 0, 0, 0, 0};
      g_scratch.widths[i] = 180;
    }
    return 3;
  }
  // p is the visible position and map[p] the data column behind it. The scratch arrays go by
  // position, while the layout widths and grid_cols go by data column.
  for (int p = 0; p < n; ++p) {
    g_scratch.cols[p] = c->results.store.grid_cols[map[p]];
    g_scratch.widths[p] = l ? l->widths[map[p]] : 180;
    g_scratch.cols[p].width = g_scratch.widths[p];
    if (NumericColumn(&c->results, map[p])) g_scratch.cols[p].align = HOB_TEXT_ALIGN_RIGHT;
  }
  return n;
}

// A cell box on a background colour with a small icon before its content.
void MarkedBox(hob_ctx* ctx, uint32_t background, const char* icon, uint32_t icon_color) {
  // The row opened here stays open for the content. BoxText closes it, and a caller that draws
  // something else must call hob_close itself.
  hob_grid_cell(ctx);
  hob_box_desc d{};
  d.gap = 4;
  d.cross_align = HOB_ALIGN_CENTER;
  d.background = background;
  d.width = hob_size{HOB_SIZE_GROW, 1};
  d.height = hob_size{HOB_SIZE_GROW, 1};
  d.padding_x = 4;
  (void)hob_row_begin(ctx, &d);
  (void)hob_icon(ctx, icon, 11, icon_color);
}

void BoxText(hob_ctx* ctx, const char* text, uint32_t color) {
  hob_text_style s{};
  s.color = color;
  s.no_wrap = 1;
  (void)hob_text_styled(ctx, text, &s);
  // Closes the row that MarkedBox opened, so this must follow it exactly once.
  hob_close(ctx);
}

void PendingCell(hob_ctx* ctx, const gui_pending_cell* e, bool new_row, float width) {
  MarkedBox(ctx, HOB_TOKEN(13), new_row ? "\xEE\x84\xBD" : "\xEE\x87\xB9",
            HOB_TOKEN(new_row ? 15 : 16));
  // The null flag is tested before the value, so a cell set to NULL is told apart from one set to
  // empty text.
  if (e->null) {
    hob_chip_opts o{};
    o.tone = 3;
    o.size = 1;
    hob_chip(ctx, "NULL", &o);
    hob_close(ctx);
  } else if (!e->value || !e->value[0]) {
    BoxText(ctx, "(empty)", HOB_TOKEN(7));
  } else {
    // The icon (11) and the gap (4) share the cell with the text, so 16 is taken off the width
    // before fitting.
    BoxText(ctx, Fitted(ctx, gui_clip_display(ctx, e->value), width - 16), 0);
  }
}

// The inline editor over the cell it edits; returns false while it is held back.
bool InlineEditor(hob_ctx* ctx, gui_conn* c, int data, int column, const int* map, int n) {
  // A false result makes Rows draw the cell as if no editor were open; true means the cell has
  // been drawn here, even if the editor closed while doing so.
  gui_inline_editor* ed = &c->inline_edit;
  if (ed->in_place) return false;  // the Inspector draws it
  // The grid holds back while the stamp is from this frame or the one before. With a last stamp of
  // 100 it waits in frames 100 and 101 and takes over in 102; clearing id then makes the field
  // take the focus as a new one.
  if (ed->from_inspector) {
    uint64_t f = hob_frame_index(ctx);
    if (f == ed->inspector_stamp || f == ed->inspector_stamp + 1) return false;
    ed->from_inspector = 0;
    ed->id = 0;
  }
  hob_grid_cell(ctx);
  hob_text_field_opts o{};
  const gui_cell* cell =
      data >= 0 ? &c->results.cells[static_cast<int64_t>(data) * c->results.cols + column]
                : nullptr;
  o.placeholder = data < 0                  ? "DEFAULT (type a value)"
                  : cell && cell->kind == 0 ? "NULL (type to replace)"
                                            : nullptr;
  o.size = 1;
  o.leaves_escape = 1;
  // Focus and Enter are read before the field runs, since running it can change both. The id test
  // rules out the opening frame, when the field has no id yet.
  bool tab = hob_focused_id(ctx) == ed->id && ed->id != 0;
  int pos = gui_grid_column_position(c, column), step = 0;
  bool enter = tab && hob_key_pressed(ctx, HOB_KEY_ENTER, 0);
  uint32_t bits = hob_text_field(ctx, "inline-edit", ed->text, sizeof(ed->text), &o);
  uint32_t id = hob_last_id(ctx);
  // The field stops at Tab and Esc and leaves them here, after the text typed before them.
  if (tab && hob_key_consume(ctx, HOB_KEY_TAB, HOB_MOD_SHIFT)) step = -1;
  if (tab && hob_key_consume(ctx, HOB_KEY_TAB, 0)) step = 1;
  bool escape = tab && hob_key_consume(ctx, HOB_KEY_ESCAPE, 0);
  // First frame of the field. Returning here skips the lost-focus test below, which could
  // otherwise close an editor that never had the focus.
  if (ed->id == 0) {
    hob_set_focus(ctx, id);
    hob_text_field_reset(ctx, id, ed->text);  // the caret after the value, ready to type on
    ed->id = id;
    return true;
  }
  // Closes without storing, so the typed text is dropped and the cell keeps what it had.
  if (escape) {
    c->inline_editor_open = 0;
    hob_set_focus(ctx, c->results.store.grid_id);
    return true;
  }
  // Tab stores the value and opens the neighbour in visible order. At either end, such as
  // Shift+Tab at position 0, the editor stays open and nothing is stored.
  if (step != 0) {
    int next = pos + step;
    if (next < 0 || next >= n) return true;
    gui_edit_set(ed->row, ed->column, 0, ed->text);
    c->inline_editor_open = 0;
    c->results.store.follow = 1;
    if (gui_cell_value_edit_begin(ctx, ed->row, map[next])) {
      c->results.cur_col = map[next];
      ed->select_all = 1;
    }
    return true;
  }
  // Losing the focus stores the text just as Enter does; only Esc discards it.
  bool lost = (bits & HOB_TEXT_FOCUS_LOST) != 0 || hob_focused_id(ctx) != id;
  if (!enter && !(bits & HOB_TEXT_SUBMITTED) && !lost) return true;
  gui_edit_set(ed->row, ed->column, 0, ed->text);
  c->inline_editor_open = 0;
  // After Enter the focus goes back to the grid. When it was lost to something else it stays
  // there, so the editor does not pull it back.
  if (!lost || enter) {
    (void)hob_key_consume(ctx, HOB_KEY_ENTER, 0);
    hob_set_focus(ctx, c->results.store.grid_id);
  }
  return true;
}

// The cells of rows [first, end) for the grid's column window [cols.first, cols.end) only: the
// grid places the first one after the columns left of the window, as it does the header.
struct ColumnSpan {
  int first, end;
};

// Each visible position draws exactly one cell, because the grid places cells in sequence. The
// first match wins: inline editor, deletion mark, pending edit, DEFAULT of a new row, find match,
// reference, plain value.
void Rows(hob_ctx* ctx, gui_conn* c, const int* map, int n, int first, int end, ColumnSpan cols) {
  gui_results* r = &c->results;
  bool cv = gui_columns_view_active(c);
  bool edits = !cv && gui_edits_here(c);
  int from = cols.first < 0 ? 0 : cols.first, to = cols.end < n ? cols.end : n;
  for (int row = first; row < end; ++row) {
    (void)hob_grid_row(ctx, row);
    // data is a loaded row when zero or more, and -1 - k for new row k. In the Columns view a grid
    // row is itself a result column, so it is used as it is.
    int data = cv ? row : gui_grid_data_row(c, row);
    bool marked = edits && data >= 0 && gui_edit_marked(data);
    for (int p = from; p < to; ++p) {
      if (cv) {
        if (r->find.open && gui_find_cell_matches(row, p))
          MatchCell(ctx, gui_column_text(c, row, p), g_scratch.widths[p]);
        else
          hob_grid_text_cell(ctx, gui_column_text(c, row, p));
        continue;
      }
      // Catches the -100000 that gui_grid_data_row returns when no row is behind the position. An
      // empty cell is still drawn to keep the sequence.
      if (data < -GUI_EDIT_NEW_ROWS) {
        hob_grid_text_cell(ctx, "");
        continue;
      }
      // Null for new rows. The marked branch needs data >= 0 and the branches after the DEFAULT
      // one are reached only with a loaded row, so they can use cell without a test; moving them
      // up would break that.
      const gui_cell* cell =
          data >= 0 ? &r->cells[static_cast<int64_t>(data) * r->cols + map[p]] : nullptr;
      // InlineEditor stands last in the condition, so it runs only for the cell being edited. When
      // it returns false the cell falls through to the normal drawing.
      if (edits && c->inline_editor_open && c->inline_edit.tab == c->active_tab &&
          c->inline_edit.row == data && c->inline_edit.column == map[p] &&
          InlineEditor(ctx, c, data, map[p], map, n))
        continue;
      if (marked) {
        MarkedBox(ctx, HOB_TOKEN(4), "\xEE\x86\x8E", HOB_TOKEN(17));
        BoxText(ctx,
                cell->kind == 0
                    ? "NULL"
                    : Fitted(ctx, gui_clip_display(ctx, cell->text), g_scratch.widths[p] - 16),
                HOB_TOKEN(17));
        continue;
      }
      int e = edits ? gui_edit_find(data, map[p]) : -1;
      if (e >= 0) {
        PendingCell(ctx, &c->edits.cells[e], data < 0, g_scratch.widths[p]);
        continue;
      }
      if (data < 0) {
        MarkedBox(ctx, HOB_TOKEN(13), "\xEE\x84\xBD", HOB_TOKEN(15));
        BoxText(ctx, "DEFAULT", HOB_TOKEN(7));
        continue;
      }
      // The find test takes the display row, while the edit lookups above take the data row.
      if (r->find.open && cell->kind != 0 && gui_find_cell_matches(row, map[p])) {
        MatchCell(ctx, cell->text ? cell->text : "", g_scratch.widths[p]);
        continue;
      }
      if (cell->kind != 0 && gui_reference_column(c, map[p])) {
        gui_reference_cell(ctx, row, map[p], cell);
        continue;
      }
      DataCell(ctx, cell, g_scratch.widths[p]);
    }
  }
}

// The open inline editor closes in the pane that holds its tab once that pane shows another
// tab, the tab's columns or a view where it cannot edit; the other pane leaves it alone.
void CloseStrayEditor(gui_conn* c, bool cv) {
  if (!c->inline_editor_open) return;
  int tab = c->inline_edit.tab;
  // The range test must come before tabs[tab] is read, here and in the line below.
  bool known = tab >= 0 && tab < GUI_RESULT_TABS && c->tabs[tab].in_use;
  if (known && tab != c->active_tab && c->tabs[tab].results_view != c->shell.loaded_view) return;
  if (!known || tab != c->active_tab || cv || !gui_edits_here(c)) c->inline_editor_open = 0;
}

// Two presses on the same cell of a tab within 0.4 s open the inline editor on it.
void DoubleClick(hob_ctx* ctx, gui_conn* c) {
  gui_results* r = &c->results;
  if (!hob_mouse_pressed(ctx, HOB_MOUSE_LEFT) || hob_focused_id(ctx) != r->store.grid_id) return;
  r->store.visual = 0;
  hob_prev_rect g = hob_rect_of(ctx, r->store.grid_id);
  hob_vec2 m = hob_mouse_pos(ctx);
  // Only presses on the rows count, not those on the header or the empty space below. With 3 rows
  // the area ends 84 below the header, or 56 below it when scrolled down by 28. The 28 must match
  // row_height in Options.
  int rows = r->rows + gui_edit_new_rows_shown(c);
  if (!g.known || m.y < g.rect.y + HOB_GRID_HEADER_HEIGHT ||
      m.y >= g.rect.y + HOB_GRID_HEADER_HEIGHT + rows * 28.0f - r->store.scroll[1])
    return;
  if (gui_columns_view_active(c) || c->inline_editor_open) return;
  int row = gui_grid_data_row(c, r->cur_row), col = r->cur_col;
  gui_inline_editor* ed = &c->inline_edit;
  double now = hob_time(ctx);
  if (row == ed->click_row && col == ed->click_column && c->active_tab == ed->click_tab &&
      now - ed->click_time < HOB_CLICK_TIME) {
    // No column has this number, so a third quick press starts a new pair instead of opening the
    // editor again.
    ed->click_row = ed->click_column = -100000;
    if (gui_cell_value_edit_begin(ctx, row, col)) r->store.follow = 0;
    return;
  }
  // The data row is kept rather than the position, so the second press must hit the same record.
  ed->click_row = row;
  ed->click_column = col;
  ed->click_tab = c->active_tab;
  ed->click_time = now;
}

// Shows the item disabled when its command is not available, and runs the command at once when
// picked. Returns whether it was picked.
bool MenuItem(hob_ctx* ctx, const char* label, const char* icon, const char* hint, int command) {
  hob_group_item_opts o{};
  o.icon = icon;
  o.hint = hint;
  o.disabled = !gui_command_enabled(command);
  if (!hob_group_item(ctx, label, &o)) return false;
  gui_command_run(ctx, command);
  return true;
}

void CellMenu(hob_ctx* ctx, gui_conn* c) {
  bool table_data = TableData(c);
  (void)MenuItem(ctx, "Copy", "\xEE\x82\x9E", "Ctrl C", GUI_COMMAND_COPY_SELECTION_TSV);
  (void)MenuItem(ctx, "Copy as CSV", nullptr, nullptr, GUI_COMMAND_COPY_CSV);
  (void)MenuItem(ctx, "Copy as JSON", nullptr, nullptr, GUI_COMMAND_COPY_JSON);
  (void)MenuItem(ctx, "Copy as SQL INSERT", nullptr, nullptr, GUI_COMMAND_COPY_SQL_INSERT);
  if (!table_data)
    (void)MenuItem(ctx, "Copy column name", nullptr, nullptr, GUI_COMMAND_COPY_COLUMN_NAME);
  hob_menu_separator(ctx);
  if (table_data) {
    gui_results* r = &c->results;
    int row = gui_grid_data_row(c, r->cur_row), col = r->cur_col;
    // New rows, numbered from -1 down, pass the row test; the -100000 for no row does not.
    bool editable = gui_command_enabled(GUI_COMMAND_DELETE_ROWS) && row >= -GUI_EDIT_NEW_ROWS &&
                    gui_edits_here(c);
    hob_group_item_opts e{};
    e.icon = "\xEE\x87\xB9";
    e.hint = "F2";
    e.disabled = !editable;
    if (hob_group_item(ctx, "Edit cell", &e)) {
      gui_focus_panel(ctx, c->results_current ? GUI_PANEL_RESULTS2 : GUI_PANEL_RESULTS);
      (void)gui_cell_value_edit_begin(ctx, row, col);
    }
    hob_group_item_opts n{};
    n.hint = "Delete";
    n.disabled = !editable;
    // The edit check runs only after the item is picked, and NULL is stored only if it agrees.
    if (hob_group_item(ctx, "Set NULL", &n) && gui_cell_edit_check(ctx, row, col))
      gui_edit_set(row, col, 1, "");
    // Looked up after Set NULL has been handled, so the index takes in an edit made just above. It
    // is -1 when there is nothing to revert, and the item is then left out.
    int pending = editable ? gui_edit_find(row, col) : -1;
    hob_group_item_opts v{};
    v.icon = "\xEE\x85\x88";
    if (pending >= 0 && hob_group_item(ctx, "Revert cell", &v)) gui_edit_remove(pending);
    (void)MenuItem(ctx, "Delete row", "\xEE\x86\x8E", "Ctrl Delete", GUI_COMMAND_DELETE_ROWS);
    hob_menu_separator(ctx);
    (void)MenuItem(ctx, "Filter: column = this value", "\xEE\x83\x9C", "=",
                   GUI_COMMAND_FILTER_EQUALS);
    (void)MenuItem(ctx, "Filter: column <> this value", "\xEE\x83\x9C", nullptr,
                   GUI_COMMAND_FILTER_NOT_EQUALS);
    (void)MenuItem(ctx, "Filter column...", "\xEE\x83\x9C", nullptr, GUI_COMMAND_FILTER_CONDITION);
  } else {
    (void)MenuItem(ctx, "Keep this value (loaded rows)", "\xEE\x83\x9C", "f",
                   GUI_COMMAND_KEEP_VALUE);
    (void)MenuItem(ctx, "Exclude this value (loaded rows)", "\xEE\x83\x9C", "Shift f",
                   GUI_COMMAND_EXCLUDE_VALUE);
    (void)MenuItem(ctx, "Sort ascending", "\xEE\x81\x8A", "s", GUI_COMMAND_SORT_ASCENDING);
    (void)MenuItem(ctx, "Sort descending", "\xEE\x81\x82", "Shift s", GUI_COMMAND_SORT_DESCENDING);
  }
  if (gui_command_enabled(GUI_COMMAND_INSPECT_REFERENCED_ROW))
    (void)MenuItem(ctx, "Inspect referenced row", "\xEE\x81\x8D", "i",
                   GUI_COMMAND_INSPECT_REFERENCED_ROW);
  if (!table_data) {
    hob_menu_separator(ctx);
    (void)MenuItem(ctx, "Auto-fit column width", "\xEE\x84\x93", nullptr,
                   GUI_COMMAND_AUTOFIT_COLUMN);
  }
}

void HeaderMenu(hob_ctx* ctx) {
  (void)MenuItem(ctx, "Copy column name", "\xEE\x82\x9E", nullptr, GUI_COMMAND_COPY_COLUMN_NAME);
  hob_menu_separator(ctx);
  (void)MenuItem(ctx, "Sort ascending", "\xEE\x81\x8A", "s", GUI_COMMAND_SORT_ASCENDING);
  (void)MenuItem(ctx, "Sort descending", "\xEE\x81\x82", "Shift s", GUI_COMMAND_SORT_DESCENDING);
  (void)MenuItem(ctx, "Auto-fit column width", "\xEE\x84\x93", nullptr, GUI_COMMAND_AUTOFIT_COLUMN);
  hob_menu_separator(ctx);
  (void)MenuItem(ctx, "Hide column", "\xEE\x82\xBB", nullptr, GUI_COMMAND_HIDE_COLUMN);
  (void)MenuItem(ctx, "Move column left", "\xEE\x81\x88", nullptr, GUI_COMMAND_MOVE_COLUMN_LEFT);
  (void)MenuItem(ctx, "Move column right", "\xEE\x81\x89", nullptr, GUI_COMMAND_MOVE_COLUMN_RIGHT);
  (void)MenuItem(ctx, "Show all columns", "\xEE\x82\xBA", nullptr, GUI_COMMAND_SHOW_ALL_COLUMNS);
}

// The selection as it stood before the grid handled this frame's input. A right press moves the
// cursor, and RightPress uses this copy to put the range back.
struct Before {
  int32_t row, col, anchor_row, anchor_col;
  uint8_t visual;
};

// A right press inside the range keeps it for the copy commands; outside it drops it.
void RightPress(hob_ctx* ctx, gui_conn* c, const Before& b) {
  gui_results* r = &c->results;
  if (!hob_mouse_pressed(ctx, HOB_MOUSE_RIGHT)) return;
  hob_prev_rect g = hob_rect_of(ctx, r->store.grid_id);
  hob_vec2 m = hob_mouse_pos(ctx);
  // Remembered in the store because the menu outlives the frame of the press. A press outside the
  // grid leaves the earlier answer alone.
  if (g.known && m.x >= g.rect.x && m.x < g.rect.x + g.rect.w && m.y >= g.rect.y &&
      m.y < g.rect.y + g.rect.h)
    r->store.header_pressed = m.y < g.rect.y + HOB_GRID_HEADER_HEIGHT;
  // Without a range, or when the press hit the cursor's own cell, there is nothing to restore or
  // drop.
  if (b.anchor_row < 0 || (r->cur_row == b.row && r->cur_col == b.col)) return;
  int p = gui_grid_column_position(c, r->cur_col);
  // Columns are compared by visible position, since the layout can reorder them. With the order 2,
  // 0, 1, a range from column 2 to column 0 covers positions 0 and 1; column 1 at position 2 is
  // outside, though its number lies between them.
  int p1 = gui_grid_column_position(c, b.anchor_col), p2 = gui_grid_column_position(c, b.col);
  bool rows_in = r->cur_row >= (b.anchor_row < b.row ? b.anchor_row : b.row) &&
                 r->cur_row <= (b.anchor_row > b.row ? b.anchor_row : b.row);
  bool cols_in = p >= (p1 < p2 ? p1 : p2) && p <= (p1 > p2 ? p1 : p2);
  if (rows_in && cols_in) {
    r->cur_row = b.row;
    r->cur_col = b.col;
    r->anchor_row = b.anchor_row;
    r->anchor_col = b.anchor_col;
    r->store.visual = b.visual;
  } else {
    r->anchor_row = r->anchor_col = -1;
  }
}

void GridMenu(hob_ctx* ctx, gui_conn* c) {
  if (!hob_context_menu(ctx, "grid-menu")) return;
  // Renewed on each frame in which the menu is open.
  c->results.store.menu_stamp = hob_frame_index(ctx);
  if (c->results.store.header_pressed)
    HeaderMenu(ctx);
  else
    CellMenu(ctx, c);
  hob_context_menu_end(ctx);
}

}  // namespace

// Turns a display position into a data row. With 10 loaded rows and 2 new ones, position 3 gives
// order[3], 10 gives -1, 11 gives -2, and 12 or a negative position gives -100000.
int gui_grid_data_row(const gui_conn* c, int position) {
  const gui_results* r = &c->results;
  if (position >= 0 && position < r->rows && r->store.order) return r->store.order[position];
  int k = position - r->rows;
  if (position >= 0 && k < gui_edit_new_rows_shown(c)) return -1 - k;
  return -100000;
}

// Texts of up to 1024 bytes come back as the same pointer, longer ones as a copy in frame memory
// that callers neither free nor keep. Null text and a failed allocation both give an empty string.
const char* gui_clip_display(hob_ctx* ctx, const char* text) {
  if (!text) return "";
  if (strnlen(text, 1025) < 1025) return text;
  size_t n = 1024;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  auto* out = static_cast<char*>(hob_frame_alloc(ctx, n + 1));
  if (!out) return "";
  memcpy(out, text, n);
  out[n] = 0;
  return out;
}

namespace {

// What the grid reads and writes back during one frame, in visible positions.
struct GridIo {
  hob_grid_sort sort;
  // Positions count visible columns, with -1 for none. ReadState converts from data columns and
  // WriteState back, so the stored selection does not depend on the column order.
  int32_t row, pos, anchor_row, anchor_pos;
  hob_grid_scroll scroll;
  int32_t fit = -1, first_col = 0, end_col = 0;
};

// The grid's id includes the column count, so a result going from 5 to 8 columns gets a new id.
// Focus held under the old id is moved to the new one, or the keyboard would lose the grid. The
// old id must therefore be compared before it is overwritten.
void TakeFocus(hob_ctx* ctx, gui_conn* c, int panel_kind) {
  gui_results* r = &c->results;
  uint32_t id = hob_id(ctx, "results");
  uint32_t old = r->store.grid_id;
  int panel = panel_kind == 5 ? GUI_PANEL_RESULTS2 : GUI_PANEL_RESULTS;
  if (!hob_is_disabled(ctx) &&
      (c->focus_request == panel || (old && old != id && hob_focused_id(ctx) == old))) {
    hob_set_focus(ctx, id);
    // Cleared only by the panel it names, so the other panel cannot swallow the request. A
    // disabled grid leaves it pending.
    if (c->focus_request == panel) c->focus_request = -1;
  }
  r->store.grid_id = id;
  c->panel_key_id[panel] = id;
}

GridIo ReadState(gui_conn* c, bool cv) {
  gui_results* r = &c->results;
  GridIo io{};
  io.sort = {cv ? -1 : gui_grid_column_position(c, r->sort_col),
             static_cast<uint8_t>(r->sort_desc)};
  io.row = cv ? r->cols_cur_row : r->cur_row;
  io.pos = cv ? r->cols_cur_col : gui_grid_column_position(c, r->cur_col);
  io.anchor_row = cv ? r->cols_anchor_row : r->anchor_row;
  io.anchor_pos = cv ? r->cols_anchor_col
                     : (r->anchor_col >= 0 ? gui_grid_column_position(c, r->anchor_col) : -1);
  // Slots 0 and 1 hold the x and y of the data view, 2 and 3 those of the Columns view, so each
  // view returns to its own place.
  io.scroll = {r->store.scroll[cv ? 2 : 0], r->store.scroll[cv ? 3 : 1]};
  io.fit = -1;
  return io;
}

// The options point into io and the scratch widths rather than copying them, so both must stay in
// place until the grid is finished.
hob_grid_opts Options(const gui_results* r, GridIo* io, bool cv, bool layout) {
  hob_grid_opts o{};
  o.row_height = 28;
  o.striped = 1;
  if (!cv) o.sort = &io->sort;
  o.cursor_row = &io->row;
  o.cursor_column = &io->pos;
  o.scroll = &io->scroll;
  o.restore_scroll = r->store.refresh;
  o.anchor_row = &io->anchor_row;
  o.anchor_column = &io->anchor_pos;
  o.follow_cursor = r->store.follow;
  o.hide_check_boxes = 1;
  if (layout) {
    o.widths = g_scratch.widths;
    o.autofit_column = &io->fit;
  }
  o.right_press_picks_cell = cv ? 0 : 1;
  o.first_column = &io->first_col;
  o.end_column = &io->end_col;
  return o;
}

void WriteState(gui_conn* c, bool cv, const GridIo& io, const int* map, int n) {
  gui_results* r = &c->results;
  if (cv) {
    r->cols_cur_row = io.row;
    r->cols_cur_col = io.pos;
    r->cols_anchor_row = io.anchor_row;
    r->cols_anchor_col = io.anchor_pos;
  } else {
    r->cur_row = io.row;
    // When the grid reports no visible column the current one is kept, while the anchor below
    // falls back to -1 and ends the range.
    if (io.pos >= 0 && io.pos < n) r->cur_col = map[io.pos];
    r->anchor_row = io.anchor_row;
    r->anchor_col = io.anchor_pos >= 0 && io.anchor_pos < n ? map[io.anchor_pos] : -1;
  }
  r->store.scroll[cv ? 2 : 0] = io.scroll.x;
  r->store.scroll[cv ? 3 : 1] = io.scroll.y;
  // Stored as the data column plus one, the form AutoFit expects, and carried out on the next
  // frame: position 2 showing column 4 stores 5.
  if (io.fit >= 0 && io.fit < n) c->auto_fit = map[io.fit] + 1;
}

}  // namespace

// Draws one frame of the grid: settle sorting, focus and widths, copy the state out, run the grid,
// then copy the state back. The Columns view skips sorting, layout, the mouse handling and the
// menu.
void gui_results_grid(hob_ctx* ctx, gui_conn* c, int panel_kind) {
  gui_results* r = &c->results;
  bool cv = gui_columns_view_active(c);
  SetSortable(c);
  if (!cv) HeaderSort(c);
  hob_push_id_int(ctx, cv ? -1 : r->cols);
  TakeFocus(ctx, c, panel_kind);
  gui_grid_keys(ctx, panel_kind);
  gui_column_layout* l = cv ? nullptr : gui_layout_current();
  // Must run before BuildColumns, which copies the layout widths, so a fitted column shows its new
  // width in this same frame.
  AutoFit(ctx, c, l);
  const int* map = nullptr;
  int n = gui_grid_visible_columns(c, &map);
  if (!cv) KeepSelectionVisible(c, map, n);
  int ncols = BuildColumns(c, map, n, l);
  GridIo io = ReadState(c, cv);
  hob_grid_opts o = Options(r, &io, cv, l != nullptr);
  // Taken after KeepSelectionVisible has repaired the selection and before WriteState replaces it.
  Before before{r->cur_row, r->cur_col, r->anchor_row, r->anchor_col, r->store.visual};
  int32_t first = 0, end = 0;
  CloseStrayEditor(c, cv);
  // New rows follow the loaded ones. The Columns view has one row for each result column.
  int rows = cv ? r->cols : r->rows + gui_edit_new_rows_shown(c);
  (void)hob_grid_begin(ctx, "results", g_scratch.cols, ncols, rows, &first, &end, &o);
  // Widths changed in the grid go back to the layout by data column; hidden columns are not in map
  // and keep theirs.
  if (l)
    for (int p = 0; p < n; ++p) l->widths[map[p]] = g_scratch.widths[p];
  if (!cv && io.sort.column >= 0 && io.sort.column < n) {
    r->sort_col = map[io.sort.column];
    r->sort_desc = io.sort.descending;
  }
  Rows(ctx, c, map, ncols, first, end, ColumnSpan{io.first_col, io.end_col});
  hob_grid_end(ctx);
  // Must come before the mouse handling below, which takes cur_row and cur_col as the cell just
  // pressed. The menu comes last, so it sees the range that RightPress restored.
  WriteState(c, cv, io, map, n);
  if (!cv) {
    RightPress(ctx, c, before);
    DoubleClick(ctx, c);
    GridMenu(ctx, c);
  }
  // Both flags last for one pass of the grid; left set, they would make it restore the scroll or
  // follow the cursor on later frames too.
  r->store.refresh = 0;
  r->store.follow = 0;
  hob_pop_id(ctx);
}
