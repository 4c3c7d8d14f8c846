// The dot-matrix graphic: the spinner (kind 0) and fourteen pixel-art animations computed on a
// coarse cell grid each frame and drawn as ordered-dither coverage, one quad per run of equal
// cells. The picture is a pure function of the clock, so there is no per-id state.
#include <algorithm>
#include <cmath>

#include "hob/core/draw_internal.h"
#include "hob/views/hob_grid.h"

namespace {

// Draws a small animation on a grid of cells. hob_dot_matrix resolves the colours, phase and cell
// pitch into a frame record and hangs it on a new node with the paint function. At paint time the
// node is divided into cells, FillPattern lets one pattern write brightness into the layers, and
// DrawLayer paints the four layers in order, each in its own colour. Time moves in steps of the
// kind's rate, and painting asks for a wakeup at the next step. Kind 0 skips all of this and uses
// the spinner painter.
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;

struct Kind {
  // Node width as a multiple of the requested size: 1.5625 at size 32 gives 50.
  float width_factor;
  float rate;   // steps per second
  float still;  // phase shown with animations off
};

// Indexed by kind. Kind 0 returns before the table is read, so its rate of 0 is never a divisor.
constexpr Kind kKinds[15] = {{1, 0, 0},
                             {1, 30, 1.06f},
                             {1, 15, 0.9f},
                             {1, 20, 0.78f},
                             {1, 24, 1.1f},
                             {1, 12, 0.5f},
                             {0.78125f, 15, 0},
                             {0.78125f, 15, 0},
                             {1.5625f, 15, 0},
                             {1, 30, 0.8f},
                             {1.428571f, 30, 0.4f},
                             {0.875f, 15, 1.6f},
                             {1, 15, 0.35f},
                             {1, 20, 0},
                             {1, 12, 0}};

bool IsToken(uint32_t c) { return (c & 0xFFFFFF00u) == HOB_TOKEN_BASE && (c & 0xFFu) != 0; }

uint32_t PickColor(hob_ctx* ctx, uint32_t c, int32_t fallback) {
  if (c >> 24) return c;
  if (IsToken(c)) return hob_theme_color(ctx, static_cast<int32_t>(c & 0xFFu));
  return hob_theme_color(ctx, fallback);
}

uint32_t WithAlpha(uint32_t c, float factor) {
  // Scales the existing alpha instead of replacing it: 128 at 0.24 becomes 31. The clamp keeps the
  // result inside its byte.
  float a = std::round(static_cast<float>(c >> 24) * factor);
  return (c & 0x00FFFFFFu) | (static_cast<uint32_t>(a < 0 ? 0 : a > 255 ? 255 : a) << 24);
}

float Mod(float a, float m) {
  // fmod keeps the sign of a, so negative results are shifted up: Mod(-1, 6) is 5. Angle
  // differences rely on this.
  float r = std::fmod(a, m);
  return r < 0.0f ? r + m : r;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// The cell grid a pattern fills: four layers of n x m values.
struct Cells {
  int32_t n, m;
  float* layer[4];
  // c is the centre for both axes and comes from the column count alone, so the patterns that use
  // Dist, Angle or the rounded square need a square grid; their kinds have width factor 1.
  float c, R, t;
  float& At(int32_t l, int32_t x, int32_t y) { return layer[l][y * n + x]; }
  void Raise(int32_t l, int32_t x, int32_t y, float v) {
    // Keeps the brighter value, so overlapping shapes do not darken each other.
    float& cell = At(l, x, y);
    if (v > cell) cell = v;
  }
  float Dist(int32_t x, int32_t y) const { return std::hypot(x - c, y - c); }
  float Angle(int32_t x, int32_t y) const { return std::atan2(y - c, x - c); }
};

// Inside test of the rounded square of corner radius k around the centre.
float RoundedSquareDistance(const Cells& g, int32_t x, int32_t y, float k) {
  // Measures how far a cell lies beyond an inner square of half side c - k; up to k is inside.
  // With c = 9.5 and k = 3 the corner cell is 3 out on both axes, about 4.24, and so outside.
  float dx = std::fmax(0.0f, std::fabs(x - g.c) - (g.c - k));
  float dy = std::fmax(0.0f, std::fabs(y - g.c) - (g.c - k));
  return std::hypot(dx, dy);
}

void Comet(Cells& g) {
  // The ring is 13% of the width thick but at least 2 cells, so it survives on small grids.
  float inner = g.R - std::fmax(2.0f, 0.13f * g.n);
  for (int32_t y = 0; y < g.m; y++) {
    for (int32_t x = 0; x < g.n; x++) {
      float d = g.Dist(x, y);
      if (d < inner || d > g.R) continue;
      g.At(0, x, y) = 1.0f;
      // Brightness drops from 1 at the head towards -0.3 after a full turn. Values below 0 do not
      // paint, so the tail ends after about 77% of the turn and only the layer 0 ring shows there.
      g.At(2, x, y) = 1.0f - Mod(5.2f * g.t - g.Angle(x, y), kTwoPi) / kTwoPi * 1.3f;
    }
  }
}

void BlockWave(Cells& g) {
  // Lays out five blocks and four gaps: with n = 20 the gap is 1, a block is 3 and the margin is
  // 0.
  int32_t gap = std::max(1, static_cast<int32_t>(std::lround(g.n / 14.0f)));
  int32_t b = g.n - 4 * gap < 5 ? 1 : (g.n - 4 * gap) / 5;
  int32_t margin = (g.n - 5 * b - 4 * gap) / 2;
  for (int32_t i = 0; i < 5; i++) {
    for (int32_t j = 0; j < 5; j++) {
      // The delay grows with i + j, so blocks on one diagonal share a brightness and the wave runs
      // from top left to bottom right.
      float v = std::fmax(0.05f, 0.5f + 0.5f * std::sin(4.2f * g.t - 0.75f * (i + j)));
      for (int32_t yy = 0; yy < b; yy++) {
        for (int32_t xx = 0; xx < b; xx++) {
          bool corner = (xx == 0 || xx == b - 1) && (yy == 0 || yy == b - 1);
          if (b > 3 && corner) continue;
          int32_t x = margin + j * (b + gap) + xx, y = margin + i * (b + gap) + yy;
          // A block is at least 1 cell, so on very small grids the blocks and gaps need more room
          // than there is and the margin turns negative.
          if (x < 0 || y < 0 || x >= g.n || y >= g.m) continue;
          g.At(0, x, y) = 1.0f;
          g.At(2, x, y) = v;
        }
      }
    }
  }
}

void Fill(Cells& g) {
  float p = Mod(g.t, 2.6f) / 2.6f;
  float u = g.m / 26.0f, k = 4.0f * u;
  for (int32_t y = 0; y < g.m; y++) {
    for (int32_t x = 0; x < g.n; x++) {
      float d = RoundedSquareDistance(g, x, y, k);
      if (d > k) continue;
      // Outline cells go to layer 1 and are left out of the fill, so the border stays steady while
      // the inside changes.
      bool edge = d > k - 1.0f || x == 0 || y == 0 || x == g.n - 1 || y == g.m - 1;
      if (edge) {
        g.At(1, x, y) = 1.0f;
        continue;
      }
      g.At(0, x, y) = 1.0f;
      // For 55% of the cycle a soft edge 5u deep climbs from row m + 2u to -3u, lighting the rows
      // below it; the rest of the cycle fades the whole inside from 1 to 0.
      g.At(2, x, y) = p < 0.55f
                          ? Clamp01((y - ((1.0f - p / 0.55f) * (g.m + 5 * u) - 3 * u)) / (5 * u))
                          : 1.0f - (p - 0.55f) / 0.45f;
    }
  }
}

void Radar(Cells& g) {
  // Each pair is a distance as a fraction of the radius and an angle in radians.
  static const float kBlips[4][2] = {{0.55f, 0.6f}, {0.8f, 2.3f}, {0.35f, 3.9f}, {0.7f, 5.1f}};
  for (int32_t y = 0; y < g.m; y++) {
    for (int32_t x = 0; x < g.n; x++) {
      float d = g.Dist(x, y);
      if (d > g.R) continue;
      if (g.R - d < 0.9f || std::fabs(d - g.R / 2) < 0.5f) g.At(0, x, y) = 1.0f;
      float a = Mod(2.6f * g.t - g.Angle(x, y), kTwoPi) / kTwoPi;
      // The beam trails the sweep and reaches zero after 1 / 2.6, about 38% of a turn.
      float beam = 0.8f * (1.0f - a * 2.6f);
      if (beam >= 0.0f) g.Raise(2, x, y, beam);
    }
  }
  float radius = 1.8f * std::fmax(0.7f, g.n / 32.0f);
  for (const auto& b : kBlips) {
    // A blip is brightest as the sweep crosses its angle and has faded out after about 83% of a
    // turn.
    float v = 1.0f - Mod(2.6f * g.t - b[1], kTwoPi) / kTwoPi * 1.2f;
    hob_dot_matrix_stamp(g.n, g.m, g.layer[2], g.c + std::cos(b[1]) * b[0] * g.R,
                         g.c + std::sin(b[1]) * b[0] * g.R, radius, v);
  }
}

void Ripples(Cells& g) {
  float s = std::fmax(1.0f, g.n / 32.0f), q = 0.55f * g.t;
  for (int32_t y = 0; y < g.m; y++) {
    for (int32_t x = 0; x < g.n; x++) {
      float d = g.Dist(x, y);
      if (d < 2.2f * s) g.At(2, x, y) = 1.0f;
      for (int32_t k = 0; k < 3; k++) {
        // Three rings run a third of a cycle apart, each growing from the centre to the rim while
        // it fades.
        float f = Mod(q + k / 3.0f, 1.0f);
        if (std::fabs(d - g.R * f) < 1.4f * s) g.Raise(2, x, y, (1.0f - f) * 1.05f);
      }
    }
  }
}

void Comets(Cells& g) {
  float s = std::fmax(1.0f, g.n / 30.0f), o = g.n / 2.0f - 3.5f * s;
  float strength = 1.0f;
  // Stamps where the dots were over the last 32/60 of a second, newest first and each 14% weaker.
  // Stamps keep the brighter value, so the tail cannot dim the head.
  for (int32_t k = 0; k <= 32; k++, strength *= 0.86f) {
    float tk = g.t - k / 60.0f;
    // The second angle runs the other way, and its dot circles at half the distance.
    float a = 3.4f * tk, b = 1.0f - 2.1f * tk;
    hob_dot_matrix_stamp(g.n, g.m, g.layer[2], g.c + std::cos(a) * o, g.c + std::sin(a) * o,
                         2.4f * s, strength);
    hob_dot_matrix_stamp(g.n, g.m, g.layer[2], g.c + std::cos(b) * o / 2, g.c + std::sin(b) * o / 2,
                         1.6f * s, strength);
  }
  hob_dot_matrix_stamp(g.n, g.m, g.layer[2], g.c, g.c, 1.6f * s, 1.0f);
}

void Bouncing(Cells& g) {
  float u = g.m / 28.0f, strength = 1.0f;
  for (int32_t k = 0; k <= 21; k++, strength *= 0.8f) {
    for (int32_t i = 0; i < 3; i++) {
      float phase = 0.55f * i + (g.t - k / 60.0f) * 3.3f;
      float x = g.n / 2.0f + (i - 1) * 10 * u;
      // The absolute sine gives arcs with a sharp turn at the floor, 5u above the bottom edge and
      // up to 15u high.
      float y = g.m - 5 * u - std::fabs(std::sin(phase)) * 15 * u;
      hob_dot_matrix_stamp(g.n, g.m, g.layer[2], x, y, 2.7f * u, strength);
    }
  }
}

void PageLines(Cells& g, float u, int32_t left, int32_t right, float scan) {
  // Rows in units of u, on a page 32 units high.
  static const float kStarts[6] = {6, 10, 14, 18, 22, 26};
  static const float kLengths[6] = {0.9f, 0.7f, 0.85f, 0.55f, 0.8f, 0.6f};
  float width = static_cast<float>(right - left) - 6 * u;
  int32_t x0 = left + static_cast<int32_t>(std::lround(3 * u));
  for (int32_t i = 0; i < 6; i++) {
    int32_t r0 = static_cast<int32_t>(std::lround(kStarts[i] * u));
    int32_t r1 = static_cast<int32_t>(std::lround((kStarts[i] + 2) * u));
    int32_t x1 = x0 + static_cast<int32_t>(std::lround(kLengths[i] * width));
    for (int32_t r = r0; r < r1 && r < g.m; r++) {
      // Rows the scan has yet to reach light up only close to it; rows it has passed fade more
      // slowly from 0.9 down to 0.15, so the lines stay readable.
      float glow = r >= scan ? std::exp(-std::pow((r - scan) / (2.5f * u), 2.0f))
                             : 0.75f * std::exp((r - scan) / (5 * u)) + 0.15f;
      for (int32_t x = x0; x < x1 && x < g.n; x++) {
        g.At(0, x, r) = 1.0f;
        g.At(2, x, r) = glow;
      }
    }
  }
}

void Page(Cells& g) {
  float u = g.m / 32.0f;
  int32_t top = static_cast<int32_t>(std::lround(u)), bottom = g.m - 1 - top;
  int32_t left = static_cast<int32_t>(std::lround(3 * u)), right = g.n - 1 - left;
  for (int32_t y = top; y <= bottom; y++) {
    for (int32_t x = left; x <= right; x++) {
      if (y == top || y == bottom || x == left || x == right) g.At(1, x, y) = 1.0f;
    }
  }
  // The scan starts 5u above the grid and wraps 5u below it, so the jump back happens out of view.
  float scan = Mod(13 * u * g.t, g.m + 10 * u) - 5 * u;
  PageLines(g, u, left, right, scan);
  for (int32_t y = std::max(0, top); y <= bottom; y++) {
    // Matches one row, or two when the scan falls nearly midway between them.
    if (std::fabs(y - scan) >= 0.6f) continue;
    for (int32_t x = left + 1; x < right; x++) g.Raise(2, x, y, 0.75f);
  }
}

void Breathing(Cells& g) {
  float q = 0.5f + 0.5f * std::sin(2.8f * g.t);
  // The radius swings between 62% and 100% of R, and the brightness rises with it.
  float radius = g.R * (0.62f + 0.38f * q);
  for (int32_t y = 0; y < g.m; y++) {
    for (int32_t x = 0; x < g.n; x++) {
      float d = g.Dist(x, y);
      if (d < radius) g.At(2, x, y) = (0.35f + 0.65f * q) * std::pow(1.0f - d / radius, 0.7f);
    }
  }
}

void Spiral(Cells& g) {
  float s = std::fmax(1.0f, g.n / 32.0f);
  for (int32_t y = 0; y < g.m; y++) {
    for (int32_t x = 0; x < g.n; x++) {
      float d = g.Dist(x, y);
      // Cells past R must be skipped: the power below would get a negative base there.
      if (d < 1.5f * s || d > g.R) continue;
      // The factor 3 on the angle gives three arms; dividing by n keeps their twist the same at
      // any grid size.
      float wave = 0.5f + 0.5f * std::sin(3 * g.Angle(x, y) + (19.84f / g.n) * d - 5 * g.t);
      g.At(2, x, y) = 1.15f * wave * std::pow(1.0f - d / g.R, 0.35f);
    }
  }
}

void Plasma(Cells& g) {
  // Maps cells to a grid 28 wide, so the waves look alike at any resolution.
  float k = 28.0f / g.n, r = 5.0f / k, t = g.t;
  for (int32_t y = 0; y < g.m; y++) {
    for (int32_t x = 0; x < g.n; x++) {
      if (RoundedSquareDistance(g, x, y, r) > r) continue;
      float d = g.Dist(x, y);
      // Four sines add up to -4..4, so adding 4 and scaling by 0.125 gives 0..1, a valid base for
      // the power.
      float v = std::sin(1.6f * t + 0.32f * k * x) + std::sin(0.27f * k * y - 1.9f * t) +
                std::sin(0.19f * k * (x + y) + t) + std::sin(0.45f * k * d - 2.4f * t) + 4.0f;
      g.At(0, x, y) = 1.0f;
      g.At(2, x, y) = std::pow(v * 0.125f, 1.4f);
    }
  }
}

void FillPattern(Cells& g, int32_t kind) {
  switch (kind) {
    case 1:
      Comet(g);
      break;
    case 2:
      BlockWave(g);
      break;
    case 3:
      Fill(g);
      break;
    case 4:
      Radar(g);
      break;
    case 5:
      Ripples(g);
      break;
    case 6:
      hob_dot_matrix_wave(g.n, g.m, g.layer[2], g.t, g.c, 1);
      break;
    case 7:
      hob_dot_matrix_wave(g.n, g.m, g.layer[2], g.t, g.c, 0);
      break;
    case 8:
      // The two waves run in opposite directions and use separate layers because a wave overwrites
      // the cells it hits, so in one layer the second would cut into the first.
      hob_dot_matrix_wave(g.n, g.m, g.layer[2], g.t, 0.27f * g.n, 1);
      hob_dot_matrix_wave(g.n, g.m, g.layer[3], g.t, 0.73f * g.n, 0);
      break;
    case 9:
      Comets(g);
      break;
    case 10:
      Bouncing(g);
      break;
    case 11:
      Page(g);
      break;
    case 12:
      Breathing(g);
      break;
    case 13:
      Spiral(g);
      break;
    default:
      Plasma(g);
      break;
  }
}

// Runs of equal quantised values in each row become one dither quad.
void DrawLayer(hob_ctx* ctx, const Cells& g, const float* layer, uint32_t color, float ox, float oy,
               float pitch) {
  hob_stipple_style style{};
  style.color = color;
  style.dot_size = 1.0f / hob_detail::DevicePerUnit(ctx);
  if (!hob_stipple_resolve(ctx, &style, nullptr, nullptr)) return;
  for (int32_t y = 0; y < g.m; y++) {
    const float* row = layer + y * g.n;
    int32_t x = 0;
    while (x < g.n) {
      // Brightness is rounded to 256 levels, so cells that differ by less than a level can join a
      // run. The cells 0, 0, 0.5, 0.5, 0.5 become one quad three cells wide; runs at zero paint
      // nothing.
      int32_t q = static_cast<int32_t>(std::lround(Clamp01(row[x]) * 255.0f));
      int32_t end = x + 1;
      while (end < g.n && std::lround(Clamp01(row[end]) * 255.0f) == q) end++;
      if (q > 0) {
        float d = static_cast<float>(q) / 255.0f;
        hob_draw_stipple(ctx, &style, {ox + x * pitch, oy + y * pitch, (end - x) * pitch, pitch}, d,
                         d);
      }
      x = end;
    }
  }
}

}  // namespace

void hob_dot_matrix_stamp(int32_t cols, int32_t rows, float* layer, float cx, float cy,
                          float radius, float value) {
  if (!layer || radius <= 0.0f) return;
  // The bounding box is clipped to the grid, so a centre near or beyond the edge is fine.
  int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(cx - radius)));
  int32_t x1 = std::min(cols - 1, static_cast<int32_t>(std::ceil(cx + radius)));
  int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(cy - radius)));
  int32_t y1 = std::min(rows - 1, static_cast<int32_t>(std::ceil(cy + radius)));
  float r2 = radius * radius;
  for (int32_t y = y0; y <= y1; y++) {
    for (int32_t x = x0; x <= x1; x++) {
      float dx = x - cx, dy = y - cy;
      float& cell = layer[y * cols + x];
      if (dx * dx + dy * dy < r2 && value > cell) cell = value;
    }
  }
}

void hob_dot_matrix_wave(int32_t cols, int32_t rows, float* layer, float t, float column,
                         int32_t rising) {
  if (!layer) return;
  float u = rows / 32.0f, period = 9 * u;
  for (int32_t r = 0; r < rows; r++) {
    // Counting rows from the other end reverses the motion: stripes climb when rising is set and
    // descend otherwise.
    float rr = rising ? static_cast<float>(r) : static_cast<float>(rows - 1 - r);
    // Fades out at the top and bottom rows; the peak of 1.15 is clamped when drawn, so the middle
    // stays at full strength over several rows. A single row avoids dividing by zero.
    float bright = 1.15f * std::sin(rows > 1 ? kPi * r / (rows - 1) : kPi * r);
    for (int32_t x = 0; x < cols; x++) {
      float e = std::fabs(x - column);
      if (e > 6 * u) continue;
      // Subtracting the distance from the column bends each stripe into a chevron. Stripes are
      // 2.6u thick, repeat every 9u and move 13u per second.
      float p = rr - 1.1f * e + 13 * u * t;
      if (Mod(p, period) < 2.6f * u) layer[r * cols + x] = bright;
    }
  }
}

void hob_dot_matrix_paint(hob_ctx* ctx, hob_node* node, void* data) {
  auto* f = static_cast<const hob_dot_matrix_frame*>(data);
  if (!f || f->pitch <= 0.0f) return;
  float pitch = f->pitch;
  Cells g{};
  // At least one cell each way, even when the node is smaller than half a pitch.
  g.n = std::max(1, static_cast<int32_t>(std::lround(node->w / pitch)));
  g.m = std::max(1, static_cast<int32_t>(std::lround(node->h / pitch)));
  size_t cells = static_cast<size_t>(g.n) * static_cast<size_t>(g.m);
  auto* mem = static_cast<float*>(hob_arena_alloc(ctx, 4 * cells * sizeof(float)));
  if (!mem) return;
  for (int32_t l = 0; l < 4; l++) g.layer[l] = mem + l * cells;
  // Cell indices start at 0, so 20 columns have their centre at 9.5; R is 9.5 as well and reaches
  // the outermost cells.
  g.c = (g.n - 1) / 2.0f;
  g.R = g.n / 2.0f - 0.5f;
  g.t = f->phase;
  FillPattern(g, f->kind);
  // Rounding to whole cells leaves a remainder, which is split evenly so the grid stays centred in
  // the node.
  float ox = node->x + (node->w - g.n * pitch) / 2, oy = node->y + (node->h - g.m * pitch) / 2;
  for (int32_t l = 0; l < 4; l++) DrawLayer(ctx, g, g.layer[l], f->layers[l], ox, oy, pitch);
  // Asked for on each paint, so the animation goes on only while the node is being painted.
  if (f->next_step > 0.0f) hob_request_wakeup(ctx, f->next_step);
}

void hob_dot_matrix(hob_ctx* ctx, float size, const hob_dot_matrix_opts* opts) {
  hob_dot_matrix_opts o = opts ? *opts : hob_dot_matrix_opts{};
  if (size <= 0.0f) size = 20.0f;
  // Values outside 1..14 become the spinner, which keeps the index into kKinds in range.
  int32_t kind = o.kind >= 1 && o.kind <= 14 ? static_cast<int32_t>(o.kind) : 0;
  if (kind == 0) {
    auto* d =
        static_cast<hob_spinner_paint_data*>(hob_arena_alloc(ctx, sizeof(hob_spinner_paint_data)));
    d->color = PickColor(ctx, o.color, HOB_COL_TEXT_SECONDARY);
    int32_t n = hob_node_new_sized(ctx, {HOB_SIZE_FIXED, size}, {HOB_SIZE_FIXED, size});
    hob_node_at(ctx, n)->render_fn = hob_spinner_paint;
    hob_node_at(ctx, n)->render_data = d;
    return;
  }
  const Kind& k = kKinds[kind];
  auto* f = static_cast<hob_dot_matrix_frame*>(hob_arena_alloc(ctx, sizeof(hob_dot_matrix_frame)));
  f->kind = kind;
  uint32_t main = PickColor(ctx, o.color, HOB_COL_TEXT);
  // Without a second colour the main one is used at 12% of its alpha.
  uint32_t second = (o.second_color >> 24) || IsToken(o.second_color)
                        ? PickColor(ctx, o.second_color, HOB_COL_TEXT)
                        : WithAlpha(main, 0.12f);
  // In paint order: the dim base, the outline, the main shape and the second wave of kind 8.
  f->layers[0] = second;
  f->layers[1] = WithAlpha(main, 0.24f);
  f->layers[2] = main;
  f->layers[3] = WithAlpha(main, 0.7f);
  if (ctx->theme.motion > 0.0f) {
    // Snaps time to whole steps: at rate 15 and time 1.03 the step is 15, the phase 1.0 and the
    // next step is due in about 0.037 s.
    double step = std::floor(ctx->time * k.rate);
    // Wrapped at an hour while still in double, so the phase keeps its precision as a float.
    f->phase = static_cast<float>(std::fmod(step / k.rate, 3600.0));
    f->next_step = static_cast<float>((step + 1.0) / k.rate - ctx->time);
  } else {
    f->phase = k.still;
  }
  float w = std::round(k.width_factor * size);
  // Cells are 1 wide below size 32 and 2 from there, growing further to keep the longer side
  // within 128 cells: a square of 300 gets a pitch of 3 and 100 cells.
  f->pitch = std::fmax(size < 32.0f ? 1.0f : 2.0f, std::ceil(std::fmax(w, size) / 128.0f));
  int32_t n = hob_node_new_sized(ctx, {HOB_SIZE_FIXED, w}, {HOB_SIZE_FIXED, size});
  hob_node_at(ctx, n)->render_fn = hob_dot_matrix_paint;
  hob_node_at(ctx, n)->render_data = f;
}
