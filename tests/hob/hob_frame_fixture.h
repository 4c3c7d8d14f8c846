// A context for tests of the layout, drawing and interaction steps: stand-in text metric, one
// frame at a time, rectangles read back through hob_rect_of.
#pragma once

#include <gtest/gtest.h>

#include "hob/core/hob.h"
#include "hob/core/hob_internal.h"
#include "hob/fixed_metric.h"

namespace hob_test {

class FrameTest : public ::testing::Test {
 protected:
  FrameTest() : ctx(hob_ctx_create(0, 0)) { UseFixedMetric(ctx); }
  ~FrameTest() override { hob_ctx_destroy(ctx); }

  void Begin() { hob_begin_frame(ctx, 1.0f / 60.0f); }
  void End() { hob_end_frame(ctx); }

  hob_rect Rect(uint32_t id) {
    hob_prev_rect p = hob_rect_of(ctx, id);
    EXPECT_TRUE(p.known) << "id " << id;
    return p.rect;
  }

  hob_node* N(int32_t index) { return hob_node_at(ctx, index); }

  // A node with a fixed size (0 = fit) under the open parent.
  int32_t Fixed(uint32_t id, float w, float h) {
    int32_t i = hob_node_new_id(ctx, id);
    if (w > 0) N(i)->width = {HOB_SIZE_FIXED, w};
    if (h > 0) N(i)->height = {HOB_SIZE_FIXED, h};
    return i;
  }

  int32_t Open(uint32_t id, uint8_t direction, float w, float h) {
    int32_t i = Fixed(id, w, h);
    N(i)->direction = direction;
    hob_push_parent(ctx, i);
    return i;
  }

  hob_ctx* ctx;
};

}  // namespace hob_test
