// Shared fixture of the text tests: a context with the embedded fonts, a glyph sink that records
// the quads drawn, and texture operations that record every call.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hob/core/hob.h"
#include "hob/core/hob_internal.h"
#include "hob/core/hob_text.h"
#include "hob/core/text_internal.h"
#include "support/test_env.h"

namespace hob_test {

struct TextureCall {
  char op;  // 'c' create, 'u' update, 'd' destroy
  uint64_t handle;
  int32_t x, y, w, h, format, stride;
};

struct Recorder {
  std::vector<hob_vertex> vertices;
  std::vector<TextureCall> calls;
  uint64_t next_handle = 1;
};

inline hob_vertex* SinkReserve(hob_ctx*, int32_t quads, int32_t* first, void* user) {
  auto* r = static_cast<Recorder*>(user);
  *first = static_cast<int32_t>(r->vertices.size());
  r->vertices.resize(r->vertices.size() + static_cast<size_t>(quads) * 4);
  return &r->vertices[static_cast<size_t>(*first)];
}

inline hob_vertex* SinkVertex(hob_ctx*, int32_t index, void* user) {
  return &static_cast<Recorder*>(user)->vertices[static_cast<size_t>(index)];
}

inline uint64_t TexCreate(void* ud, int32_t w, int32_t h, int32_t format, const void*) {
  auto* r = static_cast<Recorder*>(ud);
  uint64_t handle = r->next_handle++;
  r->calls.push_back({'c', handle, 0, 0, w, h, format, 0});
  return handle;
}

inline void TexUpdate(void* ud, uint64_t handle, int32_t x, int32_t y, int32_t w, int32_t h,
                      const void*, int32_t stride) {
  static_cast<Recorder*>(ud)->calls.push_back({'u', handle, x, y, w, h, 0, stride});
}

inline void TexDestroy(void* ud, uint64_t handle) {
  static_cast<Recorder*>(ud)->calls.push_back({'d', handle, 0, 0, 0, 0, 0, 0});
}

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = hob_ctx_create(1, HOB_ACCENT_NEUTRAL);
    hob_load_embedded_fonts(ctx);
    hob_glyph_sink sink{SinkReserve, SinkVertex, &rec};
    hob_text_set_glyph_sink(ctx, &sink);
  }
  void TearDown() override {
    if (ctx->in_frame) hob_end_frame(ctx);
    hob_set_texture_ops(ctx, nullptr);
    hob_ctx_destroy(ctx);
  }

  // Begins a frame with the recording sink in place (the layout step connects the draw list's
  // own sink at every frame end).
  void Begin() {
    hob_begin_frame(ctx, 0.016f);
    hob_glyph_sink sink{SinkReserve, SinkVertex, &rec};
    hob_text_set_glyph_sink(ctx, &sink);
  }

  void InstallTextures() {
    hob_texture_ops ops{&rec, TexCreate, TexUpdate, TexDestroy};
    hob_set_texture_ops(ctx, &ops);
  }

  float Width(int32_t role, float size, const std::string& s) {
    return hob_text_measure(ctx, role, size, s.data(), static_cast<int32_t>(s.size())).w;
  }

  // Path of a file in the source tree.
  static std::string SourcePath(const std::string& rel) {
    return vantel::testing::SourcePath(rel).string();
  }

  hob_ctx* ctx = nullptr;
  Recorder rec;
};

}  // namespace hob_test
