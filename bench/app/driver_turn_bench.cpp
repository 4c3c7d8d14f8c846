// One turn of the frame loop with ten idle open tabs on a headless app, against the window
// host's frame and gui_frame alone; the heap allocations of each per turn.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/loop/driver.h"
#include "gui/gui.h"
#include "gui/gui_driver.h"
#include "support/alloc_count.h"

namespace {

using vantel::app::driver;

struct tenIdleTabs {
  driver d;
  tenIdleTabs() {
    gui_init(nullptr, 0);
    d.app = gui_create_headless_app(0, 0);
    d.ui = hob_app_ui(d.app);
    for (int i = 0; i < vantel::app::kSlotCount; ++i) {
      int slot = i == 0 ? 0 : gui_conn_new();
      vantel::app::conn& c = vantel::app::makeSlot(d, slot);
      vantel::app::setSlotStatus(d, c, vantel::app::kStatusOpen, "");
    }
    d.shown = d.slots[0];
  }
  ~tenIdleTabs() {
    vantel::app::closeAllSlots(d);
    hob_app_destroy(d.app);
    gui_destroy();
  }
};

void report(benchmark::State& state, long allocs) {
  state.counters["allocs_per_turn"] =
      benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
}

void BM_DriverTurn(benchmark::State& state) {
  tenIdleTabs app;
  for (int i = 0; i < 10; ++i) (void)vantel::app::turn(app.d);  // warm the caches
  long before = vantel::bench::Allocations();
  for (auto _ : state) benchmark::DoNotOptimize(vantel::app::turn(app.d));
  report(state, vantel::bench::Allocations() - before);
}

// The same turn's host frame and gui_frame only: what the driver adds is the difference.
void BM_HostFrameAndGuiFrame(benchmark::State& state) {
  tenIdleTabs app;
  for (int i = 0; i < 10; ++i) {
    hob_app_frame(app.d.app);
    gui_frame(app.d.ui, nullptr);
  }
  long before = vantel::bench::Allocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(hob_app_frame(app.d.app));
    gui_frame(app.d.ui, nullptr);
  }
  report(state, vantel::bench::Allocations() - before);
}

BENCHMARK(BM_DriverTurn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostFrameAndGuiFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
