// The dock: named panels arranged in a tree of splits and tab groups, kept in per-id state that
// outlives frames, and its persisted layout text.
//
// - A dock's state (hob_dock) is found by its name alone, not by the id stack; a null name is
//   "dock". The record lives in the context's per-id state and is owned by the context.
// - The layout text is outside input (saved workspaces): hob_dock_load refuses any text that
//   breaks the grammar or a limit and then leaves the dock exactly as it was.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "hob/core/hob.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  HOB_DOCK_MAX_NODES = 96,
  HOB_DOCK_MAX_SLOTS = 48,
  HOB_DOCK_MAX_DEPTH = 40,
  HOB_DOCK_NAME_MAX = 64,    // 63 bytes and a zero
  HOB_DOCK_TITLE_MAX = 128,  // 127 bytes and a zero
  HOB_DOCK_ICON_MAX = 8,     // 7 bytes and a zero
};

enum { HOB_DOCK_NODE_FREE = 0, HOB_DOCK_NODE_GROUP = 1, HOB_DOCK_NODE_SPLIT = 2 };

typedef struct hob_dock_node {
  uint8_t kind;           // HOB_DOCK_NODE_*
  uint8_t vertical;       // splits: 1 children stacked, 0 side by side
  float ratio;            // splits: the first child's share, 0.01 .. 0.99; 0.5 in groups
  int32_t first, second;  // split children (first = left or top), -1 none
  int32_t parent;         // enclosing split, -1 for the root
  int32_t active;         // groups: slot of the active panel, -1 none
  uint32_t serial;        // names the node's ids
} hob_dock_node;

typedef struct hob_dock_spring4 {
  hob_spring_state x, y, w, h;
} hob_dock_spring4;

typedef struct hob_dock_slot {
  uint8_t in_use;
  uint8_t declared;  // declared with hob_dock_panel since the slot was made
  uint8_t open;
  uint8_t closable;         // the application passed an open flag
  uint8_t modified;         // shows a dot on the tab
  uint8_t close_requested;  // set by the tab bar, consumed by the next panel declaration
  uint8_t placed;           // a first placement attempt was made
  uint8_t layout_open;      // 0 closed / 1 open as read from a layout text, 255 none pending
  int32_t group;            // the panel's tab group, -1 none
  int32_t order;            // position among the group's tabs
  uint64_t frame;           // frame index of the last declaration
  char name[HOB_DOCK_NAME_MAX];
  char title[HOB_DOCK_TITLE_MAX];
  char icon[HOB_DOCK_ICON_MAX];
  hob_dock_spring4 spring;  // content rectangle
  float fade;               // content opacity
  hob_rect last_rect;
  uint8_t seen;
  uint8_t settled;      // laid out in a frame that was drawn (one that asked no rebuild)
  float fade_velocity;  // of fade, which moves as a spring
} hob_dock_slot;

typedef struct hob_dock {
  uint8_t initialised;
  int32_t generation;  // layout texts applied
  int32_t root;        // -1 for an empty tree
  uint32_t next_serial;
  uint64_t frame;
  int32_t focus_group;
  int32_t refocus_panel;
  int32_t current_panel;
  hob_dock_node nodes[HOB_DOCK_MAX_NODES];
  hob_dock_slot slots[HOB_DOCK_MAX_SLOTS];
  // Drag and drop.
  int32_t drag_state;  // 0 none, 1 pressed, 2 dragging, 3 cancelled until release
  int32_t drag_panel;
  int32_t drag_group;
  hob_vec2 grab_offset;
  int32_t drop_kind;
  int32_t drop_group;
  int32_t drop_zone;
  int32_t insert_before;
  hob_rect preview_rect;
  float preview_alpha;
  float targets_alpha;
  float ghost_alpha;
  int32_t split_drag;  // -1 none
  hob_rect hover_rect;
  float hover_alpha;
  float last_viewport[2];
  hob_rect node_rects[HOB_DOCK_MAX_NODES];
  float ghost_velocity;  // of ghost_alpha, which moves as a spring
} hob_dock;

// Key of a dock's state: FNV-1a of the name (null = "dock"), independent of the id stack.
uint32_t hob_dock_state_id(const char* name);
// The dock's state, set up (empty tree, no panels) the first time it is asked for. Valid until
// the state entry is collected (a dock not touched in a frame) or the context is destroyed.
HOB_NODISCARD hob_dock* hob_dock_get(hob_ctx* ctx, const char* name);

// Writes the layout text of the named dock into buf (may be null) of size bytes, always
// zero-terminated when size > 0; returns the full length without the zero (0 for a dock never
// set up or with an empty tree). A result >= size means the text did not fit.
size_t hob_dock_save(hob_ctx* ctx, const char* name, char* buf, size_t size);
// Applies a layout text to the named dock (setting the dock up first when needed, also for a
// null or refused text). 1 when applied; 0 for a null or refused text, which changes nothing.
int32_t hob_dock_load(hob_ctx* ctx, const char* name, const char* text);
// The parse-and-apply step behind hob_dock_load.
int32_t hob_dock_apply_layout(hob_ctx* ctx, hob_dock* dock, const char* text);

// Tree operations.
// Takes the panel out of its group; a group left without in-use members is freed and its
// sibling takes the parent split's place.
void hob_dock_remove_panel(hob_dock* dock, int32_t slot);
// Puts the panel into group before the panel `before` (at the end when it is not there) and
// renumbers the group's order; returns the group's panel count.
int32_t hob_dock_insert_panel(hob_dock* dock, int32_t slot, int32_t group, int32_t before);

// Options of hob_dock_space; zeroed by callers, null = defaults.
typedef struct hob_dock_opts {
  const char* default_layout;  // applied once when the dock state is first set up
  hob_size width, height;      // mode 0: grow 1
  float min_width;             // <= 0: 120
  float min_height;            // <= 0: 96
  uint8_t keyboard;            // the focused group's tab bar takes its shortcuts
  const char* zoom;            // label or id of a panel shown alone, or null
  uint8_t bare_single;         // groups of one panel show no tab bar
  int32_t rearrange_mods;      // reserved for the rearrange gesture; 0 off
} hob_dock_opts;

// Drop targets of this frame's panel drag, read by the overlay painter.
typedef struct hob_dock_overlay {
  float targets_alpha;
  int32_t count;        // 0..9: root edge buttons first (0..3), then the hovered group's
  int32_t highlighted;  // -1 none
  hob_rect buttons[9];
  uint8_t kinds[9];  // zone each button stands for: 1 into, 2 left, 3 right, 4 top, 5 bottom
  uint8_t edge[9];   // 1 for the dock's own edge buttons
  float preview_alpha;
  hob_rect preview;
  uint8_t line;
  hob_rect line_rect;
  float hover_alpha;
  hob_rect hover_rect;
} hob_dock_overlay;

// The view of one hob_dock_space call, in the frame arena (valid until the frame ends).
typedef struct hob_dock_view {
  hob_dock* dock;
  uint32_t id;    // the dock's root node id
  uint32_t seed;  // id stack top with the dock name pushed
  uint32_t saved_scope;
  uint64_t frame;
  int32_t generation;
  int32_t root_node;
  float min_width, min_height;
  uint8_t keyboard, panel_open, layout_changed, bare_single;
  int32_t rearrange_mods;
  uint8_t narrow;
  int32_t zoom_panel;  // -1 none
  int32_t current;     // slot whose content is open, -1 none
  uint8_t visible[HOB_DOCK_MAX_NODES];
  int32_t body_node[HOB_DOCK_MAX_SLOTS];
  uint8_t bare[HOB_DOCK_MAX_SLOTS];
  int32_t shown[HOB_DOCK_MAX_NODES];
  hob_rect group_rect[HOB_DOCK_MAX_NODES];
  uint32_t tab_id[HOB_DOCK_MAX_SLOTS];
  hob_rect strip_rect[HOB_DOCK_MAX_NODES];
  int32_t drag_origin_group;  // the group a panel drag left this frame, -1 none
  hob_rect rect;              // the dock's previous-frame rectangle
  hob_dock_overlay* overlay;
  struct hob_dock_view* outer;
  int32_t content_node[HOB_DOCK_MAX_SLOTS];  // -1: the panel's content has no node this frame
  uint8_t exiting[HOB_DOCK_MAX_SLOTS];       // fading out at its last place
  uint8_t laid_out[HOB_DOCK_MAX_SLOTS];      // got a tab (or a bare place) this frame
} hob_dock_view;

// Per-id state under HOB_DOCK_CELL_KEY: the view of the latest hob_dock_space call.
typedef struct hob_dock_cell {
  hob_dock_view* view;
  uint64_t frame;  // the frame the view belongs to: a view of an earlier frame is gone
} hob_dock_cell;
#define HOB_DOCK_CELL_KEY 0x8843D512u

// Frame order: hob_dock_space; per panel hob_dock_panel and, when it returns 1, the content
// and hob_dock_current; then hob_dock_panel_end. The dock leaves its root node open and its
// name pushed on the id stack until hob_dock_panel_end.
hob_dock_cell* hob_dock_space(hob_ctx* ctx, const char* name, const hob_dock_opts* opts);
typedef struct hob_dock_panel_opts {
  const char* icon;  // up to 7 bytes kept, cut at a character boundary
  uint8_t modified;
} hob_dock_panel_opts;
// Declares a panel by label (shown up to "##"; id after "###" or the whole label). open may be
// null: the panel cannot be closed. 1 when the caller is to build the content now.
int32_t hob_dock_panel(hob_ctx* ctx, const char* label, uint8_t* open,
                       const hob_dock_panel_opts* opts);
hob_dock_view* hob_dock_current(hob_ctx* ctx);  // ends the open panel content
void hob_dock_panel_end(hob_ctx* ctx);
// 1 while the open panel content is shown bare (no tab bar), the dock is not narrow and no
// panel is zoomed: such a panel needs a close command of its own.
int32_t hob_dock_panel_closable(hob_ctx* ctx);
// Draws the drag handle of the open panel content when it is shown bare in a group of a dock
// that is neither narrow nor zoomed; pressing it picks the panel up. Else does nothing.
void hob_dock_grip(hob_ctx* ctx);
// Makes the panel its group's active tab and the focused group; never opens a closed panel.
int32_t hob_dock_focus(hob_ctx* ctx, const char* name, const char* label);

// Internal helpers shared by the dock's files.
int32_t hob_dock_find_slot(const hob_dock* dock, const char* name);
// Cuts text to at most max bytes without splitting a UTF-8 sequence; returns the kept length.
size_t hob_dock_cut_utf8(const char* text, size_t len, size_t max);

#ifdef __cplusplus
}
#endif
