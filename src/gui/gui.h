// The app UI layer's flat function interface.
//
// The application driver addresses connection records by slot number (0..9), pushes state with
// setters, reads input with getters and takes one pending action code per frame. Everything runs
// on the UI thread. Texts returned point into the layer's records and stay valid until the next
// call that changes them; copy them at once.
#pragma once
#include <stdint.h>
#include "gui/gui_shell.h"
#include "hob/core/hob.h"
#include "hob/host/hob_app.h"

#define GUI_SLOTS 10
#define GUI_COMMAND_COUNT 114
#define GUI_KEY_LETTER(c) (HOB_KEY_A + ((c) - 'A'))  // 'A'..'Z' -> toolkit key id

// ---- Life of the layer and windows ---------------------------------------------------------
void gui_init(const char* start_target, int demo);  // resets everything, creates slot 0
void gui_destroy(void);
HOB_NODISCARD hob_app* gui_create_app(void);
HOB_NODISCARD hob_app* gui_create_headless_app(int width, int height);  // <= 0 gives 1440x900
int gui_renderer_from_env(const char* value);  // HOB_RENDERER value -> HOB_RENDERER_*

// ---- Slots -----------------------------------------------------------------------------------
int gui_conn_new(void);  // lowest free slot or -1
void gui_conn_use(int slot);
void gui_conn_show(hob_ctx* ctx, int slot);
void gui_conn_free(int slot);
void gui_conn_set(int slot, const char* label, int env_level, int status, const char* detail);
int gui_conn_status(int slot);
int gui_conn_shown_slot(void);
int gui_conn_limit_get(void);
void gui_conn_connecting(void);
void gui_conn_open_dialog(void);
void gui_conn_gateway_waiting(int slot, int count);
int gui_conn_in_use(int slot);
int gui_conn_running(int slot);
int gui_conn_tx(int slot);
int gui_conn_edits(int slot);
int gui_conn_take(int* value);          // connection-strip request kind (0 none) and its value
const char* gui_conn_label(int slot);   // "" for an invalid slot
const char* gui_conn_detail(int slot);  // "" for an invalid slot
void gui_conn_set_database(const char* name);  // on TARGET; empty = not connected
void gui_write_state(int writing);             // on TARGET: the session allows writes
void gui_tx_state(int open);                   // on TARGET: a transaction is open
int gui_write_enabled(void);
int gui_tx_open(void);
void gui_commit_state(int committed);  // the last statement committed ("Committed")
void gui_write_fallback(void);         // busy and loading for a write run without the review
void gui_write_read(void);             // the active draft's result tab, reset for a new run
// The write review: a planning error shows and opens nothing; else the SQL (up to 64 KiB shown)
// opens "Confirm database write" as a statement or script review.
void gui_write_review(const char* sql, const char* error);
void gui_write_impact(const char* message, const char* note, const char* warning,
                      const char* phrase, const char* approve_label);
const char* gui_write_mode_text(void);  // typed in the production confirmation
void gui_write_mode_text_clear(void);
// Statement labels of a Run All result tab, listed by the Results panel.
void gui_script_reset(int tab, int count, int selected);
void gui_script_label(int tab, int statement, const char* label);
int gui_script_selected(void);             // of the active result tab
void gui_analyze_review(const char* sql);  // opens "Explain analyze" over the statement
void gui_agent_policy(int production, int asks_each_query, const char* name);
// The agent-context preview opens "Review agent context"; Send posts ask_agent (11).
void gui_agent_preview(const char* text);
void gui_agent_preview_summary(const char* text);  // lines of a name, a tab and a value
void gui_agent_send(void);
// A SELECT built for the user opens "Review SQL draft"; an error shows as the notice instead.
void gui_proposal(const char* sql, const char* error);
// Parameters of a proposed write: gateway 1 addresses the gateway's block (only while its
// review is open), 0 the agent's (not while it recounts). At most 16; values over 4,095 bytes are
// cut here and flagged, the driver keeps them whole.
void gui_write_param(int gateway, const char* name, const char* value, int mode, int edited);
void gui_write_param_overflow(int gateway, int total, int missing);
int gui_write_param_count(int gateway);
int gui_write_param_mode(int gateway, int index);  // 0 unset, 1 value, 2 empty text, 3 NULL
const char* gui_write_param_value(int gateway, int index);
int gui_write_param_truncated(int gateway, int index);
const char* gui_write_param_names(int gateway);  // joined with ","
void gui_quit_confirm(int count);
int gui_quit_confirmed(void);
void gui_crash_notice(void);
int gui_font_fallback(hob_ctx* ctx, const char* path);  // 1 = added

// ---- Action mailbox ----------------------------------------------------------------------------
int gui_take_action(void);
void gui_request_finish(void);
int gui_refresh(void);
void gui_conn_refuse(const char* message);  // a warning on TARGET's message line
int gui_action_tab(void);
int gui_active_tab(void);
int gui_take_object_request(int* kind_index, int* item_index);
const char* gui_message(void);  // TARGET's status-bar message line
// The kind of a message-line notice, which chooses its sign and colour.
enum { GUI_NOTICE_INFO, GUI_NOTICE_SUCCESS, GUI_NOTICE_WARNING, GUI_NOTICE_ERROR };
int gui_message_kind(void);  // TARGET's message kind

// ---- Commands and keys -------------------------------------------------------------------------
typedef struct gui_command_info {
  const char* label;
  const char* icon;  // one code point of the icon font, UTF-8
  const char* category;
  const char* shortcut;  // display text or null
} gui_command_info;
const gui_command_info* gui_command_get(int id);  // null outside 0..113 and for the gap at 84
int gui_command_enabled(int id);
// The tooltip of a control that runs command `id`: tip while it is enabled; while its state
// rules keep it disabled, the rule that does ("Connect first", "Writing mode is off", ...),
// or tip when no single rule names it.
const char* gui_command_tooltip(int id, const char* tip);
void gui_command_run(hob_ctx* ctx, int id);
void gui_shortcuts_handle(hob_ctx* ctx);
int gui_list_key_nav(hob_ctx* ctx, int current, int count);
void gui_shortcuts_dialog(hob_ctx* ctx);
int gui_shortcuts_open(void);  // TARGET's sheet open flag

// ---- Automation hooks --------------------------------------------------------------------------
typedef struct hob_tap_item {
  char text[256];
  float x, y, w, h;
  float cx, cy, cw, ch;
  float size;
} hob_tap_item;
void gui_test_tap_install(hob_ctx* ctx);
void gui_test_tap_clear(void);
int gui_test_tap_count(void);
int gui_test_tap_capacity(void);
hob_tap_item gui_test_tap_get(int index);
void gui_tap_record(void* user, const hob_text_tap_info* info);
void gui_test_key(hob_ctx* ctx, int key, int down, int modifiers);
void gui_test_text(hob_ctx* ctx, const char* text);
void gui_test_mouse_move(hob_ctx* ctx, float x, float y);
void gui_test_mouse_button(hob_ctx* ctx, int button, int down);
void gui_test_viewport(hob_ctx* ctx, float* w, float* h);
float gui_test_get_zoom(hob_ctx* ctx);
const char* gui_test_clip_get(hob_ctx* ctx);
int gui_debug_busy(void);
int gui_debug_loading(void);
int gui_debug_agent_running(void);
int gui_debug_modal_count(void);
int gui_debug_conn_limit(void);
int gui_debug_conn_open_count(void);
int gui_debug_conn_connecting_count(void);
int gui_debug_perf_hud(void);
int gui_debug_cursor(void);
int gui_debug_tree_cursor(void);
int gui_save_screenshot(hob_app* app, const char* path);  // 1 = written

// HUD: the frame statistics the main frame keeps while the HUD is on.
#define GUI_HUD_SAMPLES 96
typedef struct gui_hud_record {
  char renderer[32], backend[32], vsync[32], adapter[128];
  double refresh_rate;
  double ui_ms, layout_ms, present_ms;
  float logical_w, logical_h, scale, zoom;
  int32_t physical_w, physical_h, damage, damage_w, damage_h;
  int32_t commands, vertices, nodes, events, queued;
  float frame_ms[GUI_HUD_SAMPLES], cpu_ms[GUI_HUD_SAMPLES];
  int32_t pos, count;
  float fps, avg_ms, p99_ms;
  int32_t key_repeats;
  uint8_t idle;
} gui_hud_record;
// The rate colour as {r, g, b}: green at >= 0.9 x the target rate, amber >= 0.6, else red; grey
// while idle or without samples. The target is the refresh rate, 60 below 24 Hz.
void gui_hud_rate_rgb(const gui_hud_record* r, int out_rgb[3]);
void gui_perf_hud(hob_ctx* ctx, hob_node* node, void* record);  // render callback
void gui_perf_hud_toggle(hob_ctx* ctx);

#include "gui/gui_connections.h"
#include "gui/gui_drafts.h"
#include "gui/gui_edits.h"
#include "gui/gui_filters.h"
#include "gui/gui_results.h"
#include "gui/gui_updates.h"
