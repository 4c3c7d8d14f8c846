// The Explorer panel with a large catalog: the whole main frame at 1440x900 with 10,000 tables
// (five of them expanded to 1,000 columns each) against 100 tables, one filter keystroke, and
// the heap calls of a steady frame, beside the 16.7 ms budget of a 60 Hz display.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_explorer.h"
#include "support/heap_count.h"

namespace {

// A headless window whose Explorer holds `tables` tables in 10 schemas; the first five tables
// are expanded with 1,000 columns each.
struct Window {
  hob_app* app;
  hob_ctx* ctx;
  explicit Window(int tables) {
    app = gui_create_headless_app(1440, 900);
    ctx = hob_app_ui(app);
    gui_init(nullptr, 0);
    g_gui.shown->modal[GUI_MODAL_OPEN_CONN] = 0;
    gui_conn_set_database("analytics");
    gui_tables_reset(tables);
    for (int i = 0; i < tables; ++i) {
      std::string schema = "s" + std::to_string(i % 10), name = "table_" + std::to_string(i);
      gui_table_set(i, (schema + "." + name).c_str());
      gui_table_identity(i, schema.c_str(), name.c_str());
    }
    gui_catalog_changed();
    for (int t = 0; t < 5 && t < tables; ++t) {
      gui_table_set_expanded(t, 1);
      gui_schema_columns(t, 1000);
      for (int col = 0; col < 1000; ++col)
        gui_schema_column(col, ("c" + std::to_string(col)).c_str());
      gui_schema_columns_done(t, "");
    }
    hob_app_begin_frame(app);
    for (int i = 0; i < 20; ++i) Frame();
  }
  ~Window() {
    gui_destroy();
    hob_app_destroy(app);
  }
  void Frame() {
    hob_request_redraw(ctx);
    gui_frame(ctx, nullptr);
    (void)hob_app_render(app);
    hob_app_begin_frame(app);
  }
};

void BM_ExplorerFrame(benchmark::State& state) {
  Window w(static_cast<int>(state.range(0)));
  std::int64_t calls = 0;
  for (auto _ : state) {
    std::int64_t before = vantel::bench::HeapCalls();
    w.Frame();
    calls += vantel::bench::HeapCalls() - before;
  }
  state.counters["heap_calls_per_frame"] =
      static_cast<double>(calls) / static_cast<double>(state.iterations());
  state.counters["budget_60hz_ms"] = 1000.0 / 60.0;
}
BENCHMARK(BM_ExplorerFrame)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);

// One keystroke in the filter field: the text changes and the next frame scores every table.
void BM_ExplorerFilterKeystroke(benchmark::State& state) {
  Window w(static_cast<int>(state.range(0)));
  const char* texts[2] = {"table_12", "table_123"};
  int k = 0;
  for (auto _ : state) {
    gui_copy_text(g_gui.shown->explorer.filter, sizeof(g_gui.shown->explorer.filter), texts[k]);
    k ^= 1;
    w.Frame();
  }
  state.counters["budget_60hz_ms"] = 1000.0 / 60.0;
}
BENCHMARK(BM_ExplorerFilterKeystroke)->Arg(100)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
