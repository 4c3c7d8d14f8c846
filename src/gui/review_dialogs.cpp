// The review dialogs that show what is about to run before anything is sent: "Explain analyze"
// over the statement that executes once.
#include <string.h>
#include "gui/conn_record.h"
#include "gui/frame_internal.h"
#include "gui/gui_action_codes.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_widgets.h"

// Only stores the text and raises the modal flag; nothing is posted until "Run once" is pressed in
// gui_explain_analyze_review. A null sql is stored as empty text, and without a target connection
// the call does nothing.
void gui_analyze_review(const char* sql) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_copy_text(c->analyze_sql, sizeof(c->analyze_sql), sql ? sql : "");
  c->modal[GUI_MODAL_EXPLAIN_ANALYZE] = 1;
}

void gui_explain_analyze_review(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!c || !c->modal[GUI_MODAL_EXPLAIN_ANALYZE]) return;
  hob_modal_opts o{};
  o.width = 720;
  o.description = "One real execution of the statement below";
  // Past this point the code must reach hob_modal_end, so an early return may not be added before
  // it.
  if (!hob_modal(ctx, "Explain analyze", &c->modal[GUI_MODAL_EXPLAIN_ANALYZE], &o)) return;
  hob_text_style s{};
  s.size = 14;
  s.width = {HOB_SIZE_GROW, 1};
  (void)hob_text_styled(
      ctx,
      "The statement below executes once on the read-only session to measure actual rows and "
      "timings. The result opens in the plan view with measured values beside the estimates; "
      "caches can make a repeated run faster. Cancel (Ctrl+Shift+C) and the query timeout still "
      "apply.",
      &s);
  hob_box_desc area{};
  area.name = "analyze-sql-review";
  area.scroll_y = 1;
  area.width = {HOB_SIZE_GROW, 1};
  // A window lower than 700 gets the smaller scroll area, leaving room for the buttons.
  area.height = {HOB_SIZE_FIXED, hob_viewport_size(ctx).y < 700 ? 65.0f : 140.0f};
  (void)hob_box_begin(ctx, &area);
  hob_text_style m{};
  m.size = 13;
  m.font = HOB_FONT_MONO;
  m.width = {HOB_SIZE_GROW, 1};
  (void)hob_text_styled(ctx, c->analyze_sql, &m);
  hob_close(ctx);
  hob_modal_footer(ctx);
  if (hob_button(ctx, "Cancel", nullptr)) c->modal[GUI_MODAL_EXPLAIN_ANALYZE] = 0;
  hob_button_opts run{};
  run.variant = 2;
  run.disabled = c->busy;
  // The click is only remembered here, so the tab switch happens after the footer and modal are
  // closed.
  bool once = hob_button(ctx, "Run once", &run) != 0;
  hob_modal_footer_end(ctx);
  hob_modal_end(ctx);
  if (!once) return;
  // Closed before the post, so a second click cannot post twice.
  c->modal[GUI_MODAL_EXPLAIN_ANALYZE] = 0;
  // Switching tabs writes c->action and action_tab itself, so it has to come before the post.
  gui_activate_tab(ctx, gui_query_tab());
  gui_post_action(GUI_ACTION_EXPLAIN_ANALYZE_QUERY);
}
