// Frame time of a headless frame drawing 5,000 texts, with the text tap installed and without.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "gui/gui.h"
#include "hob/core/hob_text.h"

namespace {

// Draws the same run of labels into a headless app on each iteration and times drawing plus frame,
// with the argument 0 or 1 deciding whether a text tap is installed on the context.
constexpr int kTexts = 5000;

void DrawTexts(hob_ctx* ctx) {
  char buf[32];
  for (int i = 0; i < kTexts; ++i) {
    std::snprintf(buf, sizeof(buf), "cell %d", i);
    hob_text_str(ctx, buf, HOB_FONT_REGULAR, 13, hob_theme_color(ctx, 5), 0);
  }
}

void BM_Frame(benchmark::State& state) {
  bool tap = state.range(0) != 0;
  hob_app* app = gui_create_headless_app(0, 0);
  hob_ctx* ctx = hob_app_ui(app);
  if (tap) gui_test_tap_install(ctx);
  (void)hob_app_frame(app);
  for (auto _ : state) {
    // Emptied before each drawing, so tap_items ends as the count of the last iteration instead of
    // growing with the iteration count.
    if (tap) gui_test_tap_clear();
    DrawTexts(ctx);
    hob_request_redraw(ctx);
    (void)hob_app_frame(app);
  }
  if (tap) hob_set_text_tap(ctx, nullptr, nullptr);
  state.counters["tap_items"] = tap ? gui_test_tap_count() : 0;
  hob_app_destroy(app);
}

}  // namespace

BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->ArgNames({"tap"})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
