// The program-wide list of SQL snippets the driver fills, as the palette and the snippets dialog
// read it: name, shared flag, whether it takes parameters, and the selection.
#include <string.h>

#include "gui/conn_record.h"
#include "gui/snippet_list.h"

namespace {

// Keeps copied snippets in one static array, refilled by a reset followed by one add per snippet.
// The reset remembers the selected id and the adds look for it again, so a refill keeps the
// selection even when the order changes. The getters check their index against count and answer an
// empty text or 0 outside it.
struct SnippetEntry {
  char id[128];
  char name[128];
  uint8_t shared;
  uint8_t has_params;
};

struct SnippetList {
  SnippetEntry entries[GUI_SNIPPETS_MAX];
  int count, selected;
  char reselect[128];
};
SnippetList g_snippets = {{}, 0, -1, {}};

// Separators alone do not count: ", ," gives false, "id, day" gives true.
bool HasParams(const char* params) {
  if (!params) return false;
  for (const char* p = params; *p; ++p)
    if (*p != ',' && *p != ' ') return true;
  return false;
}

}  // namespace

void gui_snippets_reset(const char* info, const char* error) {
  (void)info;
  (void)error;
  // Must come before count is cleared; after that the selected id reads as "" and could not be
  // found again.
  gui_copy_text(g_snippets.reselect, sizeof(g_snippets.reselect), gui_snippet_selected_id());
  g_snippets.count = 0;
  g_snippets.selected = -1;
}

void gui_snippet_add(const char* id, const char* name, const char* description, const char* sql,
                     int shared, const char* params) {
  (void)description;
  (void)sql;
  if (g_snippets.count >= GUI_SNIPPETS_MAX) return;
  SnippetEntry* e = &g_snippets.entries[g_snippets.count];
  gui_copy_text(e->id, sizeof(e->id), id);
  gui_copy_text(e->name, sizeof(e->name), name);
  e->shared = shared != 0;
  e->has_params = HasParams(params);
  // The first entry is the fallback, and a later match replaces it. With reselect "b" and adds a,
  // b, c, selected goes 0, 1 and stays 1.
  if (g_snippets.selected < 0 || (e->id[0] && strcmp(e->id, g_snippets.reselect) == 0))
    g_snippets.selected = g_snippets.count;
  ++g_snippets.count;
}

const char* gui_snippet_selected_id(void) {
  int s = g_snippets.selected;
  return s >= 0 && s < g_snippets.count ? g_snippets.entries[s].id : "";
}

void gui_snippet_select(int index) {
  if (index >= 0 && index < g_snippets.count) g_snippets.selected = index;
}

int gui_snippet_count(void) { return g_snippets.count; }
int gui_snippet_selected(void) { return g_snippets.selected; }

const char* gui_snippet_name(int index) {
  return index >= 0 && index < g_snippets.count ? g_snippets.entries[index].name : "";
}

int gui_snippet_shared(int index) {
  return index >= 0 && index < g_snippets.count ? g_snippets.entries[index].shared : 0;
}

int gui_snippet_has_params(int index) {
  return index >= 0 && index < g_snippets.count ? g_snippets.entries[index].has_params : 0;
}
