// Navigation items with a shared sliding highlight, and option groups (segmented control,
// underlined tabs, pills) with a stretching indicator.
#include <cmath>
#include <cstring>

#include "hob/widgets/floating_internal.h"

namespace {

// press holds the row's scale as its spring position, so 1 is its resting value.
struct NavItemState {
  float hover, focus;
  hob_spring_state press;
};

// Shared by every item that names the same group. first_id is the first item submitted in the
// current frame, and target_y is measured from that item's top, so moving or scrolling the whole
// group does not disturb the highlight. y and h are the springs that chase the targets.
struct NavGroupState {
  uint64_t frame;
  uint32_t first_id;
  int32_t first_node;
  float target_y, target_h;
  uint8_t has_target, spring_init, selected_seen, empty_frames;
  hob_spring_state y, h;
};

// The indicator's two edges have separate springs, l and r, which is what lets it stretch. hover
// is indexed by option, so no group may handle more than HOB_OPTIONS_MAX options.
struct OptionGroupState {
  float left, width;
  hob_spring_state l, r;
  uint8_t initialised;
  float hover[HOB_OPTIONS_MAX];
};

struct FillPaint {
  uint32_t color;
  float radius;
};

void FillPainter(hob_ctx* ctx, hob_node* node, void* data) {
  const auto* d = static_cast<const FillPaint*>(data);
  const float radii[4] = {d->radius, d->radius, d->radius, d->radius};
  hob_draw_rect(ctx, {node->x, node->y, node->w, node->h}, radii, d->color);
}

struct IndicatorPaint {
  int32_t kind;
  uint8_t dark;
  float radius;
  uint32_t fill;
};

void IndicatorPainter(hob_ctx* ctx, hob_node* node, void* data) {
  const auto* d = static_cast<const IndicatorPaint*>(data);
  hob_rect r = {node->x, node->y, node->w, node->h};
  const float radii[4] = {d->radius, d->radius, d->radius, d->radius};
  if (d->kind == HOB_OPTION_TABS) {
    // The tab indicator's node covers the full option height, but only a two-unit bar along its
    // bottom edge is painted.
    const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    hob_draw_rect(ctx, {r.x, r.y + r.h - 2.0f, r.w, 2.0f}, one, d->fill);
    return;
  }
  if (d->kind == HOB_OPTION_SEGMENTED) {
    // The shadow is the same rectangle moved down by one, so it must be drawn before the fill that
    // covers most of it.
    hob_draw_rect(ctx, {r.x, r.y + 1.0f, r.w, r.h}, radii, d->dark ? 0x46000000u : 0x14000000u);
    hob_draw_rect_border(ctx, r, radii, d->fill, d->dark ? 0x16FFFFFFu : 0x10000000u, 0.5f);
    return;
  }
  hob_draw_rect(ctx, r, radii, d->fill);
}

uint32_t MixToken(hob_ctx* ctx, int32_t a, int32_t b, float t) {
  return hob_color_mix(hob_theme_color(ctx, a), hob_theme_color(ctx, b), t);
}

// Expects to be called once per item and frame, in submission order. The first call of a frame
// closes the books on the previous one, then records itself as the group's first item.
void NavGroupBookkeeping(hob_ctx* ctx, NavGroupState* g, uint32_t id, bool selected) {
  if (g->frame != ctx->frame) {
    if (!g->selected_seen) {
      if (g->empty_frames < 255) g->empty_frames++;
      // One frame without a selected item is tolerated. Suppose item 4 is selected and item 2 is
      // clicked: item 2 was already submitted as unselected, and if the caller updates its
      // selection at once, item 4 then comes through unselected too. Dropping the target there
      // would make the highlight jump instead of slide; two such frames in a row mean nothing is
      // selected.
      if (g->empty_frames >= 2) g->has_target = g->spring_init = 0;
    } else {
      g->empty_frames = 0;
    }
    g->frame = ctx->frame;
    g->first_id = id;
    g->first_node = -1;
    g->selected_seen = 0;
  }
  if (!selected) return;
  g->selected_seen = 1;
  // Both rectangles come from an earlier layout, so a new item has none yet and the previous
  // target stays in force until it does. With the first item at y 100 and the selected one at 172,
  // the target becomes 72.
  hob_prev_rect me = hob_rect_of(ctx, id), first = hob_rect_of(ctx, g->first_id);
  if (me.known && first.known) {
    g->target_y = me.rect.y - first.rect.y;
    g->target_h = me.rect.h;
    g->has_target = 1;
  }
}

// Acts only for the group's first item, so one highlight is made per frame. The selected item
// usually comes later in the frame, so the target used here is then the one recorded in the
// previous frame.
void NavHighlight(hob_ctx* ctx, NavGroupState* g, uint32_t id) {
  if (g->first_id != id || !g->has_target) return;
  // When a target first appears, or returns after being dropped, the springs start on it, so the
  // highlight shows up in place instead of sliding in from the top.
  if (!g->spring_init) {
    g->y = {g->target_y, 0.0f};
    g->h = {g->target_h, 0.0f};
    g->spring_init = 1;
  }
  float y = hob_spring_damped(ctx, &g->y, g->target_y, 0.16f, 0.04f);
  float h = hob_spring_damped(ctx, &g->h, g->target_h, 0.16f, 0.04f);
  hob_prev_rect first = hob_rect_of(ctx, id);
  int32_t box = hob_place_at(ctx, 0, 0.0f, y, first.known ? first.rect.w : 0.0f, h);
  auto* p = static_cast<FillPaint*>(hob_arena_alloc(ctx, sizeof(FillPaint)));
  p->color = hob_theme_color(ctx, HOB_COL_SELECTED);
  p->radius = std::fmax(6.0f, ctx->theme.popup_radius - 6.0f);
  hob_node_at(ctx, box)->render_fn = FillPainter;
  hob_node_at(ctx, box)->render_data = p;
}

}  // namespace

int32_t hob_nav_item(hob_ctx* ctx, const char* label, const hob_nav_opts* opts) {
  hob_nav_opts o = opts ? *opts : hob_nav_opts{};
  const char* group = o.group ? o.group : "#nav";
  NavGroupState* g = nullptr;
  // An empty group name opts out of the shared highlight; leaving the group null joins the default
  // one.
  if (group[0])
    g = static_cast<NavGroupState*>(hob_state(ctx, hob_id(ctx, group), sizeof(NavGroupState)));
  // The salt keeps an item's id apart from that of another widget, or a group, with the same text.
  uint32_t id = hob_id(ctx, label) ^ HOB_NAV_SALT;
  hob_interaction in = hob_behavior(ctx, id);
  auto* s = static_cast<NavItemState*>(hob_state(ctx, id, sizeof(NavItemState)));
  s->hover = hob_widgets::Approach(ctx, s->hover, in.hovered ? 1.0f : 0.0f, 0.065f);
  s->focus = hob_widgets::Approach(ctx, s->focus, in.keyboard_focused ? 1.0f : 0.0f, 0.075f);
  // A spring at exactly zero position and velocity is taken as never used and moved to the resting
  // scale of 1; otherwise a new row would grow from nothing.
  if (s->press.position == 0.0f && s->press.velocity == 0.0f) s->press.position = 1.0f;
  float scale = hob_spring_damped(ctx, &s->press, in.held ? 0.98f : 1.0f, 0.13f, 0.04f);
  if (g) {
    // Bookkeeping must come first because it sets the first_id that NavHighlight tests. Both run
    // before the row node is created, so the highlight precedes the rows among its siblings.
    NavGroupBookkeeping(ctx, g, id, o.selected != 0);
    NavHighlight(ctx, g, id);
  }
  const hob_theme& th = ctx->theme;
  int32_t row = hob_node_new_id(ctx, id);
  hob_node* n = hob_node_at(ctx, row);
  n->direction = HOB_DIR_ROW;
  n->align_items = HOB_ALIGN_CENTER;
  n->width = {HOB_SIZE_GROW, 1.0f};
  n->height = {HOB_SIZE_FIXED, 32.0f};
  n->pad_left = n->pad_right = 10.0f;
  n->gap = 10.0f;
  n->align_self = HOB_ALIGN_STRETCH;
  for (float& r : n->radius) r = std::fmax(6.0f, th.popup_radius - 6.0f);
  n->flags |= HOB_NODE_HIT_REGION;
  n->scale = scale;
  // A selected row sets no background of its own and leaves that area to the group's sliding
  // highlight.
  if (!o.selected)
    n->background = hob_widgets::AlphaTimes(hob_theme_color(ctx, HOB_COL_HOVER), s->hover);
  if (in.hovered) hob_set_cursor(ctx, HOB_CURSOR_HAND);
  if (s->focus > 0.01f) n->render_fn = hob_focus_outline_paint;
  hob_push_parent(ctx, row);
  uint32_t fg = o.selected ? hob_theme_color(ctx, HOB_COL_TEXT)
                           : MixToken(ctx, HOB_COL_TEXT_SECONDARY, HOB_COL_TEXT, 0.6f * s->hover);
  if (o.icon) {
    hob_icon_ex(ctx, o.icon, 16.0f,
                hob_theme_color(ctx, o.selected ? HOB_COL_TEXT : HOB_COL_TEXT_SECONDARY));
  }
  int32_t t = hob_text(ctx, label, hob_widgets::LabelLength(label),
                       o.selected ? HOB_FONT_MEDIUM : HOB_FONT_REGULAR,
                       th.body_size * th.text_scale, fg, 0);
  hob_node_at(ctx, t)->line_height = 1.3f;
  // The label takes all spare width, which pushes a badge to the right end of the row.
  hob_node_at(ctx, t)->width = {HOB_SIZE_GROW, 1.0f};
  if (o.badge) {
    int32_t b = hob_text(ctx, o.badge, -1, HOB_FONT_MEDIUM, th.small_size * th.text_scale,
                         hob_theme_color(ctx, HOB_COL_TEXT_SECONDARY), 0);
    hob_node_at(ctx, b)->line_height = 1.2f;
  }
  hob_close(ctx);
  ctx->last_id = id;
  // Only the click is reported; which item is selected remains the caller's to store and pass in
  // through opts.
  return in.clicked;
}

namespace {

struct GroupLook {
  float e;           // control height
  float label_size;  // before text_scale
  float side;        // side padding per option
  float option_h;
};

// Size 1 is small, 2 is large and anything else is regular; large changes the height but keeps the
// body text size. Segmented options are 6 lower than the control to leave room for its padding of
// 3 above and below, so a height of 32 gives options of 26.
GroupLook LookOf(hob_ctx* ctx, int32_t kind, int32_t size) {
  const hob_theme& th = ctx->theme;
  GroupLook g{};
  if (size == 1) {
    g.e = th.control_height_small;
    g.label_size = th.caption_size;
  } else {
    g.e = size == 2 ? th.control_height_large : th.control_height;
    g.label_size = th.body_size;
  }
  g.side = kind == HOB_OPTION_SEGMENTED ? 14.0f : 10.0f;
  g.option_h = kind == HOB_OPTION_SEGMENTED ? g.e - 6.0f
               : kind == HOB_OPTION_PILLS   ? g.e - 4.0f
                                            : g.e;
  return g;
}

// Rounds up to the next quarter unit, for example 41.1 to 41.25, so a measured width is never
// understated.
float Quarter(float v) { return std::ceil(v * 4.0f) / 4.0f; }

// Predicts the group's width without laying it out, so it has to mirror the paddings and gaps set
// in Option and hob_option_group. Two segmented labels measuring 40.1 and 52, with side padding 14
// and no icons, give 68.25 + 80 + 6 = 154.25.
float NaturalWidth(hob_ctx* ctx, const char* const* labels, const char* const* icons, int32_t n,
                   int32_t kind, const GroupLook& g, float side) {
  float total = 0.0f;
  for (int32_t i = 0; i < n; i++) {
    const char* l = labels ? labels[i] : nullptr;
    int32_t len = hob_widgets::LabelLength(l);
    const char* icon = icons ? icons[i] : nullptr;
    if (len == 0) {
      // Options without a label are squares, so their width equals the option height that LookOf
      // assigns to these two kinds.
      total += kind == HOB_OPTION_SEGMENTED ? g.e - 6.0f : g.e - 4.0f;
      continue;
    }
    float w = Quarter(
        hob_seam_measure(ctx, HOB_FONT_MEDIUM, g.label_size * ctx->theme.text_scale, l, len).x);
    // The extra 6 is the gap Option leaves between icon and label.
    if (icon) w += Quarter(hob_seam_measure(ctx, HOB_FONT_ICONS, 16.0f, icon, -1).x) + 6.0f;
    total += w + 2.0f * side;
  }
  if (kind == HOB_OPTION_PILLS) total += 4.0f * static_cast<float>(n > 0 ? n - 1 : 0);
  if (kind == HOB_OPTION_SEGMENTED) total += 6.0f;
  return total;
}

// Arrow keys move selection and focus together, and only when an option of this group holds
// visible focus. Movement stops at either end instead of wrapping.
void Keys(hob_ctx* ctx, uint32_t gid, int32_t n, int32_t* selected) {
  for (int32_t i = 0; i < n; i++) {
    uint32_t oid = hob_widgets::HashInt(gid, i);
    if (ctx->focused_id != oid || !ctx->focus_visible) continue;
    int32_t next = i;
    if (hob_key_was_pressed(ctx, HOB_KEY_LEFT)) {
      next = i > 0 ? i - 1 : 0;
    } else if (hob_key_was_pressed(ctx, HOB_KEY_RIGHT)) {
      next = i < n - 1 ? i + 1 : n - 1;
    }
    if (next != i) {
      *selected = next;
      hob_set_focus(ctx, hob_widgets::HashInt(gid, next));
    }
    // Leaving after the focused option matters: focus has just moved, and continuing the loop
    // could let the next option react to the same key press and carry the selection further.
    return;
  }
}

// Positions the indicator from rectangles of an earlier layout, so nothing is drawn until both the
// group and the selected option have been measured.
void Indicator(hob_ctx* ctx, OptionGroupState* s, uint32_t gid, int32_t sel, int32_t kind,
               const GroupLook& g) {
  hob_prev_rect gr = hob_rect_of(ctx, gid), orr = hob_rect_of(ctx, hob_widgets::HashInt(gid, sel));
  if (!gr.known || !orr.known) return;
  // Tabs inset the bar by 10 on each side, matching the option padding, so it spans the content
  // only. With the group at x 20 and an option at x 100 that is 80 wide, left is 90 and right is
  // 150.
  float left = orr.rect.x - gr.rect.x + (kind == HOB_OPTION_TABS ? 10.0f : 0.0f);
  float right = left + orr.rect.w - (kind == HOB_OPTION_TABS ? 20.0f : 0.0f);
  // The indicator starts where its option is once the option has been measured with a width; a
  // first layout that gives the option none would otherwise make it grow in at start-up.
  if (!s->initialised) {
    s->l = {left, 0.0f};
    s->r = {right, 0.0f};
    s->initialised = orr.rect.w > 0.0f ? 1 : 0;
  }
  // The edge facing the direction of travel gets 0.12 and no damping argument, the other 0.18 and
  // 0.04. The edges therefore move at different rates and the indicator stretches on the way
  // before settling to the option's width.
  bool moving_left = left < s->l.position;
  float l =
      hob_spring_damped(ctx, &s->l, left, moving_left ? 0.12f : 0.18f, moving_left ? 0.0f : 0.04f);
  float r =
      hob_spring_damped(ctx, &s->r, right, moving_left ? 0.18f : 0.12f, moving_left ? 0.04f : 0.0f);
  s->left = l;
  // The edges move independently and can come close together or cross, so the width is kept at 4
  // or more.
  s->width = std::fmax(4.0f, r - l);
  // Offset and height repeat the group's padding of 3 and the option height from LookOf; a change
  // to either has to be made here as well.
  float y = kind == HOB_OPTION_SEGMENTED ? 3.0f : 0.0f;
  float h = kind == HOB_OPTION_SEGMENTED ? g.e - 6.0f : kind == HOB_OPTION_PILLS ? g.e - 4.0f : g.e;
  int32_t box = hob_place_at(ctx, 0, s->left, y, s->width, h);
  auto* p = static_cast<IndicatorPaint*>(hob_arena_alloc(ctx, sizeof(IndicatorPaint)));
  p->kind = kind;
  p->dark = ctx->theme.dark ? 1 : 0;
  float cr = ctx->theme.control_radius;
  if (kind == HOB_OPTION_TABS) {
    p->fill = hob_theme_color(ctx, HOB_COL_TEXT);
  } else if (kind == HOB_OPTION_PILLS) {
    p->fill = hob_theme_color(ctx, HOB_COL_SELECTED);
    p->radius = std::fmin(cr, h * 0.5f);
  } else {
    p->fill = ctx->theme.dark ? MixToken(ctx, HOB_COL_SURFACE_2, HOB_COL_TEXT, 0.17f)
                              : hob_theme_color(ctx, HOB_COL_SURFACE_2);
    // Inside a padding of 3, a radius smaller by 3 keeps the inner corners parallel to the outer
    // ones: a control radius of 10 becomes 7.
    p->radius = std::fmin(cr - 3.0f, h * 0.5f);
  }
  hob_node_at(ctx, box)->render_fn = IndicatorPainter;
  hob_node_at(ctx, box)->render_data = p;
}

// Takes its interaction result as an argument, because hob_option_group has to query every option
// before it knows the final selection.
void Option(hob_ctx* ctx, OptionGroupState* s, uint32_t gid, int32_t i, const char* label,
            const char* icon, bool selected, int32_t kind, const GroupLook& g, float side,
            bool fill, hob_interaction in) {
  s->hover[i] = hob_widgets::Approach(ctx, s->hover[i], in.hovered ? 1.0f : 0.0f, 0.065f);
  int32_t len = hob_widgets::LabelLength(label);
  int32_t index = hob_node_new_id(ctx, hob_widgets::HashInt(gid, i));
  hob_node* n = hob_node_at(ctx, index);
  n->direction = HOB_DIR_ROW;
  n->align_items = HOB_ALIGN_CENTER;
  n->justify = HOB_JUSTIFY_CENTER;
  n->height = {HOB_SIZE_FIXED, g.option_h};
  n->gap = 6.0f;
  if (len == 0) {
    n->width = {HOB_SIZE_FIXED, g.option_h};
  } else {
    n->pad_left = n->pad_right = side;
    // Filling applies to labelled options only; icon-only ones stay square even in a group that
    // fills its parent.
    if (fill) n->width = {HOB_SIZE_GROW, 1.0f};
  }
  float cr = ctx->theme.control_radius;
  float radius = kind == HOB_OPTION_SEGMENTED ? std::fmin(cr - 3.0f, g.option_h * 0.5f)
                                              : std::fmin(cr, g.option_h * 0.5f);
  for (float& r : n->radius) r = radius;
  // Only unselected pills tint on hover, since a selected pill already has the indicator behind
  // it. The other kinds show hover through the text colour alone.
  if (kind == HOB_OPTION_PILLS && !selected) {
    n->background = hob_widgets::AlphaTimes(hob_theme_color(ctx, HOB_COL_HOVER), s->hover[i]);
  }
  n->flags |= HOB_NODE_HIT_REGION;
  if (in.keyboard_focused) n->render_fn = hob_focus_outline_paint;
  if (in.hovered) hob_set_cursor(ctx, HOB_CURSOR_HAND);
  uint32_t fg = selected ? hob_theme_color(ctx, HOB_COL_TEXT)
                         : MixToken(ctx, HOB_COL_TEXT_SECONDARY, HOB_COL_TEXT, 0.7f * s->hover[i]);
  hob_push_parent(ctx, index);
  if (icon) hob_icon_ex(ctx, icon, 16.0f, fg);
  if (len > 0) {
    int32_t t =
        hob_text(ctx, label, len, HOB_FONT_MEDIUM, g.label_size * ctx->theme.text_scale, fg, 0);
    hob_node_at(ctx, t)->line_height = 1.3f;
  }
  hob_close(ctx);
}

}  // namespace

// Works in two passes: input for all options first, then layout. Clicks and keys are thus settled
// before anything is drawn, and the indicator and option colours agree on the same selection
// within the frame.
int32_t hob_option_group(hob_ctx* ctx, const char* name, const char* const* labels,
                         const char* const* icons, int32_t count, int32_t* selected, int32_t kind,
                         int32_t size, int32_t fill) {
  // Options beyond the maximum are dropped, because ins and the stored hover array have exactly
  // that many slots.
  int32_t n = count < HOB_OPTIONS_MAX ? count : HOB_OPTIONS_MAX;
  if (n <= 0 || !selected) return 0;
  uint32_t gid = hob_id(ctx, name);
  int32_t old = *selected;
  hob_interaction ins[HOB_OPTIONS_MAX];
  for (int32_t i = 0; i < n; i++) {
    ins[i] = hob_behavior(ctx, hob_widgets::HashInt(gid, i));
    if (ins[i].clicked) *selected = i;
  }
  Keys(ctx, gid, n, selected);
  // Clamping writes to the caller's variable and counts as a change: with three options and an
  // incoming value of 7, selected becomes 2 and the function returns 1.
  if (*selected < 0) *selected = 0;
  if (*selected >= n) *selected = n - 1;
  GroupLook g = LookOf(ctx, kind, size);
  float side = g.side;
  bool natural = !fill && kind != HOB_OPTION_TABS;
  float natural_w = natural ? NaturalWidth(ctx, labels, icons, n, kind, g, side) : 0.0f;
  hob_prev_rect gr = hob_rect_of(ctx, gid);
  // If the group was last laid out narrower than its natural width, side padding drops to 8 to
  // leave more room for the labels. The half unit of slack ignores small rounding differences, and
  // an unmeasured group starts with full padding.
  if (natural && gr.known && gr.rect.w < natural_w - 0.5f) side = 8.0f;
  auto* s = static_cast<OptionGroupState*>(hob_state(ctx, gid, sizeof(OptionGroupState)));
  int32_t index = hob_node_new_id(ctx, gid);
  hob_node* node = hob_node_at(ctx, index);
  node->direction = HOB_DIR_ROW;
  node->align_items = HOB_ALIGN_CENTER;
  if (kind == HOB_OPTION_SEGMENTED) {
    node->pad_top = node->pad_right = node->pad_bottom = node->pad_left = 3.0f;
    for (float& r : node->radius) r = std::fmin(ctx->theme.control_radius, g.e * 0.5f);
    node->background = hob_widgets::AlphaTimes(hob_theme_color(ctx, HOB_COL_TEXT), 0.06f);
  } else {
    node->gap = 4.0f;
  }
  if (fill) node->width = {HOB_SIZE_GROW, 1.0f};
  hob_push_parent(ctx, index);
  // Added before the options so that it comes ahead of them among the group's children.
  Indicator(ctx, s, gid, *selected, kind, g);
  for (int32_t i = 0; i < n; i++) {
    Option(ctx, s, gid, i, labels ? labels[i] : nullptr, icons ? icons[i] : nullptr, i == *selected,
           kind, g, side, fill != 0, ins[i]);
  }
  hob_close(ctx);
  ctx->last_id = gid;
  return old != *selected;
}

int32_t hob_segmented(hob_ctx* ctx, const char* name, const char* const* labels, int32_t count,
                      int32_t* selected, const hob_segmented_opts* opts) {
  if (count <= 0) return 0;
  hob_segmented_opts o = opts ? *opts : hob_segmented_opts{};
  return hob_option_group(ctx, name, labels, o.icons, count, selected, HOB_OPTION_SEGMENTED, o.size,
                          o.fill);
}

int32_t hob_choice_tabs(hob_ctx* ctx, const char* name, const char* const* labels, int32_t count,
                        int32_t* selected, const hob_choice_opts* opts) {
  hob_choice_opts o = opts ? *opts : hob_choice_opts{};
  int32_t kind = o.style == 1 ? HOB_OPTION_PILLS : HOB_OPTION_TABS;
  // Fixed pills share the available width, so they need no scrolling strip and go straight to the
  // option group.
  if (o.style == 1 && o.fixed) {
    if (count <= 0) return 0;
    return hob_option_group(ctx, name, labels, o.icons, count, selected, kind, 0, 1);
  }
  uint32_t id = hob_id(ctx, name);
  // The strip needs an id of its own, since hob_option_group uses the plain name id for its node
  // and state.
  uint32_t strip = id ^ 0x7AB5u;
  hob_box_desc d{};
  d.scroll_x = 1;
  if (o.style == 0) d.width = {HOB_SIZE_GROW, 1.0f};
  int32_t node = hob_scroll_box(ctx, strip, &d, 1);
  hob_node* sn = hob_node_at(ctx, node);
  if (o.style == 0) {
    sn->border_color = hob_theme_color(ctx, HOB_COL_BORDER);
    sn->align_self = HOB_ALIGN_STRETCH;
  }
  int32_t changed = 0;
  // With nothing to show, the strip is still created and closed, so the parent stack stays
  // balanced.
  if (count > 0 && selected) {
    changed = hob_option_group(ctx, name, labels, o.icons, count, selected, kind, 0, o.fixed);
    // Stores the selection plus one, so a zero entry means nothing has been remembered yet and is
    // not mistaken for option 0.
    auto* remembered = static_cast<int32_t*>(hob_state(ctx, id ^ 0x7AB4u, sizeof(int32_t)));
    auto* sc = static_cast<hob_scroll_state*>(hob_state(ctx, strip, sizeof(hob_scroll_state)));
    // Scrolls only when the selection has changed and the content overflows; otherwise the strip
    // would keep pulling back while the user scrolls it by hand.
    if (*remembered != *selected + 1 && sc->content_w > sc->view_w + 0.5f) {
      hob_prev_rect sr = hob_rect_of(ctx, strip),
                    orr = hob_rect_of(ctx, hob_widgets::HashInt(id, *selected));
      if (sr.known && orr.known) {
        if (orr.rect.x < sr.rect.x) {
          // Moves just far enough to reveal the option plus a margin of 24. A strip starting at
          // 100 with an option at 80 scrolls back by 44, but never below zero.
          sc->target_x = std::fmax(0.0f, sc->target_x - (sr.rect.x - orr.rect.x + 24.0f));
        } else if (orr.rect.x + orr.rect.w > sr.rect.x + sr.rect.w) {
          // The same margin on the other side: an option ending at 430 in a strip ending at 400
          // moves the target forward by 54.
          sc->target_x += orr.rect.x + orr.rect.w - (sr.rect.x + sr.rect.w) + 24.0f;
        }
      }
    }
    *remembered = *selected + 1;
  }
  hob_close(ctx);
  return changed;
}
