// One Agent panel frame over a chat of 10 items against a full chat of 600 (32 KiB answers, steps
// with a table and a line chart), beside the 16.7 ms frame budget; and the bytes copied per
// 100-byte delta streamed into an answer up to its 32 KiB limit.
#include <benchmark/benchmark.h>

#include <string>

#include "gui/agent/agent_internal.h"

namespace {

void Fill(int items) {
  gui_conn_set_database("main");
  gui_agent_state(5, 1, 12, "model", "", 0, 0, 0, 0, 0, 0, "");
  std::string answer(32 * 1024 - 64, 'x');
  for (size_t i = 80; i < answer.size(); i += 80) answer[i] = '\n';
  for (int i = 0; gui_agent_item_count() < items; ++i) {
    switch (i % 3) {
      case 0:
        gui_agent_add(0, -1, 1, "", "", "How did orders develop this week?");
        break;
      case 1: {
        gui_agent_add(2, i, 1, "run_query", "SELECT day, orders FROM daily", "7 rows");
        gui_agent_table(7, 2, 7, 1);
        gui_agent_chart(1, 7, 1, 0, "Orders", "Orders per day", 1);
        gui_agent_series(0, "orders");
        for (int x = 0; x < 7; ++x) {
          gui_agent_cell(x + 1, 0, std::to_string(x).c_str());
          gui_agent_cell(x + 1, 1, std::to_string(100 + x * 7).c_str());
          gui_agent_point(x, std::to_string(x).c_str(), 0, 100 + x * 7);
        }
        break;
      }
      default:
        gui_agent_add(3, -1, 1, "", "", answer.c_str());
        break;
    }
  }
}

void BM_AgentPanelFrame(benchmark::State& state) {
  hob_app* app = gui_create_headless_app(0, 0);
  hob_ctx* ctx = hob_app_ui(app);
  (void)hob_app_frame(app);
  gui_init("", 0);
  Fill(static_cast<int>(state.range(0)));
  state.counters["items"] = gui_agent_item_count();
  state.counters["budget_ms"] = 16.7;
  for (int i = 0; i < 3; ++i) {  // the chat as it stands once open
    gui_agent_panel(ctx);
    (void)hob_app_frame(app);
  }
  for (auto _ : state) {
    gui_agent_panel(ctx);
    (void)hob_app_frame(app);
  }
  gui_destroy();
  hob_app_destroy(app);
}
BENCHMARK(BM_AgentPanelFrame)->Arg(10)->Arg(600)->Unit(benchmark::kMillisecond);

// Bytes moved per delta: the delta itself plus the text a doubling buffer carries over.
void BM_AgentDelta(benchmark::State& state) {
  hob_app* app = gui_create_headless_app(0, 0);
  gui_init("", 0);
  std::string delta(100, 'd');
  double copied = 0, deltas = 0;
  for (auto _ : state) {
    state.PauseTiming();
    gui_agent_reset();
    gui_agent_add(0, -1, 1, "", "", "q");
    state.ResumeTiming();
    for (int i = 0; i < 327; ++i) {
      const gui_agent_item* last = gui_agent_item_get(gui_agent_item_count() - 1);
      int capacity = last && last->kind == 3 ? last->capacity : 0;
      int length = last && last->kind == 3 ? last->length : 0;
      gui_agent_delta(delta.c_str());
      const gui_agent_item* now = gui_agent_item_get(gui_agent_item_count() - 1);
      copied += (double)(now->length - length) + (now->capacity != capacity ? length : 0);
      deltas += 1;
    }
  }
  state.counters["bytes_copied_per_delta"] = copied / deltas;
  gui_destroy();
  hob_app_destroy(app);
}
BENCHMARK(BM_AgentDelta);

}  // namespace

BENCHMARK_MAIN();
