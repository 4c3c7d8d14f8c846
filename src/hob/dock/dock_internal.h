// Helpers shared by the dock's files (not part of the toolkit's interface).
#pragma once

#include "hob/dock/hob_dock.h"

// As hob_dock_get; *fresh = 1 when this call set the state up.
hob_dock* hob_dock_get_ex(hob_ctx* ctx, const char* name, uint8_t* fresh);
// The panel id of a label (after "###", else the whole label), cut to 63 bytes at a character
// boundary, into out (64 bytes).
void hob_dock_panel_id(const char* label, char out[HOB_DOCK_NAME_MAX]);
// In use, declared, open, grouped and declared in the dock's latest frame.
bool hob_dock_slot_visible(const hob_dock* dock, int32_t slot);
uint32_t hob_dock_content_id(const hob_dock_view* v, const char* name);
uint32_t hob_dock_scope_id(const hob_dock_view* v, const char* name);
uint32_t hob_dock_box_id(const hob_dock_view* v, const char* name);
// The group's visible panels by order, leaving out exclude (-1 none); returns the count.
int32_t hob_dock_group_tabs(const hob_dock* dock, int32_t group, int32_t* out, int32_t exclude);
// Appends the visible panels of every visible group of a subtree, first before second.
void hob_dock_all_tabs(const hob_dock_view* v, int32_t node, int32_t* out, int32_t* count);
void hob_dock_mark_visible(hob_dock_view* v, int32_t node);
float hob_dock_min_extent(const hob_dock_view* v, int32_t node, uint8_t vertical);
// The dock view of this frame through the cell, or null (a stale cell is cleared).
hob_dock_view* hob_dock_view_get(hob_ctx* ctx);
// The tab id of a grouped panel (inside the dock's id scope).
uint32_t hob_dock_tab_id(hob_ctx* ctx, const hob_dock_view* v, int32_t slot);
// The group node's id.
uint32_t hob_dock_group_id(const hob_dock_view* v, int32_t node);
// Panel drag: start, state machine, targets and drop (inside hob_dock_space).
void hob_dock_drag_step(hob_ctx* ctx, hob_dock_view* v);
// Render callback of the dock's root node (after its children), data a hob_dock_overlay.
void hob_dock_overlay_paint(hob_ctx* ctx, hob_node* node, void* data);
// A node for a panel's content under the dock's root, outside the flow, that springs to the
// final rectangle of target (-1: stays at its last place) and fades in (show) or out. It is left
// open as the current parent; hob_dock_body_node names it for the slot.
int32_t hob_dock_content_node(hob_ctx* ctx, hob_dock_view* v, int32_t target, int32_t slot,
                              uint8_t show);
// Gives the content node the slot's content id and makes the body node the content goes into.
void hob_dock_body_node(hob_ctx* ctx, hob_dock_view* v, int32_t content, int32_t slot);
// Panels that lost their content node this frame fade out at their last place.
void hob_dock_exiting_panels(hob_ctx* ctx, hob_dock_view* v);
// Picks up the group's panel slot at once (grip or gesture): dragging with the ghost at (16, 16)
// from the mouse; takes the dock's active id.
void hob_dock_pick_up(hob_ctx* ctx, hob_dock_view* v, int32_t slot, int32_t group);
// The active id the dock takes while a panel or a divider is dragged.
uint32_t hob_dock_active_id(const hob_dock_view* v);
// The floating ghost of the dragged panel (inside hob_dock_panel_end).
void hob_dock_ghost(hob_ctx* ctx, hob_dock_view* v);
