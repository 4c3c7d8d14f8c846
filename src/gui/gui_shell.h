// The main window of the app UI layer: the frame entry, the command palette and panel headers,
// the dock layout with the Results split, the themes and the workspace record.
//
// - Everything runs on the UI thread inside gui_frame or between frames; nothing blocks.
// - The workspace records are owned by the driver and crossed field by field; their sizes are
//   part of the interface.
#pragma once
#include <stdint.h>
#include "gui/gui_drafts.h"
#include "hob/core/hob.h"
#include "hob/host/hob_app.h"

// ---- Main window frame ------------------------------------------------------------------------
void gui_frame(hob_ctx* ctx, void* user);  // one whole frame; also the host's frame callback
void gui_frame_main(hob_ctx* ctx);         // the window of TARGET (internal)
void gui_focus_panel(hob_ctx* ctx, int panel);
void gui_theme_picker_open(hob_ctx* ctx);

// Frame statistics: rings of 96 samples, averaged over the newest 30.
#define GUI_FRAME_RING 96
#define GUI_FRAME_AVERAGED 30
#define GUI_FRAME_MAX_MS 250.0f
typedef struct gui_frame_stats {
  float frame_ms[GUI_FRAME_RING];
  float phase_ms[GUI_FRAME_RING];  // the sum of the frame's three phase times
  int32_t index, samples;
  float average, maximum, fps;
  uint8_t dropped;  // the last frame took over 250 ms and was not recorded
  uint64_t last_frame;
  int32_t key_max, key_total, key_last_max;
} gui_frame_stats;
const gui_frame_stats* gui_frame_stats_get(void);
// Records one frame's times (what gui_frame reads from the host while the HUD is on).
void gui_frame_stats_record(uint64_t frame, float frame_ms, float phase_ms);

// ---- Command palette and panel headers --------------------------------------------------------
typedef struct gui_tab_marker {
  float x, w;
  uint32_t color;  // colour or theme token
  uint8_t shown;
} gui_tab_marker;
typedef struct gui_row_marker {
  float y, h;
  uint8_t shown;
} gui_row_marker;
void gui_command_palette(hob_ctx* ctx);
void gui_palette_open(hob_ctx* ctx);
void gui_panel_header(hob_ctx* ctx, int panel);
void gui_panel_zoom(hob_ctx* ctx, int panel);
void gui_tab_marker_paint(hob_ctx* ctx, hob_node* node, void* marker);  // gui_tab_marker
void gui_row_marker_paint(hob_ctx* ctx, hob_node* node, void* marker);  // gui_row_marker
// The palette's entries of this frame (valid until the next frame): count, and per entry its
// label, shortcut text and value (command id, or 114 + snippet index).
int gui_palette_entry_count(void);
const char* gui_palette_entry_label(int i);
const char* gui_palette_entry_shortcut(int i);
int gui_palette_entry_value(int i);

// ---- Dock layout and the Results split --------------------------------------------------------
#define GUI_DOCK_DEFAULT_LAYOUT \
  "dock1 h0.77(h0.17([*Explorer],v0.38([*SQL scratchpad],[*Results])),[-Inspector,-Agent])"
#define GUI_DOCK_TEXT_MAX 4096
#define GUI_DOCK_NODES 96
#define GUI_DOCK_RATIO_MAX 11
#define GUI_DOCK_LEAF_MAX 1022
extern const char* const gui_panel_titles[6];
int gui_split_open(hob_ctx* ctx, int down);
void gui_split_reset(void);
int gui_split_restore(int catalog_table, int view);
int gui_split_active(void);
int gui_results_select(int view);
void gui_results_swap(int view);
void gui_open_table_in_view(hob_ctx* ctx, int catalog_table, int view);
void gui_dock_default_layout(hob_ctx* ctx);
// Rewrites a whole layout text as gui_split_open does (the text is not applied): 1 and the new
// text in out (GUI_DOCK_TEXT_MAX bytes), 0 when the text is refused and out is left empty.
int gui_dock_split_text(const char* text, int down, char* out);
// Steps of the rewrite over the process-wide node pool (internal): one node read at the shared
// cursor (-1 on failure), one node appended to the text buffer, the tree walk and the leaf rule.
int gui_dock_parse(void);
void gui_dock_write(int node);
int gui_dock_split_results(int node, int down, int* split_made);
int gui_dock_leaf_results(int node);

// ---- Themes -------------------------------------------------------------------------------------
#define GUI_THEME_COUNT 12
void gui_theme_install(hob_app* app);
void gui_theme_select(hob_app* app, int index);
void gui_theme_apply(hob_app* app, int index);
void gui_theme_style(hob_theme* theme, int32_t dark, void* user);
int gui_theme_selected(void);
int gui_theme_applied(void);
const char* gui_theme_name(int index);  // "" outside 0..11
void gui_theme_picker(hob_ctx* ctx);

// ---- Workspace record ---------------------------------------------------------------------------
typedef struct gui_workspace_record {
  char layout[4096];
  char search[128];
  int theme;  // negative: none
  int zoom;
  int active_panel;
  int tab;
  int explorer_cursor;
  int row;
  int column;
  int editor_cursor;
  int editor_anchor;
  gui_draft_record drafts[32];
  int active_draft;
  int sync_scroll;
} gui_workspace_record;

void gui_workspace_save(hob_ctx* ctx, gui_workspace_record* record);
void gui_workspace_load(hob_ctx* ctx, const gui_workspace_record* record);
void gui_workspace_connection(const char* connection_text);
void gui_workspace_profile(int found);
void gui_workspace_restored(void);
void gui_workspace_message(const char* text, int kind);
