// hob widgets, floating and display layer: popups and menus, modal dialogs, notifications, the
// command palette, the confirmation popover, progress bars, links, cards, alerts, navigation
// items and option groups.
//
// Every operation takes the context first and runs between hob_begin_frame and hob_end_frame on
// the UI thread. Options records are zeroed by their callers; a null pointer behaves as an
// all-zero record. Container calls come in begin/end pairs: the begin returns nonzero when the
// caller must build the content, and only then is the matching end called.
//
// Index of this file:
// [SECTION] Popups and menus
// [SECTION] Modal dialogs
// [SECTION] Notifications
// [SECTION] Command palette
// [SECTION] Confirmation popover
// [SECTION] Progress bars, links, cards and alerts
// [SECTION] Navigation items and option groups
#pragma once

#include <stdint.h>

#include "hob/core/hob.h"

//-----------------------------------------------------------------------------------------------
// [SECTION] Popups and menus
//-----------------------------------------------------------------------------------------------
// - A popup's only memory is a record of the context's registry of 32. Popups, menus and dialogs
//   stack by 1,001 plus one open-order counter, so the latest opened lies on top.
// - Esc closes the topmost open popup only; a press outside closes a popup unless it lands on a
//   child popup or on the popup's anchor. A popup that was neither begun nor opened in this frame
//   or the previous one is closed at the end of the frame.
// - Records and the per-id navigation state live in the context; pointers returned here stay
//   valid for the context's lifetime (a slot may be reused for another key once closed).

#define HOB_POPUPS_MAX 32
#define HOB_POPUP_LAYER_ENTRIES 16
#define HOB_POPUP_ORDER_BASE 1001
#define HOB_MENU_BUTTON_SALT 0x3E40u
#define HOB_CONTEXT_MENU_SALT 0xC7Cu
#define HOB_MENU_NAV_SALT 0x4E4156u
#define HOB_MENU_MIN_WIDTH 180.0f

typedef struct hob_popup {
  uint32_t id;
  uint32_t parent_layer;  // layer current at the last begin, 0 = base
  uint32_t anchor;        // element the popup is placed against, 0 = none
  uint8_t open;
  uint8_t positioned;  // sits at position instead of against its anchor
  float position[2];
  uint64_t opened_frame;
  int32_t order;
  uint64_t last_seen_frame;
  float anim, anim_velocity;
} hob_popup;

typedef struct hob_menu_nav {
  int32_t highlight;  // -1 none
  int32_t count;
  int32_t last_count;
  uint8_t keyboard;  // the highlight was last moved by the arrow keys
} hob_menu_nav;

typedef struct hob_popup_opts {
  int32_t placement;  // HOB_PLACE_* code
  float width;        // 0 = fit content, at least the anchor's width
  float padding;      // 0 = 16
  float gap;          // 0 = 10
  uint32_t anchor;    // 0 = the remembered anchor
} hob_popup_opts;

typedef struct hob_menu_button_opts {
  const char* icon;
  int32_t variant;  // HOB_BUTTON_*
  int32_t placement;
  float width;
  uint8_t icon_only;
} hob_menu_button_opts;

typedef struct hob_group_item_opts {
  const char* icon;
  const char* hint;  // at the right end, e.g. a shortcut
  uint8_t danger;
  uint8_t disabled;
  uint8_t checked;
  int32_t font;  // font slot of the label
  float size;    // label size; 0 = the theme's body size
} hob_group_item_opts;

hob_popup* hob_popup_find(hob_ctx* ctx, uint32_t key, int32_t create);  // null when full/absent
void hob_popup_set_open(hob_ctx* ctx, uint32_t key, int32_t open);
void hob_popup_open(hob_ctx* ctx, const char* name);
hob_popup* hob_popup_close(hob_ctx* ctx, const char* name);  // null when the registry is full
uint8_t hob_popup_is_open(hob_ctx* ctx, const char* name);
void hob_popup_close_all(hob_ctx* ctx);
uint8_t hob_popup_any_open(hob_ctx* ctx);
int32_t hob_popup_next_order(hob_ctx* ctx);  // 1,001 + the shared counter, then counts up
int32_t hob_popup_begin(hob_ctx* ctx, const char* name, const hob_popup_opts* opts);
int32_t hob_popup_begin_ex(hob_ctx* ctx, uint32_t key, uint32_t anchor, int32_t placement,
                           float width, float padding, float gap, int32_t menu);
void hob_popup_end(hob_ctx* ctx);
void hob_menu_end(hob_ctx* ctx);
void hob_context_menu_end(hob_ctx* ctx);
int32_t hob_menu_button(hob_ctx* ctx, const char* label, const hob_menu_button_opts* opts);
int32_t hob_context_menu(hob_ctx* ctx, const char* name);
int32_t hob_group_item(hob_ctx* ctx, const char* label, const hob_group_item_opts* opts);
void hob_menu_separator(hob_ctx* ctx);
void hob_menu_label(hob_ctx* ctx, const char* text);

//-----------------------------------------------------------------------------------------------
// [SECTION] Modal dialogs
//-----------------------------------------------------------------------------------------------
// - The caller owns the open flag: it sets it to open the dialog and finds it 0 after a
//   dismissal (Esc, a full click on the backdrop, the close button).
// - The most recently opened open dialog takes input from the frame after its first one.

#define HOB_MODAL_SALT 0xD1A106u
#define HOB_MODAL_BACKDROP_SALT 0xD4691Fu
#define HOB_MODAL_PANEL_SALT 0xD13B48u
#define HOB_MODAL_TITLE_SALT 0xD173A0u
#define HOB_MODAL_HANDLE_SALT 0xD1CB19u
#define HOB_MODALS_MAX 8

typedef struct hob_modal_opts {
  const char* description;  // under the title
  float width;              // <= 0: 440
  uint8_t no_close_button;
  uint8_t no_dismiss;  // Esc and backdrop clicks do not close it
  uint8_t movable;     // the title bar drags the panel
  uint8_t resizable;   // edges and corners resize the panel
} hob_modal_opts;

typedef struct hob_modal_state {
  float anim, anim_velocity;
  uint64_t opened_frame;
  uint8_t shown;
  int32_t order;
  float offset[2];
  float width, height;  // 0 = not resized
  float top;            // the panel's top edge in the window, 0 = not placed yet
  int32_t drag;         // edge bits 1 left, 2 right, 4 top, 8 bottom; 16 a move
  float drag_mouse[2], drag_offset[2], drag_size[2];
} hob_modal_state;

int32_t hob_modal(hob_ctx* ctx, const char* name, uint8_t* open, const hob_modal_opts* opts);
void hob_modal_end(hob_ctx* ctx);
void hob_modal_footer(hob_ctx* ctx);
void hob_modal_footer_end(hob_ctx* ctx);

//-----------------------------------------------------------------------------------------------
// [SECTION] Notifications
//-----------------------------------------------------------------------------------------------
// - Toasts stack in the bottom-right corner, expire after their duration of unhovered time and
//   can be closed or swiped right. The queue holds 16; a 17th drops the oldest.
// - Texts are copied, cut at a character boundary to 127, 255 and 47 bytes.

#define HOB_TOASTS_MAX 16
#define HOB_TOAST_STACK_ID 0x70A57u
#define HOB_TOAST_ORDER 0x7FFFFF00

typedef struct hob_toast_opts {
  const char* detail;  // second, smaller line
  int32_t kind;        // 1 info, 2 success, 3 warning, 4 error, other no icon
  float duration;      // seconds; 0 = 4 (6 with countdown); negative never expires
  const char* action;  // label of an action button (it dismisses the toast)
  uint8_t countdown;   // a bar that shrinks with the remaining time
} hob_toast_opts;

typedef struct hob_toast_record {
  double last_tick;
  int32_t id;
  char message[128];
  char detail[256];
  char action[48];
  int32_t kind;
  float duration, elapsed;
  uint8_t dismissed;
  uint8_t countdown;
  float anim, anim_velocity;
  float y, y_velocity;
  float x, x_velocity;
  float grab, swipe_velocity;
  uint8_t dragging;
  float height;
} hob_toast_record;

int32_t hob_toast(hob_ctx* ctx, const char* message, const hob_toast_opts* opts);  // -> id
void hob_toasts_end_frame(hob_ctx* ctx);  // the end of the frame calls it
int32_t hob_toast_count(hob_ctx* ctx);
const hob_toast_record* hob_toast_at(hob_ctx* ctx, int32_t index);  // oldest first; null outside
uint32_t hob_toast_element_id(const hob_toast_record* toast);       // the card's element id

//-----------------------------------------------------------------------------------------------
// [SECTION] Command palette
//-----------------------------------------------------------------------------------------------
// - The caller owns the open flag and the items (valid during the call). The result is the index
//   of the item picked in this frame, else -1; a pick clears the flag.

#define HOB_PALETTE_ORDER 0x7FFF0000
#define HOB_PALETTE_QUERY_MAX 128

typedef struct hob_palette_item {
  const char* label;  // null: never listed
  const char* icon;
  const char* group;     // section title
  const char* shortcut;  // space-separated key caps
} hob_palette_item;

int32_t hob_command_palette(hob_ctx* ctx, uint8_t* open, const hob_palette_item* items,
                            int32_t count, const char* name, int32_t* highlighted);
int32_t hob_command_palette_basic(hob_ctx* ctx, uint8_t* open, const hob_palette_item* items,
                                  int32_t count);
// Ranks items for a query: writes item indexes of the matching rows to rows (capacity count) in
// display order and returns how many. keys is scratch of count entries. No allocation.
int32_t hob_palette_rank(const hob_palette_item* items, int32_t count, const char* query,
                         int32_t* rows, int64_t* keys);

//-----------------------------------------------------------------------------------------------
// [SECTION] Confirmation popover
//-----------------------------------------------------------------------------------------------

typedef struct hob_confirm_opts {
  uint8_t reserved[8];  // not read
  const char* title;
  const char* message;
  const char* confirm_label;  // null = "Confirm"
  const char* cancel_label;   // null = "Cancel"
  uint8_t danger;
  int32_t placement;
} hob_confirm_opts;

// The caller opens the popup (hob_popup_open with the same name); 1 on the frame of confirmation.
int32_t hob_confirm_popover(hob_ctx* ctx, const char* name, const hob_confirm_opts* opts);

//-----------------------------------------------------------------------------------------------
// [SECTION] Progress bars, links, cards and alerts
//-----------------------------------------------------------------------------------------------

typedef struct hob_progress_opts {
  uint8_t indeterminate;
  uint32_t tone;      // 0 = default fill, else hob_theme_metric tone
  float height;       // <= 0: 6, or 8 when dithered
  const char* label;  // also the id's label; null = "progress"
  uint8_t show_percent;
  hob_size width;
  uint8_t dithered;
} hob_progress_opts;

typedef struct hob_progress_paint_data {
  float value;
  uint8_t indeterminate, dithered;
  uint32_t track, fill;
  double time;
  int32_t phase;
} hob_progress_paint_data;

typedef struct hob_card_opts {
  uint8_t reserved[8];  // not read
  const char* name;     // id label
  hob_size width, height;
  float min_width, max_width;  // applied when above 0
  float padding;               // <= 0: 24
  float padding_x, padding_y;  // when above 0
  float gap;                   // <= 0: 12
  uint32_t direction;
  uint32_t cross_align;
  uint8_t wrap;
  uint8_t interactive;
  uint8_t flat;
  uint8_t accent_border;
} hob_card_opts;

typedef struct hob_stat_card_opts {
  uint8_t reserved[4];  // not read
  float change;         // relative change in percent; 0 = none
  const char* change_text;
  const float* series;
  int32_t series_count;
  const char* icon;
  hob_size width;  // mode 0 = grow 1
  uint8_t lower_is_better;
} hob_stat_card_opts;

typedef struct hob_empty_state_opts {
  uint8_t reserved[8];  // not read
  const char* icon;
  const char* description;
  const char* action;
} hob_empty_state_opts;

typedef struct hob_alert_opts {
  uint8_t reserved[8];  // not read
  const char* body;
  int32_t kind;  // 0 neutral, 1 info, 2 success, 3 warning, 4 danger
  const char* icon;
  uint8_t dismissible;
} hob_alert_opts;

// Render data of hob_sparkline_paint; values stay valid until the render pass of the frame.
typedef struct hob_sparkline_data {
  const float* values;
  int32_t count;
  uint32_t color;
} hob_sparkline_data;

void hob_progress(hob_ctx* ctx, float value, const hob_progress_opts* opts);
void hob_progress_paint(hob_ctx* ctx, hob_node* node, void* data);  // hob_progress_paint_data
int32_t hob_link(hob_ctx* ctx, const char* label);
int32_t hob_card(hob_ctx* ctx, const hob_card_opts* opts);  // open until hob_card_end
void hob_stat_card(hob_ctx* ctx, const char* caption, const char* value,
                   const hob_stat_card_opts* opts);
int32_t hob_empty_state(hob_ctx* ctx, const char* title, const hob_empty_state_opts* opts);
int32_t hob_alert(hob_ctx* ctx, const char* title, const hob_alert_opts* opts);
void hob_sparkline_paint(hob_ctx* ctx, hob_node* node, void* data);  // hob_sparkline_data

//-----------------------------------------------------------------------------------------------
// [SECTION] Navigation items and option groups
//-----------------------------------------------------------------------------------------------

#define HOB_NAV_SALT 0x4A570005u
#define HOB_OPTIONS_MAX 128

typedef struct hob_nav_opts {
  const char* icon;
  const char* badge;
  uint8_t selected;
  const char* group;  // highlight group; null = "#nav", "" = no shared highlight
} hob_nav_opts;

typedef struct hob_segmented_opts {
  int32_t size;  // 1 small, 2 large, else medium
  uint8_t fill;  // options share the full width
  const char* const* icons;
} hob_segmented_opts;

typedef struct hob_choice_opts {
  int32_t style;  // 0 underlined tabs, 1 pills
  const char* const* icons;
  uint8_t fixed;  // pills sharing the full width, no scroll strip
} hob_choice_opts;

enum { HOB_OPTION_SEGMENTED = 0, HOB_OPTION_TABS = 1, HOB_OPTION_PILLS = 2 };

int32_t hob_nav_item(hob_ctx* ctx, const char* label, const hob_nav_opts* opts);
int32_t hob_option_group(hob_ctx* ctx, const char* name, const char* const* labels,
                         const char* const* icons, int32_t count, int32_t* selected, int32_t kind,
                         int32_t size, int32_t fill);
int32_t hob_segmented(hob_ctx* ctx, const char* name, const char* const* labels, int32_t count,
                      int32_t* selected, const hob_segmented_opts* opts);
int32_t hob_choice_tabs(hob_ctx* ctx, const char* name, const char* const* labels, int32_t count,
                        int32_t* selected, const hob_choice_opts* opts);
