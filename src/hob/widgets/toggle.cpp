// Toggles: the checkbox and the switch on one shared body, with springs for the check, the knob
// and the press; and the keyboard-focus outline painter.
#include <cmath>

#include "hob/widgets/widgets_internal.h"

namespace {

// Draws checkboxes and switches and animates them, while the value stays with the caller.
// hob_toggle_core handles input, springs and layout and reports the interaction; Toggle, which
// hob_checkbox and hob_switch share, flips the caller's byte after an enabled click. Animation
// state persists under the element's id, and the painter gets a copy of it in the arena to read
// when the node is drawn. The salts keep a checkbox and a switch with the same label from sharing
// an id.
constexpr uint32_t kCheckboxSalt = 0xC0EC0001u;
constexpr uint32_t kSwitchSalt = 0x5D17C002u;

struct ToggleState {
  float hover;
  float focus;
  // Heads for 0 or 1 but can overshoot. The painters use a clamped copy for colours and position,
  // and the raw value for the checkbox's bounce.
  hob_spring_state check;
  hob_spring_state press;
  uint8_t initialised;
};

struct TogglePaint {
  float check, check_velocity, hover, press, focus;
  uint8_t mixed;
  int32_t kind;
};

uint32_t Tok(hob_ctx* ctx, int32_t t) { return hob_theme_color(ctx, t); }

// t is the check position clamped to 0 to 1; the velocity comes unclamped from p and only
// stretches the knob.
void PaintSwitch(hob_ctx* ctx, const hob_node* n, const TogglePaint* p, float t) {
  hob_rect r = {n->x, n->y, n->w, n->h};
  float full = n->h * 0.5f;
  float radii[4] = {full, full, full, full};
  uint32_t track =
      hob_color_mix(hob_color_mix(Tok(ctx, HOB_COL_FIELD_2), Tok(ctx, HOB_COL_FIELD_3), p->hover),
                    Tok(ctx, HOB_COL_INVERSE), t);
  hob_draw_rect(ctx, r, radii, track);
  hob_draw_shadow(ctx, r, radii, 0.5f * t);
  float d = n->h - 4.0f;
  float s = 4.0f * p->press;
  // The distance the knob travels. For a 36 by 20 switch at rest, d is 16 and g is 16, so the left
  // edge runs from 2 to 18 and leaves a margin of 2 at both ends.
  float g = n->w - 4.0f - d - s;
  // A moving knob stretches by up to 28 percent. Its height is divided by the same factor, so
  // width times height stays the same.
  float k = 1.0f + std::fmin(0.28f, std::fabs(p->check_velocity) * g / 900.0f);
  float kw = (d + s) * k, kh = d / k;
  // The last term takes back the extra width in step with t: at t 0 the stretched knob keeps its
  // left edge in place, and at t 1 its right edge.
  float left = 2.0f + g * t - (kw - (d + s)) * t;
  left = std::fmin(left, n->w - 2.0f - kw);
  // Mirrors the finished position, so the steps above can think left to right only.
  if (n->text_dir == HOB_TEXT_DIR_RTL) left = n->w - left - kw;
  hob_rect knob = {n->x + left, n->y + (n->h - kh) * 0.5f, kw, kh};
  float kr[4] = {kh * 0.5f, kh * 0.5f, kh * 0.5f, kh * 0.5f};
  bool dark = ctx->theme.dark != 0;
  hob_draw_outline(ctx, {knob.x, knob.y + 1.0f, knob.w, knob.h}, kr, 2.0f, 0.0f, 0.0f,
                   dark ? 0x5A000000u : 0x24000000u);
  hob_draw_outline(ctx, {knob.x, knob.y + 2.0f, knob.w, knob.h}, kr, 6.0f, 0.0f, 0.0f,
                   dark ? 0x32000000u : 0x10000000u);
  hob_draw_rect_border(ctx, knob, kr,
                       hob_color_mix(Tok(ctx, HOB_COL_FIELD_4), Tok(ctx, HOB_COL_FIELD_5), t),
                       0x12000000u, 0.5f);
}

void PaintCheckbox(hob_ctx* ctx, const hob_node* n, const TogglePaint* p, float t) {
  // Only the part of check above 1 enlarges the box: an overshoot to 1.2 gives 1.07. Holding it
  // down shrinks it by up to 6 percent.
  float scale = (1.0f + 0.35f * std::fmax(0.0f, p->check - 1.0f)) * (1.0f - 0.06f * p->press);
  float w = n->w * scale, h = n->h * scale;
  hob_rect r = {n->x + (n->w - w) * 0.5f, n->y + (n->h - h) * 0.5f, w, h};
  float radii[4] = {5.0f, 5.0f, 5.0f, 5.0f};
  float hover = std::fmin(1.0f, std::fmax(0.0f, p->hover));
  uint32_t border = hob_color_mix(
      hob_color_mix(Tok(ctx, HOB_COL_BORDER_3), Tok(ctx, HOB_COL_TEXT_MUTED), 0.5f * hover),
      Tok(ctx, HOB_COL_INVERSE), t);
  hob_draw_rect_hairline(ctx, r, radii,
                         hob_color_mix(Tok(ctx, HOB_COL_SURFACE), Tok(ctx, HOB_COL_INVERSE), t),
                         border);
  hob_draw_shadow(ctx, r, radii, 0.55f * t);
  uint32_t mark = Tok(ctx, HOB_COL_FIELD);
  if (p->mixed) {
    float bar[4] = {0.9f, 0.9f, 0.9f, 0.9f};
    hob_draw_rect(ctx, {r.x + 4.5f, r.y + (r.h - 1.8f) * 0.5f, r.w - 9.0f, 1.8f}, bar,
                  hob_color_alpha(mark, t));
  } else {
    hob_draw_checkmark(ctx, r, t, 1.9f, mark);
  }
}

void TogglePainter(hob_ctx* ctx, hob_node* node, void* data) {
  auto* p = static_cast<TogglePaint*>(data);
  float t = std::fmin(1.0f, std::fmax(0.0f, p->check));
  if (p->kind == HOB_TOGGLE_SWITCH) {
    PaintSwitch(ctx, node, p, t);
  } else {
    PaintCheckbox(ctx, node, p, t);
  }
  float radii[4];
  for (int32_t i = 0; i < 4; i++) radii[i] = p->kind == HOB_TOGGLE_SWITCH ? node->h * 0.5f : 5.0f;
  hob_draw_focus_ring(ctx, {node->x, node->y, node->w, node->h}, radii, p->focus);
}

void StepSprings(hob_ctx* ctx, ToggleState* s, int32_t kind, float target,
                 const hob_interaction& in) {
  if (kind == HOB_TOGGLE_SWITCH) {
    hob_spring(ctx, &s->check, target, 0.18f);
  } else if (in.keyboard_activated) {
    hob_spring(ctx, &s->check, target, 0.11f);
  } else {
    hob_spring_damped(ctx, &s->check, target, 0.14f, target > 0.5f ? 0.08f : 0.0f);
  }
  hob_spring_damped(ctx, &s->press, in.held ? 1.0f : 0.0f, 0.13f, 0.04f);
}

void Label(hob_ctx* ctx, const char* label, const char* description) {
  int32_t len = hob_widgets::LabelLength(label);
  // Without label text no column is made, and the description is left out with it.
  if (len <= 0) return;
  int32_t col = hob_node_new(ctx);
  hob_node_at(ctx, col)->gap = 2.0f;
  hob_push_parent(ctx, col);
  float scale = ctx->theme.text_scale;
  int32_t t = hob_text(ctx, label, len, HOB_FONT_REGULAR, ctx->theme.body_size * scale,
                       HOB_TOKEN(HOB_COL_TEXT), 1);
  hob_node_at(ctx, t)->line_height = description ? 1.38f : 1.3f;
  if (description) {
    int32_t d = hob_text(ctx, description, -1, HOB_FONT_REGULAR, ctx->theme.caption_size * scale,
                         HOB_TOKEN(HOB_COL_TEXT_SECONDARY), 1);
    hob_node_at(ctx, d)->line_height = 1.4f;
  }
  hob_close(ctx);
}

// Returns 1 only when *value was changed. A null value shows as off and is never written.
int32_t Toggle(hob_ctx* ctx, uint32_t id, int32_t kind, const char* label, uint8_t* value,
               const hob_toggle_opts* opts) {
  uint8_t current = value ? *value : 0;
  uint8_t disabled = 0;
  // The core must see the value from before the flip, because it works out the result of a click
  // itself.
  hob_interaction in = hob_toggle_core(ctx, id, kind, current, label, opts, &disabled);
  if (!in.clicked || disabled || !value) return 0;
  *value = *value ? 0 : 1;
  return 1;
}

}  // namespace

hob_interaction hob_toggle_core(hob_ctx* ctx, uint32_t id, int32_t kind, uint8_t checked,
                                const char* label, const hob_toggle_opts* opts,
                                uint8_t* disabled_out) {
  hob_toggle_opts o = opts ? *opts : hob_toggle_opts{};
  bool disabled = o.disabled || hob_is_disabled(ctx);
  // Wraps only the input call, so that a toggle disabled through its own options is treated like
  // one inside a disabled scope.
  hob_push_disabled(ctx, disabled ? 1 : 0);
  hob_interaction in = hob_behavior(ctx, id);
  hob_pop_disabled(ctx);
  auto* s = static_cast<ToggleState*>(hob_state(ctx, id, sizeof(ToggleState)));
  // The first time an id is seen, the check starts at its final place, so a toggle that is already
  // on doesn't animate into view.
  if (!s->initialised) {
    s->check.position = checked ? 1.0f : 0.0f;
    s->initialised = 1;
  }
  // The caller's value flips only after this returns, so the target is predicted here and the
  // animation starts on the frame of the click. If the caller leaves the value alone, the next
  // frame aims back at the old state.
  bool on = in.clicked && !disabled ? !checked : checked != 0;
  s->hover = hob_widgets::Approach(ctx, s->hover, in.hovered ? 1.0f : 0.0f, 0.065f);
  s->focus =
      hob_widgets::Approach(ctx, s->focus, in.focused && in.focus_visible ? 1.0f : 0.0f, 0.075f);
  StepSprings(ctx, s, kind, on ? 1.0f : 0.0f, in);

  int32_t row = hob_node_new_id(ctx, id);
  hob_node* n = hob_node_at(ctx, row);
  n->direction = HOB_DIR_ROW;
  n->align_items = o.description ? HOB_ALIGN_START : HOB_ALIGN_CENTER;
  n->gap = kind == HOB_TOGGLE_SWITCH ? 12.0f : 10.0f;
  n->flags |= HOB_NODE_HIT_REGION;
  if (disabled) n->opacity = 0.45f;
  if (in.hovered) hob_set_cursor(ctx, HOB_CURSOR_HAND);
  hob_push_parent(ctx, row);
  float cw = kind == HOB_TOGGLE_SWITCH ? 36.0f : 18.0f;
  float ch = kind == HOB_TOGGLE_SWITCH ? 20.0f : 18.0f;
  int32_t control = hob_node_new_sized(ctx, {HOB_SIZE_FIXED, cw}, {HOB_SIZE_FIXED, ch});
  // A snapshot of the springs for the painter, which runs later; the arena keeps it past the end
  // of this function.
  auto* p = static_cast<TogglePaint*>(hob_arena_alloc(ctx, sizeof(TogglePaint)));
  *p = {s->check.position, s->check.velocity, s->hover, s->press.position, s->focus, o.mixed, kind};
  hob_node_at(ctx, control)->render_fn = TogglePainter;
  hob_node_at(ctx, control)->render_data = p;
  Label(ctx, label, o.description);
  hob_close(ctx);
  // Lets a following call, such as hob_tooltip, refer to the toggle as the last element.
  ctx->last_id = id;
  if (disabled_out) *disabled_out = disabled ? 1 : 0;
  return in;
}

// The id comes from the label, so a label whose text changes starts with fresh animation state.
int32_t hob_checkbox(hob_ctx* ctx, const char* label, uint8_t* value, const hob_toggle_opts* opts) {
  return Toggle(ctx, hob_id(ctx, label ? label : "") ^ kCheckboxSalt, HOB_TOGGLE_CHECKBOX, label,
                value, opts);
}

int32_t hob_switch(hob_ctx* ctx, const char* label, uint8_t* value, const hob_toggle_opts* opts) {
  return Toggle(ctx, hob_id(ctx, label ? label : "") ^ kSwitchSalt, HOB_TOGGLE_SWITCH, label, value,
                opts);
}

void hob_focus_outline_paint(hob_ctx* ctx, hob_node* node, void*) {
  float s = ctx->total_scale > 0.0f ? ctx->total_scale : 1.0f;
  // Gives a border one device pixel wide at any scale: at total_scale 2 it is 0.5 units.
  float px = 1.0f / s;
  float radii[4];
  // The outline sits 1 unit outside the node, so the radius grows by 1 as well to keep the corners
  // concentric.
  for (int32_t i = 0; i < 4; i++) radii[i] = node->radius[i] + 1.0f;
  hob_draw_rect_border(ctx, {node->x - 1.0f, node->y - 1.0f, node->w + 2.0f, node->h + 2.0f}, radii,
                       0u, hob_theme_color(ctx, HOB_COL_FOCUS_RING), px);
}
