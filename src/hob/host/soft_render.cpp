// Software render call: split a large region into bands, each cleared and drawn, by up to eight
// threads.
#include <algorithm>

#include "base/work_crew.h"
#include "hob/host/soft_internal.h"

namespace {

constexpr int32_t kBandMinRows = 64;
constexpr int32_t kBandMinIndices = 600;
constexpr int64_t kBandMinPixels = 200000;
constexpr int32_t kRowsPerBandMin = 16;

int32_t BandCount(const hob_soft* soft, const hob_draw_list* dl, int32_t rows, int32_t cols) {
  if (rows < kBandMinRows || dl->index_count < kBandMinIndices) return 1;
  if (static_cast<int64_t>(rows) * cols < kBandMinPixels) return 1;
  return std::max(1, std::min(soft->workers, rows / kRowsPerBandMin));
}

}  // namespace

void hob_soft_render(hob_soft* soft, const hob_draw_list* dl, uint8_t* pixels, int32_t w, int32_t h,
                     int32_t stride, int32_t order, int32_t x0, int32_t y0, int32_t x1,
                     int32_t y1) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, w);
  y1 = std::min(y1, h);
  if (x0 >= x1 || y0 >= y1) return;
  int32_t rows = y1 - y0;
  int32_t bands = BandCount(soft, dl, rows, x1 - x0);
  soft->bands_last = bands;
  int32_t per = (rows + bands - 1) / bands;
  hob_soft_band all[8];
  for (int32_t k = 0; k < bands; ++k) {
    int32_t b0 = y0 + k * per;
    all[k] = {dl, soft, pixels, w, h, stride, order, x0, b0, x1, std::min(y1, b0 + per)};
  }
  // One band, a band whose thread cannot start, or under the test seam every band, is drawn here.
  soft->crew->Run(bands, soft->fail_threads ? 0 : bands - 1, [&](int32_t k) {
    if (all[k].y0 < all[k].y1) hob_soft_raster(&all[k]);
  });
}
