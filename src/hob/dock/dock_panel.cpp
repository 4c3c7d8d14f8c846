// Dock panels: declaring a panel each frame, keeping its open state in step with the caller's
// flag, placing newly opened panels, and opening and closing the content.
#include <string.h>

#include "hob/core/hob_internal.h"
#include "hob/dock/dock_internal.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Returns the panel's slot, claiming the first unused one for a new id, or -1 when all are taken.
// The plain strlen copies rely on id coming from hob_dock_panel_id, which cuts it to 63 bytes.
int32_t TakeSlot(hob_dock* d, const char* id) {
  int32_t s = hob_dock_find_slot(d, id);
  if (s >= 0) return s;
  for (int32_t i = 0; i < HOB_DOCK_MAX_SLOTS; ++i) {
    hob_dock_slot& slot = d->slots[i];
    if (slot.in_use) continue;
    memset(&slot, 0, sizeof(slot));
    slot.in_use = 1;
    slot.group = -1;
    // 255 means no mark from a layout text; the 0 left by memset would close the panel at its
    // first SyncOpen.
    slot.layout_open = 255;
    memcpy(slot.name, id, strlen(id) + 1);
    memcpy(slot.title, id, strlen(id) + 1);
    return i;
  }
  return -1;
}

// Copies text cut at a character boundary so a shown title or icon never ends mid-sequence.
void CopyCut(char* out, size_t cap, const char* text) {
  const char* t = text ? text : "";
  size_t n = hob_dock_cut_utf8(t, strlen(t), cap - 1);
  memcpy(out, t, n);
  out[n] = 0;
}

// Returns whether the panel was activated (declared before, closed, now open).
bool SyncOpen(hob_ctx* ctx, hob_dock_slot* s, uint8_t* open) {
  uint8_t old = s->open;
  // A mark from a loaded layout overrides the caller's flag once. The close request is handled
  // after it, so a click on close wins over a mark that says open.
  if (s->layout_open <= 1 && open) *open = s->layout_open;
  s->layout_open = 255;
  if (s->close_requested) {
    s->close_requested = 0;
    if (open) *open = 0;
  }
  // A panel declared without a flag cannot be closed and counts as open.
  uint8_t now = open ? (*open ? 1 : 0) : 1;
  bool activated = s->declared && !old && now;
  if (now != old) hob_request_rebuild(ctx);  // the dock's layout of this frame predates it
  s->declared = 1;
  s->open = now;
  s->frame = hob_frame_index(ctx);
  return activated;
}

// Follows the first children from the root down to a group; -1 when the tree is empty.
int32_t FirstLeafGroup(const hob_dock* d) {
  int32_t n = d->root;
  while (n >= 0 && d->nodes[n].kind == HOB_DOCK_NODE_SPLIT) n = d->nodes[n].first;
  return n >= 0 && d->nodes[n].kind == HOB_DOCK_NODE_GROUP ? n : -1;
}

// A newly opened panel goes to the end of the largest visible group (the first on ties).
void Place(hob_ctx* ctx, hob_dock_view* v, int32_t slot, bool activated) {
  hob_dock* d = v->dock;
  hob_dock_slot& s = d->slots[slot];
  bool any_visible = false;
  for (uint8_t vis : v->visible) any_visible = any_visible || vis;
  hob_request_rebuild(ctx);  // the panel shows from the next frame
  // When no group is visible although the tree has one, the first call only sets placed, and the
  // next one goes on to choose a group with the rectangles known by then.
  if (!any_visible && !s.placed && FirstLeafGroup(d) >= 0) {
    s.placed = 1;  // wait a frame so the other panels' groups are known first
    return;
  }
  int32_t target = -1;
  float best = -1.0f;
  for (int32_t g = 0; g < HOB_DOCK_MAX_NODES; ++g) {
    if (!v->visible[g] || d->nodes[g].kind != HOB_DOCK_NODE_GROUP) continue;
    float area = v->group_rect[g].w * v->group_rect[g].h;
    // The strict comparison keeps the first group on equal areas. best starts at -1, so a group
    // whose area is still 0 can be chosen too.
    if (area > best) best = area, target = g;
  }
  if (target < 0) target = FirstLeafGroup(d);
  if (target < 0) {
    // The tree has no group at all, so a free node becomes the root group with a serial of its
    // own. If no node is free, the panel stays without a group.
    for (int32_t i = 0; i < HOB_DOCK_MAX_NODES && target < 0; ++i) {
      if (d->nodes[i].kind == HOB_DOCK_NODE_FREE) target = i;
    }
    if (target < 0) {
      s.placed = 1;
      return;
    }
    d->nodes[target] =
        hob_dock_node{HOB_DOCK_NODE_GROUP, 0, 0.5f, -1, -1, -1, -1, d->next_serial++};
    d->root = target;
  }
  hob_dock_insert_panel(d, slot, target, -1);
  // A panel that was closed and opens again comes to the front. One that is open at its first
  // declaration is shown only if the group has no active panel, so start-up does not change the
  // selected tab.
  if (activated || d->nodes[target].active < 0) d->nodes[target].active = slot;
  s.placed = 1;
}

// Opens, in this order, the disabled state, the panel's state scope, the body node, a clipping box
// and the id of the label. CloseContent undoes them in reverse, so a push added here needs its pop
// there.
void OpenContent(hob_ctx* ctx, hob_dock_view* v, int32_t slot, hob_state_entry* scope,
                 const char* label) {
  hob_dock_slot& s = v->dock->slots[slot];
  // The content of a panel that is closed or fading out is still built, but takes no input.
  hob_push_disabled(ctx, s.open && !v->exiting[slot] ? 0 : 1);
  scope->keep_owned = 0;
  v->saved_scope = ctx->state_scope;
  hob_state_scope_push(ctx, hob_dock_scope_id(v, s.name));
  hob_push_parent(ctx, v->body_node[slot]);
  int32_t box = hob_node_new_id(ctx, hob_dock_box_id(v, s.name));
  hob_node* n = hob_node_at(ctx, box);
  n->direction = HOB_DIR_COLUMN;
  n->flags |= HOB_NODE_CLIP;
  n->width = {HOB_SIZE_GROW, 1.0f};
  n->height = {HOB_SIZE_PERCENT, 100.0f};
  hob_push_parent(ctx, box);
  hob_push_id(ctx, label);
  v->panel_open = 1;
  v->current = slot;
}

void CloseContent(hob_ctx* ctx, hob_dock_view* v) {
  if (!v->panel_open) return;
  hob_pop_id(ctx);
  // The first close ends the box, the second the body node.
  hob_close(ctx);
  hob_close(ctx);
  hob_state_scope_pop(ctx);
  hob_pop_disabled(ctx);
  v->panel_open = 0;
  v->current = -1;
}

}  // namespace

// Returns 1 only when the content is open and the caller should fill it. On 0 there is nothing to
// close. While one panel's content is open, a further panel is refused, so panels do not nest in
// the same dock.
extern "C" int32_t hob_dock_panel(hob_ctx* ctx, const char* label, uint8_t* open,
                                  const hob_dock_panel_opts* opts) {
  hob_dock_view* v = hob_dock_view_get(ctx);
  if (!v || v->panel_open) return 0;
  char id[HOB_DOCK_NAME_MAX];
  hob_dock_panel_id(label, id);
  if (!id[0]) return 0;
  hob_dock* d = v->dock;
  int32_t slot = TakeSlot(d, id);
  if (slot < 0) return 0;
  hob_dock_slot& s = d->slots[slot];
  // Refuses a second panel with the same id in one frame. declared is tested too, because the
  // frame number of a new slot is just the zero from memset.
  if (s.declared && s.frame == hob_frame_index(ctx)) return 0;
  CopyCut(s.title, sizeof s.title, label);
  CopyCut(s.icon, sizeof s.icon, opts ? opts->icon : nullptr);
  s.modified = opts ? opts->modified : 0;
  s.closable = open ? 1 : 0;
  bool activated = SyncOpen(ctx, &s, open);
  hob_state_entry* scope = hob_state_entry_get(ctx, hob_dock_scope_id(v, s.name));
  // Set on each accepted declaration and cleared by OpenContent, so it stays set in frames where
  // the content is not built.
  scope->keep_owned = 1;
  if (s.open && s.group < 0) {
    Place(ctx, v, slot, activated);
    return 0;
  }
  if (activated && s.group >= 0 && d->nodes[s.group].active != slot) {
    d->nodes[s.group].active = slot;
    hob_request_rebuild(ctx);  // this frame's dock shows the group's panel before
  }
  if (d->generation != v->generation) {
    hob_request_rebuild(ctx);  // the content was left out of this frame
    return 0;
  }
  // Set before the early return below, so the last id is the panel's tab even when another tab of
  // the group is shown.
  ctx->last_id = v->tab_id[slot];
  // FillView sets every entry to -1, and only panels given a body this frame have one; a panel
  // behind another tab ends here.
  if (v->body_node[slot] < 0) return 0;
  OpenContent(ctx, v, slot, scope, label);
  return 1;
}

// Has a side effect: it closes the open panel's content before it returns the view.
extern "C" hob_dock_view* hob_dock_current(hob_ctx* ctx) {
  hob_dock_view* v = hob_dock_view_get(ctx);
  if (v) CloseContent(ctx, v);
  return v;
}

// Ends the dock that hob_dock_space opened, not just the last panel. The ghost is added while the
// root and its id scope are still open; then both are closed in the reverse of the order they were
// opened.
extern "C" void hob_dock_panel_end(hob_ctx* ctx) {
  hob_state_entry* e = hob_state_find(ctx, HOB_DOCK_CELL_KEY);
  hob_dock_view* v = hob_dock_view_get(ctx);
  if (!v || !e) return;
  CloseContent(ctx, v);
  hob_node* root = hob_node_at(ctx, v->root_node);
  if (root && v->overlay) {
    root->render_fn = hob_dock_overlay_paint;
    root->render_data = v->overlay;
    root->flags |= HOB_NODE_RENDER_AFTER;
  }
  hob_dock_ghost(ctx, v);
  hob_pop_id(ctx);
  hob_close(ctx);
  auto* cell = static_cast<hob_dock_cell*>(e->storage);
  // Hands the cell back to the surrounding dock's view, so panels declared after a nested dock go
  // to the outer one.
  cell->view = v->outer;
  ctx->last_id = v->id;
  ctx->last_node = v->root_node;
}

// Only looks the dock up and does not create it. Returns 0 when the dock or panel is unknown or
// the panel has no group.
extern "C" int32_t hob_dock_focus(hob_ctx* ctx, const char* name, const char* label) {
  hob_state_entry* e = hob_state_find(ctx, hob_dock_state_id(name));
  if (!e || !e->storage) return 0;
  auto* d = static_cast<hob_dock*>(e->storage);
  char id[HOB_DOCK_NAME_MAX];
  hob_dock_panel_id(label, id);
  int32_t s = d->initialised ? hob_dock_find_slot(d, id) : -1;
  if (s < 0 || d->slots[s].group < 0) return 0;
  int32_t g = d->slots[s].group;
  // Compared before the three writes, so calling this every frame with the same panel does not ask
  // for a rebuild each time.
  bool changed = d->nodes[g].active != s || d->current_panel != s || d->focus_group != g;
  d->nodes[g].active = s;
  d->current_panel = s;
  d->focus_group = g;
  if (changed) hob_request_rebuild(ctx);  // the dock may have drawn the panel shown before
  return 1;
}
