// Entry points into screens that land later (main frame, dock, palette, theme picker). Until
// then they keep only the record's own state.
#include "gui/conn_record.h"
#include "hob/widgets/hob_floating.h"

void gui_focus_panel(hob_ctx* ctx, int panel) {
  gui_conn* c = g_gui.target;
  if (!c || panel < 0 || panel >= GUI_PANELS) return;
  c->panel_visible[panel] = 1;
  c->focused_panel = panel;
  if (c->zoomed_panel >= 0 && c->zoomed_panel != panel) c->zoomed_panel = -1;
  c->focus_request = panel;
  if (panel == GUI_PANEL_RESULTS) c->results_current = 0;
  if (panel == GUI_PANEL_RESULTS2) c->results_current = 1;
  if (ctx) hob_request_redraw(ctx);
}

void gui_palette_open(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  c->return_focus = ctx ? hob_focused_id(ctx) : 0;
  c->modal[GUI_MODAL_PALETTE] = 1;
  if (ctx) hob_set_focus(ctx, 0);
}

void gui_theme_picker_open(void) {
  if (g_gui.target) g_gui.target->modal[GUI_MODAL_THEME] = 1;
}

void gui_dock_default_layout(hob_ctx* ctx) {
  (void)ctx;
  if (g_gui.target) g_gui.target->layout[0] = 0;  // empty means the default layout
}

void gui_notice(hob_ctx* ctx, const char* text) {
  if (ctx) hob_toast(ctx, text, nullptr);
}
