// The program-wide lists of SQL snippets and of query history the driver fills, with the texts
// the snippets and history dialogs keep between frames.
#include <stdio.h>
#include <string.h>

#include "gui/conn_record.h"
#include "gui/editor/snippets_internal.h"
#include "gui/snippet_list.h"

// Holds two program-wide lists that the driver refills by a reset followed by one add per entry,
// while the dialogs read them by index. Entry strings live in an arena per list, so a reset ends
// the life of the pointers handed out before. Readers answer a bad index with empty text or 0, and
// a selection of -1 means none. The selected snippet is also remembered by id, which lets it
// survive a refill.
gui_snippets_state g_snippets = {};
gui_history_state g_history = {};

namespace {

// The one bounds check behind the snippet readers; null stands for no entry, including index -1.
const gui_snippet_entry* Entry(int index) {
  return index >= 0 && index < g_snippets.count ? &g_snippets.entries[index] : nullptr;
}

const gui_history_entry* HistoryEntry(int index) {
  return index >= 0 && index < g_history.count ? &g_history.entries[index] : nullptr;
}

}  // namespace

// The arenas are freed first, because overwriting the states would lose their memory. Selection
// needs an explicit -1, since zero would mean the first entry.
void gui_snippet_lists_reset(void) {
  gui_arena_free(&g_snippets.arena);
  gui_arena_free(&g_history.arena);
  g_snippets = gui_snippets_state{};
  g_snippets.selected = -1;
  g_history = gui_history_state{};
  g_history.selected = -1;
}

void gui_snippets_reset(const char* info, const char* error) {
  // The id must be saved before the selection is cleared; gui_snippet_add compares new entries
  // with it.
  gui_copy_text(g_snippets.reselect_id, sizeof(g_snippets.reselect_id), gui_snippet_selected_id());
  // Old entries point into this arena, so the count has to drop to 0 along with it.
  gui_arena_reset(&g_snippets.arena);
  g_snippets.count = 0;
  g_snippets.selected = -1;
  g_snippets.selected_id[0] = 0;
  gui_copy_text(g_snippets.info, sizeof(g_snippets.info), info);
  gui_copy_text(g_snippets.error, sizeof(g_snippets.error), error);
}

void gui_snippet_add(const char* id, const char* name, const char* description, const char* sql,
                     int shared, const char* params) {
  // Entries beyond the limit are dropped silently.
  if (g_snippets.count >= GUI_SNIPPETS_MAX) return;
  gui_snippet_entry* e = &g_snippets.entries[g_snippets.count];
  gui_arena* a = &g_snippets.arena;
  e->id = gui_arena_copy(a, id);
  e->name = gui_arena_copy(a, name);
  e->description = gui_arena_copy(a, description);
  e->sql = gui_arena_copy(a, sql);
  e->shared = shared != 0;
  e->param_count = gui_params_parse(params ? params : "", e->params);
  // The count goes up before the selection is made, because gui_snippet_select accepts indexes
  // below the count only.
  int index = g_snippets.count++;
  // The first entry is selected as a fallback, and the one with the remembered id takes over when
  // it arrives. With b remembered, adding a and then b selects a first and ends on b. An empty id
  // never matches.
  if (g_snippets.selected < 0 || (e->id[0] && strcmp(e->id, g_snippets.reselect_id) == 0))
    gui_snippet_select(index);
}

// Returns the state's own copy of the id, which does not depend on the arena.
const char* gui_snippet_selected_id(void) {
  return Entry(g_snippets.selected) ? g_snippets.selected_id : "";
}

void gui_snippet_select(int index) {
  g_snippets.selected = index;
  const gui_snippet_entry* e = Entry(index);
  gui_copy_text(g_snippets.selected_id, sizeof(g_snippets.selected_id), e ? e->id : "");
  // An index without an entry clears both the id and the selection.
  if (!e) g_snippets.selected = -1;
}

char* gui_snippet_save_name(void) { return g_snippets.save_name; }

void gui_snippet_save_clear(void) {
  g_snippets.save_name[0] = 0;
  // The dialog is asked to close after a save only if it was opened for saving; when opened for
  // browsing it stays.
  if (g_snippets.opened_to_save) g_snippets.close_after_save = 1;
}

void gui_snippet_open_draft(const char* sql) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  // If no draft can be opened, the dialog stays up and shows the reason; closing it happens on
  // success alone.
  if (!gui_draft_open_text(sql ? sql : "", "")) {
    snprintf(g_snippets.error, sizeof(g_snippets.error),
             "All %d drafts are open. Close a draft first.", GUI_DRAFTS);
    return;
  }
  c->modal[GUI_MODAL_SNIPPETS] = 0;
  g_snippets.error[0] = 0;
}

// Clears search and messages on opening, but a save name that is already there is kept and not
// replaced by the draft's file name.
void gui_snippets_open(int to_save) {
  gui_conn* c = g_gui.target;
  g_snippets.search[0] = g_snippets.info[0] = g_snippets.error[0] = 0;
  g_snippets.focus_name = to_save != 0;
  g_snippets.opened_to_save = to_save != 0;
  g_snippets.close_after_save = 0;
  gui_draft_record* d = c ? gui_draft_active(c) : nullptr;
  if (to_save && !g_snippets.save_name[0] && d) {
    // The file name of the draft's path without its folder and its extension.
    const char* base = d->path;
    for (const char* p = d->path; *p; ++p)
      if (*p == '/' || *p == '\\') base = p + 1;
    // Only the last extension goes: "/w/report.v2.sql" gives "report.v2". A name that merely
    // starts with a dot, such as ".sql", is kept whole.
    const char* dot = strrchr(base, '.');
    size_t n = dot && dot > base ? static_cast<size_t>(dot - base) : strlen(base);
    char name[GUI_DRAFT_PATH];
    // Relies on the path being shorter than GUI_DRAFT_PATH, so that the terminator fits too.
    memcpy(name, base, n);
    name[n] = 0;
    gui_copy_text(g_snippets.save_name, sizeof(g_snippets.save_name), name);
  }
}

int gui_snippet_count(void) { return g_snippets.count; }
int gui_snippet_selected(void) { return g_snippets.selected; }

const char* gui_snippet_name(int index) {
  const gui_snippet_entry* e = Entry(index);
  return e ? e->name : "";
}

const char* gui_snippet_description(int index) {
  const gui_snippet_entry* e = Entry(index);
  return e ? e->description : "";
}

const char* gui_snippet_sql(int index) {
  const gui_snippet_entry* e = Entry(index);
  return e ? e->sql : "";
}

int gui_snippet_shared(int index) {
  const gui_snippet_entry* e = Entry(index);
  return e ? e->shared : 0;
}

int gui_snippet_has_params(int index) { return gui_snippet_param_count(index) > 0; }

int gui_snippet_param_count(int index) {
  const gui_snippet_entry* e = Entry(index);
  return e ? e->param_count : 0;
}

const char* gui_snippet_param(int index, int k) {
  const gui_snippet_entry* e = Entry(index);
  // Checks the parameter number as well as the entry, so a caller may run past the last name and
  // get "".
  return e && k >= 0 && k < e->param_count ? e->params[k] : "";
}

// Total and matches are the caller's figures and may differ from count, which covers just the
// items added afterwards. The search text is left alone, so a refill does not disturb typing.
void gui_history_reset(int total, int matches, const char* status) {
  gui_arena_reset(&g_history.arena);
  g_history.count = 0;
  g_history.total = total;
  g_history.matches = matches;
  gui_copy_text(g_history.status, sizeof(g_history.status), status);
  g_history.selected = -1;
}

void gui_history_item(const char* label, const char* sql) {
  if (g_history.count >= GUI_HISTORY_MAX) return;
  gui_history_entry* e = &g_history.entries[g_history.count];
  e->label = gui_arena_copy(&g_history.arena, label);
  e->sql = gui_arena_copy(&g_history.arena, sql);
  // The first item becomes the selection; later ones leave it as it is.
  if (g_history.count++ == 0) g_history.selected = 0;
}

char* gui_history_query(void) { return g_history.search; }

// With nothing selected the index is -1, which gui_history_sql turns into "".
const char* gui_history_selected_sql(void) { return gui_history_sql(g_history.selected); }

char* gui_history_snippet_name(void) { return g_history.snippet_name; }

void gui_history_snippet_done(const char* name, const char* error) {
  gui_copy_text(g_history.done_name, sizeof(g_history.done_name), name);
  gui_copy_text(g_history.done_error, sizeof(g_history.done_error), error);
  // A null or empty error means success and raises the flag that gui_history_take_saved consumes.
  if (!error || !*error) g_history.saved = 1;
}

int gui_history_count(void) { return g_history.count; }

const char* gui_history_label(int index) {
  const gui_history_entry* e = HistoryEntry(index);
  return e ? e->label : "";
}

const char* gui_history_sql(int index) {
  const gui_history_entry* e = HistoryEntry(index);
  return e ? e->sql : "";
}

int gui_history_total(void) { return g_history.total; }
int gui_history_matches(void) { return g_history.matches; }
const char* gui_history_status(void) { return g_history.status; }
int gui_history_selected(void) { return g_history.selected; }

// An index outside the list clears the selection instead of being stored.
void gui_history_select(int index) { g_history.selected = HistoryEntry(index) ? index : -1; }

// Reports a finished save once: the first call copies the name and clears the flag, and the next
// returns false without touching the name.
bool gui_history_take_saved(char* name, int cap) {
  if (!g_history.saved) return false;
  g_history.saved = 0;
  gui_copy_text(name, static_cast<size_t>(cap), g_history.done_name);
  return true;
}

const char* gui_history_snippet_error(void) { return g_history.done_error; }
