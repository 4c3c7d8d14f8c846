// The tab bar's per-frame record and per-id states, shared by its files.
#pragma once

#include "hob/core/hob_internal.h"
#include "hob/dock/hob_tab_bar.h"

namespace hob_tabs {

// Per-id state under the bar's id.
struct BarState {
  uint8_t initialised;
  int32_t dragged;  // -1 none
  int32_t target;
  float grab;  // press x minus the tab's x
  float press_x;
  uint8_t pressed;
  int32_t pressed_index;
  hob_spring_state lift;   // the dragged tab's lift
  int32_t last_selection;  // selection + 1 already scrolled into view
  // The last move, so the moved tab lands where it was let go.
  int32_t slide_serial;
  uint64_t slide_until;
  uint32_t slide_id;
  float slide_offset;
};

// Per-id state under the tab id XOR 1.
struct TabAnim {
  float hover, close_hover, close_glyph, focus;
  hob_spring_state offset;  // horizontal shift of the tab
  int32_t slide_serial;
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
  int32_t sel;    // current selection, -1 none
  int32_t given;  // the selection the caller passed (the styling follows it)
  hob_tab_bar_result r;
  float drag_v;  // dragged tab's left edge
};

bool Closable(const Frame& f, int32_t i);
inline TabAnim* Anim(hob_ctx* ctx, uint32_t tab_id) {
  return static_cast<TabAnim*>(hob_state(ctx, tab_id ^ 1u, sizeof(TabAnim)));
}
// Builds tab i under the open row.
void Tab(Frame* f, int32_t i);

}  // namespace hob_tabs
