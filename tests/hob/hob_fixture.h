// Shared fixture of the toolkit's foundation tests: a context and frame stepping.
#pragma once

#include <gtest/gtest.h>

#include "hob/core/hob.h"
#include "hob/core/hob_internal.h"

namespace hob_test {

class HobTest : public ::testing::Test {
 protected:
  void SetUp() override { ctx = hob_ctx_create(1, HOB_ACCENT_NEUTRAL); }
  void TearDown() override {
    if (ctx && ctx->in_frame) hob_end_frame(ctx);
    hob_ctx_destroy(ctx);
  }

  // Runs whole empty frames.
  void Frames(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) {
      hob_begin_frame(ctx, dt);
      hob_end_frame(ctx);
    }
  }

  // Begins frames until the next one to begin has the given index (ends each).
  void RunUntil(uint64_t next_index, float dt = 1.0f / 60.0f) {
    while (ctx->next_frame < next_index) Frames(1, dt);
  }

  hob_ctx* ctx = nullptr;
};

}  // namespace hob_test
