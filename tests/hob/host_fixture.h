// Shared helpers of the window host tests: hand-built draw lists, a reference evaluator of the
// shading formulas, and a frame hook that hands a prepared draw list to the context.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "hob/core/hob.h"
#include "hob/core/hob_internal.h"
#include "hob/host/host_internal.h"
#include "support/display_lock.h"
#include "support/test_env.h"

namespace host_test {

using DisplayLock = vantel::testing::DisplayLock;

struct Box {
  float x, y, w, h;
  int32_t mode = HOB_SHADE_ROUNDED;
  uint32_t fill = 0xFFFFFFFF;  // 0xAARRGGBB
  uint32_t fill_bottom = 0;    // 0: same as fill
  uint32_t border = 0;
  float radius = 0;
  float param_x = 0;
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

inline void SetColor(uint8_t out[4], uint32_t c) {
  out[0] = static_cast<uint8_t>(c >> 16);
  out[1] = static_cast<uint8_t>(c >> 8);
  out[2] = static_cast<uint8_t>(c);
  out[3] = static_cast<uint8_t>(c >> 24);
}

// A draw list that owns its arrays.
struct DrawList {
  std::vector<hob_vertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<hob_draw_cmd> commands;
  hob_draw_list dl{};

  DrawList(int32_t w, int32_t h, uint32_t clear = 0xFF000000) {
    dl.width = w;
    dl.height = h;
    SetColor(dl.clear_color, clear);
  }

  // Adds the four corners of a box (TL, TR, BR, BL); returns the first vertex number.
  uint32_t Corners(const Box& b) {
    auto n = static_cast<uint32_t>(vertices.size());
    float xs[4] = {b.x, b.x + b.w, b.x + b.w, b.x};
    float ys[4] = {b.y, b.y, b.y + b.h, b.y + b.h};
    float us[4] = {b.u0, b.u1, b.u1, b.u0};
    float vs[4] = {b.v0, b.v0, b.v1, b.v1};
    for (int32_t i = 0; i < 4; ++i) {
      hob_vertex v{};
      v.x = xs[i];
      v.y = ys[i];
      v.u = us[i];
      v.v = vs[i];
      v.lx = xs[i] - (b.x + b.w / 2);
      v.ly = ys[i] - (b.y + b.h / 2);
      v.hw = b.w / 2;
      v.hh = b.h / 2;
      for (float& r : v.radius) r = b.radius;
      v.param_x = b.param_x;
      v.param_y = static_cast<float>(b.mode);
      SetColor(v.fill, i >= 2 && b.fill_bottom ? b.fill_bottom : b.fill);
      SetColor(v.border, b.border);
      vertices.push_back(v);
    }
    return n;
  }

  // One box as one command; `quad_order` false gives the same two triangles in an order the
  // fast path does not recognise.
  void Add(const Box& b, uint64_t texture = 0, bool quad_order = true,
           hob_rect clip = {0, 0, 0, 0}) {
    uint32_t n = Corners(b);
    auto first = static_cast<uint32_t>(indices.size());
    if (quad_order) {
      indices.insert(indices.end(), {n, n + 1, n + 2, n, n + 2, n + 3});
    } else {
      indices.insert(indices.end(), {n + 1, n + 2, n, n + 2, n + 3, n});
    }
    if (clip.w <= 0) clip = {0, 0, static_cast<float>(dl.width), static_cast<float>(dl.height)};
    commands.push_back({clip.x, clip.y, clip.w, clip.h, texture, first, 6});
    Sync();
  }

  void Sync() {
    dl.vertices = vertices.data();
    dl.vertex_count = static_cast<int32_t>(vertices.size());
    dl.indices = indices.data();
    dl.index_count = static_cast<int32_t>(indices.size());
    dl.commands = commands.data();
    dl.command_count = static_cast<int32_t>(commands.size());
  }

  void Clear() {
    vertices.clear();
    indices.clear();
    commands.clear();
    Sync();
  }
};

// Renders a list with a fresh software state into RGBA bytes.
inline std::vector<uint8_t> Render(hob_soft* soft, const hob_draw_list& dl) {
  std::vector<uint8_t> px(static_cast<size_t>(dl.width) * dl.height * 4);
  hob_soft_render(soft, &dl, px.data(), dl.width, dl.height, dl.width * 4, HOB_SOFT_ORDER_RGBA, 0,
                  0, dl.width, dl.height);
  return px;
}

inline int MaxDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = a.size() == b.size() ? 0 : 999;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

// The context's layout step, replaced: each frame hands over the prepared list (width and
// height then come from the frame's size).
struct FrameFeed {
  static inline DrawList* current = nullptr;
  static void Hook(hob_ctx* ctx) {
    if (!current) return;
    current->Sync();
    hob_draw_list& d = ctx->draw_list;
    d.vertices = current->dl.vertices;
    d.vertex_count = current->dl.vertex_count;
    d.indices = current->dl.indices;
    d.index_count = current->dl.index_count;
    d.commands = current->dl.commands;
    d.command_count = current->dl.command_count;
    std::memcpy(d.clear_color, current->dl.clear_color, 4);
  }
  static void Install(hob_ctx* ctx, DrawList* list) {
    current = list;
    ctx->hooks.layout_render = Hook;
  }
};

// A window of `w` x `h` with the renderer asked for by `renderer`.
inline hob_app* Windowed(int32_t renderer, int32_t w = 320, int32_t h = 200) {
  hob_app_config c{};
  c.renderer = renderer;
  c.width = w;
  c.height = h;
  c.title = "hob test";
  c.min_width = c.min_height = 16;
  return hob_app_create(&c);
}

// A test with windows on the test display: the display is held for the test, the renderer is
// not chosen by the environment and the scale is 1.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(display, "DISPLAY");
    lock = std::make_unique<DisplayLock>(display);
    ASSERT_TRUE(lock->held());
  }
  std::unique_ptr<DisplayLock> lock;
  vantel::testing::EnvGuard renderer_{"HOB_RENDERER", nullptr};
  vantel::testing::EnvGuard scale_{"HOB_SCALE", "1"};
};

}  // namespace host_test
