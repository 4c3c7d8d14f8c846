// Filters, find in loaded results, results sync and the explain view of the gui_ interface.
// Every call works on TARGET; a tab outside 1..8 (or not in use) reads as empty and is ignored
// by setters.
#pragma once
#include <stdint.h>
#include "hob/core/hob.h"

#define GUI_FILTER_WHERE_BYTES 2048
#define GUI_FILTER_ROWS 12
#define GUI_FILTER_COLUMN_BYTES 256
#define GUI_FILTER_VALUE_BYTES 512
#define GUI_FILTER_DESCRIBE_BYTES 1024
#define GUI_FILTER_OPERATORS 15
#define GUI_FIND_TEXT_BYTES 128
#define GUI_FIND_FUZZY_CELLS 250000
#define GUI_PLAN_NODES 128
#define GUI_PLAN_LABEL_BYTES 256
#define GUI_PLAN_DETAIL_BYTES 8192
#define GUI_PLAN_ANSWER_BYTES 32768
#define GUI_PLAN_STATUS_BYTES 512

// ---- Filters -----------------------------------------------------------------------------------
const char* gui_filter(void);  // applied WHERE of the active result tab
char* gui_filter_draft(int tab);
// 0 nothing; 1 rows must be built into a WHERE; 2 the draft must be parsed into rows. *tab is
// written whenever the active tab is a table tab in its Data view with columns.
int gui_filter_sync(int* tab);
int gui_filter_rule_count(int tab);
char* gui_filter_rule_column(int tab, int i);
const char* gui_filter_rule_op(int tab, int i);
char* gui_filter_rule_value(int tab, int i);
int gui_filter_rules_or(int tab);
const char* gui_filter_op_word(int op);  // "=" .. "IS NOT EMPTY"; "" outside 0..14
void gui_filter_built(int tab, const char* where, const char* error);
void gui_filter_rules_reset(int tab, int representable, int or_join);
void gui_filter_rule_add(int tab, const char* column, const char* op, const char* value);
char* gui_filter_describe_text(void);
void gui_filter_described(int tab, const char* where, const char* error);
const char* gui_quick_filter_mode(void);  // "equal", "exclude" or "column"
void gui_quick_filter(const char* condition, const char* error);
int gui_filter_exclude(int column);
int gui_filter_row(int column);
// The WHERE a quick filter gives after `applied`, into out (cap bytes); returns its length.
int gui_quick_filter_where(const char* applied, const char* condition, char* out, int cap);

// ---- Find in loaded results --------------------------------------------------------------------
void gui_find_update(void);
void gui_find_rows_apply(void);
void gui_find_step(int direction);  // 1 next, -1 previous, 0 first
int gui_find_cell_matches(int visible_row, int column);
int gui_find_passes(void);  // matching passes run since gui_init (a counter for tests)
// 1 while the pass of a large result runs in slices, one each gui_find_update (a frame's).
int gui_find_running(void);
// True when text contains the query; ASCII letters compare without case. lowered is the query
// lowered from its second byte on; first_lower and first_upper are its first byte's two cases.
bool gui_text_contains_ci(const char* text, const char* lowered, int length, char first_lower,
                          char first_upper);

// ---- Results sync ------------------------------------------------------------------------------
void gui_results_sync(hob_ctx* ctx);  // once a frame, by the main frame
int gui_side_tab(int view);           // the result tab shown by Results (0) or Results 2 (1)
void gui_result_side_use(int tab);    // the Results view that shows table tab `tab` is current
const char* gui_sync_message(void);
int gui_sync_synced(void);
void gui_sync_test_edits(int tab);  // test setter: the pending edits belong to tab (-1 off)

// ---- Explain view ------------------------------------------------------------------------------
void gui_plan_reset(int plan_id, int node_count, const char* status);
void gui_plan_node(int index, int parent, const char* label, const char* detail);
void gui_plan_step(int index, const char* text);
void gui_plan_answer(const char* text);
void gui_plan_error(const char* text);
int gui_plan_count(void);
int gui_plan_mode(void);  // 0 Plan, 1 Raw plan, 2 Columns
int gui_plan_selected(void);
const char* gui_plan_detail(int index);
// What a step's box shows under its title (its first line is drawn): the detail, or a pointer to
// the Selected step tab for an engine's JSON object.
const char* gui_plan_box_subtitle(int index);
int gui_plan_node_depth(int index);
// Box of node index (-1: the QUERY root) as x, y, w, h; canvas size as w, h.
void gui_plan_node_rect(int index, float out[4]);
void gui_plan_canvas_size(float out[2]);
bool gui_explain_view(hob_ctx* ctx, bool busy, float panel_width, bool focus);
