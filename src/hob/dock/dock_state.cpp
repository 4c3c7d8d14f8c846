// Finding and setting up a dock's per-id state.
#include <string.h>

#include "hob/core/hob_internal.h"
#include "hob/dock/dock_internal.h"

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

hob_dock* hob_dock_get_ex(hob_ctx* ctx, const char* name, uint8_t* fresh) {
  auto* dock = static_cast<hob_dock*>(hob_state(ctx, hob_dock_state_id(name), sizeof(hob_dock)));
  *fresh = dock && !dock->initialised;
  if (*fresh) Initialise(dock);
  return dock;
}

void hob_dock_panel_id(const char* label, char out[HOB_DOCK_NAME_MAX]) {
  const char* l = label ? label : "";
  const char* cut = strstr(l, "###");
  const char* id = cut ? cut + 3 : l;
  size_t n = hob_dock_cut_utf8(id, strlen(id), HOB_DOCK_NAME_MAX - 1);
  memcpy(out, id, n);
  out[n] = 0;
}

bool hob_dock_slot_visible(const hob_dock* dock, int32_t slot) {
  const hob_dock_slot& s = dock->slots[slot];
  return s.in_use && s.declared && s.open && s.group >= 0 && s.frame != 0 && s.frame == dock->frame;
}

namespace {
uint32_t NameHash(uint32_t start, const char* name) {
  return hob_id_finish(hob_fnv1a(start, name, strlen(name)));
}
}  // namespace

uint32_t hob_dock_content_id(const hob_dock_view* v, const char* name) {
  return NameHash(v->seed ^ 0x814C670Bu, name);
}
uint32_t hob_dock_scope_id(const hob_dock_view* v, const char* name) {
  return NameHash(v->seed ^ 0x811CC7BBu, name);
}
uint32_t hob_dock_box_id(const hob_dock_view* v, const char* name) {
  return NameHash(v->seed ^ 0x81153924u, name);
}

int32_t hob_dock_group_tabs(const hob_dock* dock, int32_t group, int32_t* out, int32_t exclude) {
  int32_t n = 0;
  for (int32_t i = 0; i < HOB_DOCK_MAX_SLOTS; ++i) {
    if (i == exclude || dock->slots[i].group != group || !hob_dock_slot_visible(dock, i)) continue;
    int32_t j = n++;
    while (j > 0 && dock->slots[out[j - 1]].order > dock->slots[i].order) {
      out[j] = out[j - 1];
      --j;
    }
    out[j] = i;
  }
  return n;
}

void hob_dock_all_tabs(const hob_dock_view* v, int32_t node, int32_t* out, int32_t* count) {
  if (node < 0 || !v->visible[node]) return;
  const hob_dock_node& n = v->dock->nodes[node];
  if (n.kind == HOB_DOCK_NODE_SPLIT) {
    hob_dock_all_tabs(v, n.first, out, count);
    hob_dock_all_tabs(v, n.second, out, count);
    return;
  }
  *count += hob_dock_group_tabs(v->dock, node, out + *count, -1);
}

void hob_dock_mark_visible(hob_dock_view* v, int32_t node) {
  if (node < 0 || node >= HOB_DOCK_MAX_NODES) return;
  const hob_dock* d = v->dock;
  const hob_dock_node& n = d->nodes[node];
  if (n.kind == HOB_DOCK_NODE_SPLIT) {
    hob_dock_mark_visible(v, n.first);
    hob_dock_mark_visible(v, n.second);
    v->visible[node] =
        (n.first >= 0 && v->visible[n.first]) || (n.second >= 0 && v->visible[n.second]);
    return;
  }
  if (n.kind != HOB_DOCK_NODE_GROUP) return;
  for (int32_t i = 0; i < HOB_DOCK_MAX_SLOTS; ++i) {
    if (d->slots[i].group == node && hob_dock_slot_visible(d, i)) v->visible[node] = 1;
  }
}

float hob_dock_min_extent(const hob_dock_view* v, int32_t node, uint8_t vertical) {
  float own = vertical ? v->min_height : v->min_width;
  if (node < 0 || v->dock->nodes[node].kind != HOB_DOCK_NODE_SPLIT) return own;
  const hob_dock_node& n = v->dock->nodes[node];
  bool fa = n.first >= 0 && v->visible[n.first];
  bool fb = n.second >= 0 && v->visible[n.second];
  if (fa != fb) return hob_dock_min_extent(v, fa ? n.first : n.second, vertical);
  float a = hob_dock_min_extent(v, n.first, vertical);
  float b = hob_dock_min_extent(v, n.second, vertical);
  if (n.vertical == vertical) return a + b + 1.0f;
  return a > b ? a : b;
}

hob_dock_view* hob_dock_view_get(hob_ctx* ctx) {
  hob_state_entry* e = hob_state_find(ctx, HOB_DOCK_CELL_KEY);
  if (!e || !e->storage) return nullptr;
  auto* cell = static_cast<hob_dock_cell*>(e->storage);
  if (cell->frame != hob_frame_index(ctx)) cell->view = nullptr;
  return cell->view;
}
