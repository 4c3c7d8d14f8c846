// Buttons: hob_button_ex draws every kind (labelled or icon-only, seven variants, three sizes,
// icons, spinner, disabled look, hover, focus, press spring, tooltip); hob_button and
// hob_icon_button derive its id.
#include <cmath>
#include <cstring>

#include "hob/widgets/widgets_internal.h"

namespace {

// hover and focus are blend amounts from 0 to 1, while scale rests at 1. scale_velocity carries
// the press spring's motion from one frame to the next.
struct ButtonState {
  float hover;
  float scale;
  float scale_velocity;
  float focus;
};

// Remembers a button's leading icon across frames so a change can cross-fade. Each buffer holds at
// most seven bytes plus the terminator, and progress runs from 0 (old icon) to 1 (new icon).
struct SwapState {
  char current[8];
  char previous[8];
  float progress;
};

// XORed into the button id to give the swap state its own entry; the plain id already stores a
// ButtonState, which has a different layout.
constexpr uint32_t kSwapSalt = 0x1C05A9u;

struct SizeClass {
  float height, icon, side, label;
};

// Unrecognised sizes get the regular metrics. The label size is still unscaled here; BuildContent
// multiplies it by text_scale.
SizeClass SizeOf(hob_ctx* ctx, int32_t size) {
  const hob_theme& t = ctx->theme;
  if (size == HOB_BUTTON_SMALL) return {t.control_height_small, 14.0f, 11.0f, t.caption_size};
  if (size == HOB_BUTTON_LARGE) return {t.control_height_large, 18.0f, 18.0f, t.large_size - 1.0f};
  return {t.control_height, 16.0f, 14.0f, t.body_size};
}

// border is an on/off flag, not a width: hob_button_ex reads the two border colours only when it
// is set. The cases in PaletteOf fill this struct by position, so reordering fields means
// reordering every initialiser there.
struct Palette {
  uint32_t rest, hover, pressed;
  uint32_t border_rest, border_hover;
  uint8_t border;
  uint32_t content;
};

uint32_t Col(hob_ctx* ctx, int32_t token) { return hob_theme_color(ctx, token); }

Palette PaletteOf(hob_ctx* ctx, uint32_t variant, bool selected) {
  Palette p{};
  // A theme without an accent draws primary buttons in the inverse colour and links in the plain
  // text colour.
  bool neutral = !ctx->theme.has_accent;
  switch (variant) {
    case HOB_BUTTON_PRIMARY: {
      uint32_t f = Col(ctx, neutral ? HOB_COL_INVERSE : HOB_COL_ACCENT);
      uint32_t bg = Col(ctx, HOB_COL_BACKGROUND);
      p = {f,
           hob_color_mix(f, bg, 0.14f),
           hob_color_mix(f, bg, 0.06f),
           0,
           0,
           0,
           Col(ctx, neutral ? HOB_COL_FIELD : HOB_COL_ON_ACCENT)};
      break;
    }
    case HOB_BUTTON_OUTLINE:
      p = {0u,
           Col(ctx, HOB_COL_HOVER),
           Col(ctx, HOB_COL_SELECTED),
           hob_color_mix(Col(ctx, HOB_COL_BORDER), Col(ctx, HOB_COL_BORDER_3), 0.35f),
           Col(ctx, HOB_COL_BORDER_3),
           1,
           Col(ctx, HOB_COL_TEXT)};
      break;
    case HOB_BUTTON_GHOST:
      // A selected ghost button has the same rest and hover colour, so hovering it changes nothing
      // until it is pressed.
      p = {selected ? Col(ctx, HOB_COL_SELECTED) : 0u,
           Col(ctx, selected ? HOB_COL_SELECTED : HOB_COL_HOVER),
           Col(ctx, HOB_COL_SELECTED),
           0,
           0,
           0,
           Col(ctx, HOB_COL_TEXT)};
      break;
    case HOB_BUTTON_DANGER: {
      uint32_t f = Col(ctx, HOB_COL_DANGER);
      uint32_t bg = Col(ctx, HOB_COL_BACKGROUND);
      p = {f,
           hob_color_mix(f, bg, 0.12f),
           hob_color_mix(f, bg, 0.05f),
           0,
           0,
           0,
           ctx->theme.dark ? 0xFF0C0A1Au : 0xFFFFFFFFu};
      break;
    }
    case HOB_BUTTON_LINK:
      p = {0u, 0u, 0u, 0, 0, 0, Col(ctx, neutral ? HOB_COL_TEXT : HOB_COL_ACCENT_2)};
      break;
    default: {  // secondary
      // Unselected fills are the text colour at low alpha, rising from 0.065 to 0.1 on hover and
      // 0.13 when pressed, so they tint whatever lies behind the button. Only the selected rest
      // colour is mixed from a theme token.
      uint32_t text = Col(ctx, HOB_COL_TEXT);
      uint32_t rest = selected ? hob_color_mix(Col(ctx, HOB_COL_SELECTED), text, 0.1f)
                               : hob_widgets::AlphaTimes(text, 0.065f);
      p = {rest, hob_widgets::AlphaTimes(text, 0.1f), hob_widgets::AlphaTimes(text, 0.13f), 0, 0, 0,
           text};
      break;
    }
  }
  return p;
}

// Settles the variant before anything is drawn. AUTO depends on whether the button is icon-only,
// and values above HOB_BUTTON_LINK become secondary, so LINK has to stay the highest valid
// variant.
uint32_t EffectiveVariant(uint32_t variant, bool icon_only) {
  if (variant == HOB_BUTTON_AUTO) return icon_only ? HOB_BUTTON_GHOST : HOB_BUTTON_SECONDARY;
  return variant > HOB_BUTTON_LINK ? static_cast<uint32_t>(HOB_BUTTON_SECONDARY) : variant;
}

// Idle buttons keep no state entry: they work on a local copy until first hovered, held or
// focused.
ButtonState* StateFor(hob_ctx* ctx, uint32_t id, const hob_interaction& in, ButtonState* local) {
  hob_state_entry* e = hob_state_find(ctx, id);  // may hold only the id's rectangle
  bool fresh = !e || !e->storage;
  // Applies only while no storage exists. A button that already has state keeps using it after the
  // pointer leaves, which lets its hover and press animations run out instead of snapping back.
  if (fresh && !in.hovered && !in.held && !in.focused) {
    *local = ButtonState{0.0f, 1.0f, 0.0f, 0.0f};
    return local;
  }
  auto* s = static_cast<ButtonState*>(hob_state(ctx, id, sizeof(ButtonState)));
  // Resting scale is 1, so a new entry must be set to it; otherwise the button would spring up
  // from nothing on first hover.
  if (fresh) s->scale = 1.0f;
  return s;
}

void Animate(hob_ctx* ctx, ButtonState* s, const hob_interaction& in, bool focus_on) {
  s->hover = hob_widgets::Approach(ctx, s->hover, in.hovered ? 1.0f : 0.0f, 0.065f);
  s->focus = hob_widgets::Approach(ctx, s->focus, focus_on ? 1.0f : 0.0f, 0.075f);
  // The spring works on a temporary, so its velocity has to be stored back or each frame would
  // restart the motion from rest.
  hob_spring_state sp = {s->scale, s->scale_velocity};
  s->scale = hob_spring_damped(ctx, &sp, in.held ? 0.97f : 1.0f, 0.13f, 0.04f);
  s->scale_velocity = sp.velocity;
}

void CopyIcon(char out[8], const char* icon) {
  // Clearing all eight bytes first guarantees a terminator, because strncpy adds none when the
  // source has seven or more characters.
  std::memset(out, 0, 8);
  std::strncpy(out, icon, 7);
}

// Draws the icon alone when nothing is changing, and otherwise stacks the outgoing and incoming
// icons for the length of the fade.
void LeadingIcon(hob_ctx* ctx, uint32_t id, const char* icon, float w, uint32_t color) {
  auto* sw = static_cast<SwapState*>(hob_state(ctx, id ^ kSwapSalt, sizeof(SwapState)));
  // Compares only the seven bytes CopyIcon keeps. A full comparison would see a longer name as
  // changed on every frame and restart the fade each time.
  if (std::strncmp(sw->current, icon, 7) != 0) {
    // The first icon a button ever shows has no predecessor, so progress starts at the end and it
    // appears without a fade.
    if (sw->current[0]) {
      std::memcpy(sw->previous, sw->current, 8);
      sw->progress = 0.0f;
    } else {
      sw->progress = 1.0f;
    }
    CopyIcon(sw->current, icon);
  }
  sw->progress = hob_widgets::Approach(ctx, sw->progress, 1.0f, 0.2f);
  if (sw->progress >= 1.0f || !sw->previous[0]) {
    hob_icon_ex(ctx, icon, w, color);
    return;
  }
  float t = sw->progress;
  int32_t stack = hob_node_new_sized(ctx, {HOB_SIZE_FIXED, w}, {HOB_SIZE_FIXED, w});
  hob_node* n = hob_node_at(ctx, stack);
  // Both icons share one fixed square, so the label beside them does not shift during the swap.
  n->direction = HOB_DIR_STACK;
  n->align_items = HOB_ALIGN_CENTER;
  n->justify = HOB_JUSTIFY_CENTER;
  hob_push_parent(ctx, stack);
  int32_t old_icon = hob_icon_ex(ctx, sw->previous, w, color);
  // The old icon fades faster than the new one appears. At t = 0.5 the old one has opacity 0.2 and
  // the new one 0.5, and both are at scale 0.775. The 0.001 floor keeps either opacity from
  // reaching zero or going below it.
  hob_node_at(ctx, old_icon)->opacity = std::fmax(0.001f, 1.0f - 1.6f * t);
  hob_node_at(ctx, old_icon)->scale = 1.0f - 0.45f * t;
  int32_t new_icon = hob_icon_ex(ctx, icon, w, color);
  hob_node_at(ctx, new_icon)->opacity = std::fmax(0.001f, t);
  hob_node_at(ctx, new_icon)->scale = 0.55f + 0.45f * t;
  hob_close(ctx);
}

void Spinner(hob_ctx* ctx, float w, uint32_t color) {
  int32_t i = hob_node_new_sized(ctx, {HOB_SIZE_FIXED, w - 2.0f}, {HOB_SIZE_FIXED, w - 2.0f});
  hob_node* n = hob_node_at(ctx, i);
  n->align_self = HOB_ALIGN_CENTER;
  // The painter receives this pointer through the node after the function has returned, so the
  // data lives in the arena and not on the stack.
  auto* d =
      static_cast<hob_spinner_paint_data*>(hob_arena_alloc(ctx, sizeof(hob_spinner_paint_data)));
  d->color = color;
  n->render_fn = hob_spinner_paint;
  n->render_data = d;
}

// A non-null icon marks an icon-only button, whose label and leading or trailing icons are
// ignored.
struct Content {
  const char* label;
  const char* icon;
  const hob_button_opts* o;
  SizeClass size;
  uint32_t color;
};

void BuildContent(hob_ctx* ctx, uint32_t id, const Content& c) {
  if (c.o->loading) {
    Spinner(ctx, c.size.icon, c.color);
    // Loading replaces the glyph of an icon-only button entirely. On a labelled button the spinner
    // takes the leading icon's place and the label stays.
    if (c.icon) return;
  } else if (c.icon) {
    int32_t g = hob_text_line(ctx, c.icon, -1, HOB_FONT_ICONS, c.size.icon, c.color);
    hob_node_at(ctx, g)->line_height = 1.0f;
    hob_node_at(ctx, g)->align_self = HOB_ALIGN_CENTER;
    return;
  } else if (c.o->leading_icon) {
    LeadingIcon(ctx, id, c.o->leading_icon, c.size.icon, c.color);
  }
  int32_t len = hob_widgets::LabelLength(c.label);
  if (len > 0) {
    int32_t t = hob_text_line(ctx, c.label, len, HOB_FONT_MEDIUM,
                              c.size.label * ctx->theme.text_scale, c.color);
    hob_node_at(ctx, t)->line_height = 1.3f;
  }
  if (c.o->trailing_icon) hob_icon_ex(ctx, c.o->trailing_icon, c.size.icon, c.color);
}

// Width is settled in order of strength: fill_width, then an explicit width, then the square of an
// icon-only button, and finally the content's own size.
void ShapeNode(hob_ctx* ctx, int32_t index, const hob_button_opts& o, const SizeClass& sz,
               bool icon_only) {
  hob_node* n = hob_node_at(ctx, index);
  n->direction = HOB_DIR_ROW;
  n->align_items = HOB_ALIGN_CENTER;
  n->justify = HOB_JUSTIFY_CENTER;
  n->gap = 6.0f;
  n->height = {HOB_SIZE_FIXED, sz.height};
  if (icon_only) {
    n->width = {HOB_SIZE_FIXED, sz.height};
  } else {
    float side = o.variant == HOB_BUTTON_LINK ? 2.0f : sz.side;
    n->pad_left = n->pad_right = side;
  }
  if (o.fill_width) {
    n->width = {HOB_SIZE_GROW, 1.0f};
    n->align_self = HOB_ALIGN_STRETCH;
  } else if (o.width.mode != HOB_SIZE_FIT) {
    n->width = o.width;
  } else if (!icon_only) {
    hob_widgets::KeepOwnSize(ctx, index);
  }
  // Capping at half the height limits the corners to a full pill: a height of 28 with a control
  // radius of 20 gives 14.
  float r = std::fmin(ctx->theme.control_radius, sz.height * 0.5f);
  for (float& c : n->radius) c = r;
  n->flags |= HOB_NODE_HIT_REGION;
}

// A node has a single render_fn, so the overlays exclude each other. Links show an underline
// driven by hover and no focus ring; on other variants the ring takes over the slot once it is
// visible.
void Overlays(hob_ctx* ctx, hob_node* n, uint32_t variant, const ButtonState& s, uint32_t color) {
  if (variant == HOB_BUTTON_LINK) {
    auto* d = static_cast<hob_underline_paint_data*>(
        hob_arena_alloc(ctx, sizeof(hob_underline_paint_data)));
    *d = {s.hover, color};
    n->render_fn = hob_underline_paint;
    n->render_data = d;
    n->flags |= HOB_NODE_RENDER_AFTER;
  } else if (s.focus > 0.01f) {
    auto* d = static_cast<hob_focus_ring_paint_data*>(
        hob_arena_alloc(ctx, sizeof(hob_focus_ring_paint_data)));
    d->amount = s.focus;
    n->render_fn = hob_focus_ring_paint;
    n->render_data = d;
    n->flags |= HOB_NODE_RENDER_AFTER;
  }
}

void Tooltip(hob_ctx* ctx, const hob_button_opts& o) {
  if (!o.tooltip) return;
  if (o.shortcut) {
    // The escaped bytes are a UTF-8 middle dot, giving for example "Save  ·  Ctrl+S".
    hob_tooltip(ctx, hob_fmt(ctx, "%s  \xC2\xB7  %s", o.tooltip, o.shortcut));
  } else {
    hob_tooltip(ctx, o.tooltip);
  }
}

}  // namespace

int32_t hob_button_ex(hob_ctx* ctx, uint32_t id, const char* label, const char* icon,
                      const hob_button_opts* opts) {
  hob_button_opts o = opts ? *opts : hob_button_opts{};
  bool disabled = o.disabled || hob_is_disabled(ctx);
  // hob_behavior has to run with the disabled state in force. It is popped at once so that it
  // covers this button's interaction and nothing submitted later.
  hob_push_disabled(ctx, disabled ? 1 : 0);
  hob_interaction in = hob_behavior(ctx, id);
  hob_pop_disabled(ctx);
  ButtonState local;
  // s may point at local, so local must stay in scope until Overlays has read it.
  ButtonState* s = StateFor(ctx, id, in, &local);
  bool icon_only = icon != nullptr;
  uint32_t variant = EffectiveVariant(o.variant, icon_only);
  // ShapeNode reads the variant from o to choose link padding, so the resolved value must be
  // written back before that call.
  o.variant = variant;
  Palette p = PaletteOf(ctx, variant, o.selected != 0);
  uint32_t color = o.color ? hob_color_resolve(ctx, o.color) : p.content;
  Animate(ctx, s, in, in.focused && in.focus_visible);
  SizeClass sz = SizeOf(ctx, o.size);

  int32_t index = hob_node_new_id(ctx, id);
  hob_node* n = hob_node_at(ctx, index);
  ShapeNode(ctx, index, o, sz, icon_only);
  // Pressing switches the fill immediately, while hover blends in over several frames.
  n->background = in.held ? p.pressed : hob_color_mix(p.rest, p.hover, s->hover);
  if (p.border) {
    n->border_width = 1.0f;
    n->border_color = hob_color_mix(p.border_rest, p.border_hover, s->hover);
  }
  n->scale = s->scale;
  if (disabled) {
    n->opacity = 0.45f;
    // Tests the context's hovered id instead of in, because in was computed with the button
    // disabled.
    if (ctx->hovered_id == id) hob_set_cursor(ctx, HOB_CURSOR_NOT_ALLOWED);
  } else {
    if (variant == HOB_BUTTON_PRIMARY || variant == HOB_BUTTON_DANGER) {
      auto* d =
          static_cast<hob_shadow_paint_data*>(hob_arena_alloc(ctx, sizeof(hob_shadow_paint_data)));
      d->strength = in.held ? 0.2f : 0.55f;
      n->render_fn = hob_shadow_paint;
      n->render_data = d;
    }
    if (in.hovered) hob_set_cursor(ctx, HOB_CURSOR_HAND);
  }
  hob_push_parent(ctx, index);
  BuildContent(ctx, id, {label, icon, &o, sz, color});
  hob_close(ctx);
  // Looked up again by index, so that n is not carried across BuildContent, which creates further
  // nodes.
  Overlays(ctx, hob_node_at(ctx, index), variant, *s, color);
  // hob_tooltip is passed neither an id nor a node, so these are set before Tooltip runs.
  ctx->last_id = id;
  ctx->last_node = index;
  Tooltip(ctx, o);
  // A loading button still hovers and presses like an active one; only its click is withheld from
  // the caller.
  return in.clicked && !disabled && !o.loading ? 1 : 0;
}

int32_t hob_button(hob_ctx* ctx, const char* label, const hob_button_opts* opts) {
  // The label is also the source of the id, so a button whose text changes gets a new id and
  // starts with new state.
  return hob_button_ex(ctx, hob_id(ctx, label ? label : ""), label, nullptr, opts);
}

int32_t hob_icon_button(hob_ctx* ctx, const char* glyph, const hob_button_opts* opts) {
  const char* g = glyph ? glyph : "";
  uint32_t id;
  if (opts && opts->tooltip) {
    // Mixing the tooltip in separates buttons that share a glyph, such as two identical icons with
    // different tooltips.
    uint32_t seed = hob_id(ctx, opts->tooltip) ^ 0x811C9DC5u;
    id = hob_id_finish(hob_fnv1a(seed, g, std::strlen(g)));
  } else {
    id = hob_id(ctx, g);
  }
  // g is never null here, which is what makes hob_button_ex treat the button as icon-only even
  // when the caller gave no glyph.
  return hob_button_ex(ctx, id, nullptr, g, opts);
}
