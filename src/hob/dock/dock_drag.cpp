// Dragging panels: the state machine, the drop targets (the dock's edge buttons and a group's
// compass or zones by position) and the drop that moves the panel or splits a group or the dock.
#include <math.h>
#include <string.h>

#include "hob/core/hob_internal.h"
#include "hob/dock/dock_internal.h"
#include "hob/widgets/widgets_internal.h"

namespace {

// XORed with the view's id, this gives the id that panel and divider drags write to ctx->active_id
// on every frame they run.
constexpr uint32_t kActiveSalt = 0xD4A6u;
// How far outside the strip the mouse must go before a pressed tab turns into a drag.
constexpr float kLeaveStrip = 8.0f;

// The left and top edges count as inside, the right and bottom ones do not, so a point on the
// border of two adjacent rectangles hits only one. A positive grow widens all four sides.
bool Inside(const hob_rect& r, hob_vec2 p, float grow = 0.0f) {
  return p.x >= r.x - grow && p.y >= r.y - grow && p.x < r.x + r.w + grow && p.y < r.y + r.h + grow;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Share of the dock that a panel dropped on its edge gets: enough for the minimum size, but
// between a quarter and a half. With min 200, an extent of 1000 gives 0.25 (raised from 0.2), 500
// gives 0.4 and 300 gives 0.5. An empty extent skips the division.
float EdgeShare(float min, float extent) {
  return extent <= 0.0f ? 0.25f : Clamp(min / extent, 0.25f, 0.5f);
}

// Nine is the full set: four edge buttons and a compass of five. Buttons, kinds and edge are
// parallel arrays, so all three are written before the count goes up.
void AddButton(hob_dock_overlay* o, float x, float y, float size, uint8_t kind, uint8_t edge) {
  if (o->count >= 9) return;
  o->buttons[o->count] = {roundf(x), roundf(y), size, size};
  o->kinds[o->count] = kind;
  o->edge[o->count] = edge;
  ++o->count;
}

// The only visible group reached from the root through splits with one visible child.
int32_t LoneGroup(const hob_dock_view* v) {
  // Walks down from the root and gives -1 as soon as a split shows both children, since then there
  // is more than one group on screen.
  const hob_dock* d = v->dock;
  int32_t n = d->root;
  while (n >= 0 && d->nodes[n].kind == HOB_DOCK_NODE_SPLIT) {
    bool a = d->nodes[n].first >= 0 && v->visible[d->nodes[n].first];
    bool b = d->nodes[n].second >= 0 && v->visible[d->nodes[n].second];
    if (a && b) return -1;
    // With neither child visible this takes the second, and a missing child (-1) ends the loop.
    n = a ? d->nodes[n].first : d->nodes[n].second;
  }
  return n;
}

// Uses the same EdgeShare values as Drop, so the preview shows the size the new group will get.
// Zones are 2 left, 3 right, 4 top and 5 bottom.
hob_rect EdgePreview(const hob_dock_view* v, int32_t zone) {
  const hob_rect& r = v->rect;
  float rx = EdgeShare(v->min_width, r.w), ry = EdgeShare(v->min_height, r.h);
  switch (zone) {
    case 2:
      return {r.x, r.y, r.w * rx, r.h};
    case 3:
      return {r.x + (1 - rx) * r.w, r.y, r.w * rx, r.h};
    case 4:
      return {r.x, r.y, r.w, r.h * ry};
    default:
      return {r.x, r.y + (1 - ry) * r.h, r.w, r.h * ry};
  }
}

// Works on the mouse position as fractions of the content area and picks the nearest side. At fx
// 0.1 and fy 0.5 the smallest distance is 0.1, from the left, so the zone is 2. On a corner tie
// bottom beats the sides, and the sides beat top. An empty area has no zone (0).
int32_t ZoneByPosition(hob_vec2 m, float gx, float gw, float b, float ch) {
  if (gw <= 0.0f || ch <= 0.0f) return 0;
  float fx = (m.x - gx) / gw, fy = (m.y - b) / ch;
  float mn = fminf(fminf(fx, 1 - fx), fminf(fy, 1 - fy));
  // At least 28% away from every side is the centre, which means joining the group instead of
  // splitting it.
  if (mn >= 0.28f) return 1;
  if (1 - fy <= mn) return 5;
  if (fy < fminf(fx, 1 - fx)) return 4;
  return fx > 1 - fx ? 3 : 2;
}

void StripTarget(hob_ctx* ctx, hob_dock_view* v, int32_t g, hob_vec2 m) {
  hob_dock* d = v->dock;
  hob_dock_overlay* o = v->overlay;
  const hob_rect& s = v->strip_rect[g];
  // Anywhere on the strip means joining the group; the tabs only decide the position.
  d->drop_zone = 1;
  int32_t tabs[HOB_DOCK_MAX_SLOTS];
  int32_t n = hob_dock_group_tabs(d, g, tabs, d->drag_panel);
  float line = s.x + 6.0f;
  for (int32_t i = 0; i < n; ++i) {
    hob_prev_rect t = hob_rect_of(ctx, hob_dock_tab_id(ctx, v, tabs[i]));
    // A tab without a known rectangle cannot be compared with the mouse, so it is passed over.
    if (!t.known || t.rect.w <= 0.0f) continue;
    // The left half of a tab inserts before it. For a tab at x 100 with width 80, a mouse left of
    // 140 inserts there and puts the line at 99. Past the last tab's middle, insert_before stays
    // -1 and the line goes just after that tab, here at 181.
    if (m.x < t.rect.x + t.rect.w * 0.5f) {
      d->insert_before = tabs[i];
      line = t.rect.x - 1.0f;
      break;
    }
    line = t.rect.x + t.rect.w + 1.0f;
  }
  o->line = 1;
  o->line_rect = {roundf(line) - 1.0f, s.y + 6.0f, 2.0f, fmaxf(0.0f, s.h - 10.0f)};
}

// Fills the drop target for the mouse position; returns the preview rectangle.
bool Targets(hob_ctx* ctx, hob_dock_view* v, hob_rect* preview) {
  hob_dock* d = v->dock;
  hob_dock_overlay* o = v->overlay;
  hob_vec2 m = hob_mouse_pos(ctx);
  // Cleared on every call, so Drop can only act on the target found in the same frame.
  d->drop_kind = 0, d->drop_group = -1, d->drop_zone = 0, d->insert_before = -1;
  o->highlighted = -1;
  int32_t tabs[HOB_DOCK_MAX_SLOTS];
  int32_t count = hob_dock_group_tabs(d, d->drag_group, tabs, -1);
  const hob_rect& r = v->rect;
  // When the dragged panel is alone in the only visible group, docking it at an edge would not
  // change the picture, so no edge buttons are offered.
  bool lone = count < 2 && LoneGroup(v) == d->drag_group;
  // At a width of 112 the side buttons end at 36 and begin at 76, and the middle ones span 42 to
  // 70, so they do not collide; the same holds for the height.
  if (!lone && r.w >= 112.0f && r.h >= 112.0f) {
    AddButton(o, r.x + 8, r.y + r.h / 2 - 14, 28, 2, 1);
    AddButton(o, r.x + r.w - 36, r.y + r.h / 2 - 14, 28, 3, 1);
    AddButton(o, r.x + r.w / 2 - 14, r.y + 8, 28, 4, 1);
    AddButton(o, r.x + r.w / 2 - 14, r.y + r.h - 36, 28, 5, 1);
  }
  if (!Inside(r, m)) return false;
  // Edge buttons are tested before the groups and so win over the group beneath them. Each reacts
  // 4 pixels beyond its border.
  for (int32_t i = 0; i < o->count; ++i) {
    if (!Inside(o->buttons[i], m, 4.0f)) continue;
    d->drop_kind = 2;
    d->drop_zone = o->kinds[i];
    o->highlighted = i;
    *preview = EdgePreview(v, d->drop_zone);
    return true;
  }
  int32_t g = -1;
  for (int32_t i = 0; i < HOB_DOCK_MAX_NODES && g < 0; ++i) {
    if (v->visible[i] && d->nodes[i].kind == HOB_DOCK_NODE_GROUP && Inside(v->group_rect[i], m)) {
      g = i;
    }
  }
  // A group's only panel cannot be split off from itself, so its own group is no target.
  if (g < 0 || (g == d->drag_group && count < 2)) return false;
  const hob_rect& gr = v->group_rect[g];
  const hob_rect& s = v->strip_rect[g];
  float b = s.y + s.h, ch = fmaxf(0.0f, gr.y + gr.h - b);
  // Fits three buttons and their gaps into the shorter side of the content area. A side of 100
  // gives about 22.4; below 92 the size drops under 20 and the compass is left out, leaving the
  // choice to ZoneByPosition.
  float c = (fminf(gr.w, ch) - 24.0f) / 3.4f;
  // Marks where this group's compass starts, so the loops below skip the dock's edge buttons.
  int32_t first = o->count;
  if (c >= 20.0f) {
    // The size stops at 32. Both offset cases leave a 6 pixel gap between neighbours (38 is 32 +
    // 6).
    float size = c > 32.0f ? 32.0f : c, off = c > 32.0f ? 38.0f : 6.0f + c;
    float cx = gr.x + gr.w / 2 - size / 2, cy = b + ch / 2 - size / 2;
    // Joining the group the panel is already in would do nothing, so its compass has no centre.
    if (g != d->drag_group) AddButton(o, cx, cy, size, 1, 0);
    AddButton(o, cx - off, cy, size, 2, 0);
    AddButton(o, cx + off, cy, size, 3, 0);
    AddButton(o, cx, cy - off, size, 4, 0);
    AddButton(o, cx, cy + off, size, 5, 0);
  }
  d->drop_kind = 1;
  d->drop_group = g;
  if (Inside(s, m)) {
    StripTarget(ctx, v, g, m);
  } else {
    // Growing each button by 3 pixels closes the 6 pixel gaps, so moving across the compass does
    // not flicker to another zone between two buttons.
    for (int32_t i = first; i < o->count; ++i) {
      if (Inside(o->buttons[i], m, 3.0f)) d->drop_zone = o->kinds[i];
    }
    if (d->drop_zone == 0) d->drop_zone = ZoneByPosition(m, gr.x, gr.w, b, ch);
  }
  // Zone 0 (a group without content area) and zone 1 on the panel's own group are no target.
  if (d->drop_zone == 0 || (d->drop_zone == 1 && g == d->drag_group)) {
    d->drop_kind = 0, d->drop_group = -1, d->drop_zone = 0, d->insert_before = -1;
    // StripTarget has already set the line when the mouse is over the strip of the panel's own
    // group.
    o->line = 0;
    return false;
  }
  // Matches by zone and not by mouse hit, so the button also lights up when the position or the
  // strip chose the zone.
  for (int32_t i = first; i < o->count; ++i) {
    if (o->kinds[i] == d->drop_zone) o->highlighted = i;
  }
  // Splitting a group always halves it, in line with the 0.5 share in Drop.
  switch (d->drop_zone) {
    case 1:
      *preview = gr;
      break;
    case 2:
      *preview = {gr.x, gr.y, gr.w / 2, gr.h};
      break;
    case 3:
      *preview = {gr.x + gr.w / 2, gr.y, gr.w / 2, gr.h};
      break;
    case 4:
      *preview = {gr.x, gr.y, gr.w, gr.h / 2};
      break;
    default:
      *preview = {gr.x, gr.y + gr.h / 2, gr.w, gr.h / 2};
      break;
  }
  return true;
}

// Does not reserve the node it finds. A caller that needs two passes the first as skip, or it
// would get the same one twice.
int32_t FreeNode(const hob_dock* d, int32_t skip) {
  for (int32_t i = 0; i < HOB_DOCK_MAX_NODES; ++i) {
    if (i != skip && d->nodes[i].kind == HOB_DOCK_NODE_FREE) return i;
  }
  return -1;
}

// A new group beside target (zones 2 and 4 put it first with share r).
int32_t SplitBeside(hob_dock* d, int32_t target, int32_t zone, float r) {
  int32_t split = FreeNode(d, -1);
  int32_t group = FreeNode(d, split);
  if (split < 0) return -1;
  // In an empty dock the new group becomes the root, and one free node is enough.
  if (target < 0) {
    d->nodes[split] = {HOB_DOCK_NODE_GROUP, 0, 0.5f, -1, -1, -1, -1, d->next_serial++};
    d->root = split;
    return split;
  }
  if (group < 0) return -1;
  int32_t parent = d->nodes[target].parent;
  // r is the share of the new group, while a split's ratio belongs to its first child. For zone 3
  // with r 0.25 the target stays first with 0.75.
  bool first = zone == 2 || zone == 4;
  d->nodes[split] = {HOB_DOCK_NODE_SPLIT,
                     static_cast<uint8_t>(zone >= 4),
                     first ? r : 1.0f - r,
                     first ? group : target,
                     first ? target : group,
                     parent,
                     -1,
                     d->next_serial++};
  d->nodes[group] = {HOB_DOCK_NODE_GROUP, 0, 0.5f, -1, -1, split, -1, d->next_serial++};
  // Puts the split where the target was: as the root, or in the same child place of the old
  // parent. That parent was read before the target's own link changes below.
  if (parent < 0) {
    d->root = split;
  } else if (d->nodes[parent].first == target) {
    d->nodes[parent].first = split;
  } else {
    d->nodes[parent].second = split;
  }
  d->nodes[target].parent = split;
  return group;
}

void Drop(hob_ctx* ctx, hob_dock_view* v) {
  hob_dock* d = v->dock;
  int32_t p = d->drag_panel;
  // Checked before the panel moves, while its tab is still in the old group.
  if (hob_focused_id(ctx) == hob_dock_tab_id(ctx, v, p)) d->refocus_panel = p;
  if (d->drop_kind == 1 && d->drop_zone == 1) {
    if (d->slots[p].group != d->drop_group) hob_dock_remove_panel(d, p);
    // Looked at again after the removal, so the panel only goes into a node that is still a group.
    if (d->nodes[d->drop_group].kind == HOB_DOCK_NODE_GROUP) {
      hob_dock_insert_panel(d, p, d->drop_group, d->insert_before);
      d->nodes[d->drop_group].active = p;
      d->focus_group = d->drop_group;
    }
    return;
  }
  int32_t free_nodes = 0;
  for (const hob_dock_node& n : d->nodes) free_nodes += n.kind == HOB_DOCK_NODE_FREE;
  // SplitBeside needs one node for the split and one for the group. Testing this before the
  // removal leaves the layout untouched when the node table is full.
  if (free_nodes < 2) return;
  float r = 0.5f;
  if (d->drop_kind == 2) {
    bool across = d->drop_zone == 2 || d->drop_zone == 3;
    r = across ? EdgeShare(v->min_width, v->rect.w) : EdgeShare(v->min_height, v->rect.h);
  }
  int32_t target = d->drop_group;
  hob_dock_remove_panel(d, p);
  // Read after the removal, which may have changed the root. If it is -1 by now, SplitBeside
  // starts a new tree.
  if (d->drop_kind == 2) target = d->root;
  int32_t group = SplitBeside(d, target, d->drop_zone, r);
  if (group < 0) return;
  hob_dock_insert_panel(d, p, group, -1);
  d->nodes[group].active = p;
  d->focus_group = group;
}

// A highlight rectangle jumps to its goal while hidden, else each side eases toward it.
void MoveRect(hob_ctx* ctx, hob_rect* r, const hob_rect& goal, bool jump, float k) {
  // Jumping while hidden keeps a newly shown highlight from sliding in from its previous place.
  if (jump) {
    *r = goal;
    return;
  }
  r->x = hob_widgets::Approach(ctx, r->x, goal.x, k);
  r->y = hob_widgets::Approach(ctx, r->y, goal.y, k);
  r->w = hob_widgets::Approach(ctx, r->w, goal.w, k);
  r->h = hob_widgets::Approach(ctx, r->h, goal.h, k);
}

void Dragging(hob_ctx* ctx, hob_dock_view* v) {
  hob_dock* d = v->dock;
  if (hob_key_consume_count(ctx, HOB_KEY_ESCAPE, 0) > 0) {
    // State 3 is a cancelled drag that waits for the button to come up, so the held button cannot
    // start another one.
    d->drag_state = 3;
    return;
  }
  hob_rect preview{};
  // Also runs in the frame of the release, so the drop uses the current mouse position and not
  // last frame's target.
  bool target = Targets(ctx, v, &preview);
  if (hob_mouse_down(ctx, HOB_MOUSE_LEFT)) {
    hob_set_cursor(ctx, HOB_CURSOR_MOVE);
    ctx->active_id = v->id ^ kActiveSalt;
    // Without a target the rectangle stays where it was and only fades out.
    if (target) MoveRect(ctx, &d->preview_rect, preview, d->preview_alpha <= 0.01f, 0.095f);
    d->preview_alpha = hob_widgets::Approach(ctx, d->preview_alpha, target ? 1.0f : 0.0f, 0.065f);
    d->targets_alpha = hob_widgets::Approach(ctx, d->targets_alpha, 1.0f, 0.065f);
    v->overlay->targets_alpha = d->targets_alpha;
    v->overlay->preview_alpha = d->preview_alpha;
    v->overlay->preview = d->preview_rect;
    return;
  }
  if (target && d->slots[d->drag_panel].in_use) Drop(ctx, v);
  d->drag_state = 0;
  // Uses up the release, so code later in the frame does not take the drop for a click.
  ctx->mouse_released[HOB_MOUSE_LEFT] = 0;
  // The drop may have added, removed or moved nodes, so visibility is worked out again from the
  // root.
  memset(v->visible, 0, sizeof(v->visible));
  hob_dock_mark_visible(v, d->root);
  hob_request_redraw(ctx);
}

void StartFromTab(hob_ctx* ctx, hob_dock_view* v) {
  hob_dock* d = v->dock;
  if (d->drag_state != 0 || v->narrow || v->zoom_panel >= 0 ||
      !hob_mouse_pressed(ctx, HOB_MOUSE_LEFT)) {
    return;
  }
  uint32_t hot = hob_hovered_id(ctx);
  // Finds the visible tab under the mouse by comparing ids. The press is left in place, so the tab
  // itself can still treat it as a click.
  for (int32_t s = 0; s < HOB_DOCK_MAX_SLOTS; ++s) {
    if (!hob_dock_slot_visible(d, s) || !v->visible[d->slots[s].group]) continue;
    uint32_t id = hob_dock_tab_id(ctx, v, s);
    if (id != hot) continue;
    hob_prev_rect r = hob_rect_of(ctx, id);
    hob_vec2 m = hob_mouse_pos(ctx);
    d->drag_state = 1;
    d->drag_panel = s;
    d->drag_group = d->slots[s].group;
    // Where the tab was grabbed, relative to its top left corner.
    d->grab_offset = {m.x - r.rect.x, m.y - r.rect.y};
    return;
  }
}

void StartPicked(hob_ctx* ctx, hob_dock_view* v, int32_t group) {
  hob_dock_pick_up(ctx, v, v->dock->nodes[group].active, group);
}

}  // namespace

uint32_t hob_dock_active_id(const hob_dock_view* v) { return v->id ^ kActiveSalt; }

// Starts in state 2 at once, without the leave-the-strip test that a tab press goes through. No
// tab was grabbed, so the grab offset is a fixed 16 by 16.
void hob_dock_pick_up(hob_ctx* ctx, hob_dock_view* v, int32_t slot, int32_t group) {
  hob_dock* d = v->dock;
  d->drag_state = 2;
  d->drag_panel = slot;
  d->drag_group = group;
  d->grab_offset = {16.0f, 16.0f};
  d->drop_kind = 0;
  d->preview_alpha = d->targets_alpha = 0.0f;
  hob_request_redraw(ctx);
  ctx->active_id = v->id ^ kActiveSalt;
}

namespace {

// Among the group's ancestor splits with both children shown, the one whose divider is nearest
// to the mouse (strictly nearer wins, so the lowest wins ties).
int32_t NearestDivider(const hob_dock_view* v, int32_t group, hob_vec2 m) {
  const hob_dock* d = v->dock;
  int32_t best = -1;
  float best_dist = 0.0f;
  for (int32_t n = d->nodes[group].parent; n >= 0; n = d->nodes[n].parent) {
    const hob_dock_node& s = d->nodes[n];
    const hob_rect& r = d->node_rects[n];
    // A split without area or with a hidden child shows no divider to drag.
    if (r.w <= 0.0f || r.h <= 0.0f || !v->visible[s.first] || !v->visible[s.second]) continue;
    // The divider lies at the ratio's share of the split: at x 0, width 800 and ratio 0.25 it is
    // at 200. Distance counts only across the divider.
    float dist = s.vertical ? fabsf(r.y + r.h * s.ratio - m.y) : fabsf(r.x + r.w * s.ratio - m.x);
    if (best < 0 || dist < best_dist) best = n, best_dist = dist;
  }
  return best;
}

void ResetSplitDrag(hob_ctx* ctx, hob_dock* d) {
  // The drag goes on while the right button is held and the node is still a split, since a layout
  // change could have freed or reused it.
  if (d->split_drag >= 0 && hob_mouse_down(ctx, HOB_MOUSE_RIGHT) &&
      d->nodes[d->split_drag].kind == HOB_DOCK_NODE_SPLIT) {
    return;
  }
  if (d->split_drag >= 0) {
    // Uses up the right button's events as the drag ends, so the release does not act on what lies
    // under the mouse.
    ctx->mouse_pressed[HOB_MOUSE_RIGHT] = 0;
    ctx->mouse_released[HOB_MOUSE_RIGHT] = 0;
  }
  d->split_drag = -1;
}

void Gesture(hob_ctx* ctx, hob_dock_view* v) {
  hob_dock* d = v->dock;
  uint32_t mods = static_cast<uint32_t>(v->rearrange_mods);
  // All configured modifiers must be held, and extra ones do no harm. A setting of 0 turns the
  // gesture off.
  bool on = mods != 0 && (hob_mods(ctx) & mods) == mods && !v->narrow && v->zoom_panel < 0;
  ResetSplitDrag(ctx, d);
  if (on && d->drag_state == 0) {
    hob_vec2 m = hob_mouse_pos(ctx);
    int32_t g = -1;
    for (int32_t i = 0; i < HOB_DOCK_MAX_NODES && g < 0; ++i) {
      if (v->visible[i] && d->nodes[i].kind == HOB_DOCK_NODE_GROUP && Inside(v->group_rect[i], m)) {
        g = i;
      }
    }
    if (g >= 0) MoveRect(ctx, &d->hover_rect, v->group_rect[g], d->hover_alpha <= 0.01f, 0.095f);
    d->hover_alpha = hob_widgets::Approach(ctx, d->hover_alpha, g >= 0 ? 1.0f : 0.0f, 0.065f);
    if (g >= 0) {
      hob_set_cursor(ctx, HOB_CURSOR_MOVE);
      if (hob_mouse_pressed(ctx, HOB_MOUSE_LEFT) && d->nodes[g].active >= 0) {
        StartPicked(ctx, v, g);
        ctx->mouse_pressed[HOB_MOUSE_LEFT] = 0;
      } else if (hob_mouse_pressed(ctx, HOB_MOUSE_RIGHT)) {
        d->split_drag = NearestDivider(v, g, m);
        // Used up even when no divider was found, so a right click with the modifiers held does
        // nothing else.
        ctx->mouse_pressed[HOB_MOUSE_RIGHT] = 0;
        if (d->split_drag >= 0) ctx->active_id = v->id ^ kActiveSalt;
      }
    }
  } else {
    d->hover_alpha = hob_widgets::Approach(ctx, d->hover_alpha, 0.0f, 0.065f);
  }
  // From here on the modifiers no longer matter: a divider drag that has started follows the mouse
  // until the right button is released.
  if (d->split_drag < 0) return;
  hob_dock_node& s = d->nodes[d->split_drag];
  const hob_rect& r = d->node_rects[d->split_drag];
  if (r.w <= 0.0f || r.h <= 0.0f) return;
  hob_vec2 m = hob_mouse_pos(ctx);
  float t = s.vertical ? (m.y - r.y) / r.h : (m.x - r.x) / r.w;
  // Keeps at least 5% for each side. With the split at x 100 and width 400, a mouse at 200 gives
  // 0.25.
  s.ratio = Clamp(t, 0.05f, 0.95f);
  // Makes the panels' content nodes jump to their new rectangles, so they stay with the divider
  // instead of springing after it.
  v->layout_changed = 1;
  ctx->active_id = v->id ^ kActiveSalt;
  hob_set_cursor(ctx, s.vertical ? HOB_CURSOR_RESIZE_NS : HOB_CURSOR_RESIZE_EW);
}

}  // namespace

// Runs once per build. drag_state is 0 for idle, 1 for a pressed tab, 2 for dragging and 3 for
// cancelled. Gesture goes before StartFromTab, so with the modifiers held a press picks up the
// group's active panel instead of the tab under the mouse.
void hob_dock_drag_step(hob_ctx* ctx, hob_dock_view* v) {
  hob_dock* d = v->dock;
  v->overlay = static_cast<hob_dock_overlay*>(hob_arena_alloc(ctx, sizeof(hob_dock_overlay)));
  v->overlay->highlighted = -1;
  // The dragged panel may have been closed or hidden since the last frame; the drag then ends
  // without a drop.
  if (d->drag_state != 0 && (d->drag_panel < 0 || !hob_dock_slot_visible(d, d->drag_panel))) {
    d->drag_state = 0;
  }
  Gesture(ctx, v);
  StartFromTab(ctx, v);
  if (d->drag_state == 1) {
    if (!hob_mouse_down(ctx, HOB_MOUSE_LEFT)) {
      // Released before leaving the strip, so it was a plain click and nothing moves.
      d->drag_state = 0;
    } else if (!Inside(v->strip_rect[d->drag_group], hob_mouse_pos(ctx), kLeaveStrip)) {
      d->drag_state = 2;
      v->drag_origin_group = d->drag_group;
      d->drop_kind = 0;
      // Starting from zero also makes the preview jump to its first target.
      d->preview_alpha = d->targets_alpha = 0.0f;
    }
  }
  // Not chained to the test above, so a drag that has just begun is handled in the same frame.
  if (d->drag_state == 2) {
    Dragging(ctx, v);
  } else if (d->drag_state == 3 && !hob_mouse_down(ctx, HOB_MOUSE_LEFT)) {
    d->drag_state = 0;
  }
  hob_spring_state ghost{d->ghost_alpha, d->ghost_velocity};
  // Runs in every state, so the ghost can fade out after a drop or cancel. Position and velocity
  // are kept in the dock, because the spring state here is a local.
  d->ghost_alpha = hob_spring_damped(ctx, &ghost, d->drag_state == 2 ? 1.0f : 0.0f, 0.13f, 0.04f);
  d->ghost_velocity = ghost.velocity;
  v->overlay->hover_alpha = d->hover_alpha;
  v->overlay->hover_rect = d->hover_rect;
}
