// Helpers shared by the draw-list builder, the shapes and the painters.
#pragma once

#include "hob/core/hob_internal.h"

namespace hob_detail {

struct DeviceRect {
  float x, y, w, h;
};

// UI-unit rectangle through the current render transform into device pixels.
DeviceRect ToDevice(hob_ctx* ctx, hob_rect r);
float ToDeviceLength(hob_ctx* ctx, float v);  // a length (radius, width) into device pixels
float DevicePerUnit(hob_ctx* ctx);            // transform scale x total scale
void ColorBytes(uint32_t argb, uint8_t out[4]);
bool ClipEmpty(hob_ctx* ctx);

// One quad of a shape: centre and half size in device pixels, grown by margin for the
// anti-aliased edge or blur; radii in device pixels; colours already resolved (0xAARRGGBB).
struct Quad {
  float cx, cy, hw, hh;
  float radius[4];
  float param_x;
  int32_t mode;
  uint32_t fill, border;
  float margin;
  float cos_a = 1.0f, sin_a = 0.0f;  // rotation of the local frame (lines)
};
hob_vertex* EmitQuad(hob_ctx* ctx, const Quad& q);

}  // namespace hob_detail

namespace hob_detail {

// The theme's shadow level (1..3) under a rounded box: one soft quad lowered by the level's
// offset, blurred by it, in theme colour 27 at the level's alpha x strength.
void DrawShadowLevel(hob_ctx* ctx, hob_rect r, const float radii[4], int32_t level, float strength);

}  // namespace hob_detail
