// One Results panel frame of a 200-row table page with nothing pending against one with every
// limit of pending edits reached (256 cells, 100 new rows, 100 rows marked for deletion), and the
// heap allocations of one gui_edit_set that replaces a pending value.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "gui/conn_record.h"
#include "gui/gui_edits.h"
#include "support/alloc_count.h"

// Counts malloc as well as operator new: the edit texts are plain heap copies.
extern "C" void* __libc_malloc(size_t size);
namespace {
// Atomic because malloc can be called from any thread, and constant-initialised, so it is ready
// for allocations made before main by other static constructors.
std::atomic<long> g_mallocs{0};
}  // namespace
// Takes the place of the C library's malloc for the whole process and forwards to glibc's own
// entry point; the counting itself must not allocate, or it would call itself.
extern "C" void* malloc(size_t size) {
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}

namespace {

constexpr int kRows = 200;
constexpr int kCols = 6;

void LoadPage(hob_ctx* ctx, bool pending) {
  gui_init("", 0);
  int tab = gui_table_tab_open(ctx, 5);
  gui_result_tab(tab, 0);
  gui_data_reset(kCols, 0);
  for (int c = 0; c < kCols; ++c) gui_column_set(c, ("c" + std::to_string(c)).c_str(), "TEXT", "");
  std::string texts;
  std::vector<int32_t> offsets, kinds, zero(static_cast<size_t>(kRows * kCols), 0);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) {
      // The cell texts share one buffer, each closed by a zero byte, and the offset is taken
      // before the text is added: "value 0.0" takes 10 bytes, so the second cell starts at 10.
      offsets.push_back(static_cast<int32_t>(texts.size()));
      texts += "value " + std::to_string(r) + "." + std::to_string(c);
      texts.push_back('\0');
      kinds.push_back(4);
    }
  gui_rows_append(kRows);
  gui_cells_set(0, kRows * kCols, texts.data(), static_cast<int64_t>(texts.size()), offsets.data(),
                kinds.data(), zero.data(), zero.data());
  gui_result("main", "orders", "", "", 0, 1, 2);
  gui_table_key("c0");
  gui_write_state(1);
  if (!pending) return;
  gui_results* r = &g_gui.target->results;
  // Anchor and cursor bound the range to delete with both ends included, which makes 100 rows.
  r->anchor_row = 100;
  r->cur_row = 199;
  gui_rows_delete(ctx);  // rows 100..199 marked
  r->anchor_row = -1;
  // Four edits a row in columns 1 to 4, so 256 edits cover rows 0 to 63. That stays clear of the
  // rows marked for deletion and of c0, the key column.
  for (int i = 0; i < GUI_EDIT_CELLS; ++i) gui_edit_set(i / 4, 1 + i % 4, 0, "changed");
  for (int i = 0; i < GUI_EDIT_NEW_ROWS; ++i) gui_rows_add(ctx);
  r->cur_row = 0;
}

void BM_EditsPanelFrame(benchmark::State& state) {
  hob_app* app = gui_create_headless_app(0, 0);
  hob_ctx* ctx = hob_app_ui(app);
  (void)hob_app_frame(app);
  LoadPage(ctx, state.range(0) != 0);
  state.counters["pending"] = gui_pending_edits();
  for (auto _ : state) {
    gui_results_panel(ctx);
    (void)hob_app_frame(app);
  }
  gui_destroy();
  hob_app_destroy(app);
}

void BM_EditSet(benchmark::State& state) {
  hob_app* app = gui_create_headless_app(0, 0);
  hob_ctx* ctx = hob_app_ui(app);
  (void)hob_app_frame(app);
  LoadPage(ctx, false);
  // Gives each edited cell a pending value before timing starts, so the timed calls replace a
  // value and do not add one.
  for (int i = 0; i < GUI_EDIT_CELLS; ++i) gui_edit_set(i / 4, 1 + i % 4, 0, "first");
  long sets = 0, mallocs = 0, news = 0;
  for (auto _ : state) {
    long m0 = g_mallocs.load(), n0 = vantel::bench::Allocations();
    for (int i = 0; i < GUI_EDIT_CELLS; ++i)
      gui_edit_set(i / 4, 1 + i % 4, 0, (sets + i) % 2 ? "left" : "right");
    mallocs += g_mallocs.load() - m0;
    news += vantel::bench::Allocations() - n0;
    sets += GUI_EDIT_CELLS;
  }
  state.counters["allocs_per_set"] =
      static_cast<double>(mallocs + news) / static_cast<double>(sets);
  // The rate is sets per second and the inversion turns it into seconds per set: 1,000,000 sets in
  // 0.5 s give 0.0000005, printed as 500n.
  state.counters["ns_per_set"] = benchmark::Counter(
      static_cast<double>(sets), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  gui_destroy();
  hob_app_destroy(app);
}

}  // namespace

BENCHMARK(BM_EditsPanelFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditSet)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
