// The agent's chat, panel and settings and the gateway view: what the driver sets and reads.
//
// Everything acts on the target connection unless it says app-wide, on the UI thread. Texts handed
// in are copied and cut at their buffer sizes; texts handed out are borrowed until the next call
// that changes them.
#pragma once
#include "hob/core/hob.h"

// ---- Chat items ------------------------------------------------------------------------------
// Kinds: 0 question, 1 working notice, 2 finished step, 3 answer, 4 notice, 5 SQL draft,
// 6 proposed write, 7 information line, 8 thinking, 9 running step.
void gui_agent_add(int kind, int index, int ok, const char* name, const char* title,
                   const char* text);
void gui_agent_delta(const char* text);     // streams the answer
void gui_agent_thinking(const char* text);  // streams the thinking
void gui_agent_reset(void);                 // empties the chat
// Attachments of the last item; out-of-range calls are ignored.
void gui_agent_table(int rows, int columns, int loaded, int show);
void gui_agent_cell(int row, int column, const char* text);  // row 0: the column names
// Kinds: 0 bar, 1 line, 2 donut, 3 stacked bar, 4 metric cards, 5 calendar heatmap, 6 graph.
void gui_agent_chart(int kind, int x_count, int series, int edges, const char* title,
                     const char* caption, int chart_first);
void gui_agent_series(int i, const char* name);
void gui_agent_point(int x, const char* label, int series, double value);
void gui_agent_edge(int i, int from, int to);
void gui_agent_item_draw(hob_ctx* ctx, int item);
int gui_agent_item_count(void);
const char* gui_agent_final_message(void);

// ---- The panel -------------------------------------------------------------------------------
void gui_agent_panel(hob_ctx* ctx);  // once per frame while the panel is visible
void gui_agent_question(const char* text);
const char* gui_question(void);
int gui_agent_share(void);
const char* gui_agent_sql(void);
int gui_agent_selected(void);
void gui_agent_show(void);
void gui_agent_chats_reset(const char* status);
void gui_agent_chat_add(const char* title, const char* subtitle);
int gui_agent_chat_selected(void);
void gui_agent_note_add(const char* text);
void gui_agent_approval(const char* tool, const char* sql, int call, int limit);
void gui_agent_write_approval(const char* reason, const char* impact, const char* impact_error,
                              const char* transaction_note, const char* phrase,
                              const char* masked_column, const char* parameterised_sql);
int gui_agent_approved(void);  // 0 refuse, 1 run, 2 refuse and open a draft, 3 recount
int gui_agent_reads_turn(void);
const char* gui_agent_feedback(void);

// ---- Settings --------------------------------------------------------------------------------
void gui_agent_state(int provider, int access, int max_calls, const char* model,
                     const char* account, int signed_in, int key_saved, int codex_found,
                     int agy_found, int welcome, int browser_wait, const char* notice);
int gui_agent_provider(void);
int gui_agent_access(void);
int gui_agent_max_calls(void);
const char* gui_agent_model(void);
int gui_agent_ready(void);
void gui_agent_models_reset(int provider, int ok, const char* status);  // app-wide
void gui_agent_model_add(const char* id, const char* label);            // app-wide
const char* gui_agent_key(void);
void gui_agent_key_clear(void);
void gui_agent_local(const char* url);
const char* gui_agent_local_base_url(void);
void gui_agent_bedrock(const char* profile, const char* region);
const char* gui_agent_bedrock_profile(void);
const char* gui_agent_bedrock_region(void);
void gui_agent_privacy(const char* mask, const char* deny);
const char* gui_agent_mask(void);
const char* gui_agent_deny(void);
const char* gui_agent_raise_text(void);
void gui_agent_raise_clear(void);
const char* gui_agent_export_format(void);  // "csv" or "jsonl", set with action 75
int gui_agent_models_loading(void);
void gui_agent_settings_form(hob_ctx* ctx);
void gui_agent_key_form(hob_ctx* ctx, const char* set_label, const char* placeholder);

// ---- Gateway (app-wide) ----------------------------------------------------------------------
void gui_gateway_state(int listening, int port, const char* status, int ok);
void gui_gateway_read_window(int choice);
int gui_gateway_read_window_choice(void);
void gui_gateway_reset(void);
void gui_gateway_option_add(const char* label);
void gui_gateway_client_add(const char* name, int option, int limit, int write, const char* access,
                            const char* last_used);
void gui_gateway_grants_reset(void);
void gui_gateway_grant_add(const char* client, const char* connection, int minutes);
void gui_gateway_events_reset(void);
void gui_gateway_event_add(const char* time, const char* client, const char* tool,
                           const char* input, const char* status, int kind, int production);
void gui_gateway_token(const char* name, const char* token);
void gui_gateway_write(int event, unsigned long long call, int revision, int dialect, int slot,
                       int production, const char* client, const char* connection,
                       const char* reason, const char* impact, const char* impact_error,
                       const char* transaction_note, const char* phrase, const char* masked_column,
                       const char* sql, const char* parameterised_sql);
void gui_gateway_attention(void);
const char* gui_gateway_name(void);
int gui_gateway_selected(void);
int gui_gateway_option(void);
int gui_gateway_approved(void);
int gui_gateway_reads_allowed(void);
const char* gui_gateway_feedback(void);
void gui_gateway_feedback_clear(void);
const char* gui_gateway_write_feedback(void);
void gui_gateway_write_feedback_clear(void);
void gui_gateway_view(hob_ctx* ctx);
int gui_gateway_shown(void);
// The address and the hand-setup snippet of a tool (0 Claude Code, 1 Codex, 2 Cursor) for a port.
const char* gui_gateway_snippet(int tool, int port);
