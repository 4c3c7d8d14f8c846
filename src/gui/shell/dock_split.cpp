// The app's own reader and writer of the dock's layout text, and the rewrite that places a
// "Results 2" group beside or below the Results panel.
//
// The text comes from saved workspaces, so every limit is checked and a refused text leaves the
// dock as it was. Ratios are carried through as text; the dock interprets them.
#include <string.h>

#include "gui/conn_record.h"
#include "gui/shell/shell.h"
#include "hob/dock/hob_dock.h"

namespace {

// Rewrites the dock's saved layout text so that a "Results 2" group sits next to Results. The text
// is parsed recursively into a tree of these nodes, linked by pool index; the tree is then changed
// and written back as text. Old "Results 2" entries are removed on the way, so repeating a split
// moves the group instead of adding another. All steps share g_dock, which gui_dock_split_text
// resets, so only one rewrite can run at a time. The last functions save and load whole layouts as
// connections are shown and hidden.
struct DockNode {
  char kind;  // 'h', 'v' or 'l'
  char ratio[GUI_DOCK_RATIO_MAX + 1];
  int32_t first, second;
  char entries[GUI_DOCK_LEAF_MAX + 1];
};

// Process-wide scratch, valid during one rewrite.
struct DockScratch {
  DockNode pool[GUI_DOCK_NODES];
  int32_t used;
  const char* cursor;
  char out[GUI_DOCK_TEXT_MAX];
  size_t out_len;
  bool out_full;
};
DockScratch g_dock;

// Nodes are never given back singly; a new rewrite sets used to 0 and starts over. Child indexes
// begin at -1, since 0 is a real node.
int32_t TakeNode() {
  if (g_dock.used >= GUI_DOCK_NODES) return -1;
  DockNode* n = &g_dock.pool[g_dock.used];
  memset(n, 0, sizeof(*n));
  n->first = n->second = -1;
  return g_dock.used++;
}

int32_t FreeNodes() { return GUI_DOCK_NODES - g_dock.used; }

// The cursor moves only on a match, so it cannot step past the end of the text.
bool Expect(char c) {
  if (*g_dock.cursor != c) return false;
  ++g_dock.cursor;
  return true;
}

int32_t ParseLeaf(int32_t index) {
  DockNode* n = &g_dock.pool[index];
  n->kind = 'l';
  size_t len = 0;
  const char* p = g_dock.cursor;
  while (*p && *p != ']') {
    // A backslash and the character after it are taken together, so an escaped ']' does not end
    // the list. A lone backslash at the end counts as one, which keeps p from jumping over the
    // terminator.
    size_t step = (*p == '\\' && p[1]) ? 2 : 1;
    if (len + step > GUI_DOCK_LEAF_MAX) return -1;  // a cut list would be written back changed
    memcpy(n->entries + len, p, step);
    len += step;
    p += step;
  }
  n->entries[len] = 0;
  g_dock.cursor = p;
  return Expect(']') ? index : -1;
}

int32_t ParseSplit(int32_t index, char kind) {
  DockNode* n = &g_dock.pool[index];
  n->kind = kind;
  size_t len = 0;
  const char* p = g_dock.cursor;
  while (*p && *p != '(') {
    if (len >= GUI_DOCK_RATIO_MAX) return -1;
    n->ratio[len++] = *p++;
  }
  n->ratio[len] = 0;
  g_dock.cursor = p;
  if (!Expect('(')) return -1;
  // Each nested level takes a pool node, so the pool size also limits how deep hostile or damaged
  // text can recurse.
  int32_t first = gui_dock_parse();
  if (first < 0 || !Expect(',')) return -1;
  int32_t second = gui_dock_parse();
  if (second < 0 || !Expect(')')) return -1;
  g_dock.pool[index].first = first;
  g_dock.pool[index].second = second;
  return index;
}

void Append(const char* text, size_t len) {
  // The >= keeps a byte for the terminator. Once one piece fails, all later ones are dropped too,
  // so the output never has a gap in the middle.
  if (g_dock.out_full || g_dock.out_len + len >= sizeof(g_dock.out)) {
    g_dock.out_full = true;
    return;
  }
  memcpy(g_dock.out + g_dock.out_len, text, len);
  g_dock.out_len += len;
  g_dock.out[g_dock.out_len] = 0;
}

void AppendText(const char* text) { Append(text, strlen(text)); }

// One entry of a leaf list: its markers and its name (backslash pairs kept as they are).
struct Entry {
  bool active, closed;
  char name[256];
};

// Splits a list into entries; each is cut at 254 characters of markers and name.
int SplitEntries(const char* list, Entry* out, int cap) {
  int count = 0;
  const char* p = list;
  if (!*p) return 0;
  while (count < cap) {
    Entry e{};
    size_t raw = 0;
    while (*p == '*' || *p == '-') {
      if (*p == '*') e.active = true;
      if (*p == '-') e.closed = true;
      ++p;
      ++raw;
    }
    size_t n = 0;
    while (*p && *p != ',') {
      size_t step = (*p == '\\' && p[1]) ? 2 : 1;
      if (raw + n + step <= 254) {
        memcpy(e.name + n, p, step);
        n += step;
      }
      // Moves on even when the characters did not fit, so the next entry still starts after the
      // right comma.
      p += step;
    }
    e.name[n] = 0;
    out[count++] = e;
    if (*p != ',') break;
    ++p;  // a list ending in "," holds a last, empty entry
  }
  return count;
}

bool JoinEntries(const Entry* entries, int count, char* out, size_t cap) {
  size_t len = 0;
  for (int i = 0; i < count; ++i) {
    // Large enough for a comma, two markers and a 254-character name, 257 in all.
    char piece[260];
    size_t n = 0;
    if (i > 0) piece[n++] = ',';
    if (entries[i].active) piece[n++] = '*';
    if (entries[i].closed) piece[n++] = '-';
    size_t name = strlen(entries[i].name);
    memcpy(piece + n, entries[i].name, name);
    n += name;
    if (len + n >= cap) return false;
    memcpy(out + len, piece, n);
    len += n;
  }
  out[len] = 0;
  return true;
}

// Takes two nodes without checking them, so callers must first see that FreeNodes() is at least 2.
int32_t NewSplit(int32_t first, bool down) {
  int32_t split = TakeNode();
  int32_t leaf = TakeNode();
  DockNode* s = &g_dock.pool[split];
  s->kind = down ? 'v' : 'h';
  memcpy(s->ratio, "0.5", 4);
  s->first = first;
  s->second = leaf;
  g_dock.pool[leaf].kind = 'l';
  return split;
}

}  // namespace

const char* const gui_panel_titles[6] = {"Explorer",  "SQL scratchpad", "Results",
                                         "Inspector", "Agent",          "Results 2"};

int gui_dock_parse(void) {
  int32_t index = TakeNode();
  if (index < 0) return -1;
  char kind = *g_dock.cursor;
  if (kind == 'h' || kind == 'v') {
    ++g_dock.cursor;
    return ParseSplit(index, kind);
  }
  if (kind == '[') {
    ++g_dock.cursor;
    return ParseLeaf(index);
  }
  return -1;
}

// Mirrors the parser: a split is kind, ratio and two children in brackets, and a leaf is its list
// in square brackets.
void gui_dock_write(int node) {
  const DockNode* n = &g_dock.pool[node];
  if (n->kind == 'l') {
    AppendText("[");
    AppendText(n->entries);
    AppendText("]");
    return;
  }
  Append(&n->kind, 1);
  AppendText(n->ratio);
  AppendText("(");
  gui_dock_write(n->first);
  AppendText(",");
  gui_dock_write(n->second);
  AppendText(")");
}

// Removes "Results 2" from a leaf and tells whether it lists Results, which is then made the open,
// active entry. For example, "*Inspector,-Results,Results 2" becomes "Inspector,*Results".
int gui_dock_leaf_results(int node) {
  DockNode* n = &g_dock.pool[node];
  // Static because 512 entries of 258 bytes, about 132 KB, would weigh heavily on the stack.
  static Entry entries[512];  // a 1022-character list holds at most 512 entries
  int count = SplitEntries(n->entries, entries, 512);
  int kept = 0;
  bool results = false;
  for (int i = 0; i < count; ++i) {
    if (strcmp(entries[i].name, "Results 2") == 0) continue;
    if (strcmp(entries[i].name, "Results") == 0) results = true;
    entries[kept++] = entries[i];
  }
  if (results) {
    for (int i = 0; i < kept; ++i) {
      bool is_results = strcmp(entries[i].name, "Results") == 0;
      entries[i].active = is_results;
      if (is_results) entries[i].closed = false;
    }
  }
  char list[1024];
  if (!JoinEntries(entries, kept, list, sizeof(list)) || strlen(list) > GUI_DOCK_LEAF_MAX) {
    list[0] = 0;
    return results;  // unreachable for a parsed leaf: the rewrite never lengthens it
  }
  memcpy(n->entries, list, strlen(list) + 1);
  return results;
}

// Returns the node that takes this one's place, or -1 if nothing is left. With down set,
// "h0.5([Results],[Results 2])" loses its right leaf, its left leaf is split, and the result is
// "v0.5([*Results],[*Results 2])".
int gui_dock_split_results(int node, int down, int* split_made) {
  DockNode* n = &g_dock.pool[node];
  if (n->kind == 'l') {
    bool results = gui_dock_leaf_results(node);
    if (!g_dock.pool[node].entries[0]) return -1;
    // Only the first leaf listing Results is split; split_made carries that through the recursion.
    if (results && !*split_made && FreeNodes() >= 2) {
      *split_made = 1;
      int32_t split = NewSplit(node, down != 0);
      memcpy(g_dock.pool[g_dock.pool[split].second].entries, "*Results 2", 11);
      return split;
    }
    return node;
  }
  int32_t first = gui_dock_split_results(n->first, down, split_made);
  int32_t second = gui_dock_split_results(g_dock.pool[node].second, down, split_made);
  // A split with one empty side collapses into the other side; if both are empty, second is -1 and
  // the parent sees that.
  if (first < 0) return second;
  if (second < 0) return first;
  g_dock.pool[node].first = first;
  g_dock.pool[node].second = second;
  return node;
}

// Returns 1 with the new text in out, or 0 with out empty. The caller's buffer must hold
// GUI_DOCK_TEXT_MAX bytes.
int gui_dock_split_text(const char* text, int down, char* out) {
  out[0] = 0;
  if (!text || strncmp(text, "dock1 ", 6) != 0) return 0;
  g_dock.used = 0;
  g_dock.cursor = text + 6;
  int32_t root = gui_dock_parse();
  // Text left over after the root also counts as a failed parse.
  if (root < 0 || *g_dock.cursor) return 0;
  int made = 0;
  int32_t walked = gui_dock_split_results(root, down, &made);
  if (!made) {
    if (FreeNodes() < 2) return 0;
    // No group lists Results (or every group emptied): Results and Results 2 join the tree.
    int32_t split = NewSplit(walked, down != 0);
    memcpy(g_dock.pool[g_dock.pool[split].second].entries, "*Results,Results 2", 19);
    // With no tree left to sit beside, the new leaf itself becomes the root.
    if (walked < 0) split = g_dock.pool[split].second;
    walked = split;
  }
  g_dock.out_len = 0;
  g_dock.out_full = false;
  g_dock.out[0] = 0;
  AppendText("dock1 ");
  gui_dock_write(walked);
  if (g_dock.out_full || g_dock.out_len >= GUI_DOCK_TEXT_MAX - 1) return 0;  // treated as cut
  memcpy(out, g_dock.out, g_dock.out_len + 1);
  return 1;
}

int gui_split_open(hob_ctx* ctx, int down) {
  gui_conn* c = g_gui.target;
  if (!c || !ctx) return 0;
  c->panel_visible[GUI_PANEL_RESULTS] = 1;
  c->panel_visible[GUI_PANEL_RESULTS2] = 1;
  c->zoomed_panel = -1;
  static char text[GUI_DOCK_TEXT_MAX];
  static char rewritten[GUI_DOCK_TEXT_MAX];
  size_t len = hob_dock_save(ctx, "workspace", text, sizeof(text));
  // A length that reaches the buffer size means the text was cut, so it is not parsed.
  if (len == 0 || len >= sizeof(text)) return 0;
  if (!gui_dock_split_text(text, down, rewritten)) return 0;
  return hob_dock_load(ctx, "workspace", rewritten);
}

void gui_dock_default_layout(hob_ctx* ctx) {
  gui_conn* c = g_gui.target;
  if (!c) return;
  // An empty layout makes gui_dock_swap use the default. The live dock is reloaded only if this
  // connection is the one on screen.
  c->layout[0] = 0;
  if (ctx && c == g_gui.shown) (void)hob_dock_load(ctx, "workspace", GUI_DOCK_DEFAULT_LAYOUT);
}

void gui_dock_swap(hob_ctx* ctx, gui_conn* hidden, gui_conn* shown) {
  if (!ctx || hidden == shown) return;
  if (hidden) {
    // Saved before the load below, which replaces the one shared "workspace" layout.
    size_t n = hob_dock_save(ctx, "workspace", hidden->layout, sizeof(hidden->layout));
    if (n >= sizeof(hidden->layout)) hidden->layout[0] = 0;
  }
  if (!shown) return;
  const char* text = shown->layout[0] ? shown->layout : GUI_DOCK_DEFAULT_LAYOUT;
  // A stored layout that the dock refuses gives way to the default.
  if (!hob_dock_load(ctx, "workspace", text))
    (void)hob_dock_load(ctx, "workspace", GUI_DOCK_DEFAULT_LAYOUT);
}
