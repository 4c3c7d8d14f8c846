// An idle frame of the auto-updater (no request, no due check, no result) beside gui_frame of
// the same headless app; the heap allocations of each per frame.
#include <benchmark/benchmark.h>

#include "app/desktop/updater.h"
#include "gui/gui.h"
#include "gui/gui_driver.h"
#include "support/alloc_count.h"

namespace {

namespace upd = vantel::desktop::update;

// The stubs keep the timed loop to the updater's own per-frame work: due answers false, and spawn
// discards the function it is given without running it.
vantel::app::updaterServices idleServices() {
  vantel::app::updaterServices s;
  s.check = [](const vantel::Context&, upd::State&) -> vantel::Result<upd::CheckResult> {
    return upd::CheckResult{};
  };
  s.install = [](const vantel::Context&, const vantel::desktop::Release&, const upd::progressFn&) {
    return vantel::Ok();
  };
  s.canInstall = [] { return vantel::Ok(); };
  s.configured = [] { return std::string(); };
  s.installed = [] { return std::string(); };
  s.loadState = [] { return upd::State{}; };
  s.saveState = [](const upd::State&) {};
  s.due = [](const upd::State&) { return false; };
  s.spawn = [](std::function<void()>) {};
  s.message = [](const std::string&) {};
  return s;
}

// allocs is the total over the whole timed loop; kAvgIterations divides it by the iteration count,
// so 500 allocations in 1000 iterations show as 0.5.
void report(benchmark::State& state, long allocs) {
  state.counters["allocs_per_frame"] =
      benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
}

void BM_UpdaterIdleFrame(benchmark::State& state) {
  gui_init(nullptr, 0);
  hob_app* app = gui_create_headless_app(0, 0);
  vantel::app::autoUpdater updater(idleServices());
  // Ten untimed frames come before the first count, so allocations made only in the earliest
  // frames stay out of the figure.
  for (int i = 0; i < 10; ++i) updater.frame(app);
  long before = vantel::bench::Allocations();
  for (auto _ : state) updater.frame(app);
  report(state, vantel::bench::Allocations() - before);
  // updater is a local, so its destructor runs after both the app and the gui are gone.
  hob_app_destroy(app);
  gui_destroy();
}

void BM_GuiFrame(benchmark::State& state) {
  gui_init(nullptr, 0);
  hob_app* app = gui_create_headless_app(0, 0);
  hob_ctx* ui = hob_app_ui(app);
  for (int i = 0; i < 10; ++i) {
    hob_app_frame(app);
    gui_frame(ui, nullptr);
  }
  long before = vantel::bench::Allocations();
  // Time and allocations here cover hob_app_frame and gui_frame together, not gui_frame alone.
  for (auto _ : state) {
    benchmark::DoNotOptimize(hob_app_frame(app));
    gui_frame(ui, nullptr);
  }
  report(state, vantel::bench::Allocations() - before);
  hob_app_destroy(app);
  gui_destroy();
}

BENCHMARK(BM_UpdaterIdleFrame);
// Shown in microseconds, while the updater's row keeps the library's default of nanoseconds.
BENCHMARK(BM_GuiFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
