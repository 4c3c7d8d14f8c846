// The floating widgets' per-context record: the popup registry and its layer stack, the dialog
// stacks, the notification queue (no compatibility promise).
#pragma once

#include <stdint.h>

#include "hob/widgets/hob_floating.h"
#include "hob/widgets/widgets_internal.h"

typedef struct hob_popup_layer {
  uint32_t id;
  uint8_t closing;
  uint8_t menu;
  uint32_t scroll;  // id of the menu's scroll area holding its items (0 none), closed first
  int32_t item_count;
} hob_popup_layer;

typedef struct hob_modal_entry {
  uint32_t key;
  uint8_t closing;
} hob_modal_entry;

typedef struct hob_floating_state {
  hob_popup popups[HOB_POPUPS_MAX];
  int32_t popup_count;
  int32_t popup_order;  // shared open-order counter of popups and dialogs
  hob_popup_layer popup_layers[HOB_POPUP_LAYER_ENTRIES];
  int32_t popup_layer_count;
  int32_t popup_layer_overflow;  // nested begins past the last entry
  hob_modal_entry modal_stack[HOB_MODALS_MAX];
  int32_t modal_stack_count;
  uint32_t modal_keys[HOB_MODALS_MAX];
  int32_t modal_key_count;
  int32_t modal_key_overflow;
  hob_toast_record toasts[HOB_TOASTS_MAX];
  int32_t toast_count;
  int32_t toast_next_id;
} hob_floating_state;

namespace hob_widgets {

hob_floating_state* Floating(hob_ctx* ctx);
void PopupsEndFrame(hob_ctx* ctx);  // end-of-frame step 1
void ToastsEndFrame(hob_ctx* ctx);  // end-of-frame step 2
// Cuts text into a buffer of capacity bytes (NUL included) at a character boundary.
void CopyCut(char* out, int32_t capacity, const char* text);
// Consumes this frame's Esc presses; true when there was one.
bool ConsumeEscape(hob_ctx* ctx);
uint32_t PanelBorder(hob_ctx* ctx, uint32_t light);  // theme colour 8 dark, light otherwise
uint32_t HashInt(uint32_t seed_id, int32_t value);   // as hob_push_id_int under seed_id
// A menu's items scroll inside the popup when they are taller than it may grow.
void MenuItemsBegin(hob_ctx* ctx);

}  // namespace hob_widgets
