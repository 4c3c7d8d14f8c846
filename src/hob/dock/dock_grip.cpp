// Moving a panel without a tab: the grip of a bare panel, whether such a panel needs its own
// close command, and the floating ghost that follows the mouse while a panel is dragged.
#include <string.h>

#include "hob/core/hob_internal.h"
#include "hob/dock/dock_internal.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// XORed into the view's id, so the ghost layer has an id of its own next to the root node, which
// uses the plain v->id, and keeps that id from frame to frame.
constexpr uint32_t kGhostSalt = 0x6057u;
constexpr int32_t kGhostOrder = 1900;
constexpr const char* kGripGlyph = "\xEE\x83\xAB";  // U+E0EB

// The panel whose content is open, shown bare in a dock that is neither narrow nor zoomed.
int32_t BarePanel(hob_ctx* ctx, hob_dock_view** out) {
  hob_dock_view* v = hob_dock_view_get(ctx);
  if (!v || !v->panel_open || v->current < 0) return -1;
  // BuildGroup fills in bare during hob_dock_space, so the answer holds only after that call. A
  // zoomed panel is a lone tab and is marked bare too when bare_single is set, hence the separate
  // test on zoom_panel.
  if (!v->bare[v->current] || v->narrow || v->zoom_panel >= 0) return -1;
  *out = v;
  return v->current;
}

// The popup radius less 6, but not below 6: a radius of 16 gives 10, and 8 gives 6 rather than 2.
float SmallRadius(hob_ctx* ctx) {
  float r = ctx->theme.popup_radius - 6.0f;
  return r > 6.0f ? r : 6.0f;
}

// Length in bytes of the shown part of a title: "Log##2" gives 3, and a title that starts with
// "##" gives 0.
int32_t TitleLen(const char* title) {
  const char* cut = strstr(title, "##");
  return cut ? static_cast<int32_t>(cut - title) : static_cast<int32_t>(strlen(title));
}

}  // namespace

// Can be 1 only between a hob_dock_panel call that returned 1 and the closing of that content,
// since BarePanel needs panel_open.
extern "C" int32_t hob_dock_panel_closable(hob_ctx* ctx) {
  hob_dock_view* v = nullptr;
  return BarePanel(ctx, &v) >= 0 ? 1 : 0;
}

extern "C" void hob_dock_grip(hob_ctx* ctx) {
  hob_dock_view* v = nullptr;
  int32_t slot = BarePanel(ctx, &v);
  if (slot < 0 || v->dock->slots[slot].group < 0) return;
  hob_dock* d = v->dock;
  uint32_t id = hob_id(ctx, "hob.dock.grip");
  hob_interaction in = hob_behavior_ex(ctx, id, HOB_BEHAVIOR_KEEP_FOCUS);
  bool lit = in.hovered || in.held;
  int32_t index = hob_node_new_id(ctx, id);
  hob_node* n = hob_node_at(ctx, index);
  n->flags |= HOB_NODE_HIT_REGION;
  n->width = {HOB_SIZE_FIXED, 14.0f};
  n->height = {HOB_SIZE_FIXED, 24.0f};
  n->align_items = HOB_ALIGN_CENTER;
  n->justify = HOB_JUSTIFY_CENTER;
  for (float& r : n->radius) r = SmallRadius(ctx);
  if (lit) {
    n->background = hob_theme_color(ctx, HOB_COL_HOVER);
    hob_set_cursor(ctx, HOB_CURSOR_MOVE);
  }
  hob_push_parent(ctx, index);
  hob_icon_ex(ctx, kGripGlyph, 12.0f,
              hob_theme_color(ctx, lit ? HOB_COL_TEXT : HOB_COL_TEXT_MUTED));
  hob_close(ctx);
  // State 2 is a drag with its ghost showing. It holds back both the tooltip and a second pick-up.
  // A pick-up also needs split_drag to be negative, so it cannot start while a divider is being
  // dragged.
  bool dragging = d->drag_state == 2;
  if (in.hovered && !dragging) hob_tooltip_for(ctx, id, "Drag to move panel");
  if (in.pressed && !dragging && d->split_drag < 0) {
    hob_dock_pick_up(ctx, v, slot, d->slots[slot].group);
  }
}

void hob_dock_ghost(hob_ctx* ctx, hob_dock_view* v) {
  hob_dock* d = v->dock;
  if (d->drag_state != 2 || d->drag_panel < 0) return;
  const hob_dock_slot& s = d->slots[d->drag_panel];
  hob_vec2 m = hob_mouse_pos(ctx);
  int32_t layer =
      hob_floating_begin(ctx, v->id ^ kGhostSalt, kGhostOrder, 0, HOB_PLACE_EXPLICIT, 0.0f);
  hob_node* n = hob_node_at(ctx, layer);
  // The offset is subtracted: with the mouse at (300, 200) and an offset of (40, 10), the ghost's
  // corner lands at (260, 190).
  n->pos_x = m.x - d->grab_offset.x;
  n->pos_y = m.y - d->grab_offset.y;
  n->direction = HOB_DIR_ROW;
  n->align_items = HOB_ALIGN_CENTER;
  n->justify = HOB_JUSTIFY_CENTER;
  n->height = {HOB_SIZE_FIXED, 32.0f};
  n->pad_left = n->pad_right = 12.0f;
  n->gap = 8.0f;
  for (float& r : n->radius) r = SmallRadius(ctx);
  n->background = hob_theme_color(ctx, 3);
  n->border_color = hob_theme_color(ctx, HOB_COL_BORDER);
  n->border_width = 1.0f;
  n->shadow_level = 3;
  n->shadow_strength = d->ghost_alpha;
  // ghost_alpha may rise above 1. The shadow takes it as it is, while the opacity uses the capped
  // value and so stops at 0.96. Below 0.001 the opacity is held at 0.00096, so it does not reach
  // 0.
  float a = d->ghost_alpha < 1.0f ? d->ghost_alpha : 1.0f;
  n->opacity = d->ghost_alpha < 0.001f ? 0.00096f : a * 0.96f;
  if (s.icon[0]) hob_icon_ex(ctx, s.icon, 14.0f, hob_theme_color(ctx, HOB_COL_TEXT));
  const hob_theme& th = ctx->theme;
  int32_t t = hob_text(ctx, s.title, TitleLen(s.title), HOB_FONT_REGULAR,
                       th.body_size * th.text_scale, hob_theme_color(ctx, HOB_COL_TEXT), 0);
  hob_node* tn = hob_node_at(ctx, t);
  tn->line_height = 1.3f;
  tn->max_w = 200.0f;
  hob_floating_end(ctx);
}
