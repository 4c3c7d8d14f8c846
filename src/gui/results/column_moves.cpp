// Hiding, moving and copying the name of the selected result column. The shown columns and
// their order live in the current column layout, which the grid reads every frame.
#include <string.h>
#include "gui/conn_record.h"
#include "gui/gui_results.h"
#include "gui/results/results.h"

namespace {

// The selected column's visible position and the count of visible columns; -1 when the
// column is hidden or out of range.
int SelectedPosition(gui_conn* c, int* visible) {
  const int* map = nullptr;
  *visible = gui_grid_visible_columns(c, &map);
  const gui_results* r = &c->results;
  if (r->cur_col < 0 || r->cur_col >= r->cols) return -1;
  for (int p = 0; p < *visible; ++p)
    if (map[p] == r->cur_col) return p;
  return -1;
}

int OrderIndex(const gui_column_layout* l, int column) {
  for (int i = 0; i < l->columns; ++i)
    if (l->order[i] == column) return i;
  return -1;
}

void ClearAnchor(gui_conn* c) {
  c->results.anchor_row = c->results.anchor_col = -1;
  c->results.store.visual = 0;
}

}  // namespace

int gui_column_visible_count(gui_conn* c) { return gui_grid_visible_columns(c, nullptr); }

int gui_column_selected_position(gui_conn* c) {
  int visible = 0;
  return SelectedPosition(c, &visible);
}

int gui_column_hidden_count(gui_conn* c) {
  gui_column_layout* l = gui_columns_view_active(c) ? nullptr : gui_layout_current();
  int n = 0;
  for (int i = 0; l && i < l->columns; ++i) n += l->hidden[i] != 0;
  return n;
}

void gui_column_hide(gui_conn* c) {
  gui_column_layout* l = gui_layout_current();
  int visible = 0, p = SelectedPosition(c, &visible);
  if (!l || p < 0 || visible < 2) return;
  const int* map = nullptr;
  (void)gui_grid_visible_columns(c, &map);
  int next = p + 1 < visible ? map[p + 1] : map[p - 1];
  l->hidden[c->results.cur_col] = 1;
  c->results.cur_col = next;
  ClearAnchor(c);
}

void gui_column_move(gui_conn* c, int step) {
  gui_column_layout* l = gui_layout_current();
  int visible = 0, p = SelectedPosition(c, &visible);
  if (!l || p < 0 || p + step < 0 || p + step >= visible) return;
  const int* map = nullptr;
  (void)gui_grid_visible_columns(c, &map);
  int a = OrderIndex(l, map[p]), b = OrderIndex(l, map[p + step]);
  if (a < 0 || b < 0) return;
  int32_t t = l->order[a];
  l->order[a] = l->order[b];
  l->order[b] = t;
  ClearAnchor(c);
}

void gui_columns_show_all(gui_conn* c) {
  gui_column_layout* l = gui_columns_view_active(c) ? nullptr : gui_layout_current();
  if (l) memset(l->hidden, 0, static_cast<size_t>(l->columns));
}

void gui_column_copy_name(gui_conn* c) {
  const gui_results* r = &c->results;
  if (r->cur_col < 0 || r->cur_col >= r->cols || !r->col_names) return;
  gui_copy_notice(r->col_names[r->cur_col], "Column name copied");
}
