// Painters of the markdown view: rich-text nodes (code backgrounds, synthetic slant, strike and
// link underlines, focus rings), list markers and the quote bar.
#include <cmath>

#include "hob/markdown/md_internal.h"
#include "hob/markdown/md_paint.h"

namespace {

// Draws from records prepared during layout, working out positions from the node's place at paint
// time. Text goes piece by piece: background first, then glyphs, then strike, underline and focus
// ring on top. The pieces of a line share the baseline of the regular font, whatever font or size
// they use themselves. Slanting edits vertices already emitted, so the vertex count must be read
// before the glyphs are drawn, and DeviceY brings the baseline into the same device space as those
// vertices.
float DeviceY(hob_ctx* ctx, float y) {
  float s = ctx->total_scale > 0.0f ? ctx->total_scale : 1.0f;
  hob_render_transform_info t = hob_current_transform(ctx);
  return (y * t.scale + t.offset_y) * s;
}

// Moves the glyph vertices drawn since first right by 0.2 x their height above the baseline.
void Slant(hob_ctx* ctx, int32_t first, float baseline_device) {
  int32_t end = hob_draw_vertex_count(ctx);
  for (int32_t i = first; i < end; i++) {
    hob_vertex* v = hob_draw_vertex_at(ctx, i);
    // Device y grows downwards, so a vertex 10 above the baseline moves 2 to the right and one 5
    // below it moves 1 to the left; the baseline itself stays put.
    if (v) v->x += 0.2f * (baseline_device - v->y);
  }
}

// Scales only the top byte and clamps it to 0..255: alpha 255 with factor 0.35 becomes 89. The
// argument must be a resolved colour, as a token's top byte is not an alpha.
uint32_t Alpha(uint32_t color, float factor) {
  float a = static_cast<float>(color >> 24) * factor;
  auto b = static_cast<uint32_t>(std::lround(std::fmin(255.0f, std::fmax(0.0f, a))));
  return (color & 0x00FFFFFFu) | (b << 24);
}

void Piece(hob_ctx* ctx, const hob_md_text_paint* p, const hob_md_piece& pc, float ox, float oy,
           float regular_h) {
  const hob_md_text_style& st = p->style;
  bool code = pc.flags & HOB_MD_CODE;
  // Code wins over strong: a piece with both flags uses the code font.
  int32_t role = code ? st.code_role : (pc.flags & HOB_MD_STRONG) ? st.bold_role : st.regular_role;
  float size = code ? st.code_size : st.size;
  float top = oy + static_cast<float>(pc.line) * st.line_height;
  float x = ox + pc.x;
  if (code) {
    // The background is centred in the line: code size 12 gives a height of 18, so a 20 high line
    // leaves 1 above and below.
    float h = 1.5f * st.code_size;
    const float radii[4] = {4, 4, 4, 4};
    hob_draw_rect(ctx, {x, top + (st.line_height - h) * 0.5f, pc.width, h}, radii, p->code_bg);
    // Only the first piece of a code run is inset; the background was drawn from the unpadded x
    // and so covers the padding too.
    if (pc.starts_run) x += st.code_padding;
  }
  float baseline =
      top + (st.line_height - regular_h) * 0.5f + hob_font_ascent(ctx, st.regular_role) * st.size;
  // Glyphs take the colour as given: the transform's opacity (a fading parent) goes in here.
  uint32_t color = hob_color_with_opacity(ctx, pc.link >= 0 ? p->link_color : p->color);
  // Subtracting the piece's own ascent puts its glyphs on the shared baseline, so smaller code
  // text does not float.
  float glyph_top = baseline - hob_font_ascent(ctx, role) * size;
  int32_t first = hob_draw_vertex_count(ctx);
  hob_text_draw(ctx, role, size, x, glyph_top, color, pc.text, pc.length, 0);
  if (pc.flags & HOB_MD_EMPHASIS) Slant(ctx, first, DeviceY(ctx, baseline));
  float thick = std::fmax(1.0f, st.size / 13.0f);
  // Strike and underline start at pc.x, not at the padded x, and so span the full piece.
  if (pc.flags & HOB_MD_STRIKE)
    hob_draw_rect(ctx, {ox + pc.x, baseline - 0.3f * st.size, pc.width, thick}, nullptr, color);
  if (pc.link >= 0) {
    // pc.link indexes the hover and focus arrays, which need an entry for each link; a negative
    // value means no link.
    float hover = p->hover[pc.link];
    // With custom colours the link has the text's colour, so its underline is already strong at
    // rest (0.8) and hover adds little; theme links rise from 0.35 to 1.
    float f = p->custom ? 0.8f + 0.2f * hover : 0.35f + 0.65f * hover;
    uint32_t under = Alpha(hob_color_resolve(ctx, p->link_color), f);
    hob_draw_rect(ctx, {ox + pc.x, baseline + std::fmax(1.5f, 0.14f * st.size), pc.width, thick},
                  nullptr, under);
    float focus = p->focus[pc.link];
    // A fading ring is dropped once it is practically invisible.
    if (focus > 0.01f) {
      const float radii[4] = {4, 4, 4, 4};
      hob_draw_focus_ring(ctx, {ox + pc.x - 2, top + 1, pc.width + 4, st.line_height - 2}, radii,
                          focus);
    }
  }
}

}  // namespace

void hob_md_paint_text(hob_ctx* ctx, hob_node* node, void* data) {
  auto* p = static_cast<const hob_md_text_paint*>(data);
  if (!p) return;
  const hob_md_text_style& st = p->style;
  float regular_h =
      (hob_font_ascent(ctx, st.regular_role) + hob_font_descent(ctx, st.regular_role)) * st.size;
  for (int32_t i = 0; i < p->count; i++) Piece(ctx, p, p->pieces[i], node->x, node->y, regular_h);
}

void hob_md_paint_marker(hob_ctx* ctx, hob_node* node, void* data) {
  auto* m = static_cast<const hob_md_marker_paint*>(data);
  if (!m) return;
  float s = m->style.size / 13.0f;
  float h = m->style.line_height;
  if (m->ordered) {
    float w = hob_text_measure_raw(ctx, hob_font_resolve(ctx, HOB_FONT_REGULAR), m->style.size,
                                   m->number, -1, 1)
                  .w;
    float fh = (hob_font_ascent(ctx, HOB_FONT_REGULAR) + hob_font_descent(ctx, HOB_FONT_REGULAR)) *
               m->style.size;
    float y = node->y + (h - fh) * 0.5f;
    // Right-aligned, so the delimiters of 9. and 10. line up. In a 21 wide column at s = 1, a 12
    // wide number starts at x = 2 and ends 7 before the content.
    hob_text_draw(ctx, HOB_FONT_REGULAR, m->style.size, node->x + node->w - 7 * s - w, y, m->color,
                  m->number, -1, 1);
    return;
  }
  hob_vec2 c{node->x + 6 * s, node->y + h * 0.5f};
  // Disc, ring and square repeat every three levels.
  switch (m->depth % 3) {
    case 0:
      hob_draw_circle(ctx, c, 2.5f * s, m->color);
      break;
    case 1:
      // The radius is reduced by half the stroke, so a stroke centred on the path has its outer
      // edge at 2.75 * s.
      hob_draw_arc(ctx, c, 2.75f * s - 0.55f * s, 0.0f, 6.2831853f, 1.1f * s, m->color);
      break;
    default: {
      const float radii[4] = {0.75f, 0.75f, 0.75f, 0.75f};
      hob_draw_rect(ctx, {c.x - 2.25f * s, c.y - 2.25f * s, 4.5f * s, 4.5f * s}, radii, m->color);
    }
  }
}

void hob_md_paint_quote_bar(hob_ctx* ctx, hob_node* node, void* data) {
  auto* color = static_cast<const uint32_t*>(data);
  if (!color || node->h <= 0.0f) return;
  uint32_t c = *color;
  if ((c & 0xFFFFFF00u) == HOB_TOKEN_BASE) {
    uint32_t n = c & 0xFFu;
    // A token number outside the theme's range draws nothing.
    if (n < 1 || n > HOB_TOKEN_COUNT) return;
    c = hob_color_resolve(ctx, c);
  }
  // Tested after resolving, because only then is the top byte an alpha.
  if ((c >> 24) == 0) return;
  // The bar follows the quote's left padding: 14 gives 3, and it does not get thinner than 2.4.
  float w = 3.0f * std::fmax(0.8f, node->pad_left / 14.0f);
  float r = w * 0.5f;
  const float radii[4] = {r, r, r, r};
  hob_draw_rect(ctx, {node->x, node->y, w, node->h}, radii, c);
}
