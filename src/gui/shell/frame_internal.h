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
// Opens the record's open-URL request in the browser: http and https addresses only.
bool gui_open_url_checked(const char* url);
