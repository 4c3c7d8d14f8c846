// Panels and dialogs of other screens that the main frame draws in their slots. Each keeps an
// empty body until its screen lands and replaces it.
#include "gui/frame_internal.h"

void gui_explorer_panel(hob_ctx* ctx) { (void)ctx; }
void gui_agent_panel(hob_ctx* ctx) { (void)ctx; }
void gui_completion_close(hob_ctx* ctx) { (void)ctx; }
void gui_results_close_table_tab(hob_ctx* ctx, int tab) {
  (void)ctx;
  (void)tab;
}
void gui_results_sync_scroll(hob_ctx* ctx) { (void)ctx; }
int gui_results_cancelled(void) { return 0; }
void gui_update_badge(hob_ctx* ctx) { (void)ctx; }
void gui_gateway_approvals_open(void) {}
const char* gui_editor_mode_text(void) { return ""; }
void gui_update_dialog(hob_ctx* ctx) { (void)ctx; }
void gui_feedback_dialog(hob_ctx* ctx) { (void)ctx; }
void gui_switch_database_dialog(hob_ctx* ctx) { (void)ctx; }
void gui_secretfile_dialog(hob_ctx* ctx) { (void)ctx; }
void gui_er_dialog(hob_ctx* ctx) { (void)ctx; }
void gui_create_table_dialog(hob_ctx* ctx) { (void)ctx; }
void gui_snippets_dialog(hob_ctx* ctx) { (void)ctx; }
void gui_history_dialog(hob_ctx* ctx) { (void)ctx; }
void gui_sql_file_dialog(hob_ctx* ctx) { (void)ctx; }
void gui_close_draft_confirm(hob_ctx* ctx) { (void)ctx; }
void gui_close_table_confirm(hob_ctx* ctx) { (void)ctx; }
void gui_goto_table(hob_ctx* ctx) { (void)ctx; }
