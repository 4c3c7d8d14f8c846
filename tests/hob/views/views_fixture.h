// A context for the data-view tests: the widget fixture (stand-in text, motion 0, text tap) plus
// readers of the draw list's rounded shapes and a counting allocator.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "../widgets/widget_fixture.h"
#include "hob/views/hob_chart.h"

namespace hob_test {

// One rounded or solid shape of the last draw list: centre and size in device pixels, its fill
// colour (0xAARRGGBB) and the clip of its command.
struct Shape {
  float cx, cy, w, h;
  uint32_t fill;
  hob_rect clip;
};

inline std::vector<Shape> RoundedShapes(hob_ctx* ctx) {
  std::vector<Shape> out;
  const hob_draw_list* dl = hob_get_draw_list(ctx);
  for (int32_t c = 0; c < dl->command_count; ++c) {
    const hob_draw_cmd& cmd = dl->commands[c];
    for (uint32_t k = cmd.first_index; k + 5 < cmd.first_index + cmd.index_count; k += 6) {
      const hob_vertex& v = dl->vertices[dl->indices[k]];
      if (static_cast<int32_t>(v.param_y) != HOB_SHADE_ROUNDED) continue;
      uint32_t fill = (uint32_t{v.fill[3]} << 24) | (uint32_t{v.fill[0]} << 16) |
                      (uint32_t{v.fill[1]} << 8) | v.fill[2];
      out.push_back({v.x - v.lx,
                     v.y - v.ly,
                     v.hw * 2,
                     v.hh * 2,
                     fill,
                     {cmd.clip_x, cmd.clip_y, cmd.clip_w, cmd.clip_h}});
    }
  }
  return out;
}

struct CountingAllocator {
  int64_t calls = 0;
  static void* Alloc(size_t n, void* u) {
    static_cast<CountingAllocator*>(u)->calls++;
    return hob_default_malloc(n, nullptr);
  }
  static void* Realloc(void* p, size_t n, void* u, size_t old) {
    static_cast<CountingAllocator*>(u)->calls++;
    return hob_default_realloc(p, n, nullptr, old);
  }
  static void Free(void* p, void* u) {
    if (p) static_cast<CountingAllocator*>(u)->calls++;
    hob_default_free(p, nullptr);
  }
  hob_allocator Make() { return {Alloc, Realloc, Free, this}; }
};

class ViewTest : public WidgetTest {
 protected:
  const TapItem* Find(const std::string& text) const {
    for (const auto& t : taps) {
      if (t.text == text) return &t;
    }
    return nullptr;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& t : taps) out.push_back(t.text);
    return out;
  }
  // A fixed-size column that holds the widget under test.
  void Box(float w, float h, const std::function<void()>& inner) {
    int32_t i = hob_node_new_sized(ctx, {HOB_SIZE_FIXED, w}, {HOB_SIZE_FIXED, h});
    hob_node_at(ctx, i)->direction = HOB_DIR_COLUMN;
    hob_push_parent(ctx, i);
    inner();
    hob_close(ctx);
  }
};

}  // namespace hob_test
