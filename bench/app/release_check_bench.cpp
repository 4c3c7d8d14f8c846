// The release walk-through: the wall time of the walk from start to "ready" in a real window
// (DISPLAY, e.g. Xvfb) with the software renderer against OpenGL (llvmpipe under Xvfb), with its
// frames per step; and the check's own work each frame (a snapshot of the drawn texts plus one
// search for a click target) beside the time and allocations of that frame itself, on the
// connection dialog the walk starts from.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/desktop/release_check.h"
#include "app/loop/startup.h"
#include "gui/gui.h"
#include "support/alloc_count.h"

namespace {

namespace fs = std::filesystem;
using namespace vantel;

// A scratch folder for one benchmark, removed when it goes.
struct scratch {
  fs::path path;
  scratch() {
    std::string t = (fs::temp_directory_path() / "vantel-bench-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void BM_WalkToReady(benchmark::State& state, const char* renderer) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs DISPLAY (an X server such as Xvfb)");
    return;
  }
  scratch tmp;
  fs::create_directories(tmp.path / "config");
  ::setenv("XDG_CONFIG_HOME", (tmp.path / "config").c_str(), 1);
  ::setenv("HOB_RENDERER", renderer, 1);
  ::setenv("HOB_SCALE", "1", 1);
  ::unsetenv("VANTEL_UPDATE_URL");
  double frames = 0, steps = 0;
  int run = 0;
  for (auto _ : state) {
    auto check = app::newReleaseCheck((tmp.path / ("rc" + std::to_string(run++))).string());
    if (!check) {
      state.SkipWithError(check.error().message().c_str());
      return;
    }
    app::releaseCheck& c = **check;
    app::runOptions options;
    app::attachReleaseCheck(options, c);
    auto frame = options.onFrame;
    int n = 0;
    options.onFrame = [&](hob_app* a, hob_ctx* ui) {
      ++n;
      return frame(a, ui) && c.step < c.steps.size();
    };
    Status st = app::runWithOptions(options);
    if (!st || c.failed || c.step < c.steps.size()) {
      state.SkipWithError(c.failed ? c.failed->message().c_str() : "the walk did not end");
      return;
    }
    frames += n;
    steps += static_cast<double>(c.steps.size());
  }
  state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
  state.counters["frames_per_step"] = frames / steps;
}
BENCHMARK_CAPTURE(BM_WalkToReady, software, "software")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_WalkToReady, opengl, "opengl")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// A headless window on the connection dialog with the text tap installed.
struct dialog {
  hob_app* app;
  app::headlessHandle h;
  dialog() {
    gui_init("", 0);
    app = gui_create_headless_app(0, 0);
    h = {app, hob_app_ui(app)};
    h.installTap();
    (void)hob_app_frame(app);
    for (int i = 0; i < 10; ++i) frame();
  }
  ~dialog() {
    hob_app_destroy(app);
    gui_destroy();
  }
  void frame() {
    gui_test_tap_clear();
    gui_frame(h.ui, nullptr);
    (void)hob_app_frame(app);
  }
};

void report(benchmark::State& state, std::int64_t allocs, std::size_t items) {
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
  state.counters["items"] = static_cast<double>(items);
}

void BM_CaptureAndFind(benchmark::State& state) {
  dialog d;
  app::releaseCheck c;
  std::int64_t before = bench::Allocations();
  for (auto _ : state) {
    c.last = d.h.capture();
    benchmark::DoNotOptimize(c.find([](std::string_view t) { return t == "Open read-only"; }));
  }
  report(state, bench::Allocations() - before, c.last.Items.size());
}
BENCHMARK(BM_CaptureAndFind)->Unit(benchmark::kMicrosecond);

void BM_DialogFrame(benchmark::State& state) {
  dialog d;
  std::int64_t before = bench::Allocations();
  for (auto _ : state) d.frame();
  report(state, bench::Allocations() - before, static_cast<std::size_t>(gui_test_tap_count()));
}
BENCHMARK(BM_DialogFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
