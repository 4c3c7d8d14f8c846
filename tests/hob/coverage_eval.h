// An evaluator of the renderer's shading formulas over a draw list, for tests: which shapes
// cover a device pixel and with what alpha, computed exactly as a back end would.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "hob/core/hob.h"

namespace hob_test {

inline float Sat(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Signed distance to the rounded box (negative inside), as the shaders compute it.
inline float BoxDistance(float px, float py, float hx, float hy, const float r[4]) {
  float radius = px < 0 ? (py < 0 ? r[0] : r[3]) : (py < 0 ? r[1] : r[2]);
  float rho = std::min(radius, std::min(hx, hy));
  float qx = std::fabs(px) - hx + rho, qy = std::fabs(py) - hy + rho;
  return std::min(std::max(qx, qy), 0.0f) + std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) -
         rho;
}

struct Sample {
  bool inside = false;  // a triangle of the shape holds the point
  float alpha = 0;      // output alpha of the shading mode
  float fill_part = 0, border_part = 0;
};

// The interpolated vertex of triangle (a, b, c) at (x, y), if the triangle holds it.
inline bool Interpolate(const hob_vertex& a, const hob_vertex& b, const hob_vertex& c, float x,
                        float y, hob_vertex* out) {
  float d = (b.y - c.y) * (a.x - c.x) + (c.x - b.x) * (a.y - c.y);
  if (std::fabs(d) < 1e-9f) return false;
  float l0 = ((b.y - c.y) * (x - c.x) + (c.x - b.x) * (y - c.y)) / d;
  float l1 = ((c.y - a.y) * (x - c.x) + (a.x - c.x) * (y - c.y)) / d;
  float l2 = 1 - l0 - l1;
  const float eps = -1e-5f;
  if (l0 < eps || l1 < eps || l2 < eps) return false;
  *out = a;
  out->lx = a.lx * l0 + b.lx * l1 + c.lx * l2;
  out->ly = a.ly * l0 + b.ly * l1 + c.ly * l2;
  out->u = a.u * l0 + b.u * l1 + c.u * l2;
  out->v = a.v * l0 + b.v * l1 + c.v * l2;
  for (int k = 0; k < 4; k++) {
    out->fill[k] =
        static_cast<uint8_t>(std::lround(a.fill[k] * l0 + b.fill[k] * l1 + c.fill[k] * l2));
  }
  return true;
}

inline Sample Shade(const hob_vertex& v) {
  Sample s;
  s.inside = true;
  float ca = v.fill[3] / 255.0f, ba = v.border[3] / 255.0f;
  int mode = static_cast<int>(v.param_y + 0.5f);
  float d = BoxDistance(v.lx, v.ly, v.hw, v.hh, v.radius);
  if (mode == HOB_SHADE_ROUNDED) {
    float outer = Sat(0.5f - d);
    float inner = v.param_x > 0 ? Sat(0.5f - (d + v.param_x)) : outer;
    s.fill_part = ca * inner;
    s.border_part = ba * (outer - inner);
    s.alpha = s.fill_part + s.border_part;
  } else if (mode == HOB_SHADE_SHADOW) {
    float sigma = std::max(v.param_x, 0.01f);
    s.alpha = ca * 0.5f * (1 - std::erf(d / (sigma * 1.41421356f)));
  } else if (mode == HOB_SHADE_SOLID) {
    s.alpha = ca;
  } else {
    s.alpha = ca * Sat(0.5f - d);
  }
  return s;
}

// The shape (quad of four vertices, two triangles) whose first vertex is at `first`.
inline Sample SampleShape(const hob_draw_list* d, int32_t first, float x, float y) {
  const hob_vertex* q = d->vertices + first;
  hob_vertex v;
  if (Interpolate(q[0], q[1], q[2], x, y, &v) || Interpolate(q[0], q[2], q[3], x, y, &v)) {
    return Shade(v);
  }
  return {};
}

}  // namespace hob_test
