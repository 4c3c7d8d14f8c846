// The form's drop-down choices: the toolkit's select box with an optional tooltip.
#include "gui/connect/connect_state.h"
#include "hob/widgets/hob_select.h"
#include "hob/widgets/hob_widgets.h"

int gui_select(hob_ctx* ctx, const char* name, const char* const* items, int count, int* index,
               const gui_select_opts* opts) {
  gui_select_opts o = opts ? *opts : gui_select_opts{};
  hob_select_opts s{};
  s.label = o.label;
  s.placeholder = o.placeholder;
  s.disabled = o.disabled;
  s.width = o.width;
  int changed = hob_select(ctx, name, items, count, index, &s);
  if (o.tooltip) hob_tooltip(ctx, o.tooltip);  // the field is the last element
  return changed;
}
