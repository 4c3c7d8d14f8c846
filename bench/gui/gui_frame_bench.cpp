// The main window's frame: the workspace screen at 1440x900 with a loaded result grid (10,000
// rows x 10 columns) and a script in the editor, built by gui_frame and painted by the software
// renderer's raster into memory, against the 16.7 ms budget of a 60 Hz display: repainted with
// nothing changed, and with the grid scrolling each frame; heap calls per frame; and frames
// drawn while a real window idles.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "gui/conn_record.h"
#include "gui/gui.h"
#include "gui/gui_drafts.h"
#include "gui/gui_results.h"
#include "hob/host/host_internal.h"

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

constexpr int kGridRows = 10'000;
constexpr int kGridColumns = 10;

// A grid of kGridRows x kGridColumns in the addressed tab: numbers, short and long text, NULLs.
void LoadGrid() {
  gui_data_reset(kGridColumns, 0);
  const char* names[kGridColumns] = {"id",   "customer", "amount", "status", "note",
                                     "city", "country",  "placed", "items",  "code"};
  for (int c = 0; c < kGridColumns; ++c) gui_column_set(c, names[c], "TEXT", "true");
  gui_rows_append(kGridRows);
  std::string texts;
  std::vector<int32_t> offsets, kinds, truncated, sizes;
  for (int r = 0; r < kGridRows; ++r) {
    for (int c = 0; c < kGridColumns; ++c) {
      std::string t = c == 0   ? std::to_string(r + 1)
                      : c == 4 ? "a longer note about order " + std::to_string(r) + " and its items"
                      : c == 6 && r % 3 == 0 ? "NULL"
                                             : names[c] + std::string(" ") + std::to_string(r % 97);
      offsets.push_back(static_cast<int32_t>(texts.size()));
      kinds.push_back(c == 6 && r % 3 == 0 ? 0 : c == 0 ? 2 : 4);
      truncated.push_back(0);
      sizes.push_back(static_cast<int32_t>(t.size()));
      texts += t;
      texts.push_back('\0');
    }
  }
  gui_cells_set(0, kGridRows * kGridColumns, texts.data(), static_cast<int64_t>(texts.size()),
                offsets.data(), kinds.data(), truncated.data(), sizes.data());
}

// A script of a few hundred lines in a draft of its own.
std::string Script() {
  std::string s;
  for (int i = 0; i < 300; ++i) {
    s += "SELECT o.id, c.name, sum(i.amount) AS total -- order report " + std::to_string(i) +
         "\nFROM orders o JOIN customers c ON c.id = o.customer_id\n"
         "WHERE o.placed >= '2024-01-01' GROUP BY o.id, c.name ORDER BY total DESC;\n\n";
  }
  return s;
}

// A headless window of the layer with the workspace screen: a connection's editor with a script
// and its result grid loaded, no dialog open. Frames are built and painted by the software
// renderer into the window's memory, as a windowed software frame is.
struct Window {
  hob_app* app;
  hob_ctx* ctx;
  Window() {
    app = gui_create_headless_app(1440, 900);
    ctx = hob_app_ui(app);
    gui_init(nullptr, 0);
    g_gui.shown->modal[GUI_MODAL_OPEN_CONN] = 0;
    gui_conn_set_database("analytics");
    if (!gui_draft_open_text(Script().c_str(), "")) std::abort();
    LoadGrid();
    hob_app_begin_frame(app);
    for (int i = 0; i < 30; ++i) Frame();
    if (const char* dir = getenv("VANTEL_SHOT_DIR")) {  // the frame measured, to look at
      gui_frame(ctx, nullptr);
      (void)gui_save_screenshot(app, (std::string(dir) + "/workspace_frame.png").c_str());
      hob_app_begin_frame(app);
    }
  }
  ~Window() {
    gui_destroy();
    hob_app_destroy(app);
  }
  // One frame that has to be drawn, as a changing screen's is: built, laid out and painted by
  // the software renderer's tile pass into a window-sized buffer (the tiles whose content
  // changed are rasterised), as a windowed software frame is.
  void Frame() {
    hob_request_redraw(ctx);
    gui_frame(ctx, nullptr);
    (void)hob_app_render(app);
    hob_soft_tile_pass(app->soft, hob_get_draw_list(ctx), window.data(), 1440, 900);
    hob_app_begin_frame(app);
  }
  std::vector<uint8_t> window = std::vector<uint8_t>(1440u * 900u * 4u);
};

// A frame of the workspace screen repainted with nothing changed: gui_frame, layout and the
// software raster's tile pass, which finds no tile to rasterise.
void BM_GuiFrameUnchanged(benchmark::State& state) {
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
  state.counters["budget_60hz_ms"] = 1000.0 / 60.0;
}
BENCHMARK(BM_GuiFrameUnchanged)->Unit(benchmark::kMillisecond);

// A frame of the workspace screen whose result grid scrolls by three rows each frame, down and
// back up, with the pointer over it: the grid's tiles are rasterised again every frame.
void BM_GuiFrameChanging(benchmark::State& state) {
  Window w;
  float dy = -1.0f;
  for (auto _ : state) {
    hob_input_mouse_move(w.ctx, 720.0f, 700.0f);
    hob_input_scroll(w.ctx, 0.0f, dy);
    dy = -dy;
    w.Frame();
  }
  state.counters["budget_60hz_ms"] = 1000.0 / 60.0;
}
BENCHMARK(BM_GuiFrameChanging)->Unit(benchmark::kMillisecond);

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
