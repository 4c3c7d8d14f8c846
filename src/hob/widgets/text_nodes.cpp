// Text nodes of the widget layer: labels, styled text with its cut-text tooltip, formatted text
// and icon glyphs.
#include <cstring>

#include "hob/core/hob_text.h"
#include "hob/widgets/widgets_internal.h"

namespace {

// Each function here builds a node through hob_text, adjusts the node it gets back and returns its
// index. Label, styled and formatted sizes are multiplied by the theme's text_scale; icon sizes go
// through unscaled. A no-wrap styled text also gets an id of its own, so that its last known
// rectangle can be compared with its measured width to decide whether the whole text needs a
// tooltip. hob_textf ends in hob_text_styled, and hob_icon in hob_icon_ex.
float Scaled(hob_ctx* ctx, float size) { return size * ctx->theme.text_scale; }

// Measured as drawn, through the same metric the layout uses.
float MeasureWidth(hob_ctx* ctx, const hob_node* n) {
  const hob_text_seam& seam = ctx->layout.text_seam;
  if (seam.replaced) {
    return hob_seam_measure(ctx, n->font_role, n->font_size, n->text, n->text_len).x;
  }
  return hob_text_draw_raw(ctx, n->font_role, n->font_size, n->text, n->text_len,
                           (n->flags & HOB_NODE_TABULAR) ? 1 : 0)
      .w;
}

// A one-line text that does not fit its node shows the whole text as a tooltip while hovered.
void CutTextTooltip(hob_ctx* ctx, int32_t index, const char* text) {
  // The node count keeps equal texts in one frame apart: the multiplier is odd, so different
  // counts give different products modulo 2^32. The id repeats on the next frame only if the same
  // number of nodes comes before this one.
  uint32_t id = hob_id(ctx, text) ^ (static_cast<uint32_t>(hob_node_count(ctx)) * 0x9E3779B1u);
  hob_node_at(ctx, index)->id = id;
  hob_prev_rect prev = hob_rect_of(ctx, id);
  if (!prev.known || prev.rect.w <= 0.0f || ctx->mouse_down[HOB_MOUSE_LEFT]) return;
  float mx = ctx->mouse_x, my = ctx->mouse_y;
  const hob_rect& r = prev.rect;
  if (mx < r.x || my < r.y || mx >= r.x + r.w || my >= r.y + r.h) return;
  // Measuring comes last, so only a hovered text pays for it. The slack absorbs rounding: in a
  // rectangle 100 wide, 100.4 counts as fitting and 100.6 as cut.
  if (MeasureWidth(ctx, hob_node_at(ctx, index)) > r.w + 0.5f) hob_tooltip_for(ctx, id, text);
}

}  // namespace

int32_t hob_label(hob_ctx* ctx, const char* text) {
  int32_t index = hob_text(ctx, text, hob_widgets::LabelLength(text), HOB_FONT_MEDIUM,
                           Scaled(ctx, ctx->theme.body_size), HOB_TOKEN(HOB_COL_TEXT), 1);
  hob_node_at(ctx, index)->line_height = 1.35f;
  return index;
}

int32_t hob_label_muted(hob_ctx* ctx, const char* text) {
  return hob_text(ctx, text, -1, HOB_FONT_REGULAR, Scaled(ctx, ctx->theme.body_size),
                  HOB_TOKEN(HOB_COL_TEXT_SECONDARY), 1);
}

int32_t hob_text_styled(hob_ctx* ctx, const char* text, const hob_text_style* style) {
  hob_text_style s = style ? *style : hob_text_style{};
  float size = Scaled(ctx, s.size > 0.0f ? s.size : ctx->theme.body_size);
  uint32_t color = hob_widgets::ColorOr(ctx, s.color, HOB_COL_TEXT);
  int32_t index = hob_text(ctx, text, -1, s.font, size, color, s.no_wrap ? 0 : 1);
  hob_node* n = hob_node_at(ctx, index);
  n->text_align = static_cast<uint8_t>(s.align);
  n->text_dir = static_cast<uint8_t>(s.text_direction);
  if (s.tabular) n->flags |= HOB_NODE_TABULAR;
  if (s.line_height > 0.0f) n->line_height = s.line_height;
  if (s.width.mode != HOB_SIZE_FIT) {
    n->width = s.width;
  } else if (s.align != HOB_TEXT_ALIGN_START && s.align != HOB_TEXT_ALIGN_LEFT) {
    n->align_self = HOB_ALIGN_STRETCH;  // room for centred, right and end alignment
  }
  // Must follow the font, size and tabular settings above, because the measurement reads them from
  // the node. It also replaces the node's id.
  if (s.no_wrap && text && text[0]) CutTextTooltip(ctx, index, text);
  return index;
}

int32_t hob_textf(hob_ctx* ctx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = hob_arena_vprintf(ctx, format, args);
  va_end(args);
  return hob_text_styled(ctx, text, nullptr);
}

// Returns -1 and makes no node when glyph is null, so check the index before using it.
int32_t hob_icon_ex(hob_ctx* ctx, const char* glyph, float size, uint32_t color) {
  if (!glyph) return -1;
  int32_t index = hob_text(ctx, glyph, -1, HOB_FONT_ICONS, size, color, 0);
  hob_node* n = hob_node_at(ctx, index);
  n->line_height = 1.0f;
  n->align_self = HOB_ALIGN_CENTER;
  return index;
}

int32_t hob_icon(hob_ctx* ctx, const char* glyph, float size, uint32_t color) {
  if (!glyph) return -1;
  return hob_icon_ex(ctx, glyph, size > 0.0f ? size : 16.0f,
                     hob_widgets::ColorOr(ctx, color, HOB_COL_TEXT));
}
