// Helpers shared by the chart, graph and heatmap painters: text through the context's text seam
// (so painters measure and draw exactly as text nodes do), filled strips, tooltip cards.
#pragma once

#include <stdint.h>

#include "hob/core/hob.h"
#include "hob/core/hob_internal.h"
#include "hob/views/hob_chart.h"

namespace hob_views {

constexpr float kPi = 3.14159265358979f;

// Text width through the seam; null or empty text measures 0.
float TextWidth(hob_ctx* ctx, int32_t role, float size, const char* text);
// Line box height of text at size (the toolkit's 1.45 line height).
inline float LineHeight(float size) { return size * 1.45f; }
// Draws one line with its top-left at (x, y) in UI units through the current render transform.
// Returns the width.
float DrawText(hob_ctx* ctx, int32_t role, float size, float x, float y, uint32_t color,
               const char* text, int32_t tabular = 0);
// As DrawText, cut with "..." to fit width.
void DrawTextEllipsis(hob_ctx* ctx, int32_t role, float size, float x, float y, float width,
                      uint32_t color, const char* text);
// A filled band between two polylines of n points each (top[i] above bottom[i]), solid triangles.
void FillBand(hob_ctx* ctx, const hob_vec2* top, const hob_vec2* bottom, int32_t n,
              uint32_t top_color, uint32_t bottom_color, int32_t mode);
// The same band in the draw list's dither mode: coverage top_cov along top, bottom_cov along
// bottom, the pattern anchored at origin (UI units). Nothing when the colour is invisible.
void DitherBand(hob_ctx* ctx, const hob_vec2* top, const hob_vec2* bottom, int32_t n,
                uint32_t color, float top_cov, float bottom_cov, hob_vec2 origin);
// A filled triangle (anti-aliased edges are left to the line drawn over it).
void FillTriangle(hob_ctx* ctx, hob_vec2 a, hob_vec2 b, hob_vec2 c, uint32_t color);
// The frame of a hover card: two shadow layers, a radius-12 box in theme colour 3 with a border.
void DrawCard(hob_ctx* ctx, hob_rect r);
// A dashed horizontal line: dash px long every period px, 1 px high.
void DashedLine(hob_ctx* ctx, float x0, float x1, float y, float dash, float period,
                uint32_t color);
// Exponential approach of a fade toward target; snaps within 0.002, else asks for a redraw.
float Approach(hob_ctx* ctx, float value, float target, float tau);
// True during the first two frames or with animations off: fades jump.
bool FadesJump(hob_ctx* ctx);
// Theme text sizes.
inline float SmallSize(hob_ctx* ctx) { return ctx->theme.small_size; }      // 11
inline float CaptionSize(hob_ctx* ctx) { return ctx->theme.caption_size; }  // 12
inline float TextScale(hob_ctx* ctx) {
  return ctx->theme.text_scale > 0 ? ctx->theme.text_scale : 1.0f;
}
inline uint32_t Theme(hob_ctx* ctx, int32_t n) { return hob_theme_color(ctx, n); }
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// FNV-1a (32 bit) of bytes seeded with seed, finished with the id finaliser (0 becomes 1).
uint32_t HashBytes(uint32_t seed, const void* bytes, size_t len);
// The id of index i under parent with a salt, as the toolkit's integer ids.
uint32_t IndexId(uint32_t parent, uint32_t salt, int32_t i);

}  // namespace hob_views
