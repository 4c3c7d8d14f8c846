// The popup registry: records, opening and closing, the shared open order, the begin/end pair
// that builds a popup's floating panel, and the end-of-frame unwind.
#include <cmath>
#include <cstring>

#include "hob/widgets/floating_internal.h"

namespace {

constexpr float kMaxHeight = 420.0f;
constexpr float kOffset = 6.0f;

hob_menu_nav* Nav(hob_ctx* ctx, uint32_t key) {
  return static_cast<hob_menu_nav*>(hob_state(ctx, key ^ HOB_MENU_NAV_SALT, sizeof(hob_menu_nav)));
}

bool Reusable(hob_ctx* ctx, const hob_popup& p) {
  return !p.open && p.anim <= 0.001f && ctx->frame > p.last_seen_frame + 2;
}

// Whether an open popup other than p was opened after it.
bool LaterOpen(hob_floating_state* f, const hob_popup* p) {
  for (int32_t i = 0; i < f->popup_count; i++) {
    const hob_popup& q = f->popups[i];
    if (&q != p && q.open && q.opened_frame > p->opened_frame) return true;
  }
  return false;
}

hob_popup* FindOpenLayer(hob_floating_state* f, uint32_t layer) {
  for (int32_t i = 0; i < f->popup_count; i++) {
    if (f->popups[i].id == layer && f->popups[i].open) return &f->popups[i];
  }
  return nullptr;
}

// The press that closes a popup also closes the popups begun inside it, which a parent that has
// finished fading would no longer begin.
void CloseChildren(hob_floating_state* f, uint32_t layer) {
  for (int32_t i = 0; i < f->popup_count; i++) {
    hob_popup& q = f->popups[i];
    if (q.open && q.parent_layer == layer && q.id != layer) {
      q.open = 0;
      CloseChildren(f, q.id);
    }
  }
}

// Esc for the topmost popup; presses outside for every one of them.
void DecideOpen(hob_ctx* ctx, hob_floating_state* f, hob_popup* p) {
  bool topmost = !LaterOpen(f, p);
  if (topmost && hob_widgets::ConsumeEscape(ctx)) {
    p->open = 0;
    return;
  }
  bool press = ctx->mouse_pressed[HOB_MOUSE_LEFT] || ctx->mouse_pressed[HOB_MOUSE_RIGHT];
  if (!press || ctx->hovered_layer == p->id) return;
  const hob_popup* over = FindOpenLayer(f, ctx->hovered_layer);
  if (over && over->opened_frame >= p->opened_frame) return;   // a child popup
  if (p->anchor != 0 && p->anchor == ctx->hovered_id) return;  // its trigger handles the press
  if (p->opened_frame == ctx->frame) return;
  p->open = 0;
  CloseChildren(f, p->id);
}

void StylePanel(hob_ctx* ctx, hob_node* n, float padding, float gap) {
  n->background = hob_theme_color(ctx, HOB_COL_SURFACE_2);
  n->border_color = hob_widgets::PanelBorder(ctx, 0x12000000u);
  n->border_width = 1.0f;
  for (float& r : n->radius) r = ctx->theme.popup_radius;
  n->pad_top = n->pad_right = n->pad_bottom = n->pad_left = padding;
  n->gap = gap;
  n->shadow_level = 3;
  n->shadow_strength = 1.0f;
  n->flags |= HOB_NODE_HIT_REGION;
}

void SizePanel(hob_ctx* ctx, hob_node* n, const hob_popup* p, float width, bool menu) {
  if (width > 0.0f) {
    n->width = {HOB_SIZE_FIXED, width};
  } else if (p->anchor != 0 && !p->positioned) {
    hob_prev_rect a = hob_rect_of(ctx, p->anchor);
    if (a.known) n->min_w = a.rect.w;
  }
  if (menu && n->min_w < HOB_MENU_MIN_WIDTH) n->min_w = HOB_MENU_MIN_WIDTH;
  n->max_h = kMaxHeight;
}

void PushLayerEntry(hob_floating_state* f, uint32_t key, bool closing, bool menu) {
  hob_popup_layer e = {key, static_cast<uint8_t>(closing), static_cast<uint8_t>(menu), 0, 0};
  if (f->popup_layer_count < HOB_POPUP_LAYER_ENTRIES) {
    f->popup_layers[f->popup_layer_count++] = e;
  } else {
    f->popup_layers[HOB_POPUP_LAYER_ENTRIES - 1] = e;  // a deeper nesting reuses the last entry
    f->popup_layer_overflow++;
  }
}

void MenuKeys(hob_ctx* ctx, hob_floating_state* f, hob_popup* p) {
  hob_menu_nav* nav = Nav(ctx, p->id);
  nav->last_count = nav->count;
  nav->count = 0;
  if (!p->open || LaterOpen(f, p) || nav->last_count <= 0) return;
  int32_t down = hob_key_press_count(ctx, HOB_KEY_DOWN);
  int32_t up = hob_key_press_count(ctx, HOB_KEY_UP);
  for (int32_t i = 0; i < down; i++) nav->highlight = (nav->highlight + 1) % nav->last_count;
  for (int32_t i = 0; i < up; i++) {
    nav->highlight = nav->highlight <= 0 ? nav->last_count - 1 : nav->highlight - 1;
  }
  if (down + up > 0) nav->keyboard = 1;
}

// Pops what one begin pushed.
void Unwind(hob_ctx* ctx, hob_floating_state* f) {
  if (f->popup_layer_count <= 0) return;
  hob_popup_layer e = f->popup_layers[f->popup_layer_count - 1];
  if (f->popup_layer_overflow > 0) {
    f->popup_layer_overflow--;
  } else {
    f->popup_layer_count--;
  }
  if (e.scroll) hob_scroll_end(ctx);
  hob_pop_id(ctx);
  if (e.closing) hob_pop_disabled(ctx);
  hob_floating_end(ctx);
}

}  // namespace

namespace hob_widgets {

hob_floating_state* Floating(hob_ctx* ctx) { return Record(ctx)->floating; }

bool ConsumeEscape(hob_ctx* ctx) {
  if (ctx->key_presses[HOB_KEY_ESCAPE] == 0) return false;
  ctx->key_presses[HOB_KEY_ESCAPE] = 0;
  return true;
}

uint32_t PanelBorder(hob_ctx* ctx, uint32_t light) {
  return ctx->theme.dark ? hob_theme_color(ctx, HOB_COL_BORDER) : light;
}

uint32_t HashInt(uint32_t seed_id, int32_t value) {
  unsigned char bytes[4];
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; i++) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
  return hob_id_finish(hob_fnv1a(seed_id ^ 0x811C9DC5u, bytes, 4));
}

void CopyCut(char* out, int32_t capacity, const char* text) {
  if (!text) text = "";
  size_t len = std::strlen(text);
  size_t limit = static_cast<size_t>(capacity - 1);
  if (len > limit) {
    len = limit;
    // Back off continuation bytes so a multi-byte character is never split.
    while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0u) == 0x80u) len--;
  }
  std::memcpy(out, text, len);
  out[len] = '\0';
}

// Unclosed begins are unwound; popups the caller stopped building are closed, so a forgotten
// menu cannot keep every dialog from taking Esc and backdrop clicks.
void PopupsEndFrame(hob_ctx* ctx) {
  hob_floating_state* f = Floating(ctx);
  while (f->popup_layer_count > 0) Unwind(ctx, f);
  f->popup_layer_overflow = 0;
  for (int32_t i = 0; i < f->popup_count; i++) {
    hob_popup& p = f->popups[i];
    if (!p.open) continue;
    bool seen = p.last_seen_frame + 1 >= ctx->frame;
    bool opened = p.opened_frame + 1 >= ctx->frame;
    if (!seen && !opened) p.open = 0;
  }
}

void MenuItemsBegin(hob_ctx* ctx) {
  hob_floating_state* f = Floating(ctx);
  if (f->popup_layer_count <= 0 || f->popup_layer_overflow > 0) return;
  // The panel's own limit less its padding, and never past the window's edges.
  const hob_node* panel = hob_node_at(ctx, hob_open_parent(ctx));
  float padding = panel ? panel->pad_top + panel->pad_bottom : 0.0f;
  float window = hob_viewport_size(ctx).y - 2.0f * HOB_LAYER_MARGIN;
  hob_scroll_opts so{};
  so.name = "#menu-items";
  hob_node* n = hob_node_at(ctx, hob_scroll_begin(ctx, &so));
  n->width = {HOB_SIZE_GROW, 1.0f};
  n->align_self = HOB_ALIGN_STRETCH;
  n->height = {};
  n->min_h = 0.0f;
  n->max_h = std::fmax(0.0f, std::fmin(kMaxHeight, window) - padding);
  hob_popup_layer* layer = &f->popup_layers[f->popup_layer_count - 1];
  layer->scroll = n->id;
  // A menu opens at its first item, wherever it was scrolled to when it last closed.
  const hob_popup* p = hob_popup_find(ctx, layer->id, 0);
  if (p && p->opened_frame + 1 >= ctx->frame && n->scroll)
    n->scroll->y = n->scroll->target_y = 0.0f;
}

}  // namespace hob_widgets

hob_popup* hob_popup_find(hob_ctx* ctx, uint32_t key, int32_t create) {
  hob_floating_state* f = hob_widgets::Floating(ctx);
  for (int32_t i = 0; i < f->popup_count; i++) {
    if (f->popups[i].id == key) return &f->popups[i];
  }
  if (!create) return nullptr;
  hob_popup* slot = nullptr;
  if (f->popup_count < HOB_POPUPS_MAX) {
    slot = &f->popups[f->popup_count++];
  } else {
    for (int32_t i = 0; i < f->popup_count && !slot; i++) {
      if (Reusable(ctx, f->popups[i])) slot = &f->popups[i];
    }
    if (!slot) return nullptr;
  }
  *slot = hob_popup{};
  slot->id = key;
  slot->last_seen_frame = ctx->frame;
  return slot;
}

int32_t hob_popup_next_order(hob_ctx* ctx) {
  hob_floating_state* f = hob_widgets::Floating(ctx);
  return HOB_POPUP_ORDER_BASE + f->popup_order++;
}

void hob_popup_set_open(hob_ctx* ctx, uint32_t key, int32_t open) {
  hob_popup* p = hob_popup_find(ctx, key, 1);
  if (!p) return;
  if (open && !p->open) {
    p->opened_frame = ctx->frame;
    p->order = hob_popup_next_order(ctx);
    hob_menu_nav* nav = Nav(ctx, key);
    nav->highlight = -1;
    nav->keyboard = 0;
  }
  p->open = open ? 1 : 0;
}

void hob_popup_open(hob_ctx* ctx, const char* name) {
  hob_popup_set_open(ctx, hob_id(ctx, name), 1);
}

hob_popup* hob_popup_close(hob_ctx* ctx, const char* name) {
  hob_popup* p = hob_popup_find(ctx, hob_id(ctx, name), 1);
  if (p) p->open = 0;
  return p;
}

uint8_t hob_popup_is_open(hob_ctx* ctx, const char* name) {
  hob_popup* p = hob_popup_find(ctx, hob_id(ctx, name), 0);
  return p ? p->open : 0;
}

void hob_popup_close_all(hob_ctx* ctx) {
  hob_floating_state* f = hob_widgets::Floating(ctx);
  for (int32_t i = 0; i < f->popup_count; i++) f->popups[i].open = 0;
}

uint8_t hob_popup_any_open(hob_ctx* ctx) {
  hob_floating_state* f = hob_widgets::Floating(ctx);
  for (int32_t i = 0; i < f->popup_count; i++) {
    if (f->popups[i].open) return 1;
  }
  return 0;
}

int32_t hob_popup_begin_ex(hob_ctx* ctx, uint32_t key, uint32_t anchor, int32_t placement,
                           float width, float padding, float gap, int32_t menu) {
  hob_floating_state* f = hob_widgets::Floating(ctx);
  hob_popup* p = hob_popup_find(ctx, key, 0);
  if (!p) return 0;
  p->parent_layer = hob_current_layer(ctx);
  p->last_seen_frame = ctx->frame;
  if (p->open) DecideOpen(ctx, f, p);
  hob_spring_state s = {p->anim, p->anim_velocity};
  p->anim = hob_spring(ctx, &s, p->open ? 1.0f : 0.0f, p->open ? 0.13f : 0.085f);
  p->anim_velocity = s.velocity;
  if (!p->open && p->anim <= 0.01f) {
    p->anim = p->anim_velocity = 0.0f;
    return 0;
  }
  float t = std::fmin(std::fmax(p->anim, 0.0f), 1.0f);
  p->anchor = anchor;
  if (p->order == 0) p->order = hob_popup_next_order(ctx);
  int32_t index = p->positioned
                      ? hob_floating_begin(ctx, key, p->order, 0, HOB_PLACE_EXPLICIT, 0.0f)
                      : hob_floating_begin(ctx, key, p->order, anchor, placement, kOffset);
  hob_node* n = hob_node_at(ctx, index);
  if (p->positioned) {
    n->pos_x = p->position[0];
    n->pos_y = p->position[1];
  }
  StylePanel(ctx, n, padding, gap);
  SizePanel(ctx, n, p, width, menu != 0);
  n->opacity = t;
  n->scale = 0.975f + 0.025f * t;
  bool up = placement >= 3 && placement <= 5;
  n->translate_y = (1.0f - t) * (up ? 6.0f : -6.0f);
  PushLayerEntry(f, key, !p->open, menu != 0);
  if (!p->open) hob_push_disabled(ctx, 1);
  hob_push_id_int(ctx, static_cast<int32_t>(key));
  if (menu) MenuKeys(ctx, f, p);
  return 1;
}

int32_t hob_popup_begin(hob_ctx* ctx, const char* name, const hob_popup_opts* opts) {
  hob_popup_opts o = opts ? *opts : hob_popup_opts{};
  uint32_t key = hob_id(ctx, name);
  hob_popup* p = hob_popup_find(ctx, key, 0);
  if (!p) return 0;
  uint32_t anchor = p->anchor;
  if (anchor == 0 || p->opened_frame + 1 >= ctx->frame) anchor = hob_last_id(ctx);
  if (o.anchor) anchor = o.anchor;
  return hob_popup_begin_ex(ctx, key, anchor, o.placement, o.width,
                            o.padding != 0.0f ? o.padding : 16.0f, o.gap != 0.0f ? o.gap : 10.0f,
                            0);
}

void hob_popup_end(hob_ctx* ctx) { Unwind(ctx, hob_widgets::Floating(ctx)); }
void hob_menu_end(hob_ctx* ctx) { hob_popup_end(ctx); }
void hob_context_menu_end(hob_ctx* ctx) { hob_popup_end(ctx); }
