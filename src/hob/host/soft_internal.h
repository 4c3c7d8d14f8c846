// Software back end internals shared by its rasteriser, band splitting and tile pass.
#pragma once

#include <stdint.h>

#include "hob/host/host_internal.h"

// One band of a render call: the rectangle [x0, x1) x [y0, y1) it may write.
struct hob_soft_band {
  const hob_draw_list* dl;
  const hob_soft* soft;
  uint8_t* pixels;
  int32_t w, h, stride, order;
  int32_t x0, y0, x1, y1;
};

// Rasterises every command of the draw list into the band.
void hob_soft_raster(const hob_soft_band* band);
