// Window host figures: an unchanged 1440 x 900 software frame against its full redraw on 1 and
// 8 bands; software against OpenGL for the same frame, whole and with only a caret changed;
// idle CPU over 2 s; hob_app_wake latency.
// The windowed figures need DISPLAY (an X server, Xvfb with llvmpipe here) and are skipped
// without one.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <SDL.h>

#include "hob/core/hob_internal.h"
#include "hob/host/host_internal.h"

namespace {

constexpr int32_t kW = 1440, kH = 900;

void Color(uint8_t out[4], uint32_t c) {
  out[0] = static_cast<uint8_t>(c >> 16);
  out[1] = static_cast<uint8_t>(c >> 8);
  out[2] = static_cast<uint8_t>(c);
  out[3] = static_cast<uint8_t>(c >> 24);
}

// A UI-like frame: panels with borders and shadows, and 3,000 glyph quads from an atlas.
struct Frame {
  std::vector<hob_vertex> v;
  std::vector<uint32_t> idx;
  std::vector<hob_draw_cmd> cmds;
  hob_draw_list dl{};

  void Box(float x, float y, float w, float h, int mode, uint32_t fill, float radius, float px,
           float u0 = 0, float v0 = 0, float u1 = 0, float v1 = 0) {
    auto n = static_cast<uint32_t>(v.size());
    float xs[4] = {x, x + w, x + w, x}, ys[4] = {y, y, y + h, y + h};
    float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; ++i) {
      hob_vertex q{};
      q.x = xs[i];
      q.y = ys[i];
      q.u = us[i];
      q.v = vs[i];
      q.lx = xs[i] - (x + w / 2);
      q.ly = ys[i] - (y + h / 2);
      q.hw = w / 2;
      q.hh = h / 2;
      for (float& r : q.radius) r = radius;
      q.param_x = px;
      q.param_y = static_cast<float>(mode);
      Color(q.fill, fill);
      Color(q.border, 0xFFD4D4D8);
      v.push_back(q);
    }
    idx.insert(idx.end(), {n, n + 1, n + 2, n, n + 2, n + 3});
  }

  // Points the list at the arrays (again after they grew).
  void Sync() {
    dl.vertices = v.data();
    dl.vertex_count = static_cast<int32_t>(v.size());
    dl.indices = idx.data();
    dl.index_count = static_cast<int32_t>(idx.size());
    dl.commands = cmds.data();
    dl.command_count = static_cast<int32_t>(cmds.size());
  }

  void Build(uint64_t atlas) {
    for (int i = 0; i < 24; ++i) {
      float x = static_cast<float>(40 + (i % 6) * 230), y = static_cast<float>(60 + (i / 6) * 200);
      Box(x - 4, y + 2, 208, 168, HOB_SHADE_SHADOW, 0x30000000, 12, 8);
      Box(x, y, 200, 160, HOB_SHADE_ROUNDED, 0xFFFFFFFF, 10, 1);
    }
    cmds.push_back({0, 0, kW, kH, 1, 0, static_cast<uint32_t>(idx.size())});
    auto first = static_cast<uint32_t>(idx.size());
    for (int i = 0; i < 3000; ++i) {
      float x = static_cast<float>(50 + (i % 150) * 9), y = static_cast<float>(70 + (i / 150) * 40);
      float u = static_cast<float>(i % 32) * 16 / 512.0f;
      Box(x, y, 8, 14, HOB_SHADE_GLYPH, 0xFF18181B, 0, 0, u, 0, u + 8 / 512.0f, 14 / 512.0f);
    }
    cmds.push_back({0, 0, kW, kH, atlas, first, static_cast<uint32_t>(idx.size()) - first});
    cmds[0].texture = 0;
    Sync();
    dl.width = kW;
    dl.height = kH;
    Color(dl.clear_color, 0xFFF4F4F5);
    dl.default_texture = 0;
  }
};

uint64_t MakeAtlas(hob_texture_ops ops) {
  std::vector<uint8_t> px(512 * 512);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 37) & 0xFF);
  return ops.create(ops.user_data, 512, 512, HOB_TEX_R8, px.data());
}

void BM_SoftFullRedraw(benchmark::State& state) {
  hob_soft* soft = hob_soft_new();
  soft->workers = static_cast<int32_t>(state.range(0));
  Frame f;
  f.Build(MakeAtlas(hob_soft_texture_ops(soft)));
  std::vector<uint8_t> px(static_cast<size_t>(kW) * kH * 4);
  for (auto _ : state) {
    hob_soft_render(soft, &f.dl, px.data(), kW, kH, kW * 4, HOB_SOFT_ORDER_BGRA, 0, 0, kW, kH);
    benchmark::DoNotOptimize(px.data());
  }
  state.counters["bands"] = soft->bands_last;
  hob_soft_free(soft);
}
BENCHMARK(BM_SoftFullRedraw)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_SoftUnchangedFrame(benchmark::State& state) {
  hob_soft* soft = hob_soft_new();
  soft->workers = static_cast<int32_t>(state.range(0));
  Frame f;
  f.Build(MakeAtlas(hob_soft_texture_ops(soft)));
  std::vector<uint8_t> px(static_cast<size_t>(kW) * kH * 4);
  hob_soft_tile_pass(soft, &f.dl, px.data(), kW, kH);
  for (auto _ : state) {
    hob_soft_tile_pass(soft, &f.dl, px.data(), kW, kH);
    benchmark::DoNotOptimize(px.data());
  }
  state.counters["rects"] = soft->rects_last;
  hob_soft_free(soft);
}
BENCHMARK(BM_SoftUnchangedFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

hob_app* Window(int32_t renderer) {
  if (!std::getenv("DISPLAY")) return nullptr;
  setenv("HOB_RENDERER", renderer == HOB_RENDERER_OPENGL ? "opengl" : "software", 1);
  hob_app_config c{};
  c.renderer = renderer;
  c.width = kW;
  c.height = kH;
  c.no_vsync = 1;
  setenv("HOB_SCALE", "1", 1);
  return hob_app_create(&c);
}

// Draws the frame with the installed back end until its pixels are done (glFinish through the
// read-back for OpenGL; the software frame is complete when the render call returns).
void BM_WindowedFullFrame(benchmark::State& state) {
  hob_app* app = Window(static_cast<int32_t>(state.range(0)));
  if (!app) {
    state.SkipWithError("no DISPLAY");
    return;
  }
  Frame f;
  f.Build(MakeAtlas(app->ctx->textures));
  std::vector<uint8_t> px(static_cast<size_t>(kW) * kH * 4);
  for (auto _ : state) {
    if (app->gl) {
      hob_gl_draw(app->gl, &f.dl);
      hob_gl_read_pixels(app->gl, px.data(), kW, kH);
    } else {
      hob_soft_render(app->soft, &f.dl, px.data(), kW, kH, kW * 4, HOB_SOFT_ORDER_BGRA, 0, 0, kW,
                      kH);
    }
    benchmark::DoNotOptimize(px.data());
  }
  state.SetLabel(app->gl ? hob_gl_renderer_text(app->gl) : "software");
  hob_app_destroy(app);
}
BENCHMARK(BM_WindowedFullFrame)
    ->Arg(HOB_RENDERER_SOFTWARE)
    ->Arg(HOB_RENDERER_OPENGL)
    ->Unit(benchmark::kMillisecond);

// Runs turns until the next one would idle (an idle turn blocks until something wakes it).
void Settle(hob_app* app) {
  for (int i = 0; i < 50; ++i) {
    SDL_Delay(5);
    hob_ctx* ctx = app->ctx;
    if (app->frame_rendered && !ctx->redraw && ctx->frames_to_draw <= 0) {
      app->wait(app, 0.0, nullptr);  // events that came meanwhile
      if (!ctx->redraw && ctx->frames_to_draw <= 0) return;
    }
    (void)hob_app_frame(app);
  }
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A frame in which only a caret blinks (a 2 x 18 box, one tile), drawn and shown as a window's
// frame is: the software tile pass and present, or OpenGL (a kept back buffer copied in part on
// a software driver, else a whole frame swapped; the second argument 0 swaps on a software
// driver too, as before the kept buffer). Each iteration is one frame, the rasteriser's work
// included; cpu_ms_per_frame counts every thread of the process.
void BM_WindowedCaretFrame(benchmark::State& state) {
  hob_app* app = Window(static_cast<int32_t>(state.range(0)));
  if (!app) {
    state.SkipWithError("no DISPLAY");
    return;
  }
  Frame f;
  f.Build(MakeAtlas(app->ctx->textures));
  const auto caret = static_cast<uint32_t>(f.v.size());
  f.Box(300, 300, 2, 18, HOB_SHADE_SOLID, 0xFF18181B, 0, 0);
  f.cmds.push_back({0, 0, kW, kH, 0, static_cast<uint32_t>(f.idx.size()) - 6, 6});
  f.Sync();
  if (state.range(1) == 0) app->gl_keeps_frame = 0;  // the swapped path, for comparison
  const hob_draw_list own = app->ctx->draw_list;     // the context's arrays, given back below
  app->ctx->draw_list = f.dl;
  (void)hob_app_render(app);
  bool on = true;
  const double cpu0 = CpuSeconds();
  for (auto _ : state) {
    on = !on;
    for (uint32_t i = caret; i < caret + 4; ++i) f.v[i].fill[3] = on ? 255 : 0;
    (void)hob_app_render(app);
  }
  state.counters["cpu_ms_per_frame"] =
      (CpuSeconds() - cpu0) * 1e3 / static_cast<double>(state.iterations());
  state.SetLabel(app->gl ? (app->gl_keeps_frame ? "opengl, kept back buffer" : "opengl, swapped")
                         : "software");
  app->ctx->draw_list = own;
  hob_app_destroy(app);
}
BENCHMARK(BM_WindowedCaretFrame)
    ->Args({HOB_RENDERER_SOFTWARE, 1})
    ->Args({HOB_RENDERER_OPENGL, 1})
    ->Args({HOB_RENDERER_OPENGL, 0})
    ->Unit(benchmark::kMillisecond);

// An idle window: no input, no redraw, no wake-up requested, for 2 s of wall time.
void BM_IdleCpu(benchmark::State& state) {
  hob_app* app = Window(HOB_RENDERER_SOFTWARE);
  if (!app) {
    state.SkipWithError("no DISPLAY");
    return;
  }
  Settle(app);
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::thread waker([&] {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      done = true;
      hob_app_wake(app);
    });
    double cpu0 = CpuSeconds();
    int turns = 0;
    while (!done) {
      (void)hob_app_frame(app);
      ++turns;
    }
    state.counters["cpu_ms"] = (CpuSeconds() - cpu0) * 1000.0;
    state.counters["turns"] = turns;
    waker.join();
  }
  hob_app_destroy(app);
}
BENCHMARK(BM_IdleCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// From hob_app_wake on another thread to the idle hob_app_frame returning.
void BM_WakeLatency(benchmark::State& state) {
  hob_app* app = Window(HOB_RENDERER_SOFTWARE);
  if (!app) {
    state.SkipWithError("no DISPLAY");
    return;
  }
  Settle(app);
  std::atomic<int64_t> sent{0};
  double total_us = 0;
  int64_t n = 0;
  for (auto _ : state) {
    Settle(app);  // before the waker starts: settling pumps events and would eat the wake-up
    std::atomic<bool> entering{false};
    std::thread waker([&] {
      while (!entering) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // let the loop block
      sent = std::chrono::steady_clock::now().time_since_epoch().count();
      hob_app_wake(app);
    });
    entering = true;
    (void)hob_app_frame(app);  // blocks in the idle wait until the wake-up
    int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
    waker.join();
    total_us += static_cast<double>(now - sent.load()) / 1000.0;
    ++n;
  }
  state.counters["latency_us"] = n ? total_us / static_cast<double>(n) : 0;
  hob_app_destroy(app);
}
BENCHMARK(BM_WakeLatency)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
