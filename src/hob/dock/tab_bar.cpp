// The tab bar: keyboard selection, closing, press-to-select and drag reordering of a strip of
// caller-owned tabs.
#include <math.h>
#include <string.h>

#include "hob/core/hob_internal.h"
#include "hob/dock/hob_tab_bar.h"
#include "hob/widgets/hob_widgets.h"

namespace {

constexpr float kDragThreshold = 4.0f;
constexpr int32_t kKeyW = HOB_KEY_A + ('W' - 'A');

struct BarState {
  uint8_t initialised;
  int32_t dragged;  // -1 none
  int32_t target;
  float grab;  // press x minus the tab's x
  float press_x;
  uint8_t pressed;
  int32_t pressed_index;
};

struct TabAnim {
  float hover;
  float close_hover;
  float offset;
  hob_spring_state slide;
};

struct Frame {
  hob_ctx* ctx;
  const hob_tab_item* items;
  int32_t count;
  hob_tab_bar_opts o;
  BarState* st;
  uint32_t* ids;
  hob_rect* rects;
  bool all_known;
  int32_t sel;  // current selection, -1 none
  hob_tab_bar_result r;
  float drag_v;  // dragged tab's left edge
};

int32_t LabelLen(const char* s) {
  const char* cut = strstr(s, "##");
  return cut ? static_cast<int32_t>(cut - s) : static_cast<int32_t>(strlen(s));
}

// Inside the bar's id scope.
uint32_t TabId(hob_ctx* ctx, uint32_t bar_id, const char* label, int32_t index) {
  if (label && label[0]) return hob_id(ctx, label);
  uint8_t b[4] = {static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8),
                  static_cast<uint8_t>(index >> 16), static_cast<uint8_t>(index >> 24)};
  return hob_id_finish(hob_fnv1a(bar_id ^ 0x811C90BEu, b, 4));
}

bool Closable(const Frame& f, int32_t i) {
  return !f.o.no_close && i >= 0 && i < f.count && !f.items[i].pinned;
}

void Select(Frame* f, int32_t to, bool give_focus) {
  int32_t old = f->sel;
  f->sel = to;
  if (give_focus || (old >= 0 && hob_focused_id(f->ctx) == f->ids[old])) {
    hob_set_focus(f->ctx, f->ids[to]);
  }
}

void Shortcuts(Frame* f) {
  hob_ctx* ctx = f->ctx;
  int32_t n = f->count;
  int32_t old = f->sel;
  bool next = hob_key_consume(ctx, HOB_KEY_TAB, HOB_MOD_CTRL) |
              hob_key_consume(ctx, HOB_KEY_PAGE_DOWN, HOB_MOD_CTRL);
  bool prev = hob_key_consume(ctx, HOB_KEY_TAB, HOB_MOD_CTRL | HOB_MOD_SHIFT) |
              hob_key_consume(ctx, HOB_KEY_PAGE_UP, HOB_MOD_CTRL);
  int32_t to = old;
  if (next) to = old < 0 ? 0 : (old + 1) % n;
  if (prev) to = old < 0 ? n - 1 : (old - 1 + n) % n;
  if (!f->o.no_close && hob_key_consume(ctx, kKeyW, HOB_MOD_CTRL) && Closable(*f, old)) {
    f->r.close_index = old;
  }
  if (to != old) Select(f, to, false);
}

void FocusKeys(Frame* f) {
  hob_ctx* ctx = f->ctx;
  int32_t s = f->sel;
  if (s < 0 || hob_focused_id(ctx) != f->ids[s]) return;
  int32_t aim = -1;
  bool move = false;
  if (s > 0 && hob_key_pressed(ctx, HOB_KEY_LEFT, 0)) aim = s - 1;
  if (s + 1 < f->count && hob_key_pressed(ctx, HOB_KEY_RIGHT, 0)) aim = s + 1;
  if (s > 0 && hob_key_pressed(ctx, HOB_KEY_LEFT, HOB_MOD_SHIFT)) aim = s - 1, move = true;
  if (s + 1 < f->count && hob_key_pressed(ctx, HOB_KEY_RIGHT, HOB_MOD_SHIFT)) {
    aim = s + 1;
    move = true;
  }
  if (hob_key_pressed(ctx, HOB_KEY_HOME, 0)) aim = 0;
  if (hob_key_pressed(ctx, HOB_KEY_END, 0)) aim = f->count - 1;
  if (aim >= 0 && aim != s) {
    if (!move) {
      Select(f, aim, true);
    } else if (!f->o.no_reorder) {
      f->r.move_from = s;
      f->r.move_to = aim;
    }
  }
  if (hob_key_pressed(ctx, HOB_KEY_DELETE, 0) && Closable(*f, s)) f->r.close_index = s;
  const int32_t keys[] = {HOB_KEY_LEFT, HOB_KEY_RIGHT, HOB_KEY_HOME, HOB_KEY_END};
  for (int32_t k : keys) {
    hob_key_consume(ctx, k, 0);
    hob_key_consume(ctx, k, HOB_MOD_SHIFT);
  }
}

// Where the dragged tab would land for its left edge v.
int32_t DropTarget(const Frame& f, int32_t d, float v) {
  float w = f.rects[d].w;
  int32_t target = d;
  for (int32_t i = d + 1; i < f.count; ++i) {
    if (f.rects[i].x + f.rects[i].w * 0.5f < v + w) target = i;
  }
  if (target != d) return target;
  for (int32_t i = d - 1; i >= 0; --i) {
    if (f.rects[i].x + f.rects[i].w * 0.5f > v) target = i;
  }
  return target;
}

void DragStep(Frame* f) {
  BarState* st = f->st;
  hob_ctx* ctx = f->ctx;
  float mx = hob_mouse_pos(ctx).x;
  if (st->pressed && hob_mouse_down(ctx, HOB_MOUSE_LEFT) && f->all_known &&
      (mx - st->press_x > kDragThreshold || st->press_x - mx > kDragThreshold)) {
    st->dragged = st->target = st->pressed_index;
    st->grab = st->press_x - f->rects[st->dragged].x;
    st->pressed = 0;
  }
  if (!hob_mouse_down(ctx, HOB_MOUSE_LEFT)) st->pressed = 0;
  if (st->dragged < 0 || !f->all_known) return;
  int32_t d = st->dragged;
  const hob_rect& last = f->rects[f->count - 1];
  float lo = f->rects[0].x, hi = last.x + last.w - f->rects[d].w;
  float v = mx - st->grab;
  v = v < lo ? lo : (v > hi ? hi : v);
  f->drag_v = v;
  st->target = DropTarget(*f, d, v);
  ctx->active_id = f->ids[d];
  if (!hob_mouse_down(ctx, HOB_MOUSE_LEFT)) {
    if (st->target != d) {
      f->r.move_from = d;
      f->r.move_to = st->target;
    }
    st->dragged = -1;
  }
}

// The selection follows a reported move: the moved tab keeps it, tabs between shift by one.
int32_t FollowMove(int32_t sel, int32_t from, int32_t to) {
  if (from < 0 || to < 0 || sel < 0) return sel;
  if (sel == from) return to;
  if (from < to && sel > from && sel <= to) return sel - 1;
  if (to < from && sel >= to && sel < from) return sel + 1;
  return sel;
}

float Approach(hob_ctx* ctx, float v, float target, float k) {
  float motion = ctx->theme.motion;
  if (motion <= 0.0f) return target;
  float step = (1.0f - expf(-4.6f * ctx->dt / (motion * k))) * (target - v);
  v += step;
  if (fabsf(target - v) < 0.002f) return target;
  hob_request_redraw(ctx);
  return v;
}

void CloseButton(Frame* f, int32_t i, TabAnim* a, bool hovered) {
  hob_ctx* ctx = f->ctx;
  uint32_t cid = f->ids[i] ^ HOB_TAB_CLOSE_SALT;
  hob_interaction in = hob_behavior_ex(ctx, cid, HOB_BEHAVIOR_KEEP_FOCUS);
  if (in.clicked) f->r.close_index = i;
  a->close_hover = Approach(ctx, a->close_hover, in.hovered ? 1.0f : 0.0f, 0.065f);
  int32_t b = hob_node_new_id(ctx, cid);
  hob_node* n = hob_node_at(ctx, b);
  n->flags |= HOB_NODE_HIT_REGION;
  n->width = n->height = {HOB_SIZE_FIXED, 20.0f};
  for (float& r : n->radius) r = 6.0f;
  n->align_items = HOB_ALIGN_CENTER;
  n->justify = HOB_JUSTIFY_CENTER;
  n->background = in.held
                      ? hob_theme_color(ctx, 26)
                      : hob_color_alpha(hob_theme_color(ctx, HOB_COL_HOVER), 1.6f * a->close_hover);
  hob_push_parent(ctx, b);
  bool glyph = hovered || !f->items[i].modified;
  if (glyph) {
    hob_icon_ex(ctx, "\xEE\x86\xB2", 14.0f, hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY));
  } else {
    int32_t dot = hob_node_new(ctx);
    hob_node* dn = hob_node_at(ctx, dot);
    dn->width = dn->height = {HOB_SIZE_FIXED, 8.0f};
    for (float& r : dn->radius) r = 4.0f;
    dn->background = hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY);
  }
  hob_close(ctx);
  bool selected = i == f->sel;
  if (in.hovered)
    hob_tooltip_for(ctx, cid, f->o.keyboard && selected ? "Close  \xC2\xB7  Ctrl W" : "Close");
}

void Tab(Frame* f, int32_t i) {
  hob_ctx* ctx = f->ctx;
  const hob_tab_item& item = f->items[i];
  uint32_t id = f->ids[i];
  bool selected = i == f->sel;
  bool closable = Closable(*f, i);
  hob_interaction in = hob_behavior_ex(ctx, id, selected ? HOB_BEHAVIOR_FOCUSABLE : 0);
  uint32_t cid = id ^ HOB_TAB_CLOSE_SALT;
  bool dragging = f->st->dragged >= 0;
  bool hover = !dragging && (in.hovered || (closable && hob_hovered_id(ctx) == cid));
  if (in.pressed) {
    if (!selected) Select(f, i, false);
    if (!f->o.no_reorder) {
      f->st->pressed = 1;
      f->st->pressed_index = i;
      f->st->press_x = hob_mouse_pos(ctx).x;
    }
  }
  if (closable && !dragging && hob_mouse_pressed(ctx, HOB_MOUSE_MIDDLE) &&
      (hob_hovered_id(ctx) == id || hob_hovered_id(ctx) == cid)) {
    f->r.close_index = i;
  }
  auto* a = static_cast<TabAnim*>(hob_state(ctx, id ^ 1u, sizeof(TabAnim)));
  a->hover = Approach(ctx, a->hover, hover ? 1.0f : 0.0f, 0.065f);
  if (f->st->dragged == i) {
    a->offset = f->drag_v - f->rects[i].x;
  } else if (dragging) {
    int32_t d = f->st->dragged, t = f->st->target;
    float shift = 0.0f;
    if (d < t && i > d && i <= t) shift = -f->rects[d].w;
    if (t < d && i >= t && i < d) shift = f->rects[d].w;
    a->offset = hob_spring(ctx, &a->slide, shift, 0.18f);
  } else {
    a->offset = hob_spring(ctx, &a->slide, 0.0f, 0.18f);
  }
  bool compact = f->o.compact != 0;
  int32_t row = hob_node_new_id(ctx, id);
  hob_node* n = hob_node_at(ctx, row);
  n->flags |= HOB_NODE_HIT_REGION;
  n->direction = HOB_DIR_ROW;
  n->align_items = HOB_ALIGN_CENTER;
  n->height = {HOB_SIZE_FIXED, compact ? 28.0f : 32.0f};
  n->pad_left = compact ? 8.0f : 12.0f;
  n->pad_right = closable ? 4.0f : n->pad_left;
  n->gap = compact ? 6.0f : 8.0f;
  n->translate_x = f->st->dragged == i ? a->offset : a->slide.position;
  if (selected) {
    n->background = hob_theme_color(ctx, compact ? 3 : HOB_COL_SURFACE);
    n->border_color = hob_theme_color(ctx, HOB_COL_BORDER);
    n->border_width = 1.0f;
  } else {
    n->background = hob_color_alpha(hob_theme_color(ctx, HOB_COL_HOVER), a->hover);
  }
  if (compact) {
    for (float& r : n->radius) r = 6.0f;
  }
  if (f->st->dragged == i) {
    n->shadow_level = 3;
    n->shadow_strength = 1.0f;
    hob_set_cursor(ctx, HOB_CURSOR_MOVE);
  } else if (hover) {
    hob_set_cursor(ctx, HOB_CURSOR_HAND);
  }
  hob_push_parent(ctx, row);
  if (item.icon && item.icon[0]) hob_icon_ex(ctx, item.icon, 14.0f, 0);
  const char* label = item.label ? item.label : "";
  const hob_theme& th = ctx->theme;
  float size = (compact ? th.caption_size + 0.5f : th.body_size) * th.text_scale;
  uint32_t color = selected ? hob_theme_color(ctx, HOB_COL_TEXT)
                            : hob_color_mix(hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY),
                                            hob_theme_color(ctx, HOB_COL_TEXT), 0.7f * a->hover);
  int32_t t = hob_text(ctx, label, LabelLen(label), compact ? HOB_FONT_MEDIUM : HOB_FONT_REGULAR,
                       size, color, 0);
  hob_node* tn = hob_node_at(ctx, t);
  tn->line_height = 1.3f;
  tn->max_w = 200.0f;
  if (closable) CloseButton(f, i, a, hover);
  hob_close(ctx);
  if (item.tooltip && !dragging && in.hovered) hob_tooltip_for(ctx, id, item.tooltip);
}

void Build(Frame* f, uint32_t bar_id) {
  hob_ctx* ctx = f->ctx;
  int32_t strip = hob_node_new_id(ctx, bar_id ^ HOB_TAB_STRIP_SALT);
  hob_node* s = hob_node_at(ctx, strip);
  s->direction = HOB_DIR_ROW;
  s->width = {HOB_SIZE_GROW, 1.0f};
  if (!f->o.compact) {
    s->border_color = hob_theme_color(ctx, HOB_COL_BORDER);
    s->border_width = 0.0f;
  }
  hob_push_parent(ctx, strip);
  int32_t row = hob_node_new_id(ctx, bar_id ^ HOB_TAB_ROW_SALT);
  hob_node* r = hob_node_at(ctx, row);
  r->direction = HOB_DIR_ROW;
  r->align_items = f->o.compact ? HOB_ALIGN_CENTER : HOB_ALIGN_END;
  r->gap = f->o.compact ? 2.0f : 0.0f;
  hob_push_parent(ctx, row);
  for (int32_t i = 0; i < f->count; ++i) Tab(f, i);
  hob_close(ctx);
  hob_close(ctx);
  if (!f->o.compact) hob_separator(ctx);
}

}  // namespace

extern "C" uint32_t hob_tab_id(hob_ctx* ctx, const char* name, const char* label, int32_t index) {
  uint32_t bar_id = hob_id(ctx, name ? name : "");
  hob_push_id(ctx, name ? name : "");
  uint32_t id = TabId(ctx, bar_id, label, index);
  hob_pop_id(ctx);
  return id;
}

extern "C" hob_tab_bar_result hob_tab_bar(hob_tab_bar_result* out, hob_ctx* ctx, const char* name,
                                          const hob_tab_item* items, int32_t count,
                                          int32_t* selection, const hob_tab_bar_opts* opts) {
  hob_tab_bar_result none = {0, -1, -1, -1};
  if (!ctx) return none;
  const char* bar_name = name ? name : "";
  uint32_t bar_id = hob_id(ctx, bar_name);
  Frame f{};
  f.ctx = ctx;
  f.items = items;
  f.count = items && count > 0 ? count : 0;
  if (opts) f.o = *opts;
  f.r = none;
  f.st = static_cast<BarState*>(hob_state(ctx, bar_id, sizeof(BarState)));
  if (!f.st->initialised) f.st->initialised = 1, f.st->dragged = -1;
  if (f.st->dragged >= f.count) f.st->dragged = -1, f.st->pressed = 0;
  if (f.st->pressed_index >= f.count) f.st->pressed = 0;
  int32_t given = selection ? *selection : -1;
  f.sel = given >= 0 && given < f.count ? given : -1;
  hob_push_id(ctx, bar_name);
  if (f.count > 0) {
    f.ids = static_cast<uint32_t*>(hob_arena_alloc(ctx, sizeof(uint32_t) * f.count));
    f.rects = static_cast<hob_rect*>(hob_arena_alloc(ctx, sizeof(hob_rect) * f.count));
    f.all_known = true;
    for (int32_t i = 0; i < f.count; ++i) {
      f.ids[i] = TabId(ctx, bar_id, items[i].label, i);
      hob_prev_rect p = hob_rect_of(ctx, f.ids[i]);
      f.rects[i] = p.rect;
      f.all_known = f.all_known && p.known;
    }
    if (f.o.keyboard) Shortcuts(&f);
    FocusKeys(&f);
    if (!f.o.no_reorder) DragStep(&f);
  }
  Build(&f, bar_id);
  hob_pop_id(ctx);
  ctx->last_id = bar_id;
  if (f.count > 0) f.sel = FollowMove(f.sel, f.r.move_from, f.r.move_to);
  if (selection && f.count > 0 && f.sel != given) {
    *selection = f.sel;
    f.r.changed = 1;
  }
  if (out) *out = f.r;
  return f.r;
}
