// hob widgets: the select box, a drop-down choice of one option bound to the caller's index.
//
// Runs on the UI thread between hob_begin_frame and hob_end_frame. The option texts (and icons)
// belong to the caller and must stay valid for the frame; the select keeps only its hover amount
// and search text in per-id state (hob_state under hob_id(name)).
#pragma once

#include <stdint.h>

#include "hob/core/hob.h"

#define HOB_SELECT_POPUP_SALT 0x5E1Eu  // popup key = field id XOR this
#define HOB_SELECT_QUERY_MAX 96        // search text, NUL included
#define HOB_SELECT_LIST_MAX_HEIGHT 300.0f

// Options of hob_select; zeroed by the caller, null = all zero.
typedef struct hob_select_opts {
  const char* label;         // caption above the field, shown up to "##"
  const char* placeholder;   // shown for an index outside the options; null = "Select"
  const char* const* icons;  // one glyph (or null) per option; null = none
  uint8_t searchable;        // the popup starts with a search field
  uint8_t disabled;
  hob_size width;  // labelled column or bare field; mode 0 = not given
} hob_select_opts;

typedef struct hob_select_state {
  float hover;  // 0..1
  char query[HOB_SELECT_QUERY_MAX];
} hob_select_state;

// Draws the field and, while open, its menu of options. An index outside 0..count - 1 means no
// selection. Returns 1 when *selected changed during this call.
int32_t hob_select(hob_ctx* ctx, const char* name, const char* const* options, int32_t count,
                   int32_t* selected, const hob_select_opts* opts);
