// Connection slots, SHOWN and TARGET, the layer's start-up and teardown.
#include <stdlib.h>
#include <string.h>
#include "gui/agent/agent.h"
#include "gui/conn_record.h"
#include "gui/connect/connect.h"
#include "gui/gui_action_codes.h"
#include "gui/results/results.h"
#include "gui/shell/shell.h"
#include "gui/snippet_list.h"
#include "gui/transfer/transfer.h"

// Owns the connection records and tracks which one is on screen and which one is being worked on.
// Functions without a slot argument mostly act on g_gui.target, which gui_conn_use points at a
// slot, while g_gui.shown is the visible record; showing, creating or freeing a connection leaves
// the target on the shown one. gui_init first tears down whatever exists, resets the shared state
// and creates the first record, then either posts an open action or opens the connection dialog.
// gui_destroy releases the records and the state around them.
gui_conns g_gui = {};

namespace {

// Overwrites pointers without freeing them, so results that own memory must go through
// gui_results_free first, as gui_conn_clear does. The -1 values mean "none", since 0 is a real row
// or column.
void ResetResults(gui_results* r) {
  memset(r, 0, sizeof(*r));
  r->cur_row = r->cur_col = r->anchor_row = r->anchor_col = -1;
  r->cols_cur_row = r->cols_cur_col = r->cols_anchor_row = r->cols_anchor_col = -1;
  r->sort_col = r->last_sort_col = -1;
  r->catalog_table = -1;
}

// Expects a zeroed record and sets just the fields whose default is not zero.
void SetDefaults(gui_conn* c) {
  for (int p = 0; p < GUI_PANELS; ++p) c->panel_visible[p] = p != GUI_PANEL_RESULTS2;
  c->zoomed_panel = -1;
  c->focus_request = GUI_PANEL_EXPLORER;
  c->focused_panel = GUI_PANEL_EXPLORER;
  c->tabs[0].in_use = 1;
  ResetResults(&c->results);
  // A plain struct copy works here because the results were just reset and own no memory yet.
  c->results_other = c->results;
  c->explorer_cursor = -1;
  gui_explorer_init(c);
  c->json_view_cell = -1;
  c->agent.access = 1;
  c->deferred_results_cmd = c->deferred_draft_cmd = -1;
}

}  // namespace

// Gives null both for an index out of range and for an empty slot, so callers need one check for
// the two cases.
gui_conn* gui_slot(int slot) {
  if (slot < 0 || slot >= GUI_SLOTS) return nullptr;
  return g_gui.slots[slot];
}

int gui_conn_alloc(void) {
  int slot = -1;
  // Takes the lowest empty slot, so the number of a freed connection is used again; seq keeps
  // growing and tells the old and new records apart.
  for (int i = 0; i < GUI_SLOTS && slot < 0; ++i)
    if (!g_gui.slots[i]) slot = i;
  if (slot < 0) return -1;
  auto* c = static_cast<gui_conn*>(calloc(1, sizeof(gui_conn)));
  // Running out of memory ends the program, so a result of -1 means that every slot is taken.
  if (!c) abort();
  // The new record is left as the target; gui_conn_new puts the target back on the shown
  // connection afterwards.
  g_gui.target = c;
  g_gui.slots[slot] = c;
  c->seq = ++g_gui.seq;
  SetDefaults(c);
  gui_drafts_init(c, "SELECT 1;");
  return slot;
}

// Releases what the target record owns but not the record itself, which gui_conn_free and
// gui_destroy free afterwards.
void gui_conn_clear(void) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  c->inline_editor_open = 0;
  gui_arena_free(&c->import_arena);
  gui_jobs_clear(c);
  gui_drafts_clear(c);
  gui_agent_record_free(c);
  gui_completion_free(c);
  gui_arena_free(&c->agent_arena);
  gui_explorer_free(c);
  gui_reference_free(c);
  gui_arena_free(&c->filter_arena);
  gui_edits_reset();
  gui_results_conn_free(c);
  for (int v = 0; v < 2; ++v) {
    gui_results_free(v == 0 ? &c->results : &c->results_other);
    // Brings back the -1 cursors after the free, so the cleared record does not seem to have row 0
    // selected.
    ResetResults(v == 0 ? &c->results : &c->results_other);
    gui_arena_free(&c->results_arena[v]);
  }
}

int gui_conn_new(void) {
  int slot = gui_conn_alloc();
  if (slot >= 0) g_gui.slots[slot]->zoomed_panel = -1;
  g_gui.target = g_gui.shown;
  return slot;
}

void gui_conn_use(int slot) {
  gui_conn* c = gui_slot(slot);
  // An empty or invalid slot falls back to the shown connection, so code that works on the target
  // then acts on the visible one.
  g_gui.target = c ? c : g_gui.shown;
}

void gui_conn_show(hob_ctx* ctx, int slot) {
  // Happens before the checks, so the target returns to the shown connection even when the slot is
  // empty or already shown.
  g_gui.target = g_gui.shown;
  gui_conn* c = gui_slot(slot);
  if (!c || c == g_gui.shown) return;
  // The zoom and dock state move from the old record to the new one, so this must run while
  // g_gui.shown still names the old one.
  if (g_gui.shown) c->zoomed_panel = g_gui.shown->zoomed_panel;
  gui_dock_swap(ctx, g_gui.shown, c);
  g_gui.shown = g_gui.target = c;
  // Asks for the panel that last had focus, unless a request is already waiting, as on a new
  // record, which asks for the explorer.
  if (c->focus_request < 0) c->focus_request = c->focused_panel;
  if (ctx) hob_request_redraw(ctx);
}

void gui_conn_free(int slot) {
  gui_conn_use(slot);
  gui_conn* c = g_gui.target;
  // gui_conn_use falls back to the shown connection for an empty slot, so this test covers that
  // case as well as a request to free the shown one; neither frees anything.
  if (c && c != g_gui.shown) {
    gui_conn_clear();
    gui_wipe(c->start_target, sizeof(c->start_target));  // a typed URL may carry credentials
    free(c);
    g_gui.slots[slot] = nullptr;
  }
  g_gui.target = g_gui.shown;
}

void gui_conn_set(int slot, const char* label, int env_level, int status, const char* detail) {
  gui_conn* c = gui_slot(slot);
  if (!c) return;
  gui_copy_text(c->label, sizeof(c->label), label);
  gui_copy_text(c->detail, sizeof(c->detail), detail);
  c->env_level = env_level;
  c->status = status;
}

int gui_conn_status(int slot) {
  gui_conn* c = gui_slot(slot);
  return c ? c->status : -1;
}

int gui_conn_shown_slot(void) {
  for (int i = 0; i < GUI_SLOTS; ++i)
    if (g_gui.shown && g_gui.slots[i] == g_gui.shown) return i;
  return -1;
}

int gui_conn_limit_get(void) { return g_gui.limit; }

const char* gui_conn_label(int slot) {
  gui_conn* c = gui_slot(slot);
  return c ? c->label : "";
}

const char* gui_conn_detail(int slot) {
  gui_conn* c = gui_slot(slot);
  return c ? c->detail : "";
}

void gui_conn_connecting(void) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  c->busy = c->loading = 1;
  c->failed = 0;
  g_gui.server_only_notice = 0;
}

void gui_conn_open_dialog(void) {
  if (!g_gui.target) return;
  g_gui.target->modal[GUI_MODAL_OPEN_CONN] = 1;
  gui_open_conn_on_open();
}

void gui_conn_gateway_waiting(int slot, int count) {
  if (gui_conn* c = gui_slot(slot)) c->gateway_waiting = count;
}

// The broadest of the three activity checks: a plain running query counts here through busy, but
// gui_conn_running counts busy just while the export dialog is open.
int gui_conn_in_use(int slot) {
  gui_conn* c = gui_slot(slot);
  if (!c) return 0;
  return c->status == 3 || c->busy || c->agent_running || c->gateway_waiting > 0 ||
         gui_conn_pending_edits(c) > 0 || c->writing || c->tx_open ||
         c->modal[GUI_MODAL_WRITE_CONFIRM] || c->structure.tab;
}

int gui_conn_running(int slot) {
  gui_conn* c = gui_slot(slot);
  if (!c) return 0;
  return c->agent_running || c->jobs.import.running || c->jobs.restore.running ||
         (c->busy && c->modal[GUI_MODAL_EXPORT]) || c->gateway_waiting > 0 ||
         gui_structure_changes(c) > 0;
}

// An open transaction or pending edits are enough to ask, even with nothing running.
int gui_conn_close_needs_confirm(int slot) {
  gui_conn* c = gui_slot(slot);
  if (!c) return 0;
  return gui_conn_pending_edits(c) > 0 || c->tx_open || gui_conn_running(slot);
}

int gui_conn_tx(int slot) {
  gui_conn* c = gui_slot(slot);
  return c ? c->tx_open : 0;
}

int gui_conn_edits(int slot) { return gui_conn_pending_edits(gui_slot(slot)); }

// Reads and clears in one step, so a second call returns 0 until a new value is set.
int gui_conn_take(int* value) {
  int kind = g_gui.strip_kind;
  if (value) *value = g_gui.strip_value;
  g_gui.strip_kind = 0;
  g_gui.strip_value = 0;
  return kind;
}

void gui_conn_set_database(const char* name) {
  if (g_gui.target) gui_copy_text(g_gui.target->database, sizeof(g_gui.target->database), name);
}

void gui_quit_confirm(int count) {
  g_gui.quit_open = 1;
  g_gui.quit_count = count;
  if (g_gui.shown) g_gui.shown->modal[GUI_MODAL_QUIT] = 1;
}

int gui_quit_confirmed(void) { return g_gui.quit_confirmed; }
void gui_crash_notice(void) { g_gui.crash_notice = 1; }

int gui_modal_count(const gui_conn* c) {
  if (!c) return 0;
  int n = 0;
  for (int i = 0; i < GUI_MODALS; ++i) n += c->modal[i] != 0;
  // These dialogs belong to the whole application, so they add to the count whichever connection
  // is passed.
  n += gui_update_is_open() + gui_feedback_is_open() + gui_secretfile_is_open();
  return n;
}

int gui_any_modal(void) { return gui_modal_count(g_gui.target) > 0; }

void gui_destroy(void) {
  for (int i = 0; i < GUI_SLOTS; ++i) {
    if (!g_gui.slots[i]) continue;
    // gui_conn_clear works on the target, so each record has to become the target before it is
    // released.
    g_gui.target = g_gui.slots[i];
    gui_conn_clear();
    gui_wipe(g_gui.slots[i]->start_target, sizeof(g_gui.slots[i]->start_target));
    free(g_gui.slots[i]);
    g_gui.slots[i] = nullptr;
  }
  // The target still points at the last freed record after the loop, so both pointers are cleared
  // before the remaining teardown calls run.
  g_gui.shown = g_gui.target = nullptr;
  gui_arena_free(&g_gui.arena);
  gui_connect_wipe();
  gui_secretfile_clear();
  gui_layouts_clear();
  gui_inspector_reset();
  gui_gateway_free();
  gui_snippet_lists_reset();
}

const char* gui_path(void) { return g_gui.target ? g_gui.target->start_target : ""; }

void gui_init(const char* start_target, int demo) {
  gui_destroy();
  // Read before the line below zeroes the whole structure, then written back.
  uint8_t hud = g_gui.perf_hud;  // the HUD flag is process-wide
  g_gui = gui_conns{};
  g_gui.perf_hud = hud;
  gui_completion_recent_reset();
  g_gui.limit = 5;
  // -1 stands for no slot, because 0 is a valid one.
  g_gui.close_slot = -1;
  g_gui.demo = demo != 0;
  bool has_target = start_target && *start_target;
  gui_connect_reset(has_target ? 0 : 1);
  gui_update_reset();
  gui_feedback_reset();
  gui_pickers_reset();
  gui_backup_reset();
  gui_pick_reset();
  g_gui.open_dialog_url_mode = has_target;
  // All slots are empty after the reset, so this always yields slot 0 and the index below is
  // valid.
  int slot = gui_conn_alloc();
  g_gui.shown = g_gui.target = g_gui.slots[slot];
  gui_conn* c = g_gui.shown;
  gui_copy_text(c->start_target, sizeof(c->start_target), has_target ? start_target : "");
  gui_drafts_init(c, demo ? "SELECT * FROM customers\nORDER BY id\nLIMIT 100;" : "SELECT 1;");
  if (has_target)
    gui_post_action(GUI_ACTION_OPEN_CONNECTION);
  else
    gui_conn_open_dialog();
}
