// Notifications: the fixed queue in the context, timers that pause while the stack is hovered,
// the collapsed and fanned-out stack, swipes, and each card's content.
#include <cmath>
#include <cstring>

#include "hob/widgets/floating_internal.h"

namespace {

// Keeps notifications in a fixed array, oldest first. hob_toast appends a record;
// hob_toasts_end_frame runs the timers, appearance springs and removal before it measures the
// stack and builds the cards, so finished toasts take up no room. Dismissing only sets a flag, and
// the record stays until its fade or fling has ended. Card heights come from the last known
// rectangle, so the stack's geometry can trail a card's content.
constexpr const char* kCross = "\xEE\x86\xB2";  // U+E1B2

// Kept between frames through hob_state. hovered holds the previous frame's answer, and that is
// the one the timers go by.
struct StackState {
  float expand;
  uint8_t hovered;
};

struct Geometry {
  float w;        // card width
  float height;   // stack height
  float front_h;  // newest card's height
  float base;     // stack height - front_h
};

// For kinds outside 1 to 4 it returns null and leaves *token alone, so test the icon before using
// the token.
const char* KindIcon(int32_t kind, int32_t* token) {
  switch (kind) {
    case 1:
      *token = HOB_COL_HUE_BLUE;
      return "\xEE\x83\xB9";  // U+E0F9
    case 2:
      *token = HOB_COL_SUCCESS;
      return "\xEE\x88\xA6";  // U+E226
    case 3:
      *token = HOB_COL_WARNING;
      return "\xEE\x86\x93";  // U+E193
    case 4:
      *token = HOB_COL_DANGER;
      return "\xEE\x81\xB7";  // U+E077
    default:
      return nullptr;
  }
}

void Advance(hob_ctx* ctx, hob_floating_state* f, bool was_hovered) {
  for (int32_t i = 0; i < f->toast_count; i++) {
    hob_toast_record& t = f->toasts[i];
    // A negative duration keeps the toast until it is dismissed by hand; hob_toast has already
    // replaced zero with a default.
    if (t.duration <= 0.0f || t.dismissed) continue;
    if (!was_hovered) t.elapsed += static_cast<float>(ctx->time - t.last_tick);
    // The tick moves on during a hover too, otherwise the whole pause would be added to elapsed
    // when the pointer leaves.
    t.last_tick = ctx->time;
    if (t.elapsed >= t.duration) {
      t.dismissed = 1;
    } else if (!was_hovered) {
      // Asks for a frame just after the deadline, so that the test above then succeeds: 1 second
      // into a 4 second toast, the wake-up comes in 3.01 seconds.
      hob_request_wakeup(ctx, t.duration - t.elapsed + 0.01f);
    }
  }
}

void Appear(hob_ctx* ctx, hob_floating_state* f) {
  for (int32_t i = 0; i < f->toast_count; i++) {
    hob_toast_record& t = f->toasts[i];
    hob_spring_state a = {t.anim, t.anim_velocity};
    t.anim = t.dismissed ? hob_spring(ctx, &a, 0.0f, 0.22f) : hob_spring(ctx, &a, 1.0f, 0.38f);
    t.anim_velocity = a.velocity;
  }
}

void Remove(hob_floating_state* f, float w) {
  int32_t out = 0;
  for (int32_t i = 0; i < f->toast_count; i++) {
    const hob_toast_record& t = f->toasts[i];
    // A card on its way out to the right goes once it is 40 units past the stack's width; the
    // others go when they have faded. Horizontal aims at w + 48, beyond this limit, so the spring
    // does cross it.
    bool gone = t.dismissed && (t.x > 0.5f ? t.x >= w + 40.0f : t.anim <= 0.01f);
    if (!gone) {
      if (out != i) f->toasts[out] = t;
      out++;
    }
  }
  f->toast_count = out;
}

// Needs at least one toast, since it reads the newest. Dismissed cards add no height. Two live
// cards of 64 give 64 + 8 + 64 = 136 when expanded and 10 + 64 = 74 when collapsed.
Geometry Measure(hob_floating_state* f, float expand, float w) {
  int32_t k = 0;
  float sum = 0.0f, front = f->toasts[f->toast_count - 1].height;
  for (int32_t i = f->toast_count - 1; i >= 0; i--) {
    if (f->toasts[i].dismissed) continue;
    sum += f->toasts[i].height + (k > 0 ? 8.0f : 0.0f);
    k++;
  }
  float h;
  if (expand > 0.5f) {
    h = sum;
  } else {
    h = k <= 3 ? static_cast<float>(k - 1) * 10.0f + front : 20.0f + front;
  }
  // With all cards dismissed the expanded sum is 0, and the front card's height stands in while
  // they leave.
  if (h < 1.0f) h = front;
  return {w, h, front, h - front};
}

void Swipe(hob_ctx* ctx, hob_toast_record& t, uint32_t id, float w) {
  hob_interaction in = hob_behavior_ex(ctx, id, HOB_BEHAVIOR_HOLD_OUTSIDE);
  if (in.pressed) {
    t.dragging = 1;
    t.swipe_velocity = 0.0f;
    // Storing the offset from the pointer lets a card be caught in mid-spring without a jump.
    t.grab = ctx->mouse_x - t.x;
  }
  if (!t.dragging) return;
  if (ctx->mouse_down[HOB_MOUSE_LEFT] && !ctx->mouse_released[HOB_MOUSE_LEFT]) {
    float dx = ctx->mouse_x - t.grab;
    // Pulling left meets growing resistance and never passes 0.35 * w. With w 360, a pull of -100
    // gives -19800 / 415 * 0.35, about -16.7.
    if (dx < 0.0f) dx = w * dx * 0.55f / (w - 0.55f * dx) * 0.35f;
    // Skips the velocity sample when no time has passed, which would divide by zero. Each sample
    // is averaged half and half with the earlier value to calm jitter.
    if (ctx->raw_dt > 0.0f)
      t.swipe_velocity += ((dx - t.x) / ctx->raw_dt - t.swipe_velocity) * 0.5f;
    t.x = dx;
    t.x_velocity = 0.0f;
    if (std::fabs(ctx->mouse_x - t.grab) > 3.0f) hob_set_cursor(ctx, HOB_CURSOR_MOVE);
    hob_request_redraw(ctx);
    return;
  }
  t.dragging = 0;
  if (t.x > 0.35f * w || t.swipe_velocity > 600.0f) {
    t.dismissed = 1;
    // The lower bound makes a card that was dragged slowly past the threshold still leave briskly.
    t.x_velocity = std::fmin(std::fmax(t.swipe_velocity, 900.0f), 2400.0f);
  } else {
    t.x_velocity = std::fmax(t.swipe_velocity, -1500.0f);
  }
}

// While a drag lasts, Swipe owns t.x and the spring keeps out of it.
void Horizontal(hob_ctx* ctx, hob_toast_record& t, float w) {
  if (t.dragging) return;
  hob_spring_state s = {t.x, t.x_velocity};
  if (t.dismissed && t.x > 0.5f) {
    t.x = hob_spring_damped(ctx, &s, w + 48.0f, 0.3f, 1.0f);
  } else {
    t.x = hob_spring_damped(ctx, &s, 0.0f, 0.42f, 0.8f);
  }
  t.x_velocity = s.velocity;
}

void CountdownPaint(hob_ctx* ctx, hob_node* node, void* data) {
  const float* d = static_cast<const float*>(data);  // fraction left, colour bits
  float inset = ctx->theme.control_radius;
  float inner = node->w - 2.0f * inset;
  float width = inner * d[0];
  // Written as a negation so that a NaN width is skipped as well.
  if (!(width > 0.0f)) return;
  uint32_t color;
  std::memcpy(&color, &d[1], sizeof color);
  const float radii[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  hob_draw_rect(ctx, {node->x + inset, node->y + node->h - 3.0f - 2.0f, width, 2.0f}, radii, color);
}

void Content(hob_ctx* ctx, hob_toast_record& t, float expand, bool behind) {
  const hob_theme& th = ctx->theme;
  // The toast's id scopes the ids made below, so equal action texts on two cards don't collide.
  hob_push_id_int(ctx, t.id);
  int32_t token = 0;
  const char* icon = KindIcon(t.kind, &token);
  float fade = behind ? std::fmax(0.001f, expand) : 1.0f;
  if (icon) {
    int32_t box = hob_node_new(ctx);
    hob_node_at(ctx, box)->pad_top = 1.0f;
    hob_node_at(ctx, box)->opacity = fade;
    hob_push_parent(ctx, box);
    hob_icon_ex(ctx, icon, 16.0f, th.colors[token]);  // the info hue has no theme reference
    hob_close(ctx);
  }
  int32_t col = hob_node_new(ctx);
  hob_node* c = hob_node_at(ctx, col);
  c->direction = HOB_DIR_COLUMN;
  c->gap = 2.0f;
  c->width = {HOB_SIZE_GROW, 1.0f};
  c->opacity = fade;
  hob_push_parent(ctx, col);
  int32_t m = hob_text(ctx, t.message, -1, HOB_FONT_MEDIUM, th.body_size * th.text_scale,
                       hob_theme_color(ctx, HOB_COL_TEXT), 1);
  hob_node_at(ctx, m)->line_height = 1.4f;
  if (t.detail[0]) {
    hob_text(ctx, t.detail, -1, HOB_FONT_REGULAR, (th.body_size - 0.5f) * th.text_scale,
             hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY), 1);
  }
  hob_close(ctx);
  // A card that is already leaving can't be clicked again.
  hob_push_disabled(ctx, t.dismissed);
  if (t.action[0]) {
    hob_button_opts b{};
    b.size = HOB_BUTTON_SMALL;
    if (hob_button_ex(ctx, hob_id(ctx, t.action), t.action, nullptr, &b)) t.dismissed = 1;
  }
  hob_button_opts b{};
  b.size = HOB_BUTTON_SMALL;
  b.variant = HOB_BUTTON_GHOST;
  b.color = hob_theme_color(ctx, HOB_COL_TEXT_MUTED);
  b.width = {HOB_SIZE_FIXED, 24.0f};
  int32_t closed = hob_icon_button(ctx, kCross, &b);
  // hob_icon_button reports a click and not a node index, so the button is picked up as the last
  // child of the open parent. Nothing may be added between the two calls.
  hob_node* last = hob_node_at(ctx, hob_node_at(ctx, hob_open_parent(ctx))->last_child);
  if (last) {
    last->width = {HOB_SIZE_FIXED, 24.0f};
    last->height = {HOB_SIZE_FIXED, 24.0f};
    last->opacity = 0.35f + 0.65f * expand;
  }
  if (closed) t.dismissed = 1;
  hob_pop_disabled(ctx);
  hob_pop_id(ctx);
}

void Card(hob_ctx* ctx, hob_toast_record& t, uint32_t id, int32_t vis, float target_y, float expand,
          float w) {
  hob_spring_state ys = {t.y, t.y_velocity};
  // Zero position and zero velocity stand for a card not placed yet: it starts at its target and
  // doesn't slide in from the top of the stack.
  if (t.y == 0.0f && t.y_velocity == 0.0f) {
    t.y = target_y;
  } else {
    t.y = hob_spring(ctx, &ys, target_y, 0.18f);
    t.y_velocity = ys.velocity;
  }
  bool flung = t.dismissed && t.x > 0.5f;
  // A new card rises 24 units as anim goes from 0 to 1, and a fading one sinks back. A flung card
  // keeps its height and only moves sideways.
  float y = t.y + (flung ? 0.0f : (1.0f - t.anim) * 24.0f);
  int32_t index = hob_place_at(ctx, id, t.x, y, w, 0.0f);
  hob_node* n = hob_node_at(ctx, index);
  n->height = {HOB_SIZE_FIT, 0.0f};
  n->direction = HOB_DIR_ROW;
  n->align_items = HOB_ALIGN_START;
  n->flags |= HOB_NODE_HIT_REGION;
  n->background = hob_theme_color(ctx, HOB_COL_SURFACE_2);
  n->gap = 12.0f;
  n->pad_top = 14.0f;
  n->pad_right = 12.0f;
  n->pad_bottom = 14.0f;
  n->pad_left = 16.0f;
  n->border_color = hob_widgets::PanelBorder(ctx, 0x12000000u);
  n->border_width = 1.0f;
  for (float& r : n->radius) r = ctx->theme.control_radius;
  n->shadow_level = 3;
  n->shadow_strength = 0.8f;
  float k = static_cast<float>(vis < 3 ? vis : 3);
  float scale = 1.0f - 0.05f * k;
  // Cards further back are smaller until the stack fans out: at vis 2 the scale is 0.9 when
  // collapsed and 1 when expanded.
  n->scale = scale + (1.0f - scale) * expand;
  float visible = vis >= 3 ? expand : 1.0f;
  float opacity = visible * (flung ? 1.0f : t.anim);
  if (t.x > 0.0f) opacity *= 1.0f - 0.7f * std::fmin(t.x / w, 1.0f);
  n->opacity = opacity;
  if (t.countdown && t.duration > 0.0f) {
    // The painter runs after this function has returned, so its data lives in the arena and not on
    // the stack.
    auto* d = static_cast<float*>(hob_arena_alloc(ctx, 2 * sizeof(float)));
    d[0] = 1.0f - t.elapsed / t.duration;
    uint32_t color =
        hob_theme_color(ctx, ctx->theme.has_accent ? HOB_COL_ACCENT : HOB_COL_TEXT_MUTED);
    std::memcpy(&d[1], &color, sizeof color);
    n->render_fn = CountdownPaint;
    n->render_data = d;
    n->flags |= HOB_NODE_RENDER_AFTER;
  }
  hob_push_parent(ctx, index);
  Content(ctx, t, expand, vis > 0);
  hob_close(ctx);
  // The height measured here feeds Measure and the positions on the next frame.
  hob_prev_rect pr = hob_rect_of(ctx, id);
  if (pr.known && pr.rect.h > 0.0f) t.height = pr.rect.h;
}

// Collapsed rest positions peek 10 units a card above the front one; expanded is a list.
float TargetY(const Geometry& g, const hob_toast_record& t, int32_t vis, float expanded_y,
              float expand) {
  float collapsed;
  if (vis == 0) {
    collapsed = g.height - t.height;
  } else if (vis <= 2) {
    // Lines up bottom edges, whatever the heights: with a front card of 64 and g.height 74, a card
    // of 80 at vis 1 gets y -16, so its bottom is at 64, 10 above the stack's.
    collapsed = g.base - 10.0f * static_cast<float>(vis) + (g.front_h - t.height);
  } else {
    collapsed = g.base - 30.0f + (g.front_h - t.height);
  }
  return collapsed + (expanded_y - collapsed) * expand;
}

void Cards(hob_ctx* ctx, hob_floating_state* f, const Geometry& g, float expand, bool hovered) {
  // Positions are counted from the newest card; cards are built oldest first so that the
  // newest is drawn on top.
  int32_t vis_of[HOB_TOASTS_MAX];
  float expanded_of[HOB_TOASTS_MAX];
  int32_t vis = 0;
  float bottom = g.height;  // the expanded list grows upward from the bottom
  for (int32_t i = f->toast_count - 1; i >= 0; i--) {
    const hob_toast_record& t = f->toasts[i];
    vis_of[i] = vis;
    expanded_of[i] = bottom - t.height;
    // A dismissed card shares its place with the next live one, so the others close the gap while
    // it is still leaving.
    if (!t.dismissed) {
      bottom -= t.height + 8.0f;
      vis++;
    }
  }
  for (int32_t i = 0; i < f->toast_count; i++) {
    hob_toast_record& t = f->toasts[i];
    uint32_t id = hob_toast_element_id(&t);
    if (!t.dismissed) Swipe(ctx, t, id, g.w);
    Horizontal(ctx, t, g.w);
    float y = TargetY(g, t, vis_of[i], expanded_of[i], expand);
    Card(ctx, t, id, vis_of[i], y, expand, g.w);
    // The shrinking bar needs continuous frames; without it the wake-up from Advance is enough.
    if (t.countdown && t.duration > 0.0f && !hovered && !t.dismissed) hob_request_redraw(ctx);
  }
}

}  // namespace

namespace hob_widgets {

void ToastsEndFrame(hob_ctx* ctx) { hob_toasts_end_frame(ctx); }

}  // namespace hob_widgets

int32_t hob_toast(hob_ctx* ctx, const char* message, const hob_toast_opts* opts) {
  hob_toast_opts o = opts ? *opts : hob_toast_opts{};
  hob_floating_state* f = hob_widgets::Floating(ctx);
  // When the queue is full, the oldest toast is dropped at once, with no exit animation.
  if (f->toast_count == HOB_TOASTS_MAX) {
    std::memmove(&f->toasts[0], &f->toasts[1], sizeof(hob_toast_record) * (HOB_TOASTS_MAX - 1));
  } else {
    f->toast_count++;
  }
  hob_toast_record* t = &f->toasts[f->toast_count - 1];
  *t = hob_toast_record{};
  // Starting from the current time keeps the first Advance from adding the whole age of the
  // context.
  t->last_tick = ctx->time;
  t->id = f->toast_next_id++;
  hob_widgets::CopyCut(t->message, sizeof t->message, message);
  hob_widgets::CopyCut(t->detail, sizeof t->detail, o.detail);
  hob_widgets::CopyCut(t->action, sizeof t->action, o.action);
  t->kind = o.kind;
  t->countdown = o.countdown;
  t->duration = o.duration != 0.0f ? o.duration : (o.countdown ? 6.0f : 4.0f);
  // A provisional height, used until the card has been laid out once.
  t->height = 64.0f;
  hob_request_redraw(ctx);
  return t->id;
}

uint32_t hob_toast_element_id(const hob_toast_record* toast) {
  return hob_widgets::HashInt(HOB_TOAST_STACK_ID, toast->id);
}

int32_t hob_toast_count(hob_ctx* ctx) { return hob_widgets::Floating(ctx)->toast_count; }

// The pointer is good only until the queue shifts: adding to a full queue or removing a finished
// toast moves records to other slots.
const hob_toast_record* hob_toast_at(hob_ctx* ctx, int32_t index) {
  hob_floating_state* f = hob_widgets::Floating(ctx);
  return index >= 0 && index < f->toast_count ? &f->toasts[index] : nullptr;
}

void hob_toasts_end_frame(hob_ctx* ctx) {
  hob_floating_state* f = hob_widgets::Floating(ctx);
  if (f->toast_count == 0) return;
  auto* st = static_cast<StackState*>(hob_state(ctx, HOB_TOAST_STACK_ID, sizeof(StackState)));
  bool hovered = ctx->hovered_layer == HOB_TOAST_STACK_ID;
  st->expand = hob_widgets::Approach(ctx, st->expand, hovered ? 1.0f : 0.0f, 0.065f);
  bool was_hovered = st->hovered != 0;
  st->hovered = hovered;
  float w = std::fmin(360.0f, ctx->viewport_w - 32.0f);
  Advance(ctx, f, was_hovered);
  Appear(ctx, f);
  Remove(f, w);
  // Checked again because Remove may have emptied the queue, and Measure reads the last record.
  if (f->toast_count == 0) return;
  Geometry g = Measure(f, st->expand, w);
  int32_t layer =
      hob_floating_begin(ctx, HOB_TOAST_STACK_ID, HOB_TOAST_ORDER, 0, HOB_PLACE_EXPLICIT, 0.0f);
  hob_node* n = hob_node_at(ctx, layer);
  n->pos_x = ctx->viewport_w - w - 16.0f;
  n->pos_y = ctx->viewport_h - 16.0f - g.height;
  n->width = {HOB_SIZE_FIXED, w};
  n->height = {HOB_SIZE_FIXED, g.height};
  n->flags |= HOB_NODE_HIT_REGION;
  Cards(ctx, f, g, st->expand, hovered);
  hob_floating_end(ctx);
}
