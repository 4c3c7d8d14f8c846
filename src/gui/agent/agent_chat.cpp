// The chat of a connection's agent: the item store and its limits, the table, chart and graph
// attachments of the last item.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "gui/agent/agent_internal.h"

namespace {

constexpr const char* kChatFull =
    "This chat is full: later tool steps are not shown. Start a new chat to see them.";
constexpr const char* kClipNote = "\n\n[Clipped here: this item reached its 32 KiB limit.]";

// The functions below work on the current target's record and do nothing, or return an empty
// result, without a target.
gui_agent_record* Rec() { return g_gui.target ? &g_gui.target->agent : nullptr; }

// The pointer holds only until the next add or removal, which may move the array or shift its
// items.
gui_agent_item* Last(gui_agent_record* a) {
  return a && a->count > 0 ? &a->items[a->count - 1] : nullptr;
}

// Frees only the text, the one part of an item on the heap; title, table and chart data live in
// the connection's agent_arena.
void FreeItem(gui_agent_item* it) {
  free(it->text);
  it->text = nullptr;
}

void RemoveAt(gui_agent_record* a, int i) {
  FreeItem(&a->items[i]);
  // Moves the items after i down one place: with 5 items and i = 1, three move. Their text
  // pointers move along, so the old last slot keeps a stale copy beyond count.
  memmove(&a->items[i], &a->items[i + 1], sizeof(gui_agent_item) * (size_t)(a->count - i - 1));
  --a->count;
}

void DropTrailingWorking(gui_agent_record* a) {
  if (a->count > 0 && a->items[a->count - 1].kind == GUI_ITEM_WORKING) RemoveAt(a, a->count - 1);
}

// Grows the text buffer to hold need bytes and the terminator; ends the program when memory is
// gone, as a half-stored answer would mislead.
void Reserve(gui_agent_item* it, int need) {
  // Capacity counts the terminator, need does not. From an empty buffer, need 600 goes 256, 512,
  // 1024. GUI_AGENT_TEXT_CAP has to cover the text limit, the clip note and the terminator, or the
  // copies in gui_agent_text_append would overrun.
  if (it->capacity >= need + 1) return;
  int cap = it->capacity ? it->capacity : 256;
  while (cap < need + 1 && cap < GUI_AGENT_TEXT_CAP) cap *= 2;
  if (cap > GUI_AGENT_TEXT_CAP) cap = GUI_AGENT_TEXT_CAP;
  char* p = static_cast<char*>(realloc(it->text, (size_t)cap));
  if (!p) abort();
  // A new buffer starts as an empty string.
  if (!it->text) p[0] = 0;
  it->text = p;
  it->capacity = cap;
}

}  // namespace

// Appends to the item's text up to GUI_AGENT_TEXT_LIMIT, then closes it with the clip note.
void gui_agent_text_append(gui_agent_item* it, const char* text) {
  if (!it || it->clipped || !text) return;
  size_t n = strlen(text);
  if ((size_t)it->length + n > GUI_AGENT_TEXT_LIMIT) {
    // With 8 bytes left, a 20-byte text gives its first 8 and the note follows at the limit.
    size_t room = GUI_AGENT_TEXT_LIMIT - (size_t)it->length;
    size_t note = strlen(kClipNote);
    Reserve(it, GUI_AGENT_TEXT_LIMIT + (int)note);
    memcpy(it->text + it->length, text, room);
    memcpy(it->text + GUI_AGENT_TEXT_LIMIT, kClipNote, note + 1);
    it->length = GUI_AGENT_TEXT_LIMIT + (int)note;
    // Later appends now return at the top. This matters because length is past the limit, and the
    // unsigned `room` would wrap round to a huge size.
    it->clipped = 1;
    return;
  }
  Reserve(it, it->length + (int)n);
  memcpy(it->text + it->length, text, n + 1);
  it->length += (int)n;
}

void gui_agent_record_free(gui_conn* c) {
  gui_agent_record* a = &c->agent;
  for (int i = 0; i < a->count; ++i) FreeItem(&a->items[i]);
  free(a->items);
  a->items = nullptr;
  // With the pointer null and the counts zero, a second call frees nothing more.
  a->count = a->capacity = 0;
  gui_wipe(a->key, sizeof(a->key));
}

int gui_agent_item_count(void) { return Rec() ? Rec()->count : 0; }
const char* gui_agent_final_message(void) { return Rec() ? Rec()->final_message : ""; }
// An index out of range gives null. The item stays the store's, and later adds or removals can
// move it.
const gui_agent_item* gui_agent_item_get(int i) {
  gui_agent_record* a = Rec();
  return a && i >= 0 && i < a->count ? &a->items[i] : nullptr;
}

// Adds one item to the target's chat: first it removes a placeholder that the new item replaces,
// then it applies the two size limits, then it grows the array and fills the slot.
void gui_agent_add(int kind, int index, int ok, const char* name, const char* title,
                   const char* text) {
  gui_conn* c = g_gui.target;
  if (!c || kind < GUI_ITEM_QUESTION || kind > GUI_ITEM_RUNNING) return;
  gui_agent_record* a = &c->agent;
  gui_agent_item* last = Last(a);
  // A working item is only a placeholder at the end, so whatever comes next replaces it, even
  // another working item.
  if (last && last->kind == GUI_ITEM_WORKING) {
    RemoveAt(a, a->count - 1);
  } else if (last && last->kind == GUI_ITEM_RUNNING && kind == GUI_ITEM_STEP) {
    // The finished step takes the running step's place.
    RemoveAt(a, a->count - 1);
  }
  last = Last(a);
  // A growing answer already shows that the agent is busy, so no placeholder goes below it.
  if (kind == GUI_ITEM_WORKING && c->agent_running && last && last->kind == GUI_ITEM_ANSWER) return;
  // There are two limits. From GUI_AGENT_STEP_ITEMS on, step-like items are refused, which keeps
  // the remaining places up to GUI_AGENT_ITEMS for questions, answers and other kinds.
  if (a->count >= GUI_AGENT_STEP_ITEMS) {
    if (a->count >= GUI_AGENT_ITEMS) return;
    bool step_like = kind == GUI_ITEM_STEP || kind == GUI_ITEM_DRAFT || kind == GUI_ITEM_WRITE ||
                     kind == GUI_ITEM_INFO || kind == GUI_ITEM_THINKING;
    if (step_like) {
      // The first refused step becomes the notice; full_notice then drops the later ones silently
      // until gui_agent_reset.
      if (a->full_notice) return;
      a->full_notice = 1;
      kind = GUI_ITEM_NOTICE;
      index = -1;
      ok = 0;
      name = "";
      title = "";
      text = kChatFull;
    }
  }
  if (a->count == a->capacity) {
    int cap = a->capacity ? a->capacity * 2 : 16;
    if (cap > GUI_AGENT_ITEMS) cap = GUI_AGENT_ITEMS;
    void* p = realloc(a->items, sizeof(gui_agent_item) * (size_t)cap);
    // A failed realloc leaves the old array intact, so the chat stays as it was and only the new
    // item is dropped.
    if (!p) return;
    a->items = static_cast<gui_agent_item*>(p);
    a->capacity = cap;
  }
  gui_agent_item* it = &a->items[a->count++];
  // Needed because the slot can hold the stale copy RemoveAt leaves. Its text pointer may still
  // belong to a moved item, and Reserve would reallocate that item's buffer.
  memset(it, 0, sizeof(*it));
  it->kind = kind;
  it->index = index;
  it->ok = ok != 0;
  gui_copy_text(it->name, sizeof(it->name), name ? name : "");
  it->title = gui_arena_copy(&c->agent_arena, title);
  Reserve(it, 0);
  gui_agent_text_append(it, text ? text : "");
  a->changed = 1;
}

namespace {

// Joins streamed pieces into one item: a piece extends the last item when the kind matches and
// otherwise opens a new one.
void Stream(int kind, const char* text) {
  gui_agent_record* a = Rec();
  if (!a || !text) return;
  // Removed first so that the item beneath is last again; with an answer followed by a working
  // item, the next piece continues that answer.
  DropTrailingWorking(a);
  gui_agent_item* last = Last(a);
  if (!last || last->kind != kind) {
    gui_agent_add(kind, -1, 1, "", kind == GUI_ITEM_THINKING ? "Thinking" : "", "");
    last = Last(a);
    // gui_agent_add may have refused the item or put the full notice in its place. The piece is
    // then dropped, not appended to an item of another kind.
    if (!last || last->kind != kind) return;
  }
  gui_agent_text_append(last, text);
  a->changed = 1;
}

}  // namespace

void gui_agent_delta(const char* text) { Stream(GUI_ITEM_ANSWER, text); }
void gui_agent_thinking(const char* text) { Stream(GUI_ITEM_THINKING, text); }

void gui_agent_finish(const char* message) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_agent_record* a = &c->agent;
  c->agent_running = 0;
  c->agent_waiting = 0;
  a->pending = 0;
  DropTrailingWorking(a);
  // Runs backwards because RemoveAt shifts only items already visited.
  for (int i = a->count - 1; i >= 0; --i)
    if (a->items[i].kind == GUI_ITEM_RUNNING) RemoveAt(a, i);
  gui_copy_text(a->final_message, sizeof(a->final_message), message ? message : "");
  a->changed = 1;
}

void gui_agent_reset(void) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  gui_agent_record* a = &c->agent;
  for (int i = 0; i < a->count; ++i) FreeItem(&a->items[i]);
  free(a->items);
  a->items = nullptr;
  a->count = a->capacity = 0;
  // Lets the next chat show its own full notice.
  a->full_notice = 0;
  a->final_message[0] = 0;
  a->recall = 0;
  // Titles, cells and chart data point into this arena, so it goes together with the items that
  // use it.
  gui_arena_free(&c->agent_arena);
}

void gui_agent_table(int rows, int columns, int loaded, int show) {
  gui_conn* c = g_gui.target;
  gui_agent_item* it = Last(Rec());
  if (!it || rows < 0 || rows > GUI_AGENT_TABLE_ROWS || columns < 1 ||
      columns > GUI_AGENT_TABLE_COLS)
    return;
  gui_agent_table_data* t = &it->table;
  t->rows = rows;
  t->cols = columns;
  t->loaded = loaded;
  // One row more than `rows` is reserved, as gui_agent_cell accepts rows 0 to `rows`: 3 rows of 2
  // columns take (3 + 1) * 2 = 8 cells.
  t->cells = static_cast<const char**>(
      gui_arena_array(&c->agent_arena, (size_t)((rows + 1) * columns), sizeof(const char*)));
  // Cells that are never sent read as empty text, not as stray pointers.
  for (int i = 0; i < (rows + 1) * columns; ++i) t->cells[i] = "";
  // Selects the same view as a chart without chart_first; a later gui_agent_chart call sets it
  // again.
  it->chart.view = 1;
  it->show_result = show != 0;
  Rec()->changed = 1;
}

// Needs a gui_agent_table call on the same item first; an item added in between becomes the last
// one, and its cells are null.
void gui_agent_cell(int row, int column, const char* text) {
  gui_agent_item* it = Last(Rec());
  if (!it || !it->table.cells || row < 0 || row > it->table.rows || column < 0 ||
      column >= it->table.cols)
    return;
  // Cells lie row by row: with 3 columns, row 2, column 1 is index 7.
  it->table.cells[row * it->table.cols + column] = gui_arena_copy(&g_gui.target->agent_arena, text);
}

int gui_agent_x_limit(int kind) { return kind == 5 ? 400 : kind == 6 ? 128 : 64; }

void gui_agent_chart(int kind, int x_count, int series, int edges, const char* title,
                     const char* caption, int chart_first) {
  gui_agent_item* it = Last(Rec());
  // An item takes one chart: a nonzero x_count marks it as present and refuses a second. Kind 6
  // must have edges and the other kinds must not.
  if (!it || it->chart.x_count > 0 || kind < 0 || kind > 6 || x_count < 1 ||
      x_count > gui_agent_x_limit(kind) || series < 0 || series > GUI_AGENT_SERIES || edges < 0 ||
      edges > GUI_AGENT_EDGES || (kind != 6 && edges > 0) || (kind == 6 && edges == 0))
    return;
  gui_arena* arena = &g_gui.target->agent_arena;
  gui_agent_chart_data* ch = &it->chart;
  ch->kind = kind;
  ch->x_count = x_count;
  ch->series = series;
  ch->edges = edges;
  ch->title = gui_arena_copy(arena, title);
  ch->caption = gui_arena_copy(arena, caption);
  ch->x_labels =
      static_cast<const char**>(gui_arena_array(arena, (size_t)x_count, sizeof(const char*)));
  // Null marks a label not set yet, which gui_agent_point tests for.
  for (int i = 0; i < x_count; ++i) ch->x_labels[i] = nullptr;
  for (int s = 0; s < GUI_AGENT_SERIES; ++s) ch->names[s] = "";
  // Without series this stays null; gui_agent_point's check against the series count then keeps it
  // from being indexed.
  ch->values =
      series > 0
          ? static_cast<float*>(gui_arena_array(arena, (size_t)(series * x_count), sizeof(float)))
          : nullptr;
  // Two entries per edge, the start and then the end.
  ch->edge_ends =
      edges > 0
          ? static_cast<uint32_t*>(gui_arena_array(arena, (size_t)(2 * edges), sizeof(uint32_t)))
          : nullptr;
  ch->view = chart_first ? 0 : 1;
  Rec()->changed = 1;
}

void gui_agent_series(int i, const char* name) {
  gui_agent_item* it = Last(Rec());
  if (!it || it->chart.x_count == 0 || i < 0 || i >= it->chart.series) return;
  it->chart.names[i] = gui_arena_copy(&g_gui.target->agent_arena, name);
}

void gui_agent_point(int x, const char* label, int series, double value) {
  gui_agent_item* it = Last(Rec());
  if (!it || x < 0 || x >= it->chart.x_count) return;
  gui_agent_chart_data* ch = &it->chart;
  // The first label for an x position stays, so points of further series at the same x do not copy
  // it again.
  if (!ch->x_labels[x]) ch->x_labels[x] = gui_arena_copy(&g_gui.target->agent_arena, label);
  // Values lie series by series: with an x_count of 12, series 2 at x 5 is index 29. A series out
  // of range, such as -1, sets the label alone.
  if (series >= 0 && series < ch->series) ch->values[series * ch->x_count + x] = (float)value;
}

// The ends are x positions of the same chart. Without a chart edges is 0, so every i is refused
// before the null edge_ends could be used.
void gui_agent_edge(int i, int from, int to) {
  gui_agent_item* it = Last(Rec());
  if (!it || i < 0 || i >= it->chart.edges || from < 0 || to < 0 || from >= it->chart.x_count ||
      to >= it->chart.x_count)
    return;
  it->chart.edge_ends[2 * i] = (uint32_t)from;
  it->chart.edge_ends[2 * i + 1] = (uint32_t)to;
}
