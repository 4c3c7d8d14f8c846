// One tab of the tab bar: its press and middle click, its slide and fades, its box, label, close
// button with the modified dot, and its focus ring.
#include <string.h>

#include "hob/dock/tab_bar_internal.h"
#include "hob/widgets/hob_widgets.h"
#include "hob/widgets/widgets_internal.h"

namespace hob_tabs {
namespace {

// Builds one tab per call under the row the caller has open: input first, then animation, then the
// node and its children. Tab reads the pointer through hob_behavior_ex and hands it to Press,
// which writes the selection, the press record and any close request into the shared Frame.
// ApplySlide and Offset turn the bar's drag and move records into a horizontal shift kept in
// TabAnim, which lasts between frames. Background chooses the box, and PaintTab draws later from a
// TabPaint in the frame arena.
constexpr const char* kCloseGlyph = "\xEE\x86\xB2";  // U+E1B2
constexpr float kSlidePeriod = 0.18f;

// Counts bytes up to the first "##", so "Log##2" gives 3 and a label that starts with "##" gives
// 0. The pointer must not be null; Content passes "" for a missing label.
int32_t LabelLen(const char* s) {
  const char* cut = strstr(s, "##");
  return cut ? static_cast<int32_t>(cut - s) : static_cast<int32_t>(strlen(s));
}

// Six units less than the popup radius, but at least 6: a popup radius of 14 gives 8, and 10 gives
// 6.
float SmallRadius(hob_ctx* ctx) {
  float r = ctx->theme.popup_radius - 6.0f;
  return r > 6.0f ? r : 6.0f;
}

// Painter data of a tab (frame arena).
struct TabPaint {
  uint8_t merged;  // the selected tab of the default style: open at the bottom
  float focus;     // focus ring strength
};

// Runs before the children: the selected default-style tab's box is drawn 4 units taller and
// clipped to the tab, so its bottom border disappears and it merges with the panel below.
void PaintTab(hob_ctx* ctx, hob_node* n, void* data) {
  const auto* p = static_cast<const TabPaint*>(data);
  if (p->merged) {
    hob_rect r = {n->x, n->y, n->w, n->h};
    hob_push_clip(ctx, r);
    const float radii[4] = {0, 0, 0, 0};
    hob_draw_rect_border(ctx, {r.x, r.y, r.w, r.h + 4.0f}, radii,
                         hob_theme_color(ctx, HOB_COL_SURFACE),
                         hob_theme_color(ctx, HOB_COL_BORDER), 1.0f);
    hob_pop_clip(ctx);
  }
  // Drawn after the clip is popped, so the tab's own rectangle does not cut the ring.
  if (p->focus > 0.01f) {
    hob_focus_ring_paint_data ring{p->focus};
    hob_focus_ring_paint(ctx, n, &ring);
  }
}

// The button's id is the tab's id XOR a fixed salt, so Tab and Press can work it out again and
// count the button as part of the tab. A click just reports the index in the result; no item is
// removed here.
void CloseButton(Frame* f, int32_t i, TabAnim* a, bool hovered, bool focused) {
  hob_ctx* ctx = f->ctx;
  uint32_t cid = f->ids[i] ^ HOB_TAB_CLOSE_SALT;
  hob_interaction in = hob_behavior_ex(ctx, cid, HOB_BEHAVIOR_KEEP_FOCUS);
  if (in.clicked) f->r.close_index = i;
  bool modified = f->items[i].modified != 0;
  bool selected = i == f->given;
  a->close_hover = hob_widgets::Approach(ctx, a->close_hover, in.hovered ? 1.0f : 0.0f, 0.065f);
  // A selected tab with changes keeps its dot until it is hovered or focused; without changes it
  // shows the glyph all the time.
  bool glyph_on = hovered || focused || (selected && !modified);
  a->close_glyph = hob_widgets::Approach(ctx, a->close_glyph, glyph_on ? 1.0f : 0.0f, 0.065f);
  int32_t b = hob_node_new_id(ctx, cid);
  hob_node* n = hob_node_at(ctx, b);
  n->flags |= HOB_NODE_HIT_REGION;
  n->direction = HOB_DIR_STACK;
  n->width = n->height = {HOB_SIZE_FIXED, 20.0f};
  for (float& r : n->radius) r = 6.0f;
  n->align_items = HOB_ALIGN_CENTER;
  n->justify = HOB_JUSTIFY_CENTER;
  n->background = in.held
                      ? hob_theme_color(ctx, HOB_COL_SELECTED)
                      : hob_color_alpha(hob_theme_color(ctx, HOB_COL_HOVER), 1.6f * a->close_hover);
  hob_push_parent(ctx, b);
  uint32_t glyph_color = hob_color_mix(hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY),
                                       hob_theme_color(ctx, HOB_COL_TEXT), a->close_hover);
  int32_t g = hob_icon_ex(ctx, kCloseGlyph, 14.0f, glyph_color);
  if (hob_node* gn = hob_node_at(ctx, g)) {
    gn->opacity = a->close_glyph > 0.001f ? a->close_glyph : 0.001f;
  }
  // Dot and glyph share the centred stack and cross-fade: with close_glyph at 0.25 the glyph has
  // opacity 0.25 and the dot 0.75.
  if (modified) {
    int32_t dot = hob_node_new(ctx);
    hob_node* dn = hob_node_at(ctx, dot);
    dn->width = dn->height = {HOB_SIZE_FIXED, 8.0f};
    for (float& r : dn->radius) r = 4.0f;
    dn->background = hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY);
    dn->opacity = 1.0f - a->close_glyph;
  }
  hob_close(ctx);
  if (in.hovered) {
    hob_tooltip_for(ctx, cid, f->o.keyboard && selected ? "Close  \xC2\xB7  Ctrl W" : "Close");
  }
}

// A new slide record puts the moved tab where it was let go; the others start in place. It
// applies in the frame after the move, when the caller has reordered its items: in the move's
// own frame the tab still stands at its old index.
void ApplySlide(const Frame& f, int32_t i, TabAnim* a) {
  const BarState* st = f.st;
  // The serial makes each record apply once per tab. The frame index must match exactly, so a
  // later frame does not pick the record up.
  if (a->slide_serial == st->slide_serial || hob_frame_index(f.ctx) != st->slide_until) return;
  a->offset = {f.ids[i] == st->slide_id ? st->slide_offset : 0.0f, 0.0f};
  a->slide_serial = st->slide_serial;
}

// The dragged tab follows drag_v directly, and the tabs between its old index and the target
// spring aside by its width. Dragging 1 to 3 moves tabs 2 and 3 left; dragging 3 to 1 moves tabs 1
// and 2 right.
float Offset(Frame* f, int32_t i, TabAnim* a) {
  const BarState* st = f->st;
  int32_t d = st->dragged, t = st->target;
  if (d == i) {
    // Written into the spring state, not just returned, so that after the drag the spring starts
    // from where the tab was last shown.
    a->offset = {f->drag_v - f->rects[i].x, 0.0f};
    return a->offset.position;
  }
  float shift = 0.0f;
  if (d >= 0) {
    // Compact tabs add 2 units to the distance: a dragged tab 80 wide shifts its neighbours by 82.
    float w = f->rects[d].w + (f->o.compact ? 2.0f : 0.0f);
    if (d < t && i > d && i <= t) shift = -w;
    if (t < d && i >= t && i < d) shift = w;
  }
  // Also runs with a shift of 0, which brings displaced tabs back when the target changes or the
  // drag ends.
  return hob_spring(f->ctx, &a->offset, shift, kSlidePeriod);
}

void Press(Frame* f, int32_t i, const hob_interaction& in, bool closable, bool dragging) {
  hob_ctx* ctx = f->ctx;
  uint32_t id = f->ids[i];
  uint32_t cid = id ^ HOB_TAB_CLOSE_SALT;
  if (in.pressed) {
    // Tabs built later in this frame already see the new selection, while this tab's own behaviour
    // call ran with the old one.
    if (i != f->sel) f->sel = i;
    hob_set_focus(ctx, id);
    // Tab fades the ring in only while focus_visible is set, so a mouse press takes focus without
    // showing it.
    ctx->focus_visible = 0;
    if (!f->o.no_reorder) {
      f->st->pressed = 1;
      f->st->pressed_index = i;
      f->st->press_x = hob_mouse_pos(ctx).x;
    }
  }
  // The close button has its own id, so both ids are tested; otherwise a middle click on the
  // button would be missed.
  if (closable && !dragging && hob_mouse_pressed(ctx, HOB_MOUSE_MIDDLE) &&
      (hob_hovered_id(ctx) == id || hob_hovered_id(ctx) == cid)) {
    f->r.close_index = i;
  }
}

void Background(Frame* f, int32_t i, hob_node* n, TabAnim* a, TabPaint* paint) {
  hob_ctx* ctx = f->ctx;
  bool compact = f->o.compact != 0;
  // Tested before the selection, so a selected tab being dragged gets the floating box instead of
  // merging with the panel.
  if (f->st->dragged == i) {
    n->flags |= HOB_NODE_DRAW_ON_TOP;
    n->shadow_level = 3;
    n->shadow_strength = f->st->lift.position;
    for (float& r : n->radius) r = SmallRadius(ctx);
    n->background = hob_theme_color(ctx, 3);
    n->border_color = hob_theme_color(ctx, HOB_COL_BORDER);
    n->border_width = 1.0f;
    hob_set_cursor(ctx, HOB_CURSOR_MOVE);
  } else if (i == f->given && compact) {
    n->background = hob_theme_color(ctx, 3);
    n->border_color = hob_theme_color(ctx, HOB_COL_BORDER);
    n->border_width = 1.0f;
  } else if (i == f->given) {
    paint->merged = 1;
  } else {
    n->background = hob_color_alpha(hob_theme_color(ctx, HOB_COL_HOVER), a->hover);
  }
}

// The compact style's selection bar along the bottom of the tab.
void Indicator(Frame* f, float tab_w) {
  hob_ctx* ctx = f->ctx;
  uint32_t c = f->o.indicator;
  // Zero means the theme's accent. A colour whose top byte is zero goes through hob_color_resolve,
  // and one with a nonzero top byte is used as it is.
  if (c == 0) {
    c = hob_theme_color(ctx, HOB_COL_ACCENT);
  } else if ((c >> 24) == 0) {
    c = hob_color_resolve(ctx, c);
  }
  // A tab 100 wide gets a bar of 84 inset by 8; one 12 wide gets no inset and a bar of 12.
  float inset = tab_w > 16.0f ? 8.0f : 0.0f;
  float w = tab_w > 2.0f * inset ? tab_w - 2.0f * inset : 0.0f;
  // The top at 26 plus the height of 2 ends at the bottom of the 28 unit compact tab, so this must
  // change together with the height set in Tab.
  int32_t bar = hob_place_at(ctx, 0, inset, 28.0f - 2.0f, w, 2.0f);
  hob_node* bn = hob_node_at(ctx, bar);
  for (float& r : bn->radius) r = 1.0f;
  bn->background = c;
}

void Content(Frame* f, int32_t i, TabAnim* a) {
  hob_ctx* ctx = f->ctx;
  const hob_tab_item& item = f->items[i];
  bool compact = f->o.compact != 0;
  if (item.icon && item.icon[0]) hob_icon_ex(ctx, item.icon, 14.0f, 0);
  const char* label = item.label ? item.label : "";
  const hob_theme& th = ctx->theme;
  float size = (compact ? th.caption_size + 0.5f : th.body_size) * th.text_scale;
  // An unselected label goes at most 70% of the way to the full text colour, so it stays apart
  // from the selected one under the pointer.
  uint32_t color = i == f->given
                       ? hob_theme_color(ctx, HOB_COL_TEXT)
                       : hob_color_mix(hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY),
                                       hob_theme_color(ctx, HOB_COL_TEXT), 0.7f * a->hover);
  int32_t t = hob_text(ctx, label, LabelLen(label), compact ? HOB_FONT_MEDIUM : HOB_FONT_REGULAR,
                       size, color, 0);
  hob_node* tn = hob_node_at(ctx, t);
  tn->line_height = 1.3f;
  tn->max_w = 200.0f;
}

}  // namespace

bool Closable(const Frame& f, int32_t i) {
  // The range test comes before the item is read, so an index of -1 for no tab gives false.
  return !f.o.no_close && i >= 0 && i < f.count && !f.items[i].pinned;
}

void Tab(Frame* f, int32_t i) {
  hob_ctx* ctx = f->ctx;
  uint32_t id = f->ids[i];
  bool closable = Closable(*f, i);
  hob_interaction in = hob_behavior_ex(ctx, id, i == f->sel ? HOB_BEHAVIOR_FOCUSABLE : 0);
  bool dragging = f->st->dragged >= 0;
  // Moving onto the close button changes the hovered id, so it is tested too and the tab keeps its
  // hover look. No tab hovers during a drag.
  bool hover =
      !dragging && (in.hovered || (closable && hob_hovered_id(ctx) == (id ^ HOB_TAB_CLOSE_SALT)));
  Press(f, i, in, closable, dragging);
  TabAnim* a = Anim(ctx, id);
  // Must come before Offset, which steps the spring from the position set here; the other way
  // round the moved tab would show one frame at its old offset.
  ApplySlide(*f, i, a);
  float offset = Offset(f, i, a);
  bool focused = hob_focused_id(ctx) == id;
  a->hover = hob_widgets::Approach(ctx, a->hover, hover ? 1.0f : 0.0f, 0.065f);
  a->focus =
      hob_widgets::Approach(ctx, a->focus, focused && ctx->focus_visible ? 1.0f : 0.0f, 0.075f);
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
  n->translate_x = offset;
  if (compact) {
    for (float& r : n->radius) r = 6.0f;
  }
  // PaintTab reads this after Tab has returned, so it cannot be a local variable.
  auto* paint = static_cast<TabPaint*>(hob_arena_alloc(ctx, sizeof(TabPaint)));
  paint->focus = a->focus;
  Background(f, i, n, a, paint);
  n = hob_node_at(ctx, row);
  n->render_fn = PaintTab;
  n->render_data = paint;
  if (hover && f->st->dragged != i) hob_set_cursor(ctx, HOB_CURSOR_HAND);
  hob_push_parent(ctx, row);
  Content(f, i, a);
  if (closable) CloseButton(f, i, a, hover, focused);
  if (compact && i == f->given) Indicator(f, f->rects[i].w);
  hob_close(ctx);
  const hob_tab_item& item = f->items[i];
  // Uses the tab's own hover, not the combined one, so over the close button only that button's
  // tooltip is asked for.
  if (item.tooltip && !dragging && in.hovered) hob_tooltip_for(ctx, id, item.tooltip);
}

}  // namespace hob_tabs
