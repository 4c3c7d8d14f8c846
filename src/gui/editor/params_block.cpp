// The values of the "Query parameters" dialog: asking, carrying values over from the last ask,
// and what the driver reads back by name.
#include <stdlib.h>
#include <string.h>
#include "gui/conn_record.h"

namespace {

// Keeps one block of parameters on the target connection, matched by name. An ask builds a new
// block, takes over values of the same name and opens the dialog; the dialog edits the block in
// place, and the driver then reads states and values back. Without a target the lookups find
// nothing and the readers return 0 or empty text.
gui_params_block* Block() { return g_gui.target ? &g_gui.target->params : nullptr; }

}  // namespace

// A value that fills the whole field may have been cut there, so it never counts as typed.
bool gui_params_unfilled(const gui_params_block* b, int i) {
  // State 0 is unanswered, 1 typed text, 2 deliberately empty text and 3 NULL. States 2 and 3
  // count as filled without looking at the value.
  int state = b->states[i];
  if (state == 0) return true;
  if (state != 1) return false;
  size_t n = strnlen(b->values[i], GUI_PARAM_VALUE);
  // In a field of 8 bytes, 6 characters would be the longest accepted value, since 7 already fill
  // it.
  return n == 0 || n >= GUI_PARAM_VALUE - 1;
}

// Splits at commas without trimming; empty items are skipped, so "a,,b" gives two names. Names
// past the limit are dropped and long ones cut.
int gui_params_parse(const char* list, char names[GUI_PARAMS_MAX][GUI_PARAM_NAME]) {
  if (!list || !names) return 0;
  int count = 0;
  const char* p = list;
  while (*p && count < GUI_PARAMS_MAX) {
    const char* stop = strchr(p, ',');
    size_t n = stop ? static_cast<size_t>(stop - p) : strlen(p);
    if (n > 0) {
      char item[GUI_PARAM_NAME];
      size_t cut = n < GUI_PARAM_NAME - 1 ? n : GUI_PARAM_NAME - 1;
      memcpy(item, p, cut);
      item[cut] = 0;
      gui_copy_text(names[count++], GUI_PARAM_NAME, item);
    }
    if (!stop) break;
    p = stop + 1;
  }
  return count;
}

int gui_params_find(const char* name) {
  gui_params_block* b = Block();
  if (!b || !name) return -1;
  for (int i = 0; i < b->count; ++i)
    if (strcmp(b->names[i], name) == 0) return i;
  return -1;
}

int gui_params_next_unfilled(int index) {
  gui_params_block* b = Block();
  if (!b || b->count <= 0) return -1;
  for (int k = 1; k <= b->count; ++k) {
    // Starts after index, wraps round and tests index itself last: index 2 of 3 visits 0, 1, 2.
    // The second addition keeps a negative index in range.
    int i = ((index + k) % b->count + b->count) % b->count;
    if (gui_params_unfilled(b, i)) return i;
  }
  return -1;
}

int gui_params_ask(int action, const char* names, const char* context) {
  gui_conn* c = g_gui.target;
  if (!c) return 0;
  // Built aside: the old block still holds the values to carry over.
  auto* fresh = static_cast<gui_params_block*>(calloc(1, sizeof(gui_params_block)));
  if (!fresh) abort();
  fresh->count = gui_params_parse(names, fresh->names);
  const char* line = context ? context : "";
  for (int i = 0; i < fresh->count; ++i) {
    // Line i of the context belongs to name i; when lines run out, the rest get empty text.
    const char* stop = strchr(line, '\n');
    size_t n = stop ? static_cast<size_t>(stop - line) : strlen(line);
    char cut[GUI_PARAM_CONTEXT];
    size_t keep = n < GUI_PARAM_CONTEXT - 1 ? n : GUI_PARAM_CONTEXT - 1;
    memcpy(cut, line, keep);
    cut[keep] = 0;
    gui_copy_text(fresh->context[i], GUI_PARAM_CONTEXT, cut);
    line = stop ? stop + 1 : line + n;
    // Still searches the old block, because c->params is replaced only after this loop.
    int old = gui_params_find(fresh->names[i]);
    if (old >= 0) {
      memcpy(fresh->values[i], c->params.values[old], GUI_PARAM_VALUE);
      fresh->states[i] = c->params.states[old];
    }
  }
  fresh->open = 1;
  fresh->action = action;
  c->params = *fresh;
  free(fresh);
  c->modal[GUI_MODAL_PARAMS] = 1;
  // Starting from the last index makes the search begin at row 0.
  int first = gui_params_next_unfilled(c->params.count - 1);
  // Focus is one-based because 0 means no request; with nothing unfilled it goes to the first row.
  c->params.focus = 1 + (first < 0 ? 0 : first);
  return c->params.focus;
}

// Returns 0 for unknown or unfilled, 1 for text including empty text, and 2 for NULL.
int gui_params_state(const char* name) {
  gui_params_block* b = Block();
  int i = gui_params_find(name);
  if (i < 0 || gui_params_unfilled(b, i)) return 0;
  return b->states[i] == 3 ? 2 : 1;
}

const char* gui_params_value(const char* name) {
  gui_params_block* b = Block();
  int i = gui_params_find(name);
  // Empty text, NULL and unknown names all read as "", so gui_params_state is needed to tell them
  // apart.
  if (i < 0 || b->states[i] != 1) return "";
  return b->values[i];
}

int gui_params_take_confirmed(void) {
  gui_params_block* b = Block();
  if (!b) return 0;
  int confirmed = b->confirmed;
  // Reading clears the flag, so one confirmation serves one run.
  b->confirmed = 0;
  return confirmed;
}

void gui_params_set(const char* name, const char* value, int null) {
  gui_params_block* b = Block();
  if (!b || !name || !*name) return;
  int i = gui_params_find(name);
  if (i < 0) {
    if (b->count >= GUI_PARAMS_MAX) return;
    i = b->count++;
    gui_copy_text(b->names[i], GUI_PARAM_NAME, name);
    b->context[i][0] = 0;
  }
  if (null) {
    b->values[i][0] = 0;
    b->states[i] = 3;
  } else {
    gui_copy_text(b->values[i], GUI_PARAM_VALUE, value);
    // An empty value set from outside counts as deliberately empty, not as unanswered.
    b->states[i] = b->values[i][0] ? 1 : 2;
  }
}
