// The tab bar: keyboard selection, closing, press-to-select and drag reordering of a strip of
// caller-owned tabs.
#include <math.h>
#include <string.h>

#include "hob/dock/tab_bar_internal.h"
#include "hob/widgets/hob_widgets.h"

namespace {

using hob_tabs::BarState;
using hob_tabs::Frame;

constexpr float kDragThreshold = 4.0f;
constexpr float kWheelStep = 44.0f;
constexpr float kEdgeScroll = 28.0f;        // auto-scroll zone at each end of the strip
constexpr float kEdgeScrollSpeed = 520.0f;  // units per second
constexpr float kScrollMargin = 24.0f;
constexpr int32_t kKeyW = HOB_KEY_A + ('W' - 'A');

// Inside the bar's id scope.
uint32_t TabId(hob_ctx* ctx, uint32_t bar_id, const char* label, int32_t index) {
  if (label && label[0]) return hob_id(ctx, label);
  uint8_t b[4] = {static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8),
                  static_cast<uint8_t>(index >> 16), static_cast<uint8_t>(index >> 24)};
  return hob_id_finish(hob_fnv1a(bar_id ^ 0x811C90BEu, b, 4));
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
  if (!f->o.no_close && hob_key_consume(ctx, kKeyW, HOB_MOD_CTRL) && hob_tabs::Closable(*f, old)) {
    f->r.close_index = old;
  }
  if (to != old) Select(f, to, false);
}

// Records a move of tab `from` to `to` so the moved tab lands without a jump: its x after the
// move is the target's x, or, moving right, the target's right edge minus its own width.
void SlideRecord(Frame* f, int32_t from, int32_t to, float shown_x) {
  if (!f->all_known) return;
  BarState* st = f->st;
  const hob_rect& t = f->rects[to];
  float landed = to > from ? t.x + t.w - f->rects[from].w : t.x;
  st->slide_serial++;
  st->slide_until = hob_frame_index(f->ctx) + 1;
  st->slide_id = f->ids[from];
  st->slide_offset = shown_x - landed;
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
      SlideRecord(f, s, aim, f->rects[s].x);
    }
    ctx->focus_visible = 1;
  }
  if (hob_key_pressed(ctx, HOB_KEY_DELETE, 0) && hob_tabs::Closable(*f, s)) {
    f->r.close_index = s;
    ctx->focus_visible = 1;
  }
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

hob_scroll_state* Strip(hob_ctx* ctx, uint32_t bar_id) {
  return static_cast<hob_scroll_state*>(
      hob_state(ctx, bar_id ^ HOB_TAB_STRIP_SALT, sizeof(hob_scroll_state)));
}

bool Overflows(const hob_scroll_state* s) { return s->content_w > s->view_w + 0.5f; }

// Near either end of a strip that overflows, a dragged tab scrolls it that way.
void EdgeScroll(Frame* f, uint32_t bar_id, float mx) {
  hob_ctx* ctx = f->ctx;
  hob_scroll_state* s = Strip(ctx, bar_id);
  hob_prev_rect strip = hob_rect_of(ctx, bar_id ^ HOB_TAB_STRIP_SALT);
  if (!strip.known || !Overflows(s)) return;
  float step = kEdgeScrollSpeed * ctx->dt;
  float max = s->content_w - s->view_w;
  if (mx < strip.rect.x + kEdgeScroll && s->target_x > 0.0f) {
    s->target_x = s->target_x > step ? s->target_x - step : 0.0f;
    hob_request_redraw(ctx);
  } else if (mx > strip.rect.x + strip.rect.w - kEdgeScroll && s->target_x < max) {
    s->target_x = s->target_x + step < max ? s->target_x + step : max;
    hob_request_redraw(ctx);
  }
}

void DragStep(Frame* f, uint32_t bar_id) {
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
  EdgeScroll(f, bar_id, mx);
  if (!hob_mouse_down(ctx, HOB_MOUSE_LEFT)) {
    if (st->target != d) {
      f->r.move_from = d;
      f->r.move_to = st->target;
      SlideRecord(f, d, st->target, v);
    }
    // Without a move the tab keeps its shown offset and springs back from there.
    st->dragged = -1;
  }
}

// Keeps the selected tab in view (with a margin) once per change of selection.
void ScrollIntoView(Frame* f, uint32_t bar_id) {
  hob_ctx* ctx = f->ctx;
  BarState* st = f->st;
  hob_scroll_state* s = Strip(ctx, bar_id);
  hob_prev_rect strip = hob_rect_of(ctx, bar_id ^ HOB_TAB_STRIP_SALT);
  if (f->sel != st->last_selection - 1 && f->sel >= 0 && Overflows(s) && f->all_known &&
      strip.known) {
    const hob_rect& t = f->rects[f->sel];
    const hob_rect& r = strip.rect;
    float max = s->content_w - s->view_w;
    if (t.x < r.x + kScrollMargin) {
      s->target_x -= r.x + kScrollMargin - t.x;
    } else if (t.x + t.w > r.x + r.w - kScrollMargin) {
      s->target_x += t.x + t.w - (r.x + r.w - kScrollMargin);
    }
    s->target_x = s->target_x < 0.0f ? 0.0f : (s->target_x > max ? max : s->target_x);
  }
  st->last_selection = f->sel + 1;
}

// A plain vertical wheel over a strip that overflows scrolls it sideways.
void Wheel(hob_ctx* ctx, uint32_t bar_id) {
  if (ctx->wheel_y == 0.0f || ctx->wheel_x != 0.0f) return;
  hob_scroll_state* s = Strip(ctx, bar_id);
  hob_prev_rect strip = hob_rect_of(ctx, bar_id ^ HOB_TAB_STRIP_SALT);
  hob_vec2 m = hob_mouse_pos(ctx);
  const hob_rect& r = strip.rect;
  if (!strip.known || !Overflows(s) || m.x < r.x || m.y < r.y || m.x >= r.x + r.w ||
      m.y >= r.y + r.h) {
    return;
  }
  s->target_x -= kWheelStep * ctx->wheel_y;
  ctx->wheel_y = 0.0f;
}

// The selection follows a reported move: the moved tab keeps it, tabs between shift by one.
int32_t FollowMove(int32_t sel, int32_t from, int32_t to) {
  if (from < 0 || to < 0 || sel < 0) return sel;
  if (sel == from) return to;
  if (from < to && sel > from && sel <= to) return sel - 1;
  if (to < from && sel >= to && sel < from) return sel + 1;
  return sel;
}

// The background of the nearest open node that is fully opaque, else the window's.
uint32_t OpaqueBackdrop(hob_ctx* ctx) {
  for (int32_t p = hob_open_parent(ctx); p >= 0; p = hob_node_at(ctx, p)->parent) {
    uint32_t bg = hob_node_at(ctx, p)->background;
    if ((bg >> 24) == 0xFFu) return bg;
  }
  return hob_theme_color(ctx, HOB_COL_BACKGROUND);
}

// The default style's line along the strip's bottom, under the tabs.
void PaintBaseline(hob_ctx* ctx, hob_node* n, void*) {
  const float radii[4] = {0, 0, 0, 0};
  hob_draw_rect(ctx, {n->x, n->y + n->h - 1.0f, n->w, 1.0f}, radii,
                hob_theme_color(ctx, HOB_COL_BORDER));
}

void Build(Frame* f, uint32_t bar_id) {
  hob_ctx* ctx = f->ctx;
  uint32_t strip_id = bar_id ^ HOB_TAB_STRIP_SALT;
  Strip(ctx, bar_id)->fade_color = OpaqueBackdrop(ctx);
  hob_box_desc d{};
  d.direction = HOB_DIR_ROW;
  d.width = {HOB_SIZE_GROW, 1.0f};
  d.scroll_x = 1;
  int32_t strip = hob_scroll_box(ctx, strip_id, &d, 1);
  if (!f->o.compact) {
    hob_node* s = hob_node_at(ctx, strip);
    s->render_fn = PaintBaseline;
  }
  int32_t row = hob_node_new_id(ctx, bar_id ^ HOB_TAB_ROW_SALT);
  hob_node* r = hob_node_at(ctx, row);
  r->direction = HOB_DIR_ROW;
  r->align_items = f->o.compact ? HOB_ALIGN_CENTER : HOB_ALIGN_END;
  r->gap = f->o.compact ? 2.0f : 0.0f;
  hob_push_parent(ctx, row);
  for (int32_t i = 0; i < f->count; ++i) hob_tabs::Tab(f, i);
  hob_close(ctx);
  hob_close(ctx);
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
  f.given = f.sel;
  hob_push_id(ctx, bar_name);
  if (f.count > 0) {
    f.ids = static_cast<uint32_t*>(hob_arena_alloc(ctx, sizeof(uint32_t) * f.count));
    f.rects = static_cast<hob_rect*>(hob_arena_alloc(ctx, sizeof(hob_rect) * f.count));
    f.all_known = true;
    for (int32_t i = 0; i < f.count; ++i) {
      f.ids[i] = TabId(ctx, bar_id, items[i].label, i);
      hob_prev_rect p = hob_rect_of(ctx, f.ids[i]);
      f.rects[i] = p.rect;
      // Where the tab stands in the row: the recorded rectangle includes its shift.
      f.rects[i].x -= hob_tabs::Anim(ctx, f.ids[i])->offset.position;
      f.all_known = f.all_known && p.known;
    }
    if (f.o.keyboard) Shortcuts(&f);
    FocusKeys(&f);
    if (!f.o.no_reorder) DragStep(&f, bar_id);
    ScrollIntoView(&f, bar_id);
    Wheel(ctx, bar_id);
  }
  hob_spring_damped(ctx, &f.st->lift, f.st->dragged >= 0 ? 1.0f : 0.0f, 0.13f, 0.04f);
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
