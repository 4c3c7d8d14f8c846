// Whole frames of the six-panel dock against the same six contents in plain columns (with the
// allocator calls a warm frame makes), and loads plus saves of the default layout text.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "hob/core/hob.h"
#include "hob/dock/hob_dock.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Builds the same labelled contents through a dock and through plain columns and compares the
// frames. BM_Frame is shared by both: it creates a context on a counting allocator, runs frames
// until the layout has settled, then times further ones and reports the allocations they made. The
// layout benchmark stands apart, loading and saving a layout text with no frame begun.
constexpr const char* kDefault =
    "dock1 h0.77(h0.17([*Explorer],v0.38([*SQL scratchpad],[*Results])),[-Inspector,-Agent])";
// All six panels shown: four groups, two of them with two tabs.
constexpr const char* kSixOpen =
    "dock1 h0.77(h0.17([*Explorer],v0.38([*SQL scratchpad],[*Results,Results 2])),"
    "[*Inspector,Agent])";
// The layout texts refer to panels by these names, so a renamed panel has to change in both
// places. ColumnsFrame walks the same array, which keeps the two sides comparable.
const char* const kPanels[] = {"Explorer",  "SQL scratchpad", "Results",
                               "Inspector", "Agent",          "Results 2"};

// The allocator it hands out carries this object's address, so the object must stay where it is
// and outlive the context. Allocations and reallocations are counted, frees are not.
struct Counting {
  int64_t calls = 0;
  static void* Alloc(size_t n, void* u) {
    static_cast<Counting*>(u)->calls++;
    return std::malloc(n);
  }
  static void* Realloc(void* p, size_t n, void* u, size_t) {
    static_cast<Counting*>(u)->calls++;
    return std::realloc(p, n);
  }
  static void Free(void* p, void*) { std::free(p); }
  hob_allocator allocator() { return {Alloc, Realloc, Free, this}; }
};

void Content(hob_ctx* ctx, const char* name) {
  hob_box_desc d{};
  d.padding = 12;
  d.gap = 6;
  hob_column_begin(ctx, &d);
  hob_label(ctx, name);
  hob_label(ctx, "select id, name, created_at from customers order by name;");
  hob_label(ctx, "12 rows in 3 ms");
  hob_close(ctx);
}

// Contents are built only for a panel whose hob_dock_panel call returns nonzero.
// hob_dock_panel_end comes once, after the last panel, and not once per panel.
void DockFrame(hob_ctx* ctx, uint8_t* open) {
  hob_dock_opts o{};
  o.default_layout = kSixOpen;
  o.min_width = 180;
  o.min_height = 160;
  (void)hob_dock_space(ctx, "workspace", &o);
  for (int i = 0; i < 6; ++i) {
    if (hob_dock_panel(ctx, kPanels[i], &open[i], nullptr)) {
      Content(ctx, kPanels[i]);
      hob_dock_current(ctx);
    }
  }
  hob_dock_panel_end(ctx);
}

// The unnamed second parameter is there to match the signature BM_Frame expects. Each column is
// closed inside the loop, and the last hob_close ends the row.
void ColumnsFrame(hob_ctx* ctx, uint8_t*) {
  hob_box_desc row{};
  row.width = {HOB_SIZE_GROW, 1};
  row.height = {HOB_SIZE_GROW, 1};
  hob_row_begin(ctx, &row);
  for (const char* name : kPanels) {
    hob_box_desc col{};
    col.width = {HOB_SIZE_GROW, 1};
    col.height = {HOB_SIZE_GROW, 1};
    hob_column_begin(ctx, &col);
    Content(ctx, name);
    hob_close(ctx);
  }
  hob_close(ctx);
}

template <void (*Build)(hob_ctx*, uint8_t*)>
void BM_Frame(benchmark::State& state) {
  Counting counting;
  hob_allocator a = counting.allocator();
  hob_ctx* ctx = hob_ctx_create_ex(1, HOB_ACCENT_BLUE, &a);
  hob_set_display(ctx, 1440, 900, 1.0f);
  uint8_t open[6] = {1, 1, 1, 1, 1, 1};
  auto frame = [&] {
    hob_begin_frame(ctx, 1.0f / 60.0f);
    Build(ctx, open);
    hob_end_frame(ctx);
  };
  // Sixty steps of 1/60 s let one second of interface time pass before the count is read, so
  // first-use allocations stay out of the result.
  for (int i = 0; i < 60; i++) frame();  // placed, laid out and settled
  int64_t before = counting.calls;
  for (auto _ : state) frame();
  state.counters["allocs"] = static_cast<double>(counting.calls - before);
  state.counters["allocs_per_frame"] =
      static_cast<double>(counting.calls - before) / static_cast<double>(state.iterations());
  hob_ctx_destroy(ctx);
}

void BM_DockSixPanels(benchmark::State& state) { BM_Frame<DockFrame>(state); }
void BM_PlainColumns(benchmark::State& state) { BM_Frame<ColumnsFrame>(state); }

void BM_LayoutLoadSave(benchmark::State& state) {
  hob_ctx* ctx = hob_ctx_create(0, HOB_ACCENT_BLUE);
  char buf[512];
  size_t bytes = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hob_dock_load(ctx, "workspace", kDefault));
    // The size passed is that of the whole buffer, and the value returned by the last save becomes
    // text_bytes.
    bytes = hob_dock_save(ctx, "workspace", buf, sizeof buf);
    benchmark::DoNotOptimize(buf);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["text_bytes"] = static_cast<double>(bytes);
  hob_ctx_destroy(ctx);
}

}  // namespace

BENCHMARK(BM_DockSixPanels);
BENCHMARK(BM_PlainColumns);
BENCHMARK(BM_LayoutLoadSave);
BENCHMARK_MAIN();
