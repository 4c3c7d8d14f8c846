// Scroll areas: the one scroll behaviour of every scrollable box (wheel, bar drag, smoothing,
// bar fade), named areas, offset setters and queries.
#include <cmath>

#include "hob/widgets/widgets_internal.h"

namespace {

constexpr float kWheelStep = 44.0f;
constexpr float kThumbMin = 28.0f;
constexpr float kBarMargin = 3.0f;
constexpr double kBarShownFor = 0.9;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

hob_scroll_state* ScrollState(hob_ctx* ctx, uint32_t id) {
  return static_cast<hob_scroll_state*>(hob_state(ctx, id, sizeof(hob_scroll_state)));
}

void Scrolled(hob_ctx* ctx, hob_scroll_state* s) { s->last_scroll_time = ctx->time; }

// A delta is consumed only by an area that can move along that axis.
void WheelX(hob_ctx* ctx, hob_scroll_state* s, float mx, float* delta) {
  if (mx <= 0.0f) return;
  s->target_x -= kWheelStep * *delta;
  Scrolled(ctx, s);
  *delta = 0.0f;
}

void Wheel(hob_ctx* ctx, uint32_t id, hob_scroll_state* s, float mx, float my, bool horizontal) {
  if (ctx->wheel_target != id) return;
  float& dx = ctx->wheel_x;
  float& dy = ctx->wheel_y;
  if (dy != 0.0f && (ctx->mods & HOB_MOD_SHIFT) && dx == 0.0f && horizontal) {
    WheelX(ctx, s, mx, &dy);
    return;
  }
  if (dy != 0.0f && my > 0.0f) {
    s->target_y -= kWheelStep * dy;
    Scrolled(ctx, s);
    dy = 0.0f;
  }
  if (dx != 0.0f && horizontal) WheelX(ctx, s, mx, &dx);
}

void ThumbDrag(hob_ctx* ctx, hob_scroll_state* s, const hob_interaction& bar, hob_rect area,
               float my) {
  if (!ctx->mouse_down[HOB_MOUSE_LEFT]) s->dragging = 0;
  float h = area.h;
  if (my <= 0.0f || h <= 0.0f) return;
  float thumb = std::fmax(kThumbMin, h * h / s->content_h);
  float track = h - thumb - 2.0f * kBarMargin;
  float top = area.y + kBarMargin + s->y / my * track;
  float mouse = ctx->mouse_y;
  if (bar.pressed) {
    s->dragging = 1;
    bool on_thumb = mouse >= top && mouse < top + thumb;
    s->grab_offset = on_thumb ? mouse - top : thumb * 0.5f;  // else the thumb centres on it
  }
  if (s->dragging && ctx->mouse_down[HOB_MOUSE_LEFT]) {
    float off = (mouse - area.y - kBarMargin - s->grab_offset) / std::fmax(1.0f, track) * my;
    s->y = s->target_y = Clamp(off, 0.0f, my);
    Scrolled(ctx, s);
  }
}

float Smooth(hob_ctx* ctx, float shown, float target) {
  float motion = ctx->theme.motion;
  if (motion <= 0.0f || ctx->frame < 2) return target;
  shown += (target - shown) * (1.0f - std::exp(-4.6f * ctx->dt / (0.06f * motion)));
  if (std::fabs(target - shown) < 0.5f) return target;
  hob_request_redraw(ctx);
  return shown;
}

void BarVisibility(hob_ctx* ctx, hob_scroll_state* s) {
  double since = ctx->time - s->last_scroll_time;
  bool recent = s->last_scroll_time > 0.0 && since < kBarShownFor;
  if (recent) hob_request_wakeup(ctx, static_cast<float>(kBarShownFor - since + 0.01));
  bool on = recent || s->bar_hovered || s->dragging;
  s->bar_visibility =
      hob_widgets::Approach(ctx, s->bar_visibility, on ? 1.0f : 0.0f, on ? 0.08f : 0.2f);
}

// The background of the nearest open box that is fully opaque, else the window background.
uint32_t EnclosingBackground(hob_ctx* ctx) {
  const hob_layout_state* l = &ctx->layout;
  for (int32_t i = l->parent_depth - 1; i >= 0; i--) {
    uint32_t bg = l->nodes[l->parents[i]].background;
    if ((bg >> 24) == 0xFF) return bg;
  }
  return hob_theme_color(ctx, HOB_COL_BACKGROUND);
}

uint32_t FadeColor(hob_ctx* ctx, const hob_scroll_opts& o) {
  if (!o.fades) return 0u;
  if (o.fade_color >> 24) return o.fade_color;
  if (hob_widgets::IsToken(o.fade_color)) return hob_color_resolve(ctx, o.fade_color);
  return EnclosingBackground(ctx);
}

}  // namespace

int32_t hob_scroll_box(hob_ctx* ctx, uint32_t id, const hob_box_desc* desc, int32_t horizontal) {
  hob_scroll_state* s = ScrollState(ctx, id);
  hob_prev_rect prev = hob_rect_of(ctx, id);
  float mx = std::fmax(0.0f, s->content_w - s->view_w);
  float my = std::fmax(0.0f, s->content_h - s->view_h);
  Wheel(ctx, id, s, mx, my, horizontal != 0);
  hob_interaction bar = hob_behavior_ex(ctx, id ^ HOB_SCROLL_BAR_SALT,
                                        HOB_BEHAVIOR_HOLD_OUTSIDE | HOB_BEHAVIOR_KEEP_FOCUS);
  s->bar_hovered = bar.hovered;
  ThumbDrag(ctx, s, bar, prev.rect, my);
  s->target_y = Clamp(s->target_y, 0.0f, my);
  s->target_x = Clamp(s->target_x, 0.0f, mx);
  s->x = Smooth(ctx, s->x, s->target_x);
  s->y = Smooth(ctx, s->y, s->target_y);
  BarVisibility(ctx, s);
  int32_t index = hob_node_new_id(ctx, id);
  hob_box_apply(ctx, index, desc);
  hob_node* n = hob_node_at(ctx, index);
  n->scroll = s;
  n->flags |= HOB_NODE_SCROLL_Y | (horizontal ? HOB_NODE_SCROLL_X : 0u);
  hob_push_parent(ctx, index);
  return index;
}

int32_t hob_scroll_begin(hob_ctx* ctx, const hob_scroll_opts* opts) {
  hob_scroll_opts o = opts ? *opts : hob_scroll_opts{};
  const char* name = o.name ? o.name : hob_fmt(ctx, "#scroll%d", hob_node_count(ctx));
  uint32_t id = hob_id(ctx, name);
  hob_box_desc d{};
  d.width = o.width;
  d.height = o.height.mode != HOB_SIZE_FIT ? o.height : hob_size{HOB_SIZE_GROW, 1.0f};
  d.padding = o.padding;
  d.gap = o.gap;
  ScrollState(ctx, id)->fade_color = FadeColor(ctx, o);
  return hob_scroll_box(ctx, id, &d, o.horizontal);
}

void hob_scroll_end(hob_ctx* ctx) { hob_close(ctx); }

void hob_scroll_set_y(hob_ctx* ctx, const char* name, float y) {
  ScrollState(ctx, hob_id(ctx, name))->target_y = std::fmax(0.0f, y);
}

void hob_scroll_set_x(hob_ctx* ctx, const char* name, float x) {
  ScrollState(ctx, hob_id(ctx, name))->target_x = std::fmax(0.0f, x);
}

uint8_t hob_scroll_at_end(hob_ctx* ctx, const char* name, float distance) {
  const hob_scroll_state* s = ScrollState(ctx, hob_id(ctx, name));
  return s->view_h + s->target_y >= s->content_h - distance ? 1 : 0;
}

void hob_scroll_to_item(hob_ctx* ctx, const char* name, uint32_t element_id) {
  hob_widgets::ScrollToItem(ctx, hob_id(ctx, name), element_id);
}

void hob_widgets::ScrollToItem(hob_ctx* ctx, uint32_t id, uint32_t element_id) {
  hob_prev_rect area = hob_rect_of(ctx, id);
  hob_prev_rect item = hob_rect_of(ctx, element_id);
  if (!area.known || !item.known) return;
  hob_scroll_state* s = ScrollState(ctx, id);
  float p = item.rect.y - area.rect.y + s->laid_out_y;
  float d = p - s->target_y;
  if (d < 0.0f || item.rect.h > area.rect.h) {
    s->target_y = p;
  } else if (d + item.rect.h > area.rect.h) {
    s->target_y = p + item.rect.h - area.rect.h;
  }
  s->target_y = std::fmax(0.0f, s->target_y);
}
