// Helpers and per-context records shared by the widget files (no compatibility promise).
#pragma once

#include <stdint.h>

#include "hob/core/hob_internal.h"
#include "hob/widgets/hob_widgets.h"

// The record of an open simple table (frame arena), linked onto the widget record's stack.
typedef struct hob_table {
  uint32_t id;
  const hob_table_col* cols;
  int32_t columns;
  int32_t cell;       // cells opened in the current row
  int32_t row_count;  // rows begun so far
  uint8_t row_open;
  uint8_t striped, compact, clickable_rows;
  uint8_t scroll_body;
  struct hob_table* below;
} hob_table;

// The record of an open split (frame arena).
typedef struct hob_split_record {
  uint32_t id;
  float* ratio;
  uint8_t vertical;
  float min1, min2;
  int32_t container;
  float hover;
  struct hob_split_record* below;
} hob_split_record;

// Per-context record of the widget layer. The stacks hold frame-arena records and are emptied
// when a new frame first touches them.
typedef struct hob_widgets_state {
  uint64_t frame;  // frame the stacks belong to
  uint8_t frame_valid;
  hob_table* tables;
  hob_split_record* splits;
  struct hob_floating_state* floating;  // popups, dialogs, toasts (floating_internal.h), owned
} hob_widgets_state;

namespace hob_widgets {

// The layer's record, made with its frame hooks on the first use in a context, so the core
// never reaches up into this layer.
hob_widgets_state* Record(hob_ctx* ctx);
hob_widgets_state* State(
    hob_ctx* ctx);  // stacks (virtual lists too) emptied at a frame's first use

// The cross-axis rule of a control that keeps its own size: in a column it stays at the start
// rather than stretching to the column's width; in a row it follows the row's alignment, so its
// text shares the centre line of its neighbours.
void KeepOwnSize(hob_ctx* ctx, int32_t node);

// Colour rules of the options records.
uint32_t ColorOr(hob_ctx* ctx, uint32_t color, int32_t fallback_token);  // alpha / ref / token
bool IsToken(uint32_t color);
uint32_t AlphaTimes(uint32_t color, float factor);  // alpha replaced by floor(a x f + 0.5)
int32_t LabelLength(const char* label);             // bytes before the first "##"

// Exponential approach of hover and focus amounts; requests a frame while moving.
float Approach(hob_ctx* ctx, float value, float target, float duration);

// Moves scroll area `id` the least that shows the element of the last layout whole.
void ScrollToItem(hob_ctx* ctx, uint32_t id, uint32_t element_id);

// End-of-frame tooltip step (tooltip.cpp).
void TooltipEndFrame(hob_ctx* ctx);

}  // namespace hob_widgets
