// The form field and row shared by the forms of several areas: one place for how a labelled field
// takes its width, mask and tooltip.
#include "gui/form_field.h"

#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"

uint32_t gui_form_field(hob_ctx* ctx, const char* name, char* buf, int cap,
                        const gui_field_opts& opts) {
  hob_text_field_opts t{};
  t.label = opts.label;
  t.placeholder = opts.placeholder;
  t.password = opts.password;
  if (opts.width > 0) t.width = hob_size{HOB_SIZE_FIXED, opts.width};
  uint32_t flags = hob_text_field(ctx, name, buf, cap, &t);
  if (opts.tooltip) hob_tooltip(ctx, opts.tooltip);
  return flags;
}

hob_box_desc gui_form_row_desc(void) {
  hob_box_desc d{};
  d.gap = 8;
  d.width = hob_size{HOB_SIZE_GROW, 1};
  d.cross_align = HOB_ALIGN_END;
  return d;
}
