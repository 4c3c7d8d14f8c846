// Tree operations of the dock: taking panels out of groups and putting them in.
#include <string.h>

#include "hob/dock/hob_dock.h"

extern "C" int32_t hob_dock_find_slot(const hob_dock* dock, const char* name) {
  for (int32_t i = 0; i < HOB_DOCK_MAX_SLOTS; ++i) {
    if (dock->slots[i].in_use && strcmp(dock->slots[i].name, name) == 0) return i;
  }
  return -1;
}

extern "C" size_t hob_dock_cut_utf8(const char* text, size_t len, size_t max) {
  if (len <= max) return len;
  size_t n = max;
  // Back off continuation bytes so the cut lands before a lead byte.
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

extern "C" void hob_dock_remove_panel(hob_dock* dock, int32_t slot) {
  if (slot < 0 || slot >= HOB_DOCK_MAX_SLOTS) return;
  int32_t g = dock->slots[slot].group;
  dock->slots[slot].group = -1;
  if (g < 0 || g >= HOB_DOCK_MAX_NODES) return;
  if (dock->nodes[g].active == slot) dock->nodes[g].active = -1;
  for (const hob_dock_slot& s : dock->slots) {
    if (s.in_use && s.group == g) return;
  }
  int32_t parent = dock->nodes[g].parent;
  dock->nodes[g] = hob_dock_node{0, 0, 0.0f, -1, -1, -1, -1, 0};
  if (dock->focus_group == g) dock->focus_group = -1;
  if (parent < 0) {
    dock->root = -1;
    return;
  }
  hob_dock_node& p = dock->nodes[parent];
  int32_t sibling = p.first == g ? p.second : p.first;
  int32_t grand = p.parent;
  if (grand < 0) {
    dock->root = sibling;
  } else if (dock->nodes[grand].first == parent) {
    dock->nodes[grand].first = sibling;
  } else {
    dock->nodes[grand].second = sibling;
  }
  if (sibling >= 0) dock->nodes[sibling].parent = grand;
  p = hob_dock_node{0, 0, 0.0f, -1, -1, -1, -1, 0};
}

extern "C" int32_t hob_dock_insert_panel(hob_dock* dock, int32_t slot, int32_t group,
                                         int32_t before) {
  // The group's other panels by order (equal orders by slot), then the new sequence.
  int32_t members[HOB_DOCK_MAX_SLOTS];
  int32_t n = 0;
  for (int32_t i = 0; i < HOB_DOCK_MAX_SLOTS; ++i) {
    if (i != slot && dock->slots[i].in_use && dock->slots[i].group == group) members[n++] = i;
  }
  for (int32_t i = 1; i < n; ++i) {
    for (int32_t j = i; j > 0 && dock->slots[members[j]].order < dock->slots[members[j - 1]].order;
         --j) {
      int32_t t = members[j];
      members[j] = members[j - 1];
      members[j - 1] = t;
    }
  }
  int32_t at = n;
  for (int32_t i = 0; i < n; ++i) {
    if (members[i] == before) at = i;
  }
  for (int32_t i = n; i > at; --i) members[i] = members[i - 1];
  members[at] = slot;
  dock->slots[slot].group = group;
  for (int32_t i = 0; i <= n; ++i) dock->slots[members[i]].order = i;
  return n + 1;
}
