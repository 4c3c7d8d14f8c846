// Frame times of the structure screens: the ER dialog with 128 tables and 512 foreign keys once
// laid out against the frame that lays them out, and a Results panel frame of the structure
// editor with 400 column rows against one with 10.
#include <benchmark/benchmark.h>

#include <string>

#include "gui/conn_record.h"
#include "gui/explorer/explorer.h"
#include "gui/gui_structure.h"

namespace {

void FillDiagram(int variant) {
  gui_er_reset(0, "");
  for (int i = 0; i < 128; ++i) {
    std::string key = "public.table_" + std::to_string(i);
    // A changed label changes the graph's input, so the next frame lays it out again.
    std::string label = i == 0 ? "table_0_" + std::to_string(variant) : key.substr(7);
    gui_er_node(key.c_str(), label.c_str());
  }
  for (int i = 0; i < 512; ++i) gui_er_edge(1 + i % 127, (i * 7) % (1 + i % 127), "ref_id", "id");
}

// range(0): 0 the same diagram every frame (laid out once), 1 a new layout every frame.
void BM_ErDialogFrame(benchmark::State& state) {
  hob_app* app = gui_create_headless_app(0, 0);
  hob_ctx* ctx = hob_app_ui(app);
  gui_init("", 0);
  (void)hob_app_frame(app);
  gui_conn* c = g_gui.target;
  c->modal[GUI_MODAL_OPEN_CONN] = 0;
  hob_get_theme(ctx)->motion = 0;
  gui_er_start(c);
  FillDiagram(0);
  for (int i = 0; i < 3; ++i) {
    gui_er_dialog(ctx);
    (void)hob_app_frame(app);
  }
  bool relayout = state.range(0) != 0;
  int variant = 0;
  for (auto _ : state) {
    if (relayout) {
      state.PauseTiming();
      FillDiagram(++variant);
      state.ResumeTiming();
    }
    gui_er_dialog(ctx);
    (void)hob_app_frame(app);
  }
  state.counters["nodes"] = gui_er_node_count();
  state.counters["edges"] = gui_er_edge_count();
  gui_destroy();
  hob_app_destroy(app);
}

void BM_StructureEditorFrame(benchmark::State& state) {
  hob_app* app = gui_create_headless_app(0, 0);
  hob_ctx* ctx = hob_app_ui(app);
  gui_init("", 0);
  (void)hob_app_frame(app);
  int rows = static_cast<int>(state.range(0));
  int tab = gui_table_tab_open(ctx, 3);
  gui_result_tab(tab, 1);
  gui_data_reset(2, 0);
  gui_column_set(0, "column", "TEXT", "NO");
  gui_column_set(1, "type", "TEXT", "NO");
  gui_result("main", "orders", "", "", 0, 1, 2);
  g_gui.target->results.view = 1;
  gui_structure_reset(tab, rows, 4, "orders", "", "");
  for (int i = 0; i < rows; ++i)
    gui_structure_column_set(i, ("column_" + std::to_string(i)).c_str(), "varchar(64)",
                             i % 3 ? "" : "'x'", i % 2, i == 0, "");
  for (int i = 0; i < 4; ++i)
    gui_structure_index_set(i, ("idx_" + std::to_string(i)).c_str(), "column_1", 0, "");
  gui_structure_loaded();
  gui_structure_sql("ALTER TABLE orders ADD COLUMN c text;", "");
  g_gui.target->busy = g_gui.target->loading = 0;
  for (auto _ : state) {
    gui_results_panel(ctx);
    (void)hob_app_frame(app);
  }
  state.counters["rows"] = gui_structure_count(0);
  gui_destroy();
  hob_app_destroy(app);
}

}  // namespace

BENCHMARK(BM_ErDialogFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StructureEditorFrame)->Arg(10)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
