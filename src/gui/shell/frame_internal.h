// Steps of the main frame shared by its files (internal).
#pragma once
#include "gui/conn_record.h"

// What the status bar saw, rebuilt at the end of every frame for the gui_debug_ getters.
typedef struct gui_debug_snapshot {
  int32_t busy, loading, agent_running, modal_count;
  int32_t connecting, open, limit, hud, cursor, tree_cursor;
} gui_debug_snapshot;
const gui_debug_snapshot* gui_debug_snapshot_get(void);         // null before the first frame
void gui_debug_seen(int busy, int loading, int agent_running);  // by the status bar

void gui_frame_top_bar(hob_ctx* ctx, gui_conn* c, bool disabled);
void gui_frame_banners(hob_ctx* ctx, gui_conn* c);
void gui_frame_dock(hob_ctx* ctx, gui_conn* c, bool disabled);
void gui_frame_after_dock(hob_ctx* ctx, gui_conn* c);
void gui_frame_status_bar(hob_ctx* ctx, gui_conn* c);
void gui_frame_deferred(hob_ctx* ctx, gui_conn* c);
void gui_frame_dialogs(hob_ctx* ctx, gui_conn* c);
// A database name cut to limit bytes: longer names keep limit - 3 bytes (never a split
// character) and "...".
void gui_database_label(const char* name, size_t limit, char* out, size_t cap);
void gui_environment_chip(hob_ctx* ctx);
// The dock layout of the record that stops being shown is kept in it; the newly shown one's
// kept layout (the default when it has none) is loaded.
void gui_dock_swap(hob_ctx* ctx, gui_conn* hidden, gui_conn* shown);
// Opens the record's open-URL request in the browser: http and https addresses only.
bool gui_open_url_checked(const char* url);
// Panels and dialogs of other screens, drawn in their slots of the frame.
void gui_explorer_panel(hob_ctx* ctx);
void gui_inspector_panel(hob_ctx* ctx);
int gui_inspector_mode(void);  // 0 Row, 1 Cell
void gui_inspector_set_mode(int mode);
const char* gui_inspector_filter(void);
void gui_inspector_reset(void);  // the layer's teardown
void gui_agent_panel(hob_ctx* ctx);
void gui_completion_close(hob_ctx* ctx);
void gui_inline_edit_commit(hob_ctx* ctx);
void gui_update_badge(hob_ctx* ctx);
void gui_update_dialog(hob_ctx* ctx);
void gui_feedback_dialog(hob_ctx* ctx);
void gui_write_prod_confirm(hob_ctx* ctx);
void gui_switch_database_dialog(hob_ctx* ctx);
void gui_backup_dialog(hob_ctx* ctx);
void gui_restore_dialog(hob_ctx* ctx);
void gui_secretfile_dialog(hob_ctx* ctx);
void gui_er_dialog(hob_ctx* ctx);
void gui_create_table_dialog(hob_ctx* ctx);
void gui_snippets_dialog(hob_ctx* ctx);
void gui_history_dialog(hob_ctx* ctx);
void gui_sql_file_dialog(hob_ctx* ctx);
void gui_close_draft_confirm(hob_ctx* ctx);
void gui_close_table_confirm(hob_ctx* ctx);
void gui_agent_context_review(hob_ctx* ctx);
// A line of the agent-context summary: false without a tab; else the name (63 bytes at most)
// and the value (511 bytes at most), cut between characters.
bool gui_agent_summary_line(const char* line, size_t length, char name[64], char value[512]);
void gui_explain_analyze_review(hob_ctx* ctx);
void gui_write_confirm_modal(hob_ctx* ctx);
void gui_draft_review(hob_ctx* ctx);
void gui_export_dialog(hob_ctx* ctx);
void gui_import_dialog(hob_ctx* ctx);
void gui_goto_table(hob_ctx* ctx);
