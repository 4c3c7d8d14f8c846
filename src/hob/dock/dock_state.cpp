// Finding and setting up a dock's per-id state.
#include <string.h>

#include "hob/dock/hob_dock.h"

namespace {

uint32_t Finalise(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x ? x : 1u;
}

void Initialise(hob_dock* dock) {
  memset(dock, 0, sizeof(*dock));
  dock->initialised = 1;
  dock->root = -1;
  dock->next_serial = 1;
  dock->focus_group = -1;
  dock->refocus_panel = -1;
  dock->current_panel = -1;
  dock->split_drag = -1;
  for (hob_dock_node& n : dock->nodes) {
    n.first = n.second = n.parent = n.active = -1;
  }
  for (hob_dock_slot& s : dock->slots) {
    s.layout_open = 255;
    s.group = -1;
  }
}

}  // namespace

extern "C" uint32_t hob_dock_state_id(const char* name) {
  const char* n = name ? name : "dock";
  uint32_t h = 0x8C10C7D4u;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(n); *p; ++p) {
    h ^= *p;
    h *= 16777619u;
  }
  return Finalise(h);
}

extern "C" hob_dock* hob_dock_get(hob_ctx* ctx, const char* name) {
  auto* dock = static_cast<hob_dock*>(hob_state(ctx, hob_dock_state_id(name), sizeof(hob_dock)));
  if (dock && !dock->initialised) Initialise(dock);
  return dock;
}
