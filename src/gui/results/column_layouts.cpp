// The program-wide cache of column layouts (widths, order, hidden flags), 64 slots keyed by
// table, view and column names, least recently used evicted.
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include "gui/conn_record.h"

namespace {

// Remembers widths, order and hidden flags of result columns, so that a result with the same
// signature gets its layout back. gui_layout_current hashes the target's result into a key,
// gui_layout_slot finds or recycles a slot for it, and gui_grid_visible_columns turns the layout
// into the positions the grid works with. gui_layout_get and gui_layout_put carry customised
// layouts out and in. The slots own their arrays, so a pointer obtained here holds only until its
// slot is recycled or the cache is cleared.
gui_column_layout g_layouts[GUI_LAYOUTS] = {};
// Shared use counter. gui_layout_slot stamps a slot with the next value, so a last_use of 0 marks
// a free slot.
int32_t g_use = 0;

constexpr uint32_t kBasis = 0x811C9DC5u;
constexpr uint32_t kPrime = 16777619u;

// The terminating zero is hashed too, which keeps neighbouring texts apart: columns "ab", "c" feed
// different bytes than "a", "bc".
uint32_t HashText(uint32_t h, const char* s) {
  for (;; ++s) {
    h = (h ^ static_cast<unsigned char>(*s)) * kPrime;
    if (!*s) return h;
  }
}

void* Resize(void* p, size_t n) {
  void* q = realloc(p, n);
  if (!q) abort();
  return q;
}

void MakeDefault(gui_column_layout* l) {
  for (int i = 0; i < l->columns; ++i) {
    l->widths[i] = 180.0f;
    l->order[i] = i;
    l->hidden[i] = 0;
  }
}

// Prefers the slot holding the key, then a free one, then the least recently used slot still at
// its defaults, and only then the least recently used customised one. Dropping a default layout
// loses nothing, as MakeDefault rebuilds it: between a customised slot with last_use 3 and a
// default one with 7, the second is recycled.
int PickSlot(uint32_t key) {
  for (int i = 0; i < GUI_LAYOUTS; ++i)
    if (g_layouts[i].last_use && g_layouts[i].key == key) return i;
  for (int i = 0; i < GUI_LAYOUTS; ++i)
    if (!g_layouts[i].last_use) return i;
  int best = -1;
  for (int i = 0; i < GUI_LAYOUTS; ++i)
    if (!gui_layout_nondefault(&g_layouts[i]) &&
        (best < 0 || g_layouts[i].last_use < g_layouts[best].last_use))
      best = i;
  if (best >= 0) return best;
  best = 0;
  for (int i = 1; i < GUI_LAYOUTS; ++i)
    if (g_layouts[i].last_use < g_layouts[best].last_use) best = i;
  return best;
}

// The order must be a permutation: 0, 2, 2 fails at the third entry because 2 was already seen. A
// NaN width fails the range comparisons, and at least one column must stay shown.
bool ValidLayout(int columns, const float* widths, const int* order, const unsigned char* hidden) {
  if (columns < 1 || columns > GUI_MAX_ROWS || !widths || !order || !hidden) return false;
  auto* seen = static_cast<unsigned char*>(calloc(static_cast<size_t>(columns), 1));
  if (!seen) abort();
  bool ok = true, shown = false;
  for (int i = 0; i < columns && ok; ++i) {
    int o = order[i];
    ok = o >= 0 && o < columns && !seen[o] && widths[i] >= 24.0f && widths[i] <= 4000.0f;
    if (ok) seen[o] = 1;
    shown = shown || !hidden[i];
  }
  free(seen);
  return ok && shown;
}

}  // namespace

gui_column_layout* gui_layout_slot(int key, int columns) {
  uint32_t k = key == 0 ? 1u : static_cast<uint32_t>(key);
  int i = PickSlot(k);
  gui_column_layout* l = &g_layouts[i];
  // The same key with another column count is not a hit; the slot's arrays are resized and set
  // back to defaults.
  if (l->last_use && l->key == k && l->columns == columns) {
    l->last_use = ++g_use;
    return l;
  }
  // Asks for at least one element, since realloc with size 0 may return null, which Resize treats
  // as out of memory.
  size_t n = static_cast<size_t>(columns > 0 ? columns : 1);
  l->widths = static_cast<float*>(Resize(l->widths, n * sizeof(float)));
  l->order = static_cast<int32_t*>(Resize(l->order, n * sizeof(int32_t)));
  l->hidden = static_cast<unsigned char*>(Resize(l->hidden, n));
  l->key = k;
  l->columns = columns;
  MakeDefault(l);
  l->last_use = ++g_use;
  return l;
}

int gui_layout_nondefault(const gui_column_layout* l) {
  if (!l || !l->last_use) return 0;
  for (int i = 0; i < l->columns; ++i)
    if (l->widths[i] != 180.0f || l->order[i] != i || l->hidden[i]) return 1;
  return 0;
}

gui_column_layout* gui_layout_current(void) {
  gui_conn* c = g_gui.target;
  if (!c || c->results.cols <= 0) return nullptr;
  const gui_results* r = &c->results;
  // The table name counts only on a table tab; elsewhere, results with equal view and column names
  // share a layout.
  uint32_t h = HashText(kBasis, gui_is_table_tab(c->active_tab) ? r->table : "");
  h = (h ^ static_cast<uint32_t>(r->view)) * kPrime;
  for (int i = 0; i < r->cols; ++i) h = HashText(h, r->col_names[i]);
  return gui_layout_slot(static_cast<int>(h == 0 ? 1 : h), r->cols);
}

// Raising n from 0 until the return is 0 visits the customised layouts, oldest use first. Putting
// them into an empty cache in that order recreates their relative recency. The arrays handed out
// still belong to the cache.
int gui_layout_get(int n, int* key, int* columns, float** widths, int** order,
                   unsigned char** hidden) {
  int list[GUI_LAYOUTS], count = 0;
  for (int i = 0; i < GUI_LAYOUTS; ++i)
    if (gui_layout_nondefault(&g_layouts[i])) list[count++] = i;
  for (int i = 1; i < count; ++i)  // stable insertion sort by last use
    for (int j = i; j > 0 && g_layouts[list[j - 1]].last_use > g_layouts[list[j]].last_use; --j) {
      int t = list[j];
      list[j] = list[j - 1];
      list[j - 1] = t;
    }
  if (n < 0 || n >= count) return 0;
  gui_column_layout* l = &g_layouts[list[n]];
  if (key) *key = static_cast<int>(l->key);
  if (columns) *columns = l->columns;
  if (widths) *widths = l->widths;
  if (order) *order = l->order;
  if (hidden) *hidden = l->hidden;
  return 1;
}

void gui_layout_put(int key, int columns, const float* widths, const int* order,
                    const unsigned char* hidden) {
  // Checked before a slot is chosen, so a bad layout evicts nothing.
  if (!ValidLayout(columns, widths, order, hidden)) return;
  gui_column_layout* l = gui_layout_slot(key == 0 ? 1 : key, columns);
  memcpy(l->widths, widths, sizeof(float) * static_cast<size_t>(columns));
  memcpy(l->order, order, sizeof(int32_t) * static_cast<size_t>(columns));
  memcpy(l->hidden, hidden, static_cast<size_t>(columns));
}

void gui_layouts_clear(void) {
  for (gui_column_layout& l : g_layouts) {
    free(l.widths);
    free(l.order);
    free(l.hidden);
    l = gui_column_layout{};
  }
  g_use = 0;
}

// Maps visible positions to columns in a static buffer that the next call overwrites. The columns
// view has 3 fixed columns and uses no layout. With order 2, 0, 1 and column 0 hidden, the map is
// 2, 1 and the count 2.
int gui_grid_visible_columns(gui_conn* c, const int** position_to_column) {
  static int* s_pos = nullptr;
  static int s_cap = 0;
  int cols = gui_columns_view_active(c) ? 3 : c->results.cols;
  if (cols > s_cap) {
    s_pos = static_cast<int*>(Resize(s_pos, sizeof(int) * static_cast<size_t>(cols)));
    s_cap = cols;
  }
  int n = 0;
  gui_column_layout* l = gui_columns_view_active(c) ? nullptr : gui_layout_current();
  for (int p = 0; p < cols; ++p) {
    int col = l ? l->order[p] : p;
    if (!l || !l->hidden[col]) s_pos[n++] = col;
  }
  if (position_to_column) *position_to_column = s_pos;
  return n;
}

// Refills the shared map as a side effect; a hidden or unknown column gives -1.
int gui_grid_column_position(gui_conn* c, int column) {
  const int* map = nullptr;
  int n = gui_grid_visible_columns(c, &map);
  for (int p = 0; p < n; ++p)
    if (map[p] == column) return p;
  return -1;
}
