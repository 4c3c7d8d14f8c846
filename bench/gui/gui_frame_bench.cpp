// The main window's frame: headless gui_frame time at 1440x900 against the 16.7 ms budget of a
// 60 Hz display, heap allocations per steady frame, and frames drawn while a real window idles.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#include "gui/conn_record.h"
#include "gui/gui.h"

// Heap calls are counted through the sanitizer's hooks when it runs, else by wrapping glibc.
std::atomic<long> g_heap_calls{0};

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
namespace {
void OnMalloc(const volatile void*, size_t) { g_heap_calls.fetch_add(1); }
void OnFree(const volatile void*) {}
[[maybe_unused]] const int kHooks = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
}  // namespace
#else
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t n) {
  g_heap_calls.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
  g_heap_calls.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
  g_heap_calls.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
}
#endif

namespace {

// A headless window of the layer with its panels drawn and no dialog open.
struct Window {
  hob_app* app;
  hob_ctx* ctx;
  Window() {
    app = gui_create_headless_app(1440, 900);
    ctx = hob_app_ui(app);
    gui_init(nullptr, 0);
    g_gui.shown->modal[GUI_MODAL_OPEN_CONN] = 0;
    gui_conn_set_database("analytics");
    for (int i = 0; i < 30; ++i) Frame();
  }
  ~Window() {
    gui_destroy();
    hob_app_destroy(app);
  }
  void Frame() {
    gui_frame(ctx, nullptr);
    (void)hob_app_frame(app);
  }
};

void BM_GuiFrame(benchmark::State& state) {
  Window w;
  double ms = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    gui_frame(w.ctx, nullptr);
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    (void)hob_app_frame(w.app);  // layout and the end of the frame, outside the timing
  }
  state.counters["gui_frame_ms"] = ms / static_cast<double>(state.iterations());
  state.counters["budget_60hz_ms"] = 1000.0 / 60.0;
}
BENCHMARK(BM_GuiFrame)->Unit(benchmark::kMillisecond);

void BM_WholeFrame(benchmark::State& state) {
  long setup = g_heap_calls.load();
  Window w;
  state.counters["heap_calls_setup"] = static_cast<double>(g_heap_calls.load() - setup);
  long calls = 0;
  for (auto _ : state) {
    long before = g_heap_calls.load();
    w.Frame();
    calls += g_heap_calls.load() - before;
  }
  state.counters["heap_calls_per_frame"] =
      static_cast<double>(calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WholeFrame)->Unit(benchmark::kMillisecond);

// The frame drawn into pixels by the software renderer as well, as a screenshot does.
void BM_FrameWithPixels(benchmark::State& state) {
  Window w;
  std::vector<uint8_t> px(1440u * 900u * 4u);
  for (auto _ : state) {
    gui_frame(w.ctx, nullptr);
    benchmark::DoNotOptimize(hob_app_read_pixels(w.app, px.data(), 1440, 900));
    hob_app_begin_frame(w.app);
  }
}
BENCHMARK(BM_FrameWithPixels)->Unit(benchmark::kMillisecond);

// A real window left alone for 2 s: frames come only on input or wake-ups.
void BM_IdleWindowFrames(benchmark::State& state) {
  if (!getenv("DISPLAY")) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) {
    hob_app* app = gui_create_app();
    if (!app) {
      state.SkipWithError("no window");
      return;
    }
    hob_ctx* ctx = hob_app_ui(app);
    gui_init(nullptr, 0);
    g_gui.shown->modal[GUI_MODAL_OPEN_CONN] = 0;
    std::atomic<bool> done{false};
    std::thread timer([&] {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      done = true;
      hob_app_wake(app);
    });
    int frames = 0;  // the start-up frames included: after them the window waits for input
    while (!done) {
      gui_frame(ctx, nullptr);
      if (!hob_app_frame(app)) break;
      ++frames;
    }
    timer.join();
    state.counters["frames_in_2s_idle"] = frames;
    gui_destroy();
    hob_app_destroy(app);
  }
}
BENCHMARK(BM_IdleWindowFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
