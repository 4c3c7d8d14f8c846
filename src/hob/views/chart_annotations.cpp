// The annotation layer over a cartesian plot: vertical markers, horizontal reference lines and
// points, with label boxes placed in up to eight rows so they stay inside the plot and apart.
#include <cmath>

#include "hob/views/views_internal.h"

using namespace hob_views;

namespace {

// Draws annotations in three passes over one list: the first projects each item onto the plot,
// decides whether it is visible and settles its label box, the second draws the marks and the
// third draws the text. The passes share the arena arrays placed and shown, both indexed like
// items. Boxes are placed in item order and avoid those already placed, so earlier items get first
// choice of row and side. Kind 1 is a horizontal line at y, kind 2 a point, and other kinds a
// vertical marker at x.
struct Placed {
  bool has_box;
  float text_x, top, w, g;
  float px, py;
};

// Strict comparisons, so boxes that only touch at an edge count as apart.
bool Overlaps(const hob_rect& a, const hob_rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

uint32_t AccentColor(hob_ctx* ctx) {
  return Theme(ctx, ctx->theme.accent == HOB_ACCENT_NEUTRAL ? HOB_COL_TEXT : HOB_COL_ACCENT);
}

uint32_t MarkColor(hob_ctx* ctx, const hob_chart_annotation& a) {
  // A colour counts as set when its alpha is non-zero or its upper 24 bits carry the token tag;
  // anything else falls through to the accent and then to the default of the kind.
  if ((a.color >> 24) != 0 || (a.color & 0xFFFFFF00u) == HOB_TOKEN_BASE) return a.color;
  if (a.accent) return AccentColor(ctx);
  return Theme(ctx, a.kind == 1 ? HOB_COL_BORDER_3 : HOB_COL_TEXT_MUTED);
}

uint32_t LabelColor(hob_ctx* ctx, const hob_chart_annotation& a) {
  if ((a.color >> 24) != 0 || (a.color & 0xFFFFFF00u) == HOB_TOKEN_BASE) return a.color;
  if (a.accent) return AccentColor(ctx);
  return Theme(ctx, a.kind == 1 ? HOB_COL_TEXT_MUTED : HOB_COL_TEXT);
}

// Tries rows from first_top, right side then left; falls back to the first row on the right.
void PlaceBox(Placed* p, hob_rect plot, float first_top, const hob_rect* boxes, int32_t nboxes) {
  float lo = plot.x - 4, hi = plot.x + plot.w + 4;
  // Centre of the one-unit marker line that is later drawn from floor(px), so text keeps the same
  // distance of 6 on either side.
  float line_x = std::floor(p->px) + 0.5f;
  for (int32_t r = 0; r < HOB_ANNOTATION_ROWS; ++r) {
    // Rows go down by the item's own box height plus 2: from 100 with g = 14 the tops are 100,
    // 116, 132.
    float top = first_top + static_cast<float>(r) * (p->g + 2);
    const float sides[2] = {line_x + 6, line_x - 6 - p->w};
    for (float tx : sides) {
      if (tx < lo || tx + p->w > hi) continue;
      // The tested box is 2 wider than the text on each side, the same rectangle the caller
      // records after placement.
      hob_rect box = {tx - 2, top, p->w + 4, p->g};
      bool free = true;
      for (int32_t b = 0; b < nboxes && free; ++b) free = !Overlaps(box, boxes[b]);
      if (!free) continue;
      p->text_x = tx;
      p->top = top;
      return;
    }
  }
  // With no free spot an overlap is accepted, but the text is still held to the plot widened by 4
  // on each side.
  p->text_x = Clamp(line_x + 6, lo, hi - p->w);
  p->top = first_top;
}

void Backing(hob_ctx* ctx, hob_rect r) {
  const float radii[4] = {3, 3, 3, 3};
  hob_draw_rect(ctx, {r.x - 3, r.y, r.w + 6, r.h}, radii,
                hob_color_alpha(Theme(ctx, HOB_COL_BACKGROUND), 0.86f));
}

}  // namespace

void hob_chart_annotations(hob_ctx* ctx, const hob_chart_annotation* items, int32_t count,
                           hob_rect plot, double x_from, double x_to, double y_from, double y_to,
                           float label_top) {
  // The negated comparisons also reject NaN bounds, and they keep the spans divided by below from
  // being zero.
  if (!items || count <= 0 || !(x_from < x_to) || !(y_from < y_to)) return;
  float size = SmallSize(ctx) * TextScale(ctx);
  float lh = LineHeight(size);
  auto* placed =
      static_cast<Placed*>(hob_arena_alloc(ctx, sizeof(Placed) * static_cast<size_t>(count)));
  auto* boxes =
      static_cast<hob_rect*>(hob_arena_alloc(ctx, sizeof(hob_rect) * static_cast<size_t>(count)));
  auto* shown = static_cast<uint8_t*>(hob_arena_alloc(ctx, static_cast<size_t>(count)));
  int32_t nboxes = 0;
  float bottom = plot.y + plot.h;
  for (int32_t i = 0; i < count; ++i) {
    const hob_chart_annotation& a = items[i];
    Placed& p = placed[i];
    p.px = plot.x + static_cast<float>((a.x - x_from) / (x_to - x_from)) * plot.w;
    p.py = bottom - static_cast<float>((a.y - y_from) / (y_to - y_from)) * plot.h;
    shown[i] = a.kind == 1 ? (a.y >= y_from && a.y <= y_to) : (a.x >= x_from && a.x <= x_to);
    // Horizontal lines take no part in box placement; their label gets a fixed spot in the text
    // pass.
    if (!shown[i] || a.kind == 1) continue;
    bool has_label = a.label && *a.label, has_note = a.note && *a.note;
    if (!has_label && !has_note) continue;
    p.w = std::fmax(TextWidth(ctx, HOB_FONT_MONO, size, a.label),
                    TextWidth(ctx, HOB_FONT_MONO, size, a.note));
    p.g = lh * static_cast<float>((has_label ? 1 : 0) + (has_note ? 1 : 0));
    // A point's first row ends 4 above the point: with py = 80 and g = 28 the top is 48. Further
    // rows move down from there.
    float first = a.kind == 2 ? p.py - p.g - 4 : label_top;
    PlaceBox(&p, plot, first, boxes, nboxes);
    p.has_box = true;
    boxes[nboxes++] = {p.text_x - 2, p.top, p.w + 4, p.g};
  }
  // Markers first, then every text over them.
  for (int32_t i = 0; i < count; ++i) {
    if (!shown[i]) continue;
    const hob_chart_annotation& a = items[i];
    const Placed& p = placed[i];
    uint32_t col = MarkColor(ctx, a);
    if (a.kind == 1) {
      DashedLine(ctx, plot.x, plot.x + plot.w, std::floor(p.py) + 0.5f, 3, 6, col);
    } else if (a.kind == 2) {
      hob_draw_circle(ctx, {p.px, p.py}, 3.5f, col);
    } else {
      // A labelled marker starts 3 below its box, so the line hangs under the row that holds its
      // text; one without a box spans the whole plot height.
      float start = p.has_box ? p.top + p.g + 3 : plot.y;
      if (start < bottom)
        hob_draw_rect(ctx, {std::floor(p.px), start, 1, bottom - start}, nullptr, col);
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    if (!shown[i]) continue;
    const hob_chart_annotation& a = items[i];
    const Placed& p = placed[i];
    uint32_t lc = LabelColor(ctx, a);
    if (a.kind == 1) {
      if (!a.label || !*a.label) continue;
      float w = TextWidth(ctx, HOB_FONT_MONO, size, a.label);
      // Right-aligned 2 inside the plot edge, with the bottom of the text row 2 above the line.
      float x = plot.x + plot.w - 2 - w, y = std::floor(p.py) + 0.5f - lh - 2;
      Backing(ctx, {x, y, w, lh});
      DrawText(ctx, HOB_FONT_MONO, size, x, y, lc, a.label);
      continue;
    }
    if (!p.has_box) continue;
    // Marker text gets a backing only when its box reaches more than 1 into the plot, since above
    // that there is no plot content to cover.
    if (a.kind == 2 || p.top + p.g > plot.y + 1) Backing(ctx, {p.text_x, p.top, p.w, p.g});
    float y = p.top;
    if (a.label && *a.label) {
      DrawText(ctx, HOB_FONT_MONO, size, p.text_x, y, lc, a.label);
      y += lh;
    }
    if (a.note && *a.note)
      DrawText(ctx, HOB_FONT_MONO, size, p.text_x, y, HOB_TOKEN(HOB_COL_TEXT_MUTED), a.note);
  }
}
