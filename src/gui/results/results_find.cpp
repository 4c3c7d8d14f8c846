// Find in the loaded rows of a Results view: a match matrix over the visible rows and columns,
// the find filter that narrows the Data view to matching rows, stepping between matches and the
// find bar. Nothing is asked of the database.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "hob/widgets/hob_widgets.h"

namespace {

constexpr int64_t kKeepBytes = 65536;
constexpr int64_t kSharedCells = 131072;  // a pass over more cells is shared among threads
constexpr unsigned kMaxShares = 8;
// A pass over more cells than this runs in slices of kSliceTime a frame, so typing in a large
// result's find never holds a frame for the whole pass; a smaller one is done within its frame.
constexpr int64_t kSlicedCells = 524288;
constexpr auto kSliceTime = std::chrono::milliseconds(4);
constexpr int kSliceRows = 512;  // rows a thread takes at a time within a slice
int g_passes = 0;

gui_results* Block() { return g_gui.target ? &g_gui.target->results : nullptr; }

char Lower(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }
char Upper(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

void Grow(void** p, int64_t* have, int64_t need, size_t size) {
  if (need <= *have) return;
  void* q = realloc(*p, static_cast<size_t>(need) * size);
  if (!q) abort();
  *p = q;
  *have = need;
}

bool FuzzyAllowed(const char* q) {
  int run = 0;
  for (const char* p = q; *p; ++p) {
    if (*p == ' ') return true;
    if (++run > 3) return true;
  }
  return false;
}

struct Query {
  char lowered[GUI_FIND_TEXT_BYTES];
  int length;
  char lo, up;
};

const char* CellText(const gui_conn* c, bool cv, int row, int col) {
  const gui_results* r = &c->results;
  if (cv) return gui_column_text(c, row, col);
  int data = r->store.order[row];
  const gui_cell* cell = &r->cells[static_cast<int64_t>(data) * r->cols + col];
  return cell->kind == 0 ? nullptr : cell->text;
}

// One pass over the visible cells of rows [from, to); returns the matches it set. The fuzzy
// pass only adds cells the exact test misses and counts them in *close.
struct Share {
  gui_conn* c;
  bool cv;
  int cols;
  const unsigned char* hidden;  // the Data view's hidden columns, or null
};

int PassRows(const Share& s, int from, int to, const Query& q, bool fuzzy, int* close) {
  gui_conn* c = s.c;
  const bool cv = s.cv;
  const int cols = s.cols;
  const unsigned char* hidden = s.hidden;
  gui_find_state* f = &c->results.find;
  int n = 0;
  for (int row = from; row < to; ++row) {
    uint8_t* m = f->matrix + static_cast<int64_t>(row) * cols;
    for (int col = 0; col < cols; ++col) {
      m[col] = 0;
      if (hidden && hidden[col]) continue;
      const char* text = CellText(c, cv, row, col);
      if (!text) continue;
      bool hit = gui_text_contains_ci(text, q.lowered + 1, q.length, q.lo, q.up);
      if (!hit && fuzzy && hob_fuzzy_words(text, q.lowered) >= 0) {
        hit = true;
        ++*close;
      }
      if (hit) {
        m[col] = 1;
        ++n;
      }
    }
  }
  return n;
}

// One pass over every visible cell. A large exact pass is shared out by rows among helper
// threads, each writing its own rows of the matrix, so typing in a large result's find stays
// within a frame; the UI thread takes the first share and waits for the others.
Share ShareOf(gui_conn* c, bool cv, int cols) {
  Share share{c, cv, cols, nullptr};
  if (!cv) {
    gui_column_layout* l = gui_layout_current();
    if (l && l->columns == c->results.cols) share.hidden = l->hidden;
  }
  return share;
}

unsigned Shares() {
  unsigned shares = std::thread::hardware_concurrency();
  return shares > kMaxShares ? kMaxShares : shares < 1 ? 1 : shares;
}

int Pass(gui_conn* c, bool cv, int rows, int cols, const Query& q, bool fuzzy, int* close) {
  ++g_passes;
  const Share share = ShareOf(c, cv, cols);
  const int64_t cells = static_cast<int64_t>(rows) * cols;
  const unsigned shares = Shares();
  if (fuzzy || cells < kSharedCells || shares < 2 || rows < static_cast<int>(shares))
    return PassRows(share, 0, rows, q, fuzzy, close);
  std::vector<int> found(shares, 0);
  std::vector<std::thread> helpers;
  auto bound = [&](unsigned i) {
    return static_cast<int>(static_cast<int64_t>(rows) * i / shares);
  };
  for (unsigned i = 1; i < shares; ++i)
    helpers.emplace_back([&, i] {
      int unused = 0;
      found[i] = PassRows(share, bound(i), bound(i + 1), q, false, &unused);
    });
  found[0] = PassRows(share, 0, bound(1), q, false, close);
  for (std::thread& t : helpers) t.join();
  int n = 0;
  for (int k : found) n += k;
  return n;
}

// One slice of a large pass: the UI thread and its helpers take rows from pass_next on, a few
// hundred at a time, until kSliceTime has gone; every row taken is searched whole, so the rows
// before the new pass_next are done. True when the pass has reached its last row.
bool Slice(gui_conn* c, bool cv, const Query& q) {
  gui_find_state* f = &c->results.find;
  const Share share = ShareOf(c, cv, f->pass_cols);
  const int rows = f->pass_rows;
  const auto deadline = std::chrono::steady_clock::now() + kSliceTime;
  std::atomic<int> next{f->pass_next};
  std::atomic<int> found{0};
  auto work = [&] {
    int n = 0, unused = 0;
    for (;;) {
      const int from = next.fetch_add(kSliceRows);
      if (from >= rows) break;
      n += PassRows(share, from, from + kSliceRows < rows ? from + kSliceRows : rows, q, false,
                    &unused);
      if (std::chrono::steady_clock::now() >= deadline) break;
    }
    found += n;
  };
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < Shares(); ++i) helpers.emplace_back(work);
  work();
  for (std::thread& t : helpers) t.join();
  f->pass_found += found.load();
  f->pass_next = next.load() < rows ? next.load() : rows;
  return f->pass_next >= rows;
}

// Keeps the rows with a match, in order, in both the row order and the matrix.
void Narrow(gui_conn* c, int cols) {
  gui_results* r = &c->results;
  gui_find_state* f = &r->find;
  int total = r->rows;
  int64_t cap = f->saved_cap;
  Grow(reinterpret_cast<void**>(&f->saved), &cap, total > 0 ? total : 1, sizeof(int32_t));
  f->saved_cap = static_cast<int32_t>(cap);
  memcpy(f->saved, r->store.order, sizeof(int32_t) * static_cast<size_t>(total));
  f->saved_count = total;
  int selected = r->cur_row, kept = 0, moved = -1;
  for (int row = 0; row < total; ++row) {
    const uint8_t* m = f->matrix + static_cast<int64_t>(row) * cols;
    if (!memchr(m, 1, static_cast<size_t>(cols))) continue;
    if (row == selected) moved = kept;
    r->store.order[kept] = r->store.order[row];
    if (kept != row)
      memmove(f->matrix + static_cast<int64_t>(kept) * cols, m, static_cast<size_t>(cols));
    ++kept;
  }
  r->rows = kept;
  if (selected >= total && selected >= 0)
    r->cur_row = kept + (selected - total);  // a pending new row stays after the rows
  else
    r->cur_row = kept == 0 ? -1 : moved >= 0 ? moved : 0;
  r->anchor_row = r->anchor_col = -1;
  r->store.follow = 1;
  f->matrix_rows = kept;
  f->on = 1;
}

// Cells in row-major order over visible rows and visible column positions.
int CellCount(gui_conn* c, bool cv, int* cols_out, const int** map) {
  gui_results* r = &c->results;
  int cols = cv ? 3 : gui_grid_visible_columns(c, map);
  *cols_out = cols;
  int rows = cv ? r->cols : r->rows;
  return rows * cols;
}

bool CellAt(bool cv, int index, int cols, const int* map) {
  int row = index / cols, pos = index % cols;
  return gui_find_cell_matches(row, cv ? pos : map[pos]) != 0;
}

// Position (from 1) of the selected cell among the matches, 0 when it is none.
int MatchPosition(gui_conn* c) {
  gui_results* r = &c->results;
  bool cv = gui_columns_view_active(c);
  int cols = 0;
  const int* map = nullptr;
  int total = CellCount(c, cv, &cols, &map);
  int row = cv ? r->cols_cur_row : r->cur_row;
  int pos = cv ? r->cols_cur_col : gui_grid_column_position(c, r->cur_col);
  if (cols == 0 || row < 0 || pos < 0 || row * cols + pos >= total) return 0;
  int here = row * cols + pos;
  if (!CellAt(cv, here, cols, map)) return 0;
  // The matrix holds 1 for a match and 0 elsewhere (hidden columns included), so the matches
  // before the row are the sum of its earlier rows' bytes.
  const gui_find_state* f = &r->find;
  const int64_t width = f->matrix_cols;
  int64_t n = 0;
  for (int64_t i = 0, end = static_cast<int64_t>(row) * width; i < end; ++i) n += f->matrix[i];
  for (int p = 0; p <= pos; ++p) n += f->matrix[row * width + (cv ? p : map[p])];
  return static_cast<int>(n);
}

Query QueryOf(const char* text) {
  Query q{};
  int len = static_cast<int>(strnlen(text, GUI_FIND_TEXT_BYTES - 1));
  for (int i = 0; i < len; ++i) q.lowered[i] = Lower(text[i]);
  q.length = len;
  q.lo = q.lowered[0];
  q.up = Upper(text[0]);
  return q;
}

void StepNow(gui_conn* c, int direction);

// The steps asked for while a sliced pass ran, in their order, over the matches now known.
void TakeSteps(gui_conn* c) {
  gui_find_state* f = &c->results.find;
  const int steps = f->step_count;
  f->step_count = 0;
  for (int i = 0; i < steps; ++i) StepNow(c, f->steps[i]);
}

// "1234567" as "1,234,567".
const char* Grouped(hob_ctx* ctx, int n) {
  char digits[16];
  const int len = snprintf(digits, sizeof(digits), "%d", n < 0 ? 0 : n);
  char out[24];
  int k = 0;
  for (int i = 0; i < len; ++i) {
    if (i > 0 && (len - i) % 3 == 0) out[k++] = ',';
    out[k++] = digits[i];
  }
  out[k] = 0;
  return hob_fmt(ctx, "%s", out);
}

// The end of a sliced pass: its matches, the row filter when the bar wants it, then the steps
// asked for while it ran, in their order.
void EndSlices(gui_conn* c) {
  gui_find_state* f = &c->results.find;
  f->matches = f->pass_found;
  f->close_matches = 0;
  f->pass_rows = 0;
  if (f->pass_wanted) Narrow(c, f->pass_cols);
  TakeSteps(c);
}

// Runs the next slice of the pass under way; false when none runs or the rows it searches have
// changed under it, when the caller starts it again.
bool SliceGoesOn(gui_conn* c, bool cv, bool wanted) {
  gui_find_state* f = &c->results.find;
  if (f->pass_rows == 0) return false;
  const gui_results* r = &c->results;
  const int rows = cv ? r->cols : r->rows, cols = cv ? 3 : r->cols;
  if (wanted != (f->pass_wanted != 0) || rows != f->pass_rows || cols != f->pass_cols) return false;
  if (Slice(c, cv, QueryOf(f->text))) EndSlices(c);
  return true;
}

void StartSlices(gui_conn* c, bool cv, int rows, int cols, bool wanted) {
  ++g_passes;
  gui_find_state* f = &c->results.find;
  f->pass_rows = rows;
  f->pass_cols = cols;
  f->pass_next = f->pass_found = 0;
  f->pass_wanted = wanted ? 1 : 0;
  if (Slice(c, cv, QueryOf(f->text))) EndSlices(c);
}

void FocusGridNextFrame(hob_ctx* ctx, gui_find_state* f) {
  f->grid_focus_frame = hob_frame_index(ctx) + 1;
  hob_request_redraw(ctx);
}

// One step between the matches of the finished pass.
void StepNow(gui_conn* c, int direction) {
  gui_results* r = &c->results;
  if (r->find.matches <= 0) return;
  bool cv = gui_columns_view_active(c);
  int cols = 0;
  const int* map = nullptr;
  int total = CellCount(c, cv, &cols, &map);
  if (total <= 0) return;
  int row = cv ? r->cols_cur_row : r->cur_row;
  int pos = cv ? r->cols_cur_col : gui_grid_column_position(c, r->cur_col);
  int start = -1;
  if (direction != 0 && row >= 0 && pos >= 0 && row * cols + pos < total) start = row * cols + pos;
  int step = direction < 0 ? -1 : 1;
  if (start < 0 && step < 0) start = 0;
  for (int k = 1; k <= total; ++k) {
    int i = ((start + step * k) % total + total) % total;
    if (!CellAt(cv, i, cols, map)) continue;
    if (cv) {
      r->cols_cur_row = i / cols;
      r->cols_cur_col = i % cols;
      r->cols_anchor_row = r->cols_anchor_col = -1;
      r->store.cols_visual = 0;
    } else {
      r->cur_row = i / cols;
      r->cur_col = map[i % cols];
      r->anchor_row = r->anchor_col = -1;
      r->store.visual = 0;
    }
    r->store.follow = 1;
    return;
  }
}

}  // namespace

bool gui_text_contains_ci(const char* text, const char* lowered, int length, char first_lower,
                          char first_upper) {
  if (length <= 0) return true;
  for (const char* p = text; *p; ++p) {
    if (*p != first_lower && *p != first_upper) continue;
    int k = 1;
    while (k < length && p[k] && Lower(p[k]) == lowered[k - 1]) ++k;
    if (k == length) return true;
  }
  return false;
}

int gui_find_passes(void) { return g_passes; }

int gui_find_running(void) {
  const gui_results* r = Block();
  return r && r->find.pass_rows > 0 ? 1 : 0;
}

void gui_find_update(void) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_results* r = &c->results;
  gui_find_state* f = &r->find;
  bool cv = gui_columns_view_active(c);
  bool wanted = f->open && f->text[0] && !cv;
  if (!r->store.changed && SliceGoesOn(c, cv, wanted)) return;
  if (!r->store.changed && f->pass_rows == 0 && wanted == (f->on != 0)) return;
  gui_find_rows_apply();
  r->store.changed = 0;
  f->pass_rows = 0;
  f->matches = f->close_matches = 0;
  f->exact_only = 0;
  f->matrix_rows = f->matrix_cols = 0;
  if (!f->text[0]) {
    f->step_count = 0;
    if (f->matrix_size > kKeepBytes) gui_find_free(f);
    return;
  }
  int rows = cv ? r->cols : r->rows, cols = cv ? 3 : r->cols;
  if (rows <= 0 || cols <= 0 || (!cv && !r->store.order)) return;
  int64_t cells = static_cast<int64_t>(rows) * cols;
  Grow(reinterpret_cast<void**>(&f->matrix), &f->matrix_size, cells, 1);
  f->matrix_rows = rows;
  f->matrix_cols = cols;
  const Query q = QueryOf(f->text);
  bool fuzzy = FuzzyAllowed(q.lowered);
  if (fuzzy && cells > GUI_FIND_FUZZY_CELLS) {
    fuzzy = false;
    f->exact_only = 1;
  }
  if (cells > kSlicedCells) return StartSlices(c, cv, rows, cols, wanted);
  int close = 0;
  int n = Pass(c, cv, rows, cols, q, false, &close);
  if (n == 0 && fuzzy) n = Pass(c, cv, rows, cols, q, true, &close);
  f->matches = n;
  f->close_matches = close;
  if (wanted) Narrow(c, cols);
  TakeSteps(c);  // a sliced pass that gave way to this one may have left some
}

void gui_find_rows_apply(void) {
  gui_results* r = Block();
  if (!r || !r->find.on) return;
  gui_find_state* f = &r->find;
  f->on = 0;
  r->store.changed = 1;
  int filtered = r->rows;
  int selected = r->cur_row;
  int data = selected >= 0 && selected < filtered ? r->store.order[selected] : -1;
  memcpy(r->store.order, f->saved, sizeof(int32_t) * static_cast<size_t>(f->saved_count));
  r->rows = f->saved_count;
  if (selected >= filtered && selected >= 0) {
    r->cur_row = r->rows + (selected - filtered);
  } else if (data >= 0) {
    for (int i = 0; i < r->rows; ++i)
      if (r->store.order[i] == data) r->cur_row = i;
    r->store.follow = 1;
  } else if (r->rows > 0) {
    r->cur_row = 0;
    r->store.follow = 1;
  }
  r->anchor_row = r->anchor_col = -1;
  r->store.visual = 0;
}

void gui_find_step(int direction) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_find_update();
  gui_find_state* f = &c->results.find;
  if (f->pass_rows == 0) return StepNow(c, direction);
  // The pass still runs: the step waits for its matches. A first match does not depend on
  // where the cursor was, so it replaces the steps before it.
  if (direction == 0) f->step_count = 0;
  if (f->step_count < sizeof(f->steps)) f->steps[f->step_count++] = static_cast<int8_t>(direction);
}

int gui_find_cell_matches(int visible_row, int column) {
  gui_results* r = Block();
  if (!r) return 0;
  const gui_find_state* f = &r->find;
  if (!f->matrix || f->matches <= 0 || visible_row < 0 || column < 0 ||
      visible_row >= f->matrix_rows || column >= f->matrix_cols)
    return 0;
  return f->matrix[static_cast<int64_t>(visible_row) * f->matrix_cols + column];
}

void gui_find_free(gui_find_state* f) {
  free(f->matrix);
  f->matrix = nullptr;
  f->matrix_size = 0;
  f->matrix_rows = f->matrix_cols = 0;
  free(f->saved);
  f->saved = nullptr;
  f->saved_cap = f->saved_count = 0;
  f->on = 0;
  f->pass_rows = 0;
  f->step_count = 0;
}

void gui_find_data_reset(gui_conn* c) {
  gui_find_state* f = &c->results.find;
  f->on = 0;
  f->open = 0;
  f->text[0] = 0;
  f->matches = f->close_matches = 0;
  f->exact_only = 0;
  f->pass_rows = 0;
  f->step_count = 0;
  if (f->matrix_size > kKeepBytes) gui_find_free(f);
}

void gui_find_open(hob_ctx* ctx, gui_conn* c) {
  gui_focus_panel(ctx, c->results_current ? GUI_PANEL_RESULTS2 : GUI_PANEL_RESULTS);
  c->results.find.open = 1;
  c->results.find.focus_frame = (ctx ? hob_frame_index(ctx) : 0) + 1;
  gui_find_step(0);
}

// N and Shift+N in the focused grid open the bar and step while there is a query.
void gui_find_grid_keys(hob_ctx* ctx, gui_conn* c) {
  gui_find_state* f = &c->results.find;
  if (hob_is_disabled(ctx) || !f->text[0] || !c->results.store.grid_id ||
      hob_focused_id(ctx) != c->results.store.grid_id)
    return;
  int dir = 0;
  if (hob_key_consume(ctx, GUI_KEY_LETTER('N'), HOB_MOD_SHIFT)) dir = -1;
  if (hob_key_consume(ctx, GUI_KEY_LETTER('N'), 0)) dir = 1;
  if (dir == 0) return;
  f->open = 1;
  gui_find_step(dir);
  hob_request_redraw(ctx);
}

void gui_find_bar(hob_ctx* ctx, gui_conn* c) {
  gui_results* r = &c->results;
  gui_find_state* f = &r->find;
  if (!f->open) {
    // A pass of a large result goes on a slice a frame with the bar closed too.
    if (f->pass_rows > 0) {
      gui_find_update();
      hob_request_redraw(ctx);
    }
    return;
  }
  bool cv = gui_columns_view_active(c);
  gui_row_begin(ctx);
  uint32_t id = hob_id(ctx, "result-find");
  if (f->focus_frame && hob_frame_index(ctx) >= f->focus_frame && !hob_is_disabled(ctx)) {
    hob_set_focus(ctx, id);
    f->focus_frame = 0;
    c->focus_request = -1;
  }
  hob_text_field_opts fo{};
  fo.placeholder = "Find loaded display text...";
  fo.size = 1;
  fo.width = {HOB_SIZE_FIXED, 260};
  fo.leaves_escape = 1;  // Enter and Esc act after the text typed before them in the frame
  uint32_t bits = hob_search_field(ctx, "result-find", f->text, sizeof(f->text), &fo);
  bool leave =
      hob_focused_id(ctx) == id && !hob_is_disabled(ctx) && hob_key_consume(ctx, HOB_KEY_ESCAPE, 0);
  if (hob_focused_id(ctx) == id) c->focused_panel = c->results_current ? 5 : 2;
  if (bits & HOB_TEXT_CHANGED) {
    r->store.changed = 1;
    gui_find_step(0);
  }
  if (bits & HOB_TEXT_SUBMITTED) f->to_grid = 1;
  gui_find_update();
  if (f->pass_rows > 0) {
    // As a sort or filter of many loaded rows says it is under way.
    gui_muted_text(
        ctx, hob_fmt(ctx, "Searching %s loaded rows\xE2\x80\xA6", Grouped(ctx, f->pass_rows)), 12);
    hob_request_redraw(ctx);
  } else if (f->text[0] && f->matches > 0) {
    gui_muted_text(ctx, hob_fmt(ctx, "%d / %d", MatchPosition(c), f->matches), 12);
  } else if (f->text[0]) {
    hob_chip_opts o{};
    o.tone = 3;
    o.size = 1;
    hob_chip(ctx, "No matches", &o);
  } else {
    gui_muted_text(ctx, "Find cells", 12);
  }
  bool none = f->matches <= 0;
  hob_button_opts prev =
      gui_small_button(HOB_BUTTON_GHOST, nullptr, "Previous matching cell (N)", none);
  if (hob_icon_button(ctx, "\xEE\x81\xB0", &prev)) {
    gui_find_step(-1);
    f->to_grid = 1;
  }
  hob_button_opts next =
      gui_small_button(HOB_BUTTON_GHOST, nullptr, "Next matching cell (n)", none);
  if (hob_icon_button(ctx, "\xEE\x81\xAD", &next)) {
    gui_find_step(1);
    f->to_grid = 1;
  }
  hob_button_opts out = gui_small_button(HOB_BUTTON_GHOST, nullptr, "Leave search (Esc)", false);
  if (hob_icon_button(ctx, "\xEE\x86\xB2", &out)) leave = true;
  hob_close(ctx);
  if (f->on) {
    const char* note = f->close_matches > 0 ? ", with close matches"
                       : f->exact_only      ? ", exact text only (large result)"
                                            : "";
    gui_muted_text(ctx,
                   hob_fmt(ctx,
                           "Showing %d matching of %d loaded rows%s / Enter: navigate / n/N: "
                           "next/previous / Esc shows all",
                           r->rows, f->saved_count, note),
                   12);
  } else {
    gui_muted_text(ctx,
                   cv ? "Loaded query Columns only / Enter: navigate / n/N: next/previous"
                      : "Visible loaded rows only / Enter: navigate / n/N: next/previous",
                   12);
  }
  if (leave) {
    f->open = 0;
    f->to_grid = 0;
    gui_find_update();
    FocusGridNextFrame(ctx, f);
  } else if (f->to_grid) {
    f->to_grid = 0;
    FocusGridNextFrame(ctx, f);
  }
}
