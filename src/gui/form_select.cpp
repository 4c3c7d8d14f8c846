// A drop-down choice of one label bound to an index, drawn as a menu button whose menu lists the
// labels with the current one checked.
#include <string.h>
#include "gui/connect_state.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_widgets.h"

// Returns 1 only in the frame where a pick changes *index, so picking the checked item again gives
// 0. With a null index the menu still draws, but nothing is checked and no pick is stored.
int gui_select(hob_ctx* ctx, const char* name, const char* const* items, int count, int* index,
               const gui_select_opts* opts) {
  gui_select_opts o = opts ? *opts : gui_select_opts{};
  int current = index ? *index : -1;
  const char* shown = current >= 0 && current < count && items[current]
                          ? items[current]
                          : (o.placeholder ? o.placeholder : "Select");
  hob_box_desc col{};
  col.gap = 6;
  col.width = o.width;
  // A zeroed width from the caller, or null opts, lands here and fills the row.
  if (o.width.mode == 0) col.width = hob_size{HOB_SIZE_GROW, 1};
  hob_column_begin(ctx, &col);
  if (o.label) hob_label_muted(ctx, o.label);
  hob_push_disabled(ctx, o.disabled);
  hob_menu_button_opts mb{};
  mb.variant = HOB_BUTTON_OUTLINE;
  int changed = 0;
  // The shown text changes with each pick while the part after ### stays name.
  char* label = hob_fmt(ctx, "%s###%s", shown, name);
  int open = hob_menu_button(ctx, label ? label : name, &mb);
  if (o.tooltip) hob_tooltip(ctx, o.tooltip);
  if (open) {
    for (int i = 0; i < count; ++i) {
      hob_group_item_opts it{};
      it.checked = i == current;
      // The index keeps items with equal labels apart.
      hob_push_id_int(ctx, i);
      if (hob_group_item(ctx, items[i] ? items[i] : "", &it) && index) {
        // Compared before the store, which would otherwise always make the two equal.
        changed = *index != i;
        *index = i;
      }
      hob_pop_id(ctx);
    }
    hob_menu_end(ctx);
  }
  hob_pop_disabled(ctx);
  hob_close(ctx);
  return changed;
}
