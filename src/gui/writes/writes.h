// The write reviews, confirmations and the create-table dialog as the main frame draws them.
// The writes area's header for the rest of the layer; the area's other files stay its own.
#pragma once
#include "hob/core/hob.h"

void gui_write_prod_confirm(hob_ctx* ctx);
void gui_create_table_dialog(hob_ctx* ctx);
void gui_agent_context_review(hob_ctx* ctx);
// A line of the agent-context summary: false without a tab; else the name (63 bytes at most)
// and the value (511 bytes at most), cut between characters.
bool gui_agent_summary_line(const char* line, size_t length, char name[64], char value[512]);
void gui_explain_analyze_review(hob_ctx* ctx);
void gui_write_confirm_modal(hob_ctx* ctx);
void gui_draft_review(hob_ctx* ctx);
