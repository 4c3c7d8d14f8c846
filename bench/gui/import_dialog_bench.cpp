// Frame time of the CSV import dialog with a 1,000-field file (the mapping lists every field)
// against 5 fields, and the cost of setting up a preview of 1,000 fields x 5 rows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_jobs.h"
#include "gui/transfer/transfer.h"

namespace {

void Preview(int fields) {
  gui_import_preview(fields, 5, 8, 1 << 20, "", "");
  char text[32];
  for (int f = 0; f < fields; ++f) {
    std::snprintf(text, sizeof(text), "field_%d", f);
    gui_import_name(f, text, f % 8);
    for (int r = 0; r < 5; ++r) {
      std::snprintf(text, sizeof(text), "value %d.%d", r, f);
      gui_import_cell(r, f, text, 0);
    }
  }
  for (int t = 0; t < 8; ++t) {
    std::snprintf(text, sizeof(text), "column_%d", t);
    gui_import_column(t, text);
  }
}

void BM_ImportDialogFrame(benchmark::State& state) {
  hob_app* app = gui_create_headless_app(0, 0);
  hob_ctx* ctx = hob_app_ui(app);
  gui_init("local.db", 0);
  gui_request_finish();
  (void)gui_take_action();
  gui_conn* c = g_gui.target;
  c->explorer_table_count = 1;
  gui_import_open(ctx, c);
  Preview(static_cast<int>(state.range(0)));
  (void)hob_app_frame(app);
  for (auto _ : state) {
    gui_import_dialog(ctx);
    (void)hob_app_frame(app);
  }
  gui_destroy();
  hob_app_destroy(app);
}
BENCHMARK(BM_ImportDialogFrame)->Arg(5)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_ImportPreviewSetup(benchmark::State& state) {
  gui_init("local.db", 0);
  for (auto _ : state) Preview(1000);
  gui_destroy();
}
BENCHMARK(BM_ImportPreviewSetup)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
