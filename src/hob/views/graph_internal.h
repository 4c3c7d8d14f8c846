// The record hob_graph hands to its painter (frame arena, one frame).
#pragma once

#include "hob/views/views_internal.h"

namespace hob_views {

struct GraphPaint {
  const hob_graph_state* state;
  const char** titles;
  const char** subtitles;  // null entries for no subtitle
  int32_t* kinds;
  uint8_t* marks;  // 0 none, 1 focus node, 2 neighbour
  int32_t node_count;
  float offset_x, offset_y, zoom;
  int32_t hovered, selected;
  uint8_t empty;
  float focus_fraction;
};

constexpr uint32_t kGraphTransformSalt = 0x5E1F0A2Du;

}  // namespace hob_views
