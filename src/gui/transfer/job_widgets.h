// Shared pieces of the job dialogs (internal).
#pragma once
#include "gui/conn_record.h"
#include "gui/transfer/transfer.h"

void gui_job_row(hob_ctx* ctx);  // a row of fields and buttons, bottoms aligned; hob_close
void gui_job_muted(hob_ctx* ctx, const char* text);
void gui_job_alert(hob_ctx* ctx, const char* title, const char* body, int kind);
// Stores the action as TARGET's pending action directly, past the posting rules.
void gui_job_store_action(int code);
// Fills the write review with a job's plan and opens it as that kind.
void gui_job_fill_review(gui_conn* c, const char* sql, const char* message, const char* warning,
                         const char* phrase, int kind);
// The backup's answers from the file dialog.
void gui_backup_pick_failed(const char* error);
void gui_backup_pick_path(const char* path);
// The import's path answer: a different path drops the preview.
void gui_import_pick_path(gui_conn* c, const char* path);
void gui_import_drop_preview(gui_conn* c);
void gui_import_request_preview(gui_conn* c);
