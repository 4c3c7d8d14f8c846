// Reading back headless screenshots in tests: the PNG's pixels, a pixel as 0xRRGGBB, the
// distinct colours along a row and the distance between two colours. HOB_TEST_KEEP_SHOTS names
// a folder that keeps a copy of every shot loaded, to look at.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace vantel::testing {

// The RGB of the pixel at (x, y) of an RGBA buffer `w` pixels wide, with alpha 0xFF on top.
inline std::uint32_t Pixel(const std::vector<std::uint8_t>& px, std::int32_t w, float x, float y) {
  const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)) * 4];
  return 0xFF000000u | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

// The sum of the channel differences of two 0x..RRGGBB colours.
inline int Distance(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int s = 0; s < 24; s += 8)
    d += std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF));
  return d;
}

// A loaded screenshot; empty when the file could not be read.
struct Shot {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
  // The pixel's 0xRRGGBB, without alpha.
  std::uint32_t At(int x, int y) const { return Pixel(rgba, w, x, y) & 0xFFFFFFu; }
  // Distinct colours along a row: text, chips and code differ from a plain background.
  int Colours(int y) const {
    std::vector<std::uint32_t> seen;
    for (int x = 0; x < w; x++) {
      std::uint32_t c = At(x, y);
      bool known = false;
      for (std::uint32_t s : seen) known |= s == c;
      if (!known) seen.push_back(c);
    }
    return static_cast<int>(seen.size());
  }
};

// Reads the PNG at `path` (and keeps a copy where HOB_TEST_KEEP_SHOTS says).
Shot LoadShot(const std::filesystem::path& path);

}  // namespace vantel::testing
