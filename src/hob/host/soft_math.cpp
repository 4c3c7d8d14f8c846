// The erf approximation shared by all back ends, the software renderer's erf table and the
// 8 x 8 Bayer thresholds of the dither mode.
#include <cmath>
#include <cstdint>

#include "hob/host/host_internal.h"

namespace {

constexpr int32_t kErfSteps = 1024;
constexpr float kErfStart = -4.0f;
constexpr float kErfSpan = 6.8f;
float g_erf_table[kErfSteps + 1];  // 0.5 (1 - erf(x)); empty while T[0] is 0

void FillErfTable() {
  for (int32_t i = 0; i <= kErfSteps; ++i) {
    float x = static_cast<float>(i) * kErfSpan / kErfSteps + kErfStart;
    g_erf_table[i] = 0.5f * (1.0f - hob_erf_as(x));
  }
}

}  // namespace

float hob_erf_as(float x) {
  float s = x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f);
  float ax = std::fabs(x);
  float t = 1.0f / (1.0f + 0.3275911f * ax);
  float poly = ((((1.061405429f * t - 1.453152027f) * t + 1.421413741f) * t - 0.284496736f) * t +
                0.254829592f) *
               t;
  return s * (1.0f - poly * std::exp(-ax * ax));
}

float hob_soft_erf_factor(float x) {
  if (g_erf_table[0] == 0.0f) FillErfTable();
  if (x <= kErfStart) return 1.0f;
  float t = (x - kErfStart) * 150.58823f;  // steps per unit: 1024 / 6.8
  int32_t i = static_cast<int32_t>(t);
  if (i > kErfSteps - 1) return g_erf_table[kErfSteps];
  return g_erf_table[i] + (g_erf_table[i + 1] - g_erf_table[i]) * (t - static_cast<float>(i));
}

float hob_bayer_threshold(float u, float v) {
  int64_t X = static_cast<int64_t>(std::floor(u)) & 7, Y = static_cast<int64_t>(std::floor(v)) & 7;
  int64_t A = X ^ Y;
  int64_t m = ((A & 1) << 5) | ((Y & 1) << 4) | (((A >> 1) & 1) << 3) | (((Y >> 1) & 1) << 2) |
              (((A >> 2) & 1) << 1) | ((Y >> 2) & 1);
  return (static_cast<float>(m) + 0.5f) / 64.0f;
}
