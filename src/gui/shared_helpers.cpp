// Helpers many screens share: the stable score sort of list indices, hint texts, the strip dot
// colour and the result-tab switch.
#include <algorithm>
#include <functional>
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"
#include "hob/widgets/hob_widgets.h"

int gui_sort_indices(hob_ctx* ctx, const int* keys, int count, int* out) {
  if (!ctx || !keys || !out || count <= 0) return 0;
  auto* words =
      static_cast<int64_t*>(hob_frame_alloc(ctx, sizeof(int64_t) * static_cast<size_t>(count)));
  if (!words) return 0;
  int n = 0;
  for (int i = 0; i < count; ++i)
    if (keys[i] >= 0) words[n++] = (int64_t{keys[i]} << 32) | (0x7FFFFFFF - i);
  // Descending: the largest key first, and for equal keys the larger low word (smaller index).
  std::sort(words, words + n, std::greater<int64_t>());
  for (int k = 0; k < n; ++k) out[k] = 0x7FFFFFFF - static_cast<int>(words[k] & 0xFFFFFFFF);
  return n;
}

void gui_hint_text(hob_ctx* ctx, const char* text) {
  hob_text_str(ctx, text, HOB_FONT_REGULAR, 14, hob_theme_color(ctx, 7), 1);
}

int gui_conn_dot_color(void) {
  const gui_conn* c = g_gui.shown;
  if (!c || c->status != 1) return 7;
  return c->env_level == 2 ? 17 : c->env_level == 1 ? 16 : 15;
}

void gui_activate_tab(hob_ctx* ctx, int tab) {
  gui_conn* c = g_gui.target;
  if (!c || tab < 0 || tab >= GUI_RESULT_TABS) return;
  gui_tab_slot* t = &c->tabs[tab];
  c->results_current = t->results_view;
  gui_view_remember();
  c->results.dataset_id = 0;  // the driver sends the tab's dataset again for action 12
  if (tab == 0 || tab > 8) gui_draft_activate(tab == 0 ? 0 : tab - 8);
  c->active_tab = tab;
  c->results.view = t->table_view;
  gui_copy_text(c->active_title, sizeof(c->active_title), t->title);
  c->action_tab = tab;
  c->action = GUI_ACTION_TAB_SWITCHED;
  gui_focus_panel(ctx, c->results_current ? GUI_PANEL_RESULTS2 : GUI_PANEL_RESULTS);
}
