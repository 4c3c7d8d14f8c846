// Copying the selected range as display TSV (command 13) and the copy request the driver answers
// for the other formats; the main frame hands both to the clipboard and the toasts.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "gui/conn_record.h"
#include "gui/results/results.h"
#include "gui/shell/shell.h"

namespace {

// Turns the selected cells into clipboard text and reports the outcome as a notice.
// gui_copy_display_tsv builds the tab-separated text itself, while gui_clipboard_text receives
// finished text or the reason there is none. gui_copy_notice parks text and notice in results_ui,
// and gui_copy_deliver passes them on once a frame context is at hand. The limit counts bytes, 8 *
// 1024 * 1024, separators included.
constexpr int64_t kClipboardLimit = 8388608;

// Both ends are inclusive. Columns are visible positions, not result column numbers, so hidden
// columns drop out and the copy follows the displayed order.
struct Range {
  int first_row, last_row, first_pos, last_pos;
};

void Notice(hob_ctx* ctx, const char* text) {
  if (ctx)
    gui_notice(ctx, text);
  else
    gui_copy_notice(nullptr, text);
}

const char* CellText(gui_conn* c, int row, int col, bool* null, bool* clipped) {
  const gui_results* r = &c->results;
  if (gui_columns_view_active(c)) {
    *null = *clipped = false;
    return gui_column_text(c, row, col);
  }
  // store.order maps the displayed row to its stored row. The row is widened to 64 bits before the
  // multiplication, so a large result does not overflow int.
  const gui_cell* cell = &r->cells[static_cast<int64_t>(r->store.order[row]) * r->cols + col];
  *null = cell->kind == 0;
  *clipped = cell->truncated != 0;
  return cell->text ? cell->text : "";
}

bool ReadRange(gui_conn* c, Range* out, const int** map) {
  gui_results* r = &c->results;
  bool cv = gui_columns_view_active(c);
  int row = cv ? r->cols_cur_row : r->cur_row, col = cv ? r->cols_cur_col : r->cur_col;
  int arow = cv ? r->cols_anchor_row : r->anchor_row,
      acol = cv ? r->cols_anchor_col : r->anchor_col;
  // A negative anchor means no range was started, so the cursor's own row or column is used.
  if (arow < 0) arow = row;
  if (acol < 0) acol = col;
  (void)gui_grid_visible_columns(c, map);
  // In the columns view, position and column are the same number. Otherwise a hidden cursor or
  // anchor column gives -1, and the copy ends without a notice.
  int p1 = cv ? col : gui_grid_column_position(c, col);
  int p2 = cv ? acol : gui_grid_column_position(c, acol);
  if (p1 < 0 || p2 < 0 || row < 0) return false;
  int rows = cv ? r->cols : r->rows;
  out->first_row = arow < row ? arow : row;
  out->last_row = arow > row ? arow : row;
  // Cuts off rows beyond the loaded ones. With 10 loaded rows and both ends on row 10, first_row
  // is 10 and last_row becomes 9, an inverted range that the caller reports as having no loaded
  // values.
  if (out->last_row > rows - 1) out->last_row = rows - 1;
  out->first_pos = p1 < p2 ? p1 : p2;
  out->last_pos = p1 > p2 ? p1 : p2;
  return true;
}

}  // namespace

void gui_copy_display_tsv(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  Range g{};
  const int* map = nullptr;
  if (!c || !ReadRange(c, &g, &map)) return;
  if (g.first_row > g.last_row) {
    Notice(ctx, "Not copied: pending new rows have no loaded values.");
    return;
  }
  bool cv = gui_columns_view_active(c), null = false, clipped = false;
  int64_t total = 0;
  // The first pass only measures and checks, so a clipped cell or an oversized range stops the
  // copy before anything is allocated.
  for (int row = g.first_row; row <= g.last_row; ++row)
    for (int p = g.first_pos; p <= g.last_pos; ++p) {
      const char* t = CellText(c, row, cv ? p : map[p], &null, &clipped);
      if (clipped) {
        Notice(
            ctx,
            "Not copied: selection contains a clipped preview. Narrow the query for full values.");
        return;
      }
      // A null cell takes the 2 bytes of \N, and each cell but the first adds one separator. Two
      // rows of two cells holding a, bc, null and d need 6 + 3 = 9 bytes.
      total +=
          static_cast<int64_t>(null ? 2 : strlen(t)) + (row != g.first_row || p != g.first_pos);
      if (total > kClipboardLimit) {
        Notice(ctx, "Not copied: display TSV exceeds the 8 MiB clipboard limit.");
        return;
      }
    }
  char* out = static_cast<char*>(malloc(static_cast<size_t>(total) + 1));
  if (!out) {
    Notice(ctx, "Not copied: insufficient memory.");
    return;
  }
  char* w = out;
  // Must visit the same cells with the same lengths as the first pass, because the buffer holds
  // exactly total bytes and the closing zero.
  for (int row = g.first_row; row <= g.last_row; ++row)
    for (int p = g.first_pos; p <= g.last_pos; ++p) {
      if (p != g.first_pos)
        *w++ = '\t';
      else if (row != g.first_row)
        *w++ = '\n';
      const char* t = CellText(c, row, cv ? p : map[p], &null, &clipped);
      if (null) t = "\\N";
      size_t n = strlen(t);
      memcpy(w, t, n);
      w += n;
    }
  *w = 0;
  if (ctx) (void)hob_clipboard_set(ctx, out);
  free(out);
  Notice(ctx, "Loaded display TSV copied / escaped text, not raw data");
}

// Only the newest notice is kept; undelivered text is freed and replaced. A null copy_text leaves
// the clipboard untouched on delivery. The stored pointer itself must not be passed in, since it
// is freed first.
void gui_copy_notice(const char* copy_text, const char* notice) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  free(c->results_ui.copy_text);
  c->results_ui.copy_text = copy_text ? gui_strdup(copy_text) : nullptr;
  gui_copy_text(c->results_ui.copy_notice, sizeof(c->results_ui.copy_notice), notice);
  c->results_ui.notice_flag = 1;
}

void gui_clipboard_text(const char* text, const char* reason) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  char notice[384];
  // A reason takes precedence over any text passed along with it.
  if (reason && *reason) {
    snprintf(notice, sizeof(notice), "Not copied: %s", reason);
    gui_copy_notice(nullptr, notice);
    return;
  }
  // The range ends are inclusive: rows 2 to 5 count as 5 - 2 + 1 = 4.
  int rows = gui_copy_range(1) - gui_copy_range(0) + 1;
  int cols = gui_copy_range(3) - gui_copy_range(2) + 1;
  int f = c->copy_format >= 0 && c->copy_format < 4 ? c->copy_format : 0;
  snprintf(notice, sizeof(notice), "Copied %d row%s x %d column%s as %s", rows,
           rows == 1 ? "" : "s", cols, cols == 1 ? "" : "s", gui_copy_format_names[f]);
  gui_copy_notice(text ? text : "", notice);
}

const char* gui_copy_notice_text(void) {
  gui_conn* c = g_gui.target;
  return c && c->results_ui.notice_flag ? c->results_ui.copy_notice : "";
}

// Clearing the flag makes a notice appear once. Without a context everything stays parked for a
// later call, and the text is freed only after the clipboard call has used it.
void gui_copy_deliver(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!c || !ctx || !c->results_ui.notice_flag) return;
  if (c->results_ui.copy_text) (void)hob_clipboard_set(ctx, c->results_ui.copy_text);
  gui_notice(ctx, c->results_ui.copy_notice);
  free(c->results_ui.copy_text);
  c->results_ui.copy_text = nullptr;
  c->results_ui.notice_flag = 0;
}
