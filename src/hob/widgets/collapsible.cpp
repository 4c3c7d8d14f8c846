// Collapsible sections: a header that toggles the caller's flag and a body that springs open
// and closed, built disabled while it closes; and the chevron painter.
#include <cmath>
#include <cstring>

#include "hob/widgets/hob_widgets.h"
#include "hob/widgets/text_edit_internal.h"

namespace {

// Builds a section each frame as three nested columns: a container with the header, a clipped
// wrapper whose height and opacity follow the spring, and the body itself. hob_collapsible returns
// 1 with those three left open, and hob_collapsible_end must then close them; after a return of 0
// the container is already closed and the end call must be skipped. The spring, hover amount and
// last body height persist between frames under the header's id.
constexpr float kPi = 3.14159265358979f;

// Cuts the drawn text at "##", so "Size##2" shows four bytes while the id is still made from the
// whole label.
int32_t LabelLen(const char* s) {
  const char* cut = std::strstr(s, "##");
  return cut ? static_cast<int32_t>(cut - s) : static_cast<int32_t>(std::strlen(s));
}

int32_t FullWidthColumn(hob_ctx* ctx, uint32_t id) {
  int32_t i = id ? hob_node_new_id(ctx, id) : hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, i);
  n->direction = HOB_DIR_COLUMN;
  n->width = {HOB_SIZE_PERCENT, 100};
  return i;
}

void Divider(hob_ctx* ctx) {
  int32_t d = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, d);
  n->width = {HOB_SIZE_PERCENT, 100};
  n->height = {HOB_SIZE_FIXED, 1};
  n->background = hob_theme_color(ctx, HOB_COL_BORDER_2);
}

void Header(hob_ctx* ctx, uint32_t h, const char* label, const hob_interaction& in, float m,
            float hover) {
  int32_t row = hob_node_new_id(ctx, h);
  hob_node* n = hob_node_at(ctx, row);
  n->direction = HOB_DIR_ROW;
  n->flags |= HOB_NODE_HIT_REGION;
  n->width = {HOB_SIZE_PERCENT, 100};
  n->align_items = HOB_ALIGN_CENTER;
  n->pad_top = n->pad_bottom = 14;
  n->gap = 12;
  // Six less than the popup radius but at least 6: 16 gives 10, 10 gives 6.
  float r = ctx->theme.popup_radius - 6 > 6 ? ctx->theme.popup_radius - 6 : 6;
  for (float& c : n->radius) c = r;
  if (in.hovered) hob_set_cursor(ctx, HOB_CURSOR_HAND);
  if (in.focused && in.focus_visible) n->render_fn = hob_focus_outline_paint;
  hob_push_parent(ctx, row);
  const hob_theme& th = ctx->theme;
  int32_t t = hob_text(ctx, label, LabelLen(label), HOB_FONT_MEDIUM,
                       (th.body_size + 1) * th.text_scale, HOB_TOKEN(HOB_COL_TEXT), 1);
  hob_node* tn = hob_node_at(ctx, t);
  tn->line_height = 1.35f;
  tn->width = {HOB_SIZE_GROW, 1};
  int32_t c = hob_node_new(ctx);
  hob_node* cn = hob_node_at(ctx, c);
  cn->width = cn->height = {HOB_SIZE_FIXED, 16};
  cn->align_self = HOB_ALIGN_CENTER;
  auto* d =
      static_cast<hob_chevron_paint_data*>(hob_arena_alloc(ctx, sizeof(hob_chevron_paint_data)));
  d->angle = kPi * m;
  d->color = hob_color_mix(hob_theme_color(ctx, HOB_COL_TEXT_MUTED),
                           hob_theme_color(ctx, HOB_COL_TEXT), hover);
  d->size = 16;
  cn->render_fn = hob_chevron_paint;
  cn->render_data = d;
  hob_close(ctx);
}

}  // namespace

int32_t hob_collapsible(hob_ctx* ctx, const char* label, uint8_t* open) {
  const char* text = label ? label : "";
  uint32_t base = hob_id(ctx, text);
  uint32_t h = base ^ HOB_COLLAPSIBLE_SALT;
  uint8_t dummy = 0;
  if (!open) open = &dummy;
  hob_interaction in = hob_behavior(ctx, h);
  // The toggle comes before the spring, so a click already moves the target in this frame.
  if (in.clicked) *open = *open ? 0 : 1;
  auto* st = static_cast<hob_collapsible_state*>(hob_state(ctx, h, sizeof(hob_collapsible_state)));
  // First use starts at the resting position, so a section that is open from the start does not
  // animate in.
  if (!st->initialized) {
    st->initialized = 1;
    st->openness = *open ? 1.0f : 0.0f;
  }
  hob_spring_state sp = {st->openness, st->openness_velocity};
  st->openness = hob_spring(ctx, &sp, *open ? 1.0f : 0.0f, 0.18f);
  st->openness_velocity = sp.velocity;
  st->hover = hob_text_edit::Approach(ctx, st->hover, in.hovered ? 1.0f : 0.0f, 0.065f);
  // The stored value stays unclamped for the spring to continue from; layout, opacity and chevron
  // angle use the value held within 0..1.
  float m = st->openness < 0 ? 0 : st->openness > 1 ? 1 : st->openness;
  hob_node* parent = hob_node_at(ctx, hob_open_parent(ctx));
  // Must be read before the container is created, which would itself count as a child.
  bool divider = parent && parent->first_child >= 0;
  int32_t container = FullWidthColumn(ctx, 0);
  hob_push_parent(ctx, container);
  if (divider) Divider(ctx);
  Header(ctx, h, text, in, m, st->hover);
  // The flag is tested as well because m may still be 0 in the frame that opens the section, and
  // the body must be built then.
  if (m <= 0.001f && !*open) {
    hob_close(ctx);
    return 0;
  }
  uint32_t body_id = base ^ HOB_COLLAPSIBLE_BODY_SALT;
  hob_prev_rect prev = hob_rect_of(ctx, body_id);
  // The height comes from the body, not the clipped wrapper, so the animation does not shrink its
  // own measure.
  if (prev.known && prev.rect.h > 0) st->content_height = prev.rect.h;
  int32_t wrap = FullWidthColumn(ctx, 0);
  hob_node* w = hob_node_at(ctx, wrap);
  w->flags |= HOB_NODE_CLIP;
  // A 200 high body at m = 0.25 gets 50. Once open, or with no height known yet, the wrapper sizes
  // itself to its content.
  if (m < 0.999f && st->content_height > 0) w->height = {HOB_SIZE_FIXED, st->content_height * m};
  w->opacity = 0.25f + 0.75f * m;
  hob_push_parent(ctx, wrap);
  int32_t body = FullWidthColumn(ctx, body_id);
  hob_node* b = hob_node_at(ctx, body);
  b->gap = 8;
  b->pad_bottom = 16;
  hob_push_parent(ctx, body);
  bool closing = !*open;
  if (ctx->collapsible_depth < HOB_COLLAPSIBLE_STACK_MAX) {
    ctx->collapsibles[ctx->collapsible_depth] = closing ? 1u : 0u;
  }
  ctx->collapsible_depth++;
  if (closing) hob_push_disabled(ctx, 1);
  return 1;
}

void hob_collapsible_end(hob_ctx* ctx) {
  if (ctx->collapsible_depth <= 0) return;
  ctx->collapsible_depth--;
  if (ctx->collapsible_depth < HOB_COLLAPSIBLE_STACK_MAX &&
      ctx->collapsibles[ctx->collapsible_depth]) {
    hob_pop_disabled(ctx);
  }
  // Closes body, wrapper and container, innermost first.
  hob_close(ctx);
  hob_close(ctx);
  hob_close(ctx);
}

void hob_chevron_paint(hob_ctx* ctx, hob_node* node, void* data) {
  const auto* d = static_cast<const hob_chevron_paint_data*>(data);
  if (!d) return;
  uint32_t color = hob_color_resolve(ctx, d->color);
  if ((color >> 24) == 0) return;
  // Size 16 gives s = 3.52 and a tip 2.816 from the centre; an angle of pi moves it to the
  // opposite side.
  float s = 0.22f * d->size;
  float cx = node->x + node->w * 0.5f, cy = node->y + node->h * 0.5f;
  float c = std::cos(d->angle), sn = std::sin(d->angle);
  const float pts[3][2] = {{-1.6f * s, -0.8f * s}, {0, 0.8f * s}, {1.6f * s, -0.8f * s}};
  hob_vec2 p[3];
  for (int i = 0; i < 3; i++) {
    p[i] = {cx + pts[i][0] * c - pts[i][1] * sn, cy + pts[i][0] * sn + pts[i][1] * c};
  }
  hob_draw_polyline(ctx, p, 3, 1.6f, color, 0);
}
