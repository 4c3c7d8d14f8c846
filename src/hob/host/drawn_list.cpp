// The draw list a back end last drew, kept to tell whether the next one would draw the same.
#include <cstring>

#include "hob/host/host_internal.h"

namespace {

// Compares raw bytes, so two items that are equal in value but differ in bytes, such as 0.0f and
// -0.0f, count as different.
template <typename T>
bool SameItems(const std::vector<T>& kept, const T* items, int32_t count) {
  const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
  // The size test comes first so that memcmp never reads past the kept items; with n at 0 it is
  // not called, and items may be null.
  return kept.size() == n && (n == 0 || std::memcmp(kept.data(), items, n * sizeof(T)) == 0);
}

template <typename T>
void KeepItems(std::vector<T>& kept, const T* items, int32_t count) {
  // A count of -1 is treated as 0 and leaves the vector empty.
  kept.assign(items, items + (count > 0 ? count : 0));
}

}  // namespace

bool hob_drawn_list_same(const hob_drawn_list& kept, const hob_draw_list* dl) {
  // Cheap fields go first: a changed size or clear colour settles the answer before the arrays are
  // scanned.
  return kept.valid && kept.width == dl->width && kept.height == dl->height &&
         std::memcmp(kept.clear_color, dl->clear_color, sizeof kept.clear_color) == 0 &&
         kept.default_texture == dl->default_texture &&
         SameItems(kept.commands, dl->commands, dl->command_count) &&
         SameItems(kept.indices, dl->indices, dl->index_count) &&
         SameItems(kept.vertices, dl->vertices, dl->vertex_count);
}

void hob_drawn_list_keep(hob_drawn_list& kept, const hob_draw_list* dl) {
  kept.width = dl->width;
  kept.height = dl->height;
  std::memcpy(kept.clear_color, dl->clear_color, sizeof kept.clear_color);
  kept.default_texture = dl->default_texture;
  KeepItems(kept.commands, dl->commands, dl->command_count);
  KeepItems(kept.indices, dl->indices, dl->index_count);
  KeepItems(kept.vertices, dl->vertices, dl->vertex_count);
  // Until this is set, hob_drawn_list_same returns false whatever the other fields hold.
  kept.valid = true;
}
