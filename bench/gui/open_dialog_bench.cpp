// Frame time of the open-connection dialog with 576 profiles in 64 groups against 10 profiles,
// and the cost of one search keystroke (rebuilding the filtered rows) over 576 profiles.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "gui/connect/connect_state.h"
#include "gui/gui.h"

namespace {

// Fills the profile list with numbered entries and times two things over it: whole headless frames
// with the dialog built, and a change of the search text followed by a rebuild of the rows, with
// no app or frame involved. Both benchmarks call gui_init before Fill and gui_destroy at the end.
void Fill(int profiles, int groups) {
  gui_profiles_reset(1);
  char name[32], detail[64], group[32];
  for (int g = 0; g < groups; ++g) {
    std::snprintf(group, sizeof(group), "group %d", g);
    gui_profile_group_add(group);
  }
  for (int i = 0; i < profiles; ++i) {
    std::snprintf(name, sizeof(name), "profile %d", i);
    std::snprintf(detail, sizeof(detail), "postgres reader@host-%d.internal/app", i);
    // The modulo deals the profiles out evenly, so with 64 groups profile 70 lands in group 6; the
    // test on groups avoids a division by zero when there are none.
    std::snprintf(group, sizeof(group), "group %d", groups ? i % groups : 0);
    gui_profile_add(name, name, detail, groups ? group : "", i % 3 ? "" : "blue", i % 7 == 0, 0);
  }
}

void BM_DialogFrame(benchmark::State& state) {
  hob_app* app = gui_create_headless_app(0, 0);
  hob_ctx* ctx = hob_app_ui(app);
  gui_init(nullptr, 0);
  Fill(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  (void)hob_app_frame(app);
  for (auto _ : state) {
    gui_open_conn_dialog(ctx);
    gui_open_conn_closing(ctx);
    (void)hob_app_frame(app);
  }
  gui_destroy();
  hob_app_destroy(app);
}
BENCHMARK(BM_DialogFrame)->Args({10, 0})->Args({576, 64})->Unit(benchmark::kMicrosecond);

void BM_SearchKeystroke(benchmark::State& state) {
  gui_init(nullptr, 0);
  Fill(576, 64);
  const char* queries[] = {"h", "ho", "hos", "host", "host-5"};
  int q = 0;
  for (auto _ : state) {
    // Cycling five distinct texts makes the search differ from the previous one on each iteration.
    gui_copy_text(g_connect.search, sizeof(g_connect.search), queries[q++ % 5]);
    benchmark::DoNotOptimize(gui_profile_rows());
  }
  gui_destroy();
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
