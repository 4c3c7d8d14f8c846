// Reading a drawn marker back: the frame's pixels and the red ones of one row, for tests that
// paint a marker in pure red to find it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "hob/host/hob_app.h"

namespace vantel::testing {

inline constexpr int kShotW = 1440, kShotH = 900;
inline constexpr uint32_t kMarkerRed = 0xFFFF0000u;

// The open frame drawn and read back (RGBA, top row first); the next frame begins.
inline std::vector<uint8_t> DrawnPixels(hob_app* app) {
  std::vector<uint8_t> px(static_cast<size_t>(kShotW) * kShotH * 4u);
  if (!hob_app_read_pixels(app, px.data(), kShotW, kShotH)) px.clear();
  hob_app_begin_frame(app);
  return px;
}

inline bool Red(const std::vector<uint8_t>& px, int x, int y) {
  if (px.empty() || x < 0 || y < 0 || x >= kShotW || y >= kShotH) return false;
  const uint8_t* p = &px[(static_cast<size_t>(y) * kShotW + static_cast<size_t>(x)) * 4];
  return p[0] > 200 && p[1] < 60 && p[2] < 60;
}

// Red pixels of one row as [first, last], or {-1, -1}.
inline std::pair<int, int> RedSpan(const std::vector<uint8_t>& px, int y) {
  int first = -1, last = -1;
  for (int x = 0; x < kShotW; ++x) {
    if (!Red(px, x, y)) continue;
    if (first < 0) first = x;
    last = x;
  }
  return {first, last};
}

}  // namespace vantel::testing
