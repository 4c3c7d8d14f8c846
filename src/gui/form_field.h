// The labelled text field and the bottom-aligned row that the forms of several areas share (the
// connection form, its pickers, the secrets-file dialog and the agent settings).
#pragma once
#include <stdint.h>

#include "hob/core/hob.h"
#include "hob/widgets/hob_widgets.h"

// What a form field shows besides its text; zero members are left out.
typedef struct gui_field_opts {
  const char* label;
  const char* placeholder;
  const char* tooltip;  // shown while the field is hovered
  uint8_t password;     // the text is masked
  float width;          // a fixed width when above 0, else the toolkit's default
} gui_field_opts;

// A labelled text field over buf (cap bytes); the field's HOB_TEXT_* flags.
uint32_t gui_form_field(hob_ctx* ctx, const char* name, char* buf, int cap,
                        const gui_field_opts& opts);
// A row of fields and buttons that grows across the form, 8 apart, bottoms aligned.
hob_box_desc gui_form_row_desc(void);
