// The connection record and the app-wide state behind the gui_ interface (internal).
//
// One zero-filled heap record per occupied slot, owned by the slot; fixed-size texts are cut at
// their buffer size and always terminated. Feature groups later screens fill are declared here
// whole so they add behaviour, not fields.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "gui/gui.h"

// Bump allocator: a chain of plain heap blocks, newest first.
typedef struct gui_arena_block {
  struct gui_arena_block* next;
  size_t size, used;
  // payload follows
} gui_arena_block;
typedef struct gui_arena {
  gui_arena_block* head;
  size_t next_size;  // 0 means 64 KiB
} gui_arena;
void* gui_arena_push(gui_arena* a, size_t n, size_t align);      // align 8 or 1
void* gui_arena_array(gui_arena* a, size_t count, size_t size);  // zeroed; null for count 0
const char* gui_arena_copy(gui_arena* a, const char* text);      // "" shared for null/empty
void gui_arena_reset(gui_arena* a);
void gui_arena_free(gui_arena* a);
gui_arena_block* gui_arena_new_block(gui_arena* a, size_t n);
// Takes a block of gui_text_block_new whole, as a full block the arena frees with its own.
void gui_arena_adopt(gui_arena* a, char* payload);
char* gui_strdup(const char* text);                          // heap copy; null gives ""
void gui_copy_text(char* dst, size_t cap, const char* src);  // cut back to a UTF-8 boundary

// One stored cell of a result. Kinds: 0 null, 1 boolean, 2 integer, 3 float or decimal, 4 text or
// JSON, 5 binary, 6 date and time, 7 other.
typedef struct gui_cell {
  const char* text;    // display text in the result arena; never null once stored
  int32_t value_size;  // bytes of the full database value
  uint8_t kind;
  uint8_t truncated;  // 1: the display text is a clipped part of the value
} gui_cell;

#define GUI_RESULT_TABS 40
#define GUI_DRAFTS 32
#define GUI_PANELS 6
#define GUI_QUESTIONS 16
#define GUI_QUESTION_BYTES 4096
#define GUI_VALUE_FILTERS 64
#define GUI_MODALS 28
#define GUI_SCRIPT_LABELS 100
#include "gui/agent/agent_record.h"
#include "gui/editor/completion_state.h"
#include "gui/editor/draft_block.h"
#include "gui/explorer/explorer_model.h"
#include "gui/transfer/job_state.h"
#include "gui/writes/structure_draft.h"
#include "gui/writes/write_params.h"

enum {
  GUI_PANEL_EXPLORER,
  GUI_PANEL_SQL,
  GUI_PANEL_RESULTS,
  GUI_PANEL_INSPECTOR,
  GUI_PANEL_AGENT,
  GUI_PANEL_RESULTS2
};
// Modal open flags, in drawing order.
enum {
  GUI_MODAL_PALETTE,
  GUI_MODAL_THEME,
  GUI_MODAL_CLOSE_CONN,
  GUI_MODAL_QUIT,
  GUI_MODAL_OPEN_CONN,
  GUI_MODAL_HISTORY,
  GUI_MODAL_SQL_FILE,
  GUI_MODAL_CLOSE_DRAFT,
  GUI_MODAL_CLOSE_TABLE,
  GUI_MODAL_AGENT_CONTEXT,
  GUI_MODAL_EXPLAIN_ANALYZE,
  GUI_MODAL_WRITE_CONFIRM,
  GUI_MODAL_REVIEW_DRAFT,
  GUI_MODAL_EXPORT,
  GUI_MODAL_ROLLBACK,
  GUI_MODAL_READ_ONLY,
  GUI_MODAL_SHORTCUTS,
  GUI_MODAL_IMPORT,
  GUI_MODAL_BACKUP,
  GUI_MODAL_RESTORE,
  GUI_MODAL_AGENT_SETTINGS,
  GUI_MODAL_SWITCH_DB,
  GUI_MODAL_GOTO_TABLE,
  GUI_MODAL_SNIPPETS,
  GUI_MODAL_ER,
  GUI_MODAL_CREATE_TABLE,
  GUI_MODAL_PARAMS,
  GUI_MODAL_SECRETS
};

typedef struct gui_value_filter {
  int32_t column, row;
  uint8_t exclude, used;
} gui_value_filter;

#include "gui/results/results_store.h"

// One Results view's data block.
typedef struct gui_results {
  int32_t rows, cols, loaded_rows;
  gui_cell* cells;         // rows x cols, in the view's arena
  const char** col_names;  // cols, in the view's arena
  uint8_t* col_described;  // description of column i has arrived
  uint8_t* col_hidden;     // current column layout
  int32_t* col_order;      // visible order
  int32_t cur_row, cur_col, anchor_row, anchor_col;
  int32_t cols_cur_row, cols_cur_col, cols_anchor_row, cols_anchor_col;  // Columns view
  int32_t page, sort_col, sort_desc, last_sort_col, last_sort_desc;
  int32_t view;           // 0 Data, 1 Columns, 2 Indexes, 3 Keys, 4 DDL
  int32_t catalog_table;  // -1 none
  char table[512];        // empty for a query result
  char status[512];
  char definition_present;  // DDL text arrived and is not empty
  uint8_t has_plan, plan_shown, is_table_page, at_row_limit, can_fetch_more, script;
  uint8_t next_page, incomplete;
  int64_t dataset_id;
  double duration_ms;
  gui_value_filter filters[GUI_VALUE_FILTERS];
  gui_find_state find;  // find in loaded results (results_find.cpp)
  // Result store (results_store.cpp). cells, order and the arena are owned here and released by
  // a reset without columns or gui_conn_clear; rows is the visible row count.
  gui_results_store store;
} gui_results;

typedef struct gui_tab_slot {
  uint8_t in_use, results_view;
  int32_t table_view, index;
  char title[512];
  int32_t page, sort_col, sort_desc;  // requested page; order column + 1; descending
  char where[2048], applied_where[2048];
  gui_result_tab_extra extra;  // paging, counting and ordering (result_tabs.cpp)
  gui_filter_tab filter;       // filter rows and their sync (filters.cpp)
} gui_tab_slot;

// One pending cell value: row is a data row of the load, or -1 - k for the k-th new row.
typedef struct gui_pending_cell {
  int32_t row, column, seq;
  uint8_t null;
  char* value;  // heap copy of the escaped text, "" for NULL
} gui_pending_cell;

// Pending grid edits of one table tab and one load of it; any commit or discard empties all.
typedef struct gui_edits {
  gui_pending_cell cells[GUI_EDIT_CELLS];
  int32_t cell_count;
  int32_t dataset, tab;
  gui_tab_slot snapshot;  // the tab as it was at the first change
  int32_t seq;            // last change number given
  int32_t new_rows;
  int32_t new_row_seq[GUI_EDIT_NEW_ROWS];
  int32_t marks[GUI_EDIT_MARKS];  // per loaded row: 0 or the change number that marked it
  int32_t deletions;
  char message[384];  // the status line of edits, shown while its dataset is current
  int32_t message_dataset;
  int32_t committed_rows;
  uint8_t committed;
  uint8_t failure_shown;  // the result's message is the failed commit of these edits
} gui_edits;

// The grid's inline value editor (results_grid.cpp).
typedef struct gui_inline_editor {
  int32_t row, column;  // data row (negative for a new row) and column
  int32_t tab;          // the result tab it edits, so only the pane showing that tab draws it
  uint32_t id;          // the field's element id, 0 until it took the focus once
  uint8_t from_inspector, select_all;
  uint8_t in_place, drawn;  // open in the Inspector's field list; drawn there this frame
  uint64_t inspector_stamp;
  int32_t click_row, click_column, click_tab;
  double click_time;
  char text[GUI_EDIT_TEXT];
} gui_inline_editor;

// Kinds of the write review; none means a statement or script review.
enum {
  GUI_REVIEW_STATEMENT,
  GUI_REVIEW_EDITS,
  GUI_REVIEW_STRUCTURE,
  GUI_REVIEW_IMPORT,
  GUI_REVIEW_RESTORE
};

typedef struct gui_write_block {
  uint8_t review_open, phrase_required, kind, cut;  // cut: the SQL was longer than shown
  uint8_t escaped;                                  // the shown SQL holds control escapes
  int64_t sql_bytes;                                // the whole SQL's size
  char message[1024], note[512], warning[1024];
  char phrase[32], typed[32], approve_label[48];
  uint8_t production, asks_each_query, prod_open;
  uint8_t prod_focus;  // the name field takes the keyboard when the confirmation opens
  char name[256], prod_text[256];
} gui_write_block;

typedef struct gui_rect4 {
  float x, y, w, h;
} gui_rect4;

// Main window state of a connection: frame requests, the Results split, the workspace restore
// (frame_*.cpp, dock_*.cpp, results_views.cpp, workspace_record.cpp).
typedef struct gui_shell_state {
  int32_t clipboard_toast;  // positive success, negative failure, 0 none
  char* open_url;           // heap copy, freed by the frame that opens it
  char open_url_toast[128];
  int32_t deferred_command;  // command id + 1, 0 none
  uint64_t auto_run_frame;   // 0 none
  uint8_t post_edit_refresh, structure_refresh, narrow_focus, inside_frame;
  int32_t post_edit_tab, structure_tab;
  int32_t deferred_tab_close;  // table tab + 1, 0 none
  int32_t loaded_view;         // the Results view whose block is in `results`
  int32_t kept_active_tab;     // active result tab of the view kept aside
  char kept_active_title[512];
  uint8_t sync_scroll;
  uint8_t restore_pending, restore_finish, restore_reload;
  int32_t wait_row, wait_column, wait_explorer;
  char search[128];
} gui_shell_state;

typedef struct gui_conn {
  // 1. Identity and status
  char label[128];
  char detail[256];
  int32_t env_level, status, seq;
  char start_target[4096];
  char database[256];
  int32_t engine_class, dialect;
  // 2. Action mailbox
  int32_t action, action_tab, action_arg, action_table;
  char action_text[256];
  uint8_t busy, loading, refresh, failed, committed;
  char message[256];
  uint8_t message_kind;  // GUI_NOTICE_*
  int32_t browse_view;   // the Results view a browse is for
  // 3. Modes
  uint8_t writing, tx_open, agent_running, agent_waiting;
  int32_t gateway_waiting;
  uint8_t vim_mode, vim_insert;
  // 4. Results
  gui_results results, results_other;
  int32_t results_current;  // 0 "Results", 1 "Results 2"
  // 5. Result tabs
  gui_tab_slot tabs[GUI_RESULT_TABS];
  int32_t active_tab;
  char active_title[512];
  // 6. Drafts
  int32_t current_draft;  // the active draft's slot
  gui_draft_block drafts;
  gui_params_block params;
  // 7. Workspace layout
  char layout[4096];
  uint8_t panel_visible[GUI_PANELS];
  int32_t zoomed_panel, focused_panel, focus_request;
  gui_rect4 panel_rect[GUI_PANELS];
  uint32_t panel_key_id[GUI_PANELS];
  uint32_t return_focus;
  // 8. Modal open flags
  uint8_t modal[GUI_MODALS];
  char shortcut_filter[64];
  uint8_t shortcut_focus_request;
  uint8_t g_pending;
  double g_time;
  // 9. Feature state of other screens
  // The selected table for table commands and the catalog's table count; the rest of the
  // Explorer's model and panel state (explorer_catalog.cpp, explorer_panel.cpp).
  int32_t explorer_cursor, explorer_table_count;
  gui_explorer explorer;
  gui_edits edits;  // pending grid edits (pending_edits.cpp)
  gui_inline_editor inline_edit;
  gui_reference_lookup lookup;
  gui_key_target* key_targets;  // GUI_KEY_TARGETS, made by the first one set
  int64_t key_dataset;          // the dataset the key targets belong to
  int32_t json_view_cell;       // -1 none
  uint8_t json_view_shown;
  char question[GUI_QUESTION_BYTES];
  char questions[GUI_QUESTIONS][GUI_QUESTION_BYTES];
  int32_t question_count;
  uint8_t plan_explain;
  char review_sql[65536];
  char analyze_sql[65536];  // the statement "Explain analyze" runs once
  char script_labels[GUI_RESULT_TABS][GUI_SCRIPT_LABELS][96];  // Run All statement labels
  gui_write_block write;          // write review and production confirmation (write_review.cpp)
  gui_write_params agent_params;  // of the write the agent proposes (write_confirm.cpp)
  char proposal_sql[65536];       // "Review SQL draft" (review_dialogs.cpp)
  uint8_t proposal_agent;         // the agent proposed it
  uint8_t agent_review_seen, draft_review_seen;  // drawn open: the focus to give back is kept
  uint8_t agent_preview_shown, agent_raw_open;   // "Review agent context" and its raw section
  char agent_summary[2048];                      // lines of a name, a tab and a value
  char agent_preview[262145];                    // the exact text sent
  gui_structure_draft structure;                 // structure editor (structure_draft.cpp)
  uint8_t inline_editor_open;
  int32_t deferred_results_cmd, deferred_results_view, deferred_draft_cmd;
  int32_t run_request;     // 0 none, 1 statement, 2 explain, 3 explain analyze, 4 run all
  int32_t editor_request;  // 17 complete or 18 format, for the SQL editor to post
  // The scratchpad's completion popup and formatting request (completion.cpp).
  gui_completion_state completion;
  int32_t copy_format, quick_filter_mode, auto_fit;  // auto-fit: column + 1, -1 all, 0 none
  gui_job_block jobs;                                // restore, CSV import and export (job_state.h)
  uint8_t fetch_all;
  // Results panels: loading clock, fetch state, copy request and view memory.
  gui_results_conn results_ui;
  gui_filter_conn filter_ui;  // filters.cpp
  gui_sync_state sync;        // results_sync.cpp
  gui_plan_state plan;        // explain_view.cpp
  // 10. Arenas
  gui_arena results_arena[2], explorer_arena, agent_arena, import_arena, filter_arena;
  // 11. Main window
  gui_shell_state shell;
  // 12. The agent (agent_record.h)
  gui_agent_record agent;
} gui_conn;

// App-wide values.
typedef struct gui_conns {
  gui_conn* slots[GUI_SLOTS];
  gui_conn* shown;
  gui_conn* target;
  int32_t limit, seq;
  uint8_t demo;
  uint8_t quit_open, quit_confirmed;
  int32_t quit_count;
  int32_t close_slot;
  uint8_t close_open;
  int32_t strip_kind, strip_value;
  uint8_t crash_notice;
  uint32_t focused_field;
  uint8_t open_dialog_url_mode, server_only_notice;
  uint8_t perf_hud;
  uint8_t in_frame_panels;  // between the panel pass and the end of the frame
  uint8_t frame_built;      // a main frame ran since gui_init: the debug snapshot holds
  gui_arena arena;
} gui_conns;

extern gui_conns g_gui;

int gui_conn_alloc(void);
void gui_conn_clear(void);
int gui_any_modal(void);
int gui_modal_count(const gui_conn* c);
int gui_conn_pending_edits(const gui_conn* c);
bool gui_edits_here(const gui_conn* c);  // the active tab shows and takes the edits
int gui_edits_mine(const gui_conn* c);   // edits pending on the active tab
int gui_edit_new_rows_shown(const gui_conn* c);
void gui_post_action(int code);
gui_conn* gui_slot(int slot);  // null for invalid or empty
// Whether closing the connection needs the user's confirmation first: unsaved edits, an open
// transaction, or running work that a close would cut off.
int gui_conn_close_needs_confirm(int slot);
void gui_notice(hob_ctx* ctx, const char* text);
// Indices of the non-negative keys, largest key first, equal keys in index order; returns how many.
int gui_sort_indices(hob_ctx* ctx, const int* keys, int count, int* out);
void gui_hint_text(hob_ctx* ctx, const char* text);  // wrapped, muted, 14 px
int gui_conn_dot_color(void);                        // theme colour token of SHOWN's status dot
void gui_activate_tab(hob_ctx* ctx, int tab);        // makes a result tab current; stores action 12
