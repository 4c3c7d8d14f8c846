// The result store: the driver's setters and getters of the current result (cells, columns, row
// order, paging) on TARGET's current Results view block.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <utility>
#include "base/background_release.h"
#include "gui/conn_record.h"
#include "gui/gui_result_texts.h"
#include "gui/results/results.h"
#include "hob/views/hob_grid.h"

// The column details the Inspector shows; a macro so the format stays checked.
#define GUI_COLUMN_INFO "Column %d \xC2\xB7 declared %s \xC2\xB7 nullable %s"

namespace {

// The first allocation holds 1024 cells, and GrowCells doubles from there. An array above 65536
// cells is given up when the next result needs less than a quarter of it.
constexpr int64_t kFirstCells = 1024;
constexpr int64_t kShrinkAbove = 65536;

gui_results* Block() { return g_gui.target ? &g_gui.target->results : nullptr; }

// A large cells array in huge pages where the system lends them: a result of a million cells
// then faults its array in a few dozen times rather than thousands, on the UI thread.
void AskHugePages(void* block, size_t bytes) {
  // Two huge pages of 2 MiB are the minimum because a block of 4 MiB contains at least one aligned
  // huge page wherever it starts.
  constexpr size_t kHuge = size_t{2} << 20;
  if (bytes < 2 * kHuge) return;
  const auto at = reinterpret_cast<uintptr_t>(block);
  // Start is rounded up and end down, so the advice covers only whole huge pages inside the block:
  // 8 MiB starting at 3 MiB gives the range from 4 to 10 MiB.
  const uintptr_t from = (at + kHuge - 1) & ~(kHuge - 1), to = (at + bytes) & ~(kHuge - 1);
  if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Makes room for `need` cells by doubling: from 1024, a need of 5000 gives 8192. Near the top of
// the range it takes `need` itself so that doubling can't overflow. With keep the old cells
// survive; without it they are freed first and the contents are undefined. The array may move, so
// pointers to cells don't outlive a call.
void GrowCells(gui_results* r, int64_t need, bool keep) {
  gui_results_store* s = &r->store;
  if (s->cell_cap >= need) return;
  int64_t cap = s->cell_cap ? s->cell_cap : kFirstCells;
  while (cap < need) cap = cap > INT64_MAX / 2 ? need : cap * 2;
  void* grown = keep ? realloc(r->cells, static_cast<size_t>(cap) * sizeof(gui_cell))
                     : (free(r->cells), malloc(static_cast<size_t>(cap) * sizeof(gui_cell)));
  if (!grown) abort();
  r->cells = static_cast<gui_cell*>(grown);
  s->cell_cap = cap;
  AskHugePages(grown, static_cast<size_t>(cap) * sizeof(gui_cell));
}

// The column arrays live in the arena along with the texts, so all their pointers must be cleared
// once it is freed. Clearing order and cell_cap makes the next gui_data_reset allocate again.
void FreeBuffers(gui_results* r) {
  gui_results_store* s = &r->store;
  gui_arena_free(&s->arena);
  free(r->cells);
  r->cells = nullptr;
  s->cell_cap = 0;
  free(s->order);
  s->order = nullptr;
  r->col_names = s->col_types = s->col_nullable = s->col_info = nullptr;
  r->col_described = nullptr;
  s->infos = nullptr;
  s->grid_cols = nullptr;
}

// The texts and cells of a replaced result, freed wherever the value ends.
struct RetiredCells {
  gui_arena arena{};
  gui_cell* cells = nullptr;
  RetiredCells() = default;
  // The source is left with an empty arena and no cells, so its destructor has nothing to free a
  // second time.
  RetiredCells(RetiredCells&& o) noexcept
      : arena(std::exchange(o.arena, gui_arena{})), cells(std::exchange(o.cells, nullptr)) {}
  // Swapping hands the old contents to the source object, whose destructor frees them.
  RetiredCells& operator=(RetiredCells&& o) noexcept {
    std::swap(arena, o.arena);
    std::swap(cells, o.cells);
    return *this;
  }
  ~RetiredCells() {
    gui_arena_free(&arena);
    free(cells);
  }
};

// A large result's texts, and its cells unless the next result of `need` cells reuses them,
// go to the release thread: freed here, tens of megabytes would stall the frame that replaces
// the result.
void RetireLarge(gui_results* r, int64_t need) {
  // Takes the arena away from any result above kShrinkAbove, but the cells only if they are much
  // too large for the next one. With room for 131072 cells, a need of 30000 lets them go and a
  // need of 40000 keeps them, the limit being 32768. The store is left with an empty arena.
  gui_results_store* s = &r->store;
  if (s->cell_cap <= kShrinkAbove) return;
  RetiredCells old;
  old.arena = std::exchange(s->arena, gui_arena{});
  if (need < s->cell_cap / 4) {
    old.cells = std::exchange(r->cells, nullptr);
    s->cell_cap = 0;
  }
  vantel::ReleaseInBackground(old);
}

// Provides `need` zeroed cells. The zeroing matters because a reused array still points to texts
// of the previous result; a cell not yet set has a null text, which readers must allow for.
void SizeCells(gui_results* r, int64_t need) {
  gui_results_store* s = &r->store;
  if (s->cell_cap > kShrinkAbove && need < s->cell_cap / 4) {
    free(r->cells);
    r->cells = nullptr;
    s->cell_cap = 0;
  }
  GrowCells(r, need, false);
  memset(r->cells, 0, static_cast<size_t>(need) * sizeof(gui_cell));
}

// Takes the column arrays from the arena, so they are valid until its next reset or free. Texts
// start as empty strings, so a column that gui_column_set never described can still be read.
void TakeColumnArrays(gui_results* r, int cols) {
  gui_arena* a = &r->store.arena;
  size_t n = static_cast<size_t>(cols);
  r->col_names = static_cast<const char**>(gui_arena_array(a, n, sizeof(char*)));
  r->store.col_types = static_cast<const char**>(gui_arena_array(a, n, sizeof(char*)));
  r->store.col_nullable = static_cast<const char**>(gui_arena_array(a, n, sizeof(char*)));
  r->store.col_info = static_cast<const char**>(gui_arena_array(a, n, sizeof(char*)));
  r->store.infos = static_cast<gui_column_info*>(gui_arena_array(a, n, sizeof(gui_column_info)));
  r->store.grid_cols =
      static_cast<hob_grid_column*>(gui_arena_array(a, n, sizeof(hob_grid_column)));
  r->col_described = static_cast<uint8_t*>(gui_arena_array(a, n, 1));
  for (int i = 0; i < cols; ++i) {
    r->col_names[i] = r->store.col_types[i] = r->store.col_nullable[i] = r->store.col_info[i] = "";
    r->store.grid_cols[i].title = "";
    r->store.grid_cols[i].width = 180;
  }
}

// Sets counts, cursor, selection, sorting and filters for a new result. Row i starts at position
// i. The order array must exist when rows is above 0, and the cursor is -1 when there is no row to
// stand on.
void ResetViewState(gui_results* r, int cols, int rows) {
  gui_results_store* s = &r->store;
  r->cols = cols;
  r->rows = r->loaded_rows = rows;
  s->local_filter = 0;
  s->local_summary[0] = 0;
  memset(r->filters, 0, sizeof(r->filters));
  memset(s->scroll, 0, sizeof(s->scroll));
  r->cur_row = rows > 0 ? 0 : -1;
  r->cols_cur_row = cols > 0 ? 0 : -1;
  r->cur_col = r->cols_cur_col = 0;
  r->anchor_row = r->anchor_col = r->cols_anchor_row = r->cols_anchor_col = -1;
  s->visual = s->cols_visual = 0;
  r->last_sort_col = r->sort_col = -1;
  r->last_sort_desc = r->sort_desc = 0;
  s->refresh = 1;
  for (int i = 0; i < rows; ++i) s->order[i] = i;
}

// A column with a truncated cell no longer counts as fully described.
void MarkIncomplete(gui_results* r, int column) {
  r->store.infos[column].complete = 0;
  r->col_described[column] = 0;
}

// Checks the text span of a run and returns its length from the smallest offset through the
// NUL that ends the text at the largest one.
int64_t TextSpan(int start, int count, const char* texts, int64_t bytes, const int32_t* offsets,
                 int64_t* lo_out) {
  // The count is at least 1 here, as CellRun turns away empty runs, so the loop always sets lo and
  // hi.
  if (!offsets || bytes <= 0)
    gui_contract_breach("gui_cells_set(texts without offsets)", start, count);
  int64_t lo = INT64_MAX, hi = -1;
  for (int i = 0; i < count; ++i) {
    int64_t o = offsets[i];
    if (o < 0 || o >= bytes) gui_contract_breach("gui_cells_set(offset outside the buffer)", i, o);
    if (o < lo) lo = o;
    if (o > hi) hi = o;
  }
  // One search is enough: any text that starts before hi ends at the latest at this same NUL. With
  // offsets 10, 4 and 7 and the NUL at 12, lo is 4 and the length is 12 - 4 + 1 = 9.
  const void* end = memchr(texts + hi, 0, static_cast<size_t>(bytes - hi));
  if (!end) gui_contract_breach("gui_cells_set(last text runs past the buffer)", hi, bytes);
  *lo_out = lo;
  return static_cast<const char*>(end) - (texts + lo) + 1;
}

}  // namespace

// Reports a broken call and aborts, so code after a breach check can rely on the condition.
void gui_contract_breach(const char* call, long long a, long long b) {
  fprintf(stderr, "vantel: result store contract broken: %s %lld %lld\n", call, a, b);
  fflush(stderr);
  abort();
}

void gui_results_free(gui_results* r) {
  FreeBuffers(r);
  gui_find_free(&r->find);
}

// Starts a new result of the given size on the target connection. gui_column_set and the cell
// setters follow; gui_rows_append adds rows later. Zero columns empties the store and frees its
// buffers.
void gui_data_reset(int columns, int rows) {
  // The cast turns a negative row count into a huge one, -1 into 4294967295, so one comparison
  // rejects both ends. The check runs even when there is no target.
  if (columns < 0 || static_cast<unsigned>(rows) > GUI_MAX_ROWS)
    gui_contract_breach("gui_data_reset", columns, rows);
  gui_results* r = Block();
  if (!r) return;
  gui_results_store* s = &r->store;
  gui_find_data_reset(g_gui.target);
  s->definition[0] = s->metadata_note[0] = 0;
  s->changed = 1;
  s->follow = 0;
  s->order_note[0] = 0;
  // Lets callers of gui_data_generation notice that the rows were replaced or extended. Setting
  // cells doesn't raise it, only `changed`.
  ++s->data_generation;
  // No rows counts as one, so a result with columns has a cells array from the start: 5 columns
  // and 0 rows need 5 cells. The product is taken in 64 bits.
  const int64_t need = static_cast<int64_t>(columns) * (rows > 0 ? rows : 1);
  // This must come before the buffers are reset or freed, as it can only hand over what the store
  // still holds.
  RetireLarge(r, need);
  if (columns == 0) {
    FreeBuffers(r);
  } else {
    gui_arena_reset(&s->arena);
    TakeColumnArrays(r, columns);
    SizeCells(r, need);
    // Allocated once at the largest row count, so gui_rows_append can extend the order without
    // growing it.
    if (!s->order) {
      s->order = static_cast<int32_t*>(malloc(sizeof(int32_t) * GUI_MAX_ROWS));
      if (!s->order) abort();
    }
  }
  // Without columns the row count is forced to 0, because the order array has just been freed.
  ResetViewState(r, columns, columns > 0 ? rows : 0);
  if (columns == 0) r->cur_row = -1;
}

// Describes one column, with its texts copied into the arena. Call it before the column's cells
// are set: it marks the column complete, which would undo the mark a truncated cell leaves.
void gui_column_set(int column, const char* name, const char* declared_type, const char* nullable) {
  gui_results* r = Block();
  if (!r || column < 0 || column >= r->cols) return;
  gui_arena* a = &r->store.arena;
  r->col_names[column] = gui_arena_copy(a, name);
  r->store.col_types[column] = gui_arena_copy(a, declared_type);
  r->store.col_nullable[column] = gui_arena_copy(a, nullable);
  char buf[256];
  // snprintf returns the full length even when it cuts the text. A description of 300 characters
  // doesn't fit here, so it is written again into 301 bytes of the arena.
  int n = snprintf(buf, sizeof(buf), GUI_COLUMN_INFO, column + 1, r->store.col_types[column],
                   r->store.col_nullable[column]);
  if (n < 0) n = 0;
  if (static_cast<size_t>(n) < sizeof(buf)) {
    r->store.col_info[column] = gui_arena_copy(a, buf);
  } else {
    char* whole = static_cast<char*>(gui_arena_push(a, static_cast<size_t>(n) + 1, 1));
    snprintf(whole, static_cast<size_t>(n) + 1, GUI_COLUMN_INFO, column + 1,
             r->store.col_types[column], r->store.col_nullable[column]);
    r->store.col_info[column] = whole;
  }
  r->store.infos[column].complete = 1;
  r->col_described[column] = 1;
  hob_grid_column* g = &r->store.grid_cols[column];
  g->title = r->col_names[column];
  g->width = 180;
  g->sortable = 1;
}

// Marks a column as a reference: kind 2 when guessed, 1 for a real foreign key. The cells and the
// lookup read kind and target from here.
void gui_column_reference(int column, int guessed, const char* target) {
  gui_results* r = Block();
  if (!r || column < 0 || column >= r->cols) return;
  gui_column_info* info = &r->store.infos[column];
  info->reference_kind = guessed ? 2 : 1;
  gui_copy_text(info->reference_target, sizeof(info->reference_target), target);
}

// Adds empty rows at the end for the cell setters to fill. The columns must be set up first. The
// sum is checked in 64 bits so that a huge count can't wrap past the limit.
void gui_rows_append(int count) {
  gui_results* r = Block();
  int loaded = r ? r->loaded_rows : 0;
  if (count < 0 || loaded + static_cast<int64_t>(count) > GUI_MAX_ROWS)
    gui_contract_breach("gui_rows_append", loaded, count);
  if (!r) return;
  if (count > 0 && r->cols == 0) gui_contract_breach("gui_rows_append(no columns)", loaded, count);
  r->store.changed = 1;
  if (count == 0) return;
  ++r->store.data_generation;
  int64_t have = static_cast<int64_t>(loaded) * r->cols;
  int64_t need = static_cast<int64_t>(loaded + count) * r->cols;
  GrowCells(r, need, true);
  // Only the new part is zeroed, as the kept cells hold data: with 4 columns, going from 100 to
  // 150 rows clears cells 400 to 599.
  memset(r->cells + have, 0, static_cast<size_t>(need - have) * sizeof(gui_cell));
  for (int i = loaded; i < loaded + count; ++i) r->store.order[i] = i;
  r->loaded_rows = r->rows = loaded + count;
  if (r->cur_row < 0) r->cur_row = 0;
}

namespace {

// The first cell of a run of `count` cells from `start_row`, or -1 when the run stores nothing.
int64_t CellRun(const gui_results* r, int start_row, int count) {
  // A run goes on across row ends: with 3 columns, 4 cells from row 2 start at cell 6 and fill row
  // 2 and the first cell of row 3. An empty run is skipped, but one that goes past the loaded rows
  // aborts.
  if (!r || count < 1 || r->cols == 0 || start_row < 0) return -1;
  int64_t first = static_cast<int64_t>(start_row) * r->cols;
  if (first + count > static_cast<int64_t>(r->loaded_rows) * r->cols)
    gui_contract_breach("gui_cells_set(past the loaded rows)", start_row, count);
  return first;
}

// Sets the run's cells; cell i's text is text(i).
template <typename Text>
void SetCells(gui_results* r, int64_t first, int count, Text text, const int32_t* kinds,
              const int32_t* truncated, const int32_t* value_sizes) {
  // Stores the text pointers without copying, so the texts must live as long as the result. A
  // missing array means 0 for each cell. The remainder by the column count finds the column to
  // mark when a cell is truncated.
  for (int i = 0; i < count; ++i) {
    gui_cell* cell = &r->cells[first + i];
    cell->text = text(i);
    cell->kind = static_cast<uint8_t>(kinds ? kinds[i] : 0);
    cell->truncated = truncated && truncated[i] ? 1 : 0;
    cell->value_size = value_sizes ? value_sizes[i] : 0;
    if (cell->truncated) MarkIncomplete(r, static_cast<int>((first + i) % r->cols));
  }
  r->store.changed = 1;
}

}  // namespace

// Stores a run of cells from one text buffer, which stays with the caller because its texts are
// copied. Offsets may come in any order.
void gui_cells_set(int start_row, int count, const char* texts, int64_t text_bytes,
                   const int32_t* offsets, const int32_t* kinds, const int32_t* truncated,
                   const int32_t* value_sizes) {
  gui_results* r = Block();
  int64_t first = CellRun(r, start_row, count);
  if (first < 0) return;
  // Without a buffer each cell is stored on its own with a null text, while kind, truncation and
  // size still apply.
  if (!texts) {
    for (int i = 0; i < count; ++i)
      gui_cell_store(static_cast<int>((first + i) / r->cols),
                     static_cast<int>((first + i) % r->cols), nullptr, kinds ? kinds[i] : 0,
                     truncated ? truncated[i] : 0, value_sizes ? value_sizes[i] : 0);
    return;
  }
  int64_t lo = 0;
  int64_t span = TextSpan(start_row, count, texts, text_bytes, offsets, &lo);
  // The used span is copied in one piece, not text by text. The base is shifted back by lo so that
  // the caller's offsets still fit: with lo 4, the text at offset 10 is found at copy + 6.
  auto* copy = static_cast<char*>(gui_arena_push(&r->store.arena, static_cast<size_t>(span), 1));
  memcpy(copy, texts + lo, static_cast<size_t>(span));
  const char* base = copy - lo;
  SetCells(
      r, first, count, [&](int i) { return base + offsets[i]; }, kinds, truncated, value_sizes);
}

// Like gui_cells_set but without the copy: the call takes over the block in every case. It is
// freed when nothing is stored, and otherwise adopted by the arena, which keeps the cells' texts
// alive.
void gui_cells_take(int start_row, int count, char* block, int64_t text_bytes,
                    const int32_t* offsets, const int32_t* kinds, const int32_t* truncated,
                    const int32_t* value_sizes) {
  gui_results* r = Block();
  int64_t first = block ? CellRun(r, start_row, count) : -1;
  if (first < 0) {
    gui_text_block_free(block);
    return;
  }
  int64_t lo = 0;
  // Called for its checks alone; the length isn't needed because the whole block is kept.
  TextSpan(start_row, count, block, text_bytes, offsets, &lo);
  gui_arena_adopt(&r->store.arena, block);
  SetCells(
      r, first, count, [&](int i) { return block + offsets[i]; }, kinds, truncated, value_sizes);
}

// Takes a ready pointer for each cell, and takes over the block like gui_cells_take. The block may
// be null, and then the texts must stay valid by other means. The array of pointers is needed only
// during the call.
void gui_cells_take_texts(int start_row, int count, char* block, const char* const* texts,
                          const int32_t* kinds, const int32_t* truncated,
                          const int32_t* value_sizes) {
  gui_results* r = Block();
  int64_t first = CellRun(r, start_row, count);
  if (first < 0) {
    gui_text_block_free(block);
    return;
  }
  if (!texts) gui_contract_breach("gui_cells_take_texts(no texts)", start_row, count);
  // All the texts are checked before the first cell changes.
  for (int i = 0; i < count; ++i)
    if (!texts[i]) gui_contract_breach("gui_cells_take_texts(a null text)", start_row, i);
  if (block) gui_arena_adopt(&r->store.arena, block);
  SetCells(
      r, first, count, [&](int i) { return texts[i]; }, kinds, truncated, value_sizes);
}

// Sets a single cell and copies its text into the arena. Unlike the run setters, it ignores a
// position outside the loaded rows and columns instead of aborting.
void gui_cell_store(int row, int column, const char* text, int kind, int truncated,
                    int value_size) {
  gui_results* r = Block();
  if (!r || row < 0 || row >= r->loaded_rows || column < 0 || column >= r->cols) return;
  gui_cell* cell = &r->cells[static_cast<int64_t>(row) * r->cols + column];
  cell->text = gui_arena_copy(&r->store.arena, text);
  cell->kind = static_cast<uint8_t>(kind);
  cell->truncated = truncated ? 1 : 0;
  cell->value_size = value_size;
  if (cell->truncated) MarkIncomplete(r, column);
  r->store.changed = 1;
}

void gui_dataset_fetched(int64_t fetched, int64_t cache_note) {
  if (gui_results* r = Block()) {
    r->store.fetched = fetched;
    r->store.cache_note = cache_note;
  }
}

// definition_present follows the stored text, so a null or empty definition should not count as
// present.
void gui_definition(const char* text) {
  if (gui_results* r = Block()) {
    gui_copy_text(r->store.definition, sizeof(r->store.definition), text);
    r->definition_present = r->store.definition[0] != 0;
  }
}

void gui_metadata_note(const char* text) {
  if (gui_results* r = Block())
    gui_copy_text(r->store.metadata_note, sizeof(r->store.metadata_note), text);
}

// Places one data row at a position on screen. Call it after gui_view_reset, once for each visible
// position.
void gui_order_set(int position, int data_row) {
  gui_find_rows_apply();
  gui_results* r = Block();
  // Positions and rows outside the loaded rows would make the grid read past the cells.
  if (!r || !r->store.order || position < 0 || position >= r->loaded_rows || data_row < 0 ||
      data_row >= r->loaded_rows)
    return;
  r->store.order[position] = data_row;
  // The cursor follows its row: if it stood on data row 7 before the reset and row 7 is now placed
  // at position 5, cur_row becomes 5.
  if (data_row == r->store.kept_row) r->cur_row = position;
  r->store.changed = 1;
}

// Begins a new order or filter of the loaded rows; gui_order_set then fills the positions. The
// data itself is untouched.
void gui_view_reset(int visible_count, int filtered) {
  gui_find_rows_apply();
  gui_results* r = Block();
  if (!r) return;
  gui_results_store* s = &r->store;
  // The count is held between 0 and the loaded rows: 120 asked with 100 loaded gives 100.
  int count = visible_count < 0                ? 0
              : visible_count > r->loaded_rows ? r->loaded_rows
                                               : visible_count;
  // Must be read before rows and cur_row change below, because it translates the cursor's old
  // position into a data row.
  s->kept_row = r->cur_row >= 0 && r->cur_row < r->rows ? s->order[r->cur_row] : -1;
  r->anchor_row = r->anchor_col = -1;
  s->visual = 0;
  r->rows = count;
  s->local_filter = filtered ? 1 : 0;
  // The first row is the fallback for when the kept row isn't among the visible ones.
  r->cur_row = count > 0 ? 0 : -1;
  if (!filtered) {
    s->local_summary[0] = 0;
    memset(r->filters, 0, sizeof(r->filters));
  }
  s->changed = 1;
}

int64_t gui_data_generation(void) {
  gui_results* r = Block();
  return r ? r->store.data_generation : 0;
}

void gui_order_note(const char* note) {
  if (gui_results* r = Block())
    gui_copy_text(r->store.order_note, sizeof(r->store.order_note), note ? note : "");
}

int gui_visible_count(void) {
  gui_results* r = Block();
  return r ? r->rows : 0;
}

// Turns a position on screen into the data row shown there, or -1 outside the visible rows.
int gui_visible_row(int position) {
  gui_results* r = Block();
  if (!r || !r->store.order || position < 0 || position >= r->rows) return -1;
  return r->store.order[position];
}

// Gives the number of rows already in the grid while a result has no dataset id yet. It returns -1
// when the column count differs or a sort or local filter is on, since the rows then can't be
// taken as the plain start of the result.
int gui_grid_streamed(int columns) {
  gui_results* r = Block();
  if (!r || r->dataset_id != 0 || columns <= 0 || columns != r->cols || r->sort_col >= 0 ||
      r->store.local_filter)
    return -1;
  return r->loaded_rows;
}

void gui_loading(void) {
  if (gui_conn* c = g_gui.target) c->loading = c->busy;
}

bool gui_columns_view_active(const gui_conn* c) {
  return c->results.table[0] == 0 && c->results.view == 1;
}

// Part 0 is the name, 1 the declared type and any other value the nullability. A column out of
// range gives an empty string, not null.
const char* gui_column_text(const gui_conn* c, int column, int part) {
  const gui_results* r = &c->results;
  if (column < 0 || column >= r->cols) return "";
  if (part == 0) return r->col_names[column];
  return part == 1 ? r->store.col_types[column] : r->store.col_nullable[column];
}

// A cancel is recognised by the flag from gui_result_cancelled or by the first 15 characters of
// the message, the length of "Query cancelled". An empty message is never a cancel.
bool gui_query_cancelled(const gui_conn* c) {
  const gui_results_store* s = &c->results.store;
  return s->message[0] && (s->cancelled || strncmp(s->message, "Query cancelled", 15) == 0);
}
