// The dock space: builds the tree of splits and tab groups each frame from the dock's state.
#include <stdio.h>
#include <string.h>

#include "hob/core/hob_internal.h"
#include "hob/dock/dock_internal.h"
#include "hob/dock/hob_tab_bar.h"
#include "hob/widgets/hob_widgets.h"

namespace {

constexpr float kDefaultMinWidth = 120.0f;
constexpr float kDefaultMinHeight = 96.0f;
constexpr uint32_t kNarrowSalt = 0xC0A7u;

uint32_t IdFinish(uint32_t h) { return hob_id_finish(h); }

uint32_t GroupId(const hob_dock_view* v, int32_t node) { return hob_dock_group_id(v, node); }

}  // namespace

// Hashes the node's serial, not its index, so a node entry used again for another group gets a
// different id. The seed of the dock's id scope keeps groups of different docks apart.
uint32_t hob_dock_group_id(const hob_dock_view* v, int32_t node) {
  uint32_t serial = v->dock->nodes[node].serial;
  uint8_t b[4] = {static_cast<uint8_t>(serial), static_cast<uint8_t>(serial >> 8),
                  static_cast<uint8_t>(serial >> 16), static_cast<uint8_t>(serial >> 24)};
  return IdFinish(hob_fnv1a(v->seed ^ 0x811C836Au, b, 4));
}

// Must build the same id as BuildTabs: the title inside a scope named after the group's serial,
// such as "t7". It therefore has to be called inside the dock's id scope.
uint32_t hob_dock_tab_id(hob_ctx* ctx, const hob_dock_view* v, int32_t slot) {
  const hob_dock* d = v->dock;
  int32_t g = d->slots[slot].group;
  char bar[16];
  snprintf(bar, sizeof bar, "t%u", g >= 0 ? d->nodes[g].serial : 0u);
  hob_push_id(ctx, bar);
  uint32_t id = hob_id(ctx, d->slots[slot].title);
  hob_pop_id(ctx);
  return id;
}

namespace {

// The tab strip of a group: the tab bar's strip when it was laid out, else the group's top.
hob_rect StripRect(hob_ctx* ctx, const hob_dock_view* v, int32_t g) {
  char bar[16];
  snprintf(bar, sizeof bar, "t%u", v->dock->nodes[g].serial);
  hob_prev_rect p = hob_rect_of(ctx, hob_id(ctx, bar) ^ HOB_TAB_STRIP_SALT);
  if (p.known && p.rect.h > 0.0f) return p.rect;
  const hob_rect& r = v->group_rect[g];
  // Uses the full height for a group lower than 32, so the strip does not reach below the group.
  return {r.x, r.y, r.w, r.h < 32.0f ? r.h : 32.0f};
}

// Mouse presses and keyboard focus inside a group make it the focused group.
void TrackFocusGroup(hob_ctx* ctx, hob_dock_view* v) {
  hob_dock* d = v->dock;
  hob_vec2 m = hob_mouse_pos(ctx);
  bool pressed = hob_mouse_pressed(ctx, HOB_MOUSE_LEFT);
  hob_prev_rect focus = hob_rect_of(ctx, hob_focused_id(ctx));
  for (int32_t g = 0; g < HOB_DOCK_MAX_NODES; ++g) {
    if (!v->visible[g] || d->nodes[g].kind != HOB_DOCK_NODE_GROUP) continue;
    const hob_rect& r = v->group_rect[g];
    auto inside = [&](float x, float y) {
      // Left and top edges count as inside, right and bottom ones do not, so a point on the border
      // of two touching groups belongs to one of them.
      return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h;
    };
    if (pressed && inside(m.x, m.y)) d->focus_group = g;
    // Keyboard focus is judged by the centre of the focused widget's rectangle. In a frame with a
    // press only the mouse counts, as the focused widget may still be in the group being left.
    if (!pressed && hob_focused_id(ctx) && focus.known &&
        inside(focus.rect.x + focus.rect.w * 0.5f, focus.rect.y + focus.rect.h * 0.5f)) {
      d->focus_group = g;
    }
  }
}

void FindZoom(hob_dock_view* v, const char* zoom) {
  if (!zoom) return;
  char id[HOB_DOCK_NAME_MAX];
  hob_dock_panel_id(zoom, id);
  int32_t s = hob_dock_find_slot(v->dock, id);
  // A name that is unknown or not visible leaves zoom_panel at -1, and the dock is shown as usual.
  if (s >= 0 && hob_dock_slot_visible(v->dock, s)) v->zoom_panel = s;
}

// Lays out one strip and applies what the user did to it: focus, selection, close and reorder. On
// entry shown_index is the selected tab, on return the selection after input, kept within 0 to n -
// 1. The narrow layout passes group -1, as its strip mixes panels of several groups.
void BuildTabs(hob_ctx* ctx, hob_dock_view* v, int32_t group, const int32_t* tabs, int32_t n,
               int32_t* shown_index, const char* bar_name, bool narrow) {
  hob_dock* d = v->dock;
  bool zoomed = v->zoom_panel >= 0;
  auto* items = static_cast<hob_tab_item*>(hob_arena_alloc(ctx, sizeof(hob_tab_item) * n));
  bool any_closable = false;
  for (int32_t i = 0; i < n; ++i) {
    const hob_dock_slot& s = d->slots[tabs[i]];
    items[i].label = s.title;
    items[i].icon = s.icon[0] ? s.icon : nullptr;
    items[i].modified = s.modified;
    items[i].pinned = s.closable ? 0 : 1;
    any_closable = any_closable || s.closable;
  }
  hob_push_id(ctx, bar_name);
  for (int32_t i = 0; i < n; ++i) {
    // The ids are formed in a scope with the bar's name, so they agree with hob_dock_tab_id. They
    // are needed before the bar is built, because the refocus below uses them.
    v->tab_id[tabs[i]] = hob_id(ctx, d->slots[tabs[i]].title);
    v->laid_out[tabs[i]] = 1;
  }
  hob_pop_id(ctx);
  for (int32_t i = 0; i < n; ++i) {
    // A request for focus is used once: the tab gets the keyboard focus and the request is
    // cleared.
    if (d->refocus_panel == tabs[i]) {
      ctx->focused_id = v->tab_id[tabs[i]];
      d->refocus_panel = -1;
    }
  }
  hob_tab_bar_opts o{};
  o.keyboard = v->keyboard && !zoomed && (narrow || d->focus_group == group);
  o.no_close = !any_closable || zoomed;
  o.no_reorder = zoomed || narrow;
  int32_t sel = *shown_index;
  // drag_origin_group is -1 when no drag left a strip, and group is -1 in the narrow layout; the
  // test on group keeps these two from matching.
  if (group >= 0 && group == v->drag_origin_group) {
    // The drag left this strip: the bar must not keep reordering with the held button.
    uint8_t held = ctx->mouse_down[HOB_MOUSE_LEFT];
    ctx->mouse_down[HOB_MOUSE_LEFT] = 0;
    (void)hob_tab_bar(nullptr, ctx, bar_name, items, n, &sel, &o);
    // The button state is put back at once, since code that runs later in the frame still reads
    // it.
    ctx->mouse_down[HOB_MOUSE_LEFT] = held;
    return;
  }
  hob_tab_bar_result r = hob_tab_bar(nullptr, ctx, bar_name, items, n, &sel, &o);
  if (r.close_index >= 0 && d->slots[tabs[r.close_index]].closable) {
    // Only notes the wish. SyncOpen clears the caller's flag the next time the panel is declared.
    d->slots[tabs[r.close_index]].close_requested = 1;
  }
  // Turns the bar's move into "insert before this slot". With tabs A B C, moving 2 to 0 inserts C
  // before A, and moving 0 to 1 inserts A before C, which gives B A C.
  if (!narrow && r.move_from >= 0 && r.move_to >= 0 && r.move_from != r.move_to) {
    int32_t before = -1;
    if (r.move_to < r.move_from) {
      before = tabs[r.move_to];
    } else if (r.move_to + 1 < n) {
      before = tabs[r.move_to + 1];
    } else {
      // Moved to the end of the visible tabs. The group may also hold hidden panels with higher
      // orders, so the nearest of those is looked up and the tab goes before it, right behind the
      // last visible one; with none, before stays -1.
      int32_t last_order = d->slots[tabs[r.move_to]].order;
      for (int32_t i = 0; i < HOB_DOCK_MAX_SLOTS; ++i) {
        const hob_dock_slot& s = d->slots[i];
        if (!s.in_use || s.group != group || i == tabs[r.move_from] || s.order <= last_order) {
          continue;
        }
        if (before < 0 || s.order < d->slots[before].order) before = i;
      }
    }
    hob_dock_insert_panel(d, tabs[r.move_from], group, before);
  }
  *shown_index = sel < 0 ? 0 : (sel >= n ? n - 1 : sel);
}

void BuildGroup(hob_ctx* ctx, hob_dock_view* v, int32_t group) {
  hob_dock* d = v->dock;
  int32_t tabs[HOB_DOCK_MAX_SLOTS];
  int32_t n = 0;
  // A zoomed panel stands in for the whole group, and the group's own active panel is then left
  // unchanged, so it is back when the zoom ends.
  if (v->zoom_panel >= 0) {
    tabs[n++] = v->zoom_panel;
  } else {
    n = hob_dock_group_tabs(d, group, tabs, -1);
  }
  int32_t shown = 0;
  if (v->zoom_panel < 0) {
    for (int32_t i = 0; i < n; ++i) {
      if (tabs[i] == d->nodes[group].active) shown = i;
    }
    // If the active panel is not among the visible tabs, shown is still 0 and the first tab
    // becomes active.
    if (n > 0) d->nodes[group].active = tabs[shown];
  }
  // The group node only holds the place; the strip and the body spring to it.
  int32_t g = hob_node_new_id(ctx, GroupId(v, group));
  hob_node* gn = hob_node_at(ctx, g);
  gn->direction = HOB_DIR_COLUMN;
  gn->width = gn->height = {HOB_SIZE_GROW, 1.0f};
  if (n == 0) return;
  int32_t first = v->zoom_panel >= 0 ? v->zoom_panel : d->nodes[group].active;
  // The content node has to be opened before the strip, when the selection is not final yet. A
  // click in the strip can change it, so hob_dock_body_node gets the panel chosen afterwards.
  int32_t content = hob_dock_content_node(ctx, v, g, first, 1);
  char bar[16];
  snprintf(bar, sizeof bar, "t%u", d->nodes[group].serial);
  // A lone panel gets no strip, but its tab id is still computed, as hob_dock_panel reports it as
  // the last id.
  if (v->bare_single && n == 1) {
    v->bare[tabs[0]] = 1;
    v->laid_out[tabs[0]] = 1;
    hob_push_id(ctx, bar);
    v->tab_id[tabs[0]] = hob_id(ctx, d->slots[tabs[0]].title);
    hob_pop_id(ctx);
    if (v->zoom_panel < 0) d->nodes[group].active = tabs[0];
  } else {
    BuildTabs(ctx, v, group, tabs, n, &shown, bar, false);
    if (v->zoom_panel < 0) {
      // BuildTabs may have reordered the panels, so the list is read again before the returned
      // index is used on it.
      n = hob_dock_group_tabs(d, group, tabs, -1);
      if (n > 0) d->nodes[group].active = tabs[shown < n ? shown : n - 1];
    }
  }
  int32_t s = v->zoom_panel >= 0 ? v->zoom_panel : d->nodes[group].active;
  v->shown[group] = s;
  if (s >= 0) hob_dock_body_node(ctx, v, content, s);
  hob_close(ctx);
}

void BuildNode(hob_ctx* ctx, hob_dock_view* v, int32_t node);

void BuildSplit(hob_ctx* ctx, hob_dock_view* v, int32_t node) {
  hob_dock* d = v->dock;
  hob_dock_node& n = d->nodes[node];
  char name[16];
  snprintf(name, sizeof name, "s%u", n.serial);
  hob_prev_rect pr = hob_rect_of(ctx, hob_id(ctx, name));
  // The size comes from the last layout. In a split's first frame it is unknown, and the limits
  // stay at 0.02 and 0.98.
  d->node_rects[node] = pr.known ? pr.rect : hob_rect{};
  float len = n.vertical ? d->node_rects[node].h : d->node_rects[node].w;
  float a = hob_dock_min_extent(v, n.first, n.vertical);
  float b = hob_dock_min_extent(v, n.second, n.vertical);
  float lo = 0.02f, hi = 0.98f;
  if (len > 2.0f) {
    // When both minimum sizes do not fit, they shrink by the same factor: with a length of 301 and
    // two minimums of 200, k is 300 / 400 = 0.75 and each side gets 150.
    if (a + b > len - 1.0f) {
      float k = (len - 1.0f) / (a + b);
      a *= k;
      b *= k;
    }
    // The minimums as shares of the length: at 1000 with 120 on each side, the ratio may run from
    // 0.12 to 0.88.
    lo = a / len;
    hi = 1.0f - b / len;
    if (lo > hi) lo = hi = 0.5f;
  }
  float r = n.ratio < lo ? lo : (n.ratio > hi ? hi : n.ratio);
  float before = r;
  hob_split_opts o{};
  o.vertical = n.vertical;
  o.min1 = a > 1.0f ? a : 1.0f;
  o.min2 = b > 1.0f ? b : 1.0f;
  hob_split_begin(ctx, name, &r, &o);
  // Compared with the limited ratio, not the stored one. So only a change made by the splitter is
  // stored, and a window that is small for a while does not overwrite the user's ratio.
  if (r != before) {
    float l2 = lo > 0.01f ? lo : 0.01f, h2 = hi < 0.99f ? hi : 0.99f;
    n.ratio = r < l2 ? l2 : (r > h2 ? h2 : r);
    v->layout_changed = 1;
  }
  int32_t first = d->nodes[node].first, second = d->nodes[node].second;
  BuildNode(ctx, v, first);
  hob_split_next(ctx);
  BuildNode(ctx, v, second);
  hob_split_end(ctx);
}

void BuildNode(hob_ctx* ctx, hob_dock_view* v, int32_t node) {
  hob_dock* d = v->dock;
  // A split with one visible side takes no space of its own: the loop steps down to that side,
  // which fills the whole area. Only a split with two visible sides gets a divider.
  while (node >= 0 && d->nodes[node].kind == HOB_DOCK_NODE_SPLIT) {
    bool a = d->nodes[node].first >= 0 && v->visible[d->nodes[node].first];
    bool b = d->nodes[node].second >= 0 && v->visible[d->nodes[node].second];
    if (a && b) return BuildSplit(ctx, v, node);
    node = a ? d->nodes[node].first : d->nodes[node].second;
  }
  if (node >= 0 && d->nodes[node].kind == HOB_DOCK_NODE_GROUP) BuildGroup(ctx, v, node);
}

// Puts the visible panels of all groups into one strip. The tab shown is the current panel if it
// is in the list, else the active one of the focused group, else the first.
void BuildNarrow(hob_ctx* ctx, hob_dock_view* v) {
  hob_dock* d = v->dock;
  int32_t tabs[HOB_DOCK_MAX_SLOTS];
  int32_t n = 0;
  hob_dock_all_tabs(v, d->root, tabs, &n);
  if (n == 0) return;
  int32_t shown = -1;
  for (int32_t i = 0; i < n && shown < 0; ++i) {
    if (tabs[i] == d->current_panel) shown = i;
  }
  for (int32_t i = 0; i < n && shown < 0 && d->focus_group >= 0; ++i) {
    if (tabs[i] == d->nodes[d->focus_group].active) shown = i;
  }
  if (shown < 0) shown = 0;
  int32_t box = hob_node_new_id(ctx, v->id ^ kNarrowSalt);
  hob_node* bn = hob_node_at(ctx, box);
  bn->direction = HOB_DIR_COLUMN;
  bn->width = bn->height = {HOB_SIZE_GROW, 1.0f};
  int32_t content = hob_dock_content_node(ctx, v, box, tabs[shown], 1);
  char bar[16];
  // Uses a constant in place of a group serial, so this strip keeps its id whichever groups the
  // tabs come from.
  snprintf(bar, sizeof bar, "t%u", kNarrowSalt);
  BuildTabs(ctx, v, -1, tabs, n, &shown, bar, true);
  int32_t s = tabs[shown];
  d->current_panel = s;
  int32_t g = d->slots[s].group;
  // The choice is written back to the panel's own group, so that group shows the same panel once
  // the dock is wide again.
  d->nodes[g].active = s;
  d->focus_group = g;
  v->shown[g] = s;
  hob_dock_body_node(ctx, v, content, s);
  hob_close(ctx);
}

void FillView(hob_ctx* ctx, hob_dock_view* v, hob_dock* d, const char* name,
              const hob_dock_opts& o) {
  v->dock = d;
  // Copied so that hob_dock_panel can tell when a layout was applied after this view was made.
  v->generation = d->generation;
  v->frame = hob_frame_index(ctx);
  v->id = hob_id(ctx, name);
  v->min_width = o.min_width > 0.0f ? o.min_width : kDefaultMinWidth;
  v->min_height = o.min_height > 0.0f ? o.min_height : kDefaultMinHeight;
  v->keyboard = o.keyboard;
  v->bare_single = o.bare_single;
  v->rearrange_mods = o.rearrange_mods;
  v->zoom_panel = v->current = v->drag_origin_group = -1;
  // A resized window marks the layout as changed, just as a moved divider does.
  if (ctx->viewport_w != d->last_viewport[0] || ctx->viewport_h != d->last_viewport[1]) {
    v->layout_changed = 1;
  }
  d->last_viewport[0] = ctx->viewport_w;
  d->last_viewport[1] = ctx->viewport_h;
  // -1 means "not built this frame" in these three arrays. A zero would name slot or node 0.
  for (int32_t& s : v->shown) s = -1;
  for (int32_t& b : v->body_node) b = -1;
  for (int32_t& c : v->content_node) c = -1;
}

}  // namespace

// Opens the dock and leaves its id scope and root node open for the panels that follow;
// hob_dock_panel_end closes both. Rectangles come from the last layout, so sizes and visibility
// are settled before any node is made.
extern "C" hob_dock_cell* hob_dock_space(hob_ctx* ctx, const char* name,
                                         const hob_dock_opts* opts) {
  const char* dock_name = name ? name : "dock";
  hob_dock_opts o{};
  if (opts) o = *opts;
  auto* cell =
      static_cast<hob_dock_cell*>(hob_state(ctx, HOB_DOCK_CELL_KEY, sizeof(hob_dock_cell)));
  auto* v = static_cast<hob_dock_view*>(hob_arena_alloc(ctx, sizeof(hob_dock_view)));
  uint8_t fresh = 0;
  hob_dock* d = hob_dock_get_ex(ctx, name, &fresh);
  // The default layout applies only when this call created the state, so it does not undo the
  // user's changes. It comes before FillView, which copies the generation that applying raises.
  if (fresh && o.default_layout) (void)hob_dock_apply_layout(ctx, d, o.default_layout);
  FillView(ctx, v, d, dock_name, o);
  // A cell already used in this frame means this dock lies inside another one. That view is kept
  // and restored by hob_dock_panel_end; a view from an earlier frame is ignored.
  v->outer = cell->frame == v->frame ? cell->view : nullptr;
  hob_push_id(ctx, dock_name);
  // Taken after the push, so it is the dock's own scope. GroupId needs it from here on.
  v->seed = ctx->id_depth > 0 ? ctx->id_stack[ctx->id_depth - 1] : 0;
  hob_prev_rect self = hob_rect_of(ctx, v->id);
  FindZoom(v, o.zoom);
  // Room for two panels of minimum width plus 180: with the default of 120 the dock is narrow
  // below 420. Before its size is known it counts as wide.
  v->narrow = self.known && 2.0f * v->min_width + 180.0f > self.rect.w;
  // Neither the narrow nor the zoomed layout shows the split tree, so a running drag is dropped.
  if (v->narrow || v->zoom_panel >= 0) d->drag_state = 0;
  hob_dock_mark_visible(v, d->root);
  for (int32_t g = 0; g < HOB_DOCK_MAX_NODES; ++g) {
    if (!v->visible[g] || d->nodes[g].kind != HOB_DOCK_NODE_GROUP) continue;
    hob_prev_rect r = hob_rect_of(ctx, GroupId(v, g));
    v->group_rect[g] = r.known ? r.rect : hob_rect{};
    v->strip_rect[g] = StripRect(ctx, v, g);
  }
  if (v->zoom_panel < 0) TrackFocusGroup(ctx, v);
  v->rect = self.known ? self.rect : hob_rect{};
  // Comes after the group and strip rectangles are filled in and before the strips are built,
  // because BuildTabs reads drag_origin_group.
  hob_dock_drag_step(ctx, v);
  int32_t root = hob_node_new_id(ctx, v->id);
  hob_node* rn = hob_node_at(ctx, root);
  rn->direction = HOB_DIR_COLUMN;
  rn->width = o.width.mode ? o.width : hob_size{HOB_SIZE_GROW, 1.0f};
  rn->height = o.height.mode ? o.height : hob_size{HOB_SIZE_GROW, 1.0f};
  rn->background = hob_theme_color(ctx, 4);
  rn->flags |= HOB_NODE_CLIP;
  hob_push_parent(ctx, root);
  v->root_node = root;
  // Below 16 in either direction no groups are built; the root node is still made, so the size can
  // be measured again.
  bool tiny = self.known && (self.rect.w < 16.0f || self.rect.h < 16.0f);
  if (!tiny && d->root >= 0 && v->visible[d->root]) {
    if (v->zoom_panel >= 0) {
      BuildGroup(ctx, v, d->slots[v->zoom_panel].group);
    } else if (v->narrow) {
      BuildNarrow(ctx, v);
    } else {
      BuildNode(ctx, v, d->root);
    }
  }
  hob_dock_exiting_panels(ctx, v);
  d->frame = v->frame;
  // From here on hob_dock_panel and the other calls find this view through the cell.
  cell->view = v;
  cell->frame = v->frame;
  return cell;
}
