// The tab bar: a strip of tabs the caller owns. Each frame the caller passes its items and a
// selection; the bar reports what the user did (select, close, move) and applying a close or a
// move is the caller's job.
#pragma once

#include <stdint.h>

#include "hob/core/hob.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct hob_tab_item {
  const char* label;    // shown up to "##"; its hob_id is the tab's id (null/empty: by index)
  const char* icon;     // icon glyph text or null
  const char* tooltip;  // or null
  uint8_t modified;     // a dot where the close glyph would be
  uint8_t pinned;       // no close button; Ctrl+W, Delete and middle click do not close it
} hob_tab_item;

typedef struct hob_tab_bar_opts {
  uint8_t keyboard;  // Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgUp, Ctrl+PgDn and Ctrl+W work
  uint8_t no_close;
  uint8_t no_reorder;
  uint8_t compact;
  uint32_t indicator;  // compact selection bar colour; 0 = theme colour 11
} hob_tab_bar_opts;

typedef struct hob_tab_bar_result {
  uint8_t changed;      // the bar changed the selection this frame
  int32_t close_index;  // tab the user asked to close, -1 none
  int32_t move_from;    // a tab the user moved, -1 none
  int32_t move_to;
} hob_tab_bar_result;

// Salts of the bar's derived ids.
#define HOB_TAB_STRIP_SALT 0xD0C7u
#define HOB_TAB_ROW_SALT 0x5707u
#define HOB_TAB_CLOSE_SALT 0xC105Eu

// Builds the bar under the open parent. items may be null and count <= 0 (an empty bar);
// selection may be null (none) and is updated in place. The result is stored in *out (may be
// null) and returned. Afterwards hob_last_id is the bar's id.
hob_tab_bar_result hob_tab_bar(hob_tab_bar_result* out, hob_ctx* ctx, const char* name,
                               const hob_tab_item* items, int32_t count, int32_t* selection,
                               const hob_tab_bar_opts* opts);
// The id the bar of that name gives its tab index with that label, in the current id scope.
uint32_t hob_tab_id(hob_ctx* ctx, const char* name, const char* label, int32_t index);

#ifdef __cplusplus
}
#endif
