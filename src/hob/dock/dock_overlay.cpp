// The drop overlay painter: the gesture's highlight, the preview of where the panel would go,
// the insertion line and the target buttons with their small window pictograms.
#include <math.h>

#include "hob/core/hob_internal.h"
#include "hob/dock/dock_internal.h"

namespace {

void Radii(float out[4], float r) {
  for (int32_t i = 0; i < 4; ++i) out[i] = r;
}

hob_rect Inset(hob_rect r, float d) { return {r.x + d, r.y + d, r.w - 2 * d, r.h - 2 * d}; }

uint32_t Col(hob_ctx* ctx, int32_t token, float alpha) {
  return hob_color_alpha(hob_theme_color(ctx, token), alpha);
}

// The part of the 16 x 14 window pictogram where the panel would go.
hob_rect Part(hob_rect win, uint8_t kind, uint8_t edge) {
  // An inset of 2.5 on each side of the 16 x 14 window leaves 11 x 9 for the part.
  float x = win.x + 2.5f, y = win.y + 2.5f;
  // Without edge the part takes half of that space, with edge 34 percent: 0.34 * 11 = 3.74 and
  // 0.34 * 9 = 3.06. Kinds 2 to 5 are left, right, top and bottom; kind 3 with edge starts at x +
  // 7.26.
  float side = edge ? 3.74f : 5.5f, band = edge ? 3.06f : 4.5f;
  switch (kind) {
    case 2:
      return {x, y, side, 9.0f};
    case 3:
      return {x + 11.0f - side, y, side, 9.0f};
    case 4:
      return {x, y, 11.0f, band};
    case 5:
      return {x, y + 9.0f - band, 11.0f, band};
    default:
      return {x, y, 11.0f, 9.0f};
  }
}

void PaintButtons(hob_ctx* ctx, const hob_dock_overlay* o) {
  float a = o->targets_alpha;
  float r8[4], r3[4], r15[4];
  Radii(r8, 8.0f);
  Radii(r3, 3.0f);
  Radii(r15, 1.5f);
  for (int32_t i = 0; i < o->count; ++i) {
    const hob_rect& b = o->buttons[i];
    bool hi = i == o->highlighted;
    hob_draw_shadow(ctx, b, r8, 0.6f * a);
    hob_draw_rect_hairline(ctx, b, r8, Col(ctx, 3, a), Col(ctx, hi ? 35 : HOB_COL_BORDER, a));
    // Centres the pictogram by half its size, 8 and 7, and rounds to whole pixels so its hairline
    // border stays sharp.
    hob_rect win = {roundf(b.x + b.w / 2 - 8.0f), roundf(b.y + b.h / 2 - 7.0f), 16.0f, 14.0f};
    hob_draw_rect_hairline(ctx, win, r3, 0, Col(ctx, 7, a));
    uint32_t fill = hi ? Col(ctx, 35, a) : Col(ctx, HOB_COL_TEXT_SECONDARY, 0.55f * a);
    hob_draw_rect(ctx, Part(win, o->kinds[i], o->edge[i]), r15, fill);
  }
}

}  // namespace

// Runs as the root node's render callback, set by hob_dock_panel_end. Later shapes cover earlier
// ones: highlight, preview, insertion line, then buttons. Each of the three alphas fades its own
// part, and a part at 0.01 or less is skipped.
void hob_dock_overlay_paint(hob_ctx* ctx, hob_node* node, void* data) {
  (void)node;
  const auto* o = static_cast<const hob_dock_overlay*>(data);
  if (!o) return;
  float radius = fmaxf(6.0f, ctx->theme.popup_radius - 6.0f);
  float rr[4];
  Radii(rr, radius);
  if (o->hover_alpha > 0.01f && o->hover_rect.w > 0.0f && o->hover_rect.h > 0.0f) {
    hob_draw_rect_border(ctx, Inset(o->hover_rect, 2.0f), rr, Col(ctx, 35, 0.06f * o->hover_alpha),
                         Col(ctx, 35, 0.8f * o->hover_alpha), 2.0f);
  }
  if (o->preview_alpha > 0.01f) {
    if (o->preview.w > 0.0f && o->preview.h > 0.0f) {
      hob_draw_rect_hairline(ctx, Inset(o->preview, 3.0f), rr,
                             Col(ctx, 35, 0.12f * o->preview_alpha),
                             Col(ctx, 35, 0.55f * o->preview_alpha));
    }
    // Tested outside the size check, so the line is drawn even when the preview rectangle is
    // empty.
    if (o->line) {
      float r1[4];
      Radii(r1, 1.0f);
      hob_draw_rect(ctx, o->line_rect, r1, Col(ctx, 35, o->preview_alpha));
    }
  }
  if (o->targets_alpha > 0.01f) PaintButtons(ctx, o);
}
