// The dock's layout text: writing the tree out and reading it back all-or-nothing.
//
// Grammar (bytes): "dock1", spaces, node, optional trailing white space.
//   node := split | group;  split := ("h"|"v") ratio "(" node "," node ")"
//   ratio := ("0"|"1") ["." 1..6 digits];  group := "[" tab {"," tab} "]"
//   tab := ["*" ["-"] | "-" ["*"]] name   (name: 1..63 bytes, "\" takes the next byte literally)
// The text comes from saved workspaces, so every limit is checked before the dock is touched.
#include <string.h>

#include "hob/core/hob_internal.h"
#include "hob/dock/hob_dock.h"

namespace {

// first, second and parent are indexes into Parse::nodes, with -1 for none. active is an index
// into Parse::tabs, not a dock slot; PlaceTabs translates it.
struct ParsedNode {
  uint8_t kind;
  uint8_t vertical;
  float ratio;
  int32_t first, second, parent, active;
};

struct ParsedTab {
  char name[HOB_DOCK_NAME_MAX];
  int32_t group;
  int32_t order;
  uint8_t closed;
};

// Holds the whole result until the text has passed, so a refused text leaves the dock as it was.
// For example "dock1 h0.25([a],[*b,-c])" gives node 0 as a split of nodes 1 and 2, tab a in group
// 1, and in group 2 the tabs b (active, order 0) and c (closed, order 1).
struct Parse {
  const char* text;
  size_t pos;
  size_t len;
  ParsedNode nodes[HOB_DOCK_MAX_NODES];
  int32_t node_count;
  ParsedTab tabs[HOB_DOCK_MAX_SLOTS];
  int32_t tab_count;
};

bool AtEnd(const Parse* p) { return p->pos >= p->len; }
// Reads without a bounds check, so callers test AtEnd first. The unsigned type matters in
// ParseName: bytes from 0x80 up, as in UTF-8 names, must not compare as less than 0x20 and be
// refused as control characters.
unsigned char Peek(const Parse* p) { return static_cast<unsigned char>(p->text[p->pos]); }

bool Expect(Parse* p, char c) {
  if (AtEnd(p) || Peek(p) != static_cast<unsigned char>(c)) return false;
  ++p->pos;
  return true;
}

// Adds digit by digit: "0.25" is 0 + 2/10 + 5/100. "1.5" is refused, while plain "0" and "1" are
// accepted and pulled in to 0.01 and 0.99, so neither side of a split gets a zero share.
bool ParseRatio(Parse* p, float* out) {
  if (AtEnd(p) || (Peek(p) != '0' && Peek(p) != '1')) return false;
  float value = static_cast<float>(Peek(p) - '0');
  ++p->pos;
  if (!AtEnd(p) && Peek(p) == '.') {
    ++p->pos;
    int digits = 0;
    float scale = 10.0f;
    while (!AtEnd(p) && Peek(p) >= '0' && Peek(p) <= '9') {
      if (++digits > 6) return false;
      value += static_cast<float>(Peek(p) - '0') / scale;
      scale *= 10.0f;
      ++p->pos;
    }
    if (digits == 0) return false;
  }
  if (value > 1.0f) return false;
  *out = value < 0.01f ? 0.01f : (value > 0.99f ? 0.99f : value);
  return true;
}

// Reads one name into out; false on an empty or over-long name, a bad byte or the end of text.
bool ParseName(Parse* p, char* out) {
  int32_t n = 0;
  for (;;) {
    if (AtEnd(p)) return false;
    unsigned char c = Peek(p);
    // The closing byte is left unread, because ParseGroup uses it to tell whether another tab
    // follows.
    if (c == ',' || c == ']') break;
    if (c == '\\') {
      // The byte after a backslash skips the checks of the other branch, so "a\,b" reads as the
      // name "a,b".
      ++p->pos;
      if (AtEnd(p)) return false;
      c = Peek(p);
    } else if (c == '(' || c == ')' || c == '[' || c < 0x20) {
      return false;
    }
    // Keeps one byte of the buffer for the terminating zero.
    if (n >= HOB_DOCK_NAME_MAX - 1) return false;
    out[n++] = static_cast<char>(c);
    ++p->pos;
  }
  out[n] = 0;
  return n > 0;
}

// Fills the next entry of tabs in place but raises tab_count only at the end, so the duplicate
// check compares with finished tabs and not with the entry itself.
bool ParseTab(Parse* p, int32_t group, int32_t order) {
  if (p->tab_count >= HOB_DOCK_MAX_SLOTS) return false;
  bool active = false, closed = false;
  if (!AtEnd(p) && Peek(p) == '*') {
    active = true;
    ++p->pos;
    if (!AtEnd(p) && Peek(p) == '-') closed = true, ++p->pos;
  } else if (!AtEnd(p) && Peek(p) == '-') {
    closed = true;
    ++p->pos;
    if (!AtEnd(p) && Peek(p) == '*') active = true, ++p->pos;
  }
  ParsedTab* tab = &p->tabs[p->tab_count];
  if (!ParseName(p, tab->name)) return false;
  // The dock finds panels by name, so a name that appears twice refuses the text, even when the
  // two are in different groups.
  for (int32_t i = 0; i < p->tab_count; ++i) {
    if (strcmp(p->tabs[i].name, tab->name) == 0) return false;
  }
  tab->group = group;
  tab->order = order;
  tab->closed = closed ? 1 : 0;
  if (active) {
    // ParseNode starts active at -1, so a value here means the group already had a "*" tab.
    if (p->nodes[group].active >= 0) return false;
    p->nodes[group].active = p->tab_count;
  }
  ++p->tab_count;
  return true;
}

bool ParseGroup(Parse* p, int32_t index) {
  ++p->pos;  // "["
  for (int32_t order = 0;; ++order) {
    if (!ParseTab(p, index, order)) return false;
    if (Expect(p, ']')) return true;
    if (!Expect(p, ',')) return false;
  }
}

// Numbers nodes in the order they are met, a parent before its children, so the root is 0 and its
// first child 1. The depth limit bounds the recursion, as a text could otherwise nest as deep as
// it is long.
int32_t ParseNode(Parse* p, int32_t parent, int32_t depth) {
  if (AtEnd(p) || depth > HOB_DOCK_MAX_DEPTH) return -1;
  unsigned char c = Peek(p);
  if (c != 'h' && c != 'v' && c != '[') return -1;
  if (p->node_count >= HOB_DOCK_MAX_NODES) return -1;
  int32_t index = p->node_count++;
  ParsedNode* node = &p->nodes[index];
  *node = ParsedNode{0, 0, 0.5f, -1, -1, parent, -1};
  if (c == '[') {
    node->kind = HOB_DOCK_NODE_GROUP;
    return ParseGroup(p, index) ? index : -1;
  }
  node->kind = HOB_DOCK_NODE_SPLIT;
  node->vertical = c == 'v' ? 1 : 0;
  ++p->pos;
  float ratio = 0.5f;
  if (!ParseRatio(p, &ratio) || !Expect(p, '(')) return -1;
  p->nodes[index].ratio = ratio;
  int32_t first = ParseNode(p, index, depth + 1);
  if (first < 0 || !Expect(p, ',')) return -1;
  int32_t second = ParseNode(p, index, depth + 1);
  if (second < 0 || !Expect(p, ')')) return -1;
  p->nodes[index].first = first;
  p->nodes[index].second = second;
  return index;
}

bool ParseLayout(Parse* p) {
  // Six bytes are just the header and its space with no node behind them. pos is then set to 5, so
  // the loop skips that space together with any further ones.
  if (p->len <= 6 || memcmp(p->text, "dock1 ", 6) != 0) return false;
  p->pos = 5;
  while (!AtEnd(p) && Peek(p) == ' ') ++p->pos;
  // The root must come back as index 0; CopyTree relies on this when it sets dock->root.
  if (ParseNode(p, -1, 0) != 0) return false;
  while (!AtEnd(p)) {
    unsigned char c = Peek(p);
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    ++p->pos;
  }
  return true;
}

int32_t FindSlot(const hob_dock* dock, const char* name) { return hob_dock_find_slot(dock, name); }

bool NamedInText(const Parse* p, const char* name) {
  for (int32_t i = 0; i < p->tab_count; ++i) {
    if (strcmp(p->tabs[i].name, name) == 0) return true;
  }
  return false;
}

// Zero bytes alone would not make an empty slot: group 0 is a real node, and layout_open 0 means
// "closed by the text". So these two get -1 and 255.
void ReleaseSlot(hob_dock_slot* s) {
  memset(s, 0, sizeof(*s));
  s->group = -1;
  s->layout_open = 255;
}

// Frees slots for the text's new panels: first panels the text leaves out that the application
// never declared, then (only when still short) leftover declared ones, in slot order.
void MakeRoom(hob_dock* dock, const Parse* p) {
  // Counts the names the dock does not hold yet. If three are needed and one slot is free after
  // the first pass, the second pass releases two more and stops. Slots named in the text are kept
  // with their declared state.
  int32_t needed = 0;
  for (int32_t i = 0; i < p->tab_count; ++i) {
    if (FindSlot(dock, p->tabs[i].name) < 0) ++needed;
  }
  int32_t free_slots = 0;
  for (hob_dock_slot& s : dock->slots) {
    if (s.in_use && !s.declared && !NamedInText(p, s.name)) ReleaseSlot(&s);
    if (!s.in_use) ++free_slots;
  }
  for (hob_dock_slot& s : dock->slots) {
    if (free_slots >= needed) break;
    if (s.in_use && !NamedInText(p, s.name)) {
      ReleaseSlot(&s);
      ++free_slots;
    }
  }
}

void CopyTree(hob_dock* dock, const Parse* p) {
  for (int32_t i = 0; i < HOB_DOCK_MAX_NODES; ++i) {
    hob_dock_node* n = &dock->nodes[i];
    *n = hob_dock_node{};
    // active stays -1 here because the parser knows tabs, not slots; PlaceTabs sets it, so it has
    // to run after this.
    n->first = n->second = n->parent = n->active = -1;
    if (i >= p->node_count) continue;
    const ParsedNode& src = p->nodes[i];
    n->kind = src.kind;
    n->vertical = src.vertical;
    n->ratio = src.kind == HOB_DOCK_NODE_SPLIT ? src.ratio : 0.5f;
    n->first = src.first;
    n->second = src.second;
    n->parent = src.parent;
    // A new serial gives each group a new id through hob_dock_group_id, so a rectangle remembered
    // for the old tree is not taken for one of the new tree.
    n->serial = dock->next_serial++;
  }
  dock->root = 0;
}

void PlaceTabs(hob_dock* dock, const Parse* p) {
  // Panels the text leaves out stay without a group. If such a panel is open, hob_dock_panel
  // passes it to Place when it is next declared.
  for (hob_dock_slot& s : dock->slots) s.group = -1;
  for (int32_t t = 0; t < p->tab_count; ++t) {
    const ParsedTab& tab = p->tabs[t];
    int32_t slot = FindSlot(dock, tab.name);
    if (slot < 0) {
      for (int32_t i = 0; i < HOB_DOCK_MAX_SLOTS && slot < 0; ++i) {
        if (!dock->slots[i].in_use) slot = i;
      }
      if (slot < 0) continue;  // no room: the tab is left out
      hob_dock_slot* s = &dock->slots[slot];
      ReleaseSlot(s);
      s->in_use = 1;
      memcpy(s->name, tab.name, sizeof(s->name));
      memcpy(s->title, tab.name, sizeof(s->name));
    }
    hob_dock_slot* s = &dock->slots[slot];
    s->group = tab.group;
    s->order = tab.order;
    s->close_requested = 0;
    // The mark waits here until SyncOpen copies it to the caller's flag and sets it back to 255.
    s->layout_open = tab.closed ? 0 : 1;
    if (p->nodes[tab.group].active == t) dock->nodes[tab.group].active = slot;
  }
}

struct Out {
  char* buf;
  size_t cap;
  size_t len;
};

// Counts each byte even when it is not stored, so len ends as the full length needed. The last
// byte of the buffer is kept for the terminator.
void Put(Out* o, char c) {
  if (o->buf && o->len + 1 < o->cap) o->buf[o->len] = c;
  ++o->len;
}

void PutText(Out* o, const char* s) {
  while (*s) Put(o, *s++);
}

void PutRatio(Out* o, float r) {
  if (r < 0.0f) return Put(o, '0');
  float clamped = r < 1.0f ? r : 1.0f;
  // Rounds to four decimals and drops trailing zeros: 0.5 becomes 5000 and is written "0.5",
  // 0.33333 becomes "0.3333". From 0.99995 up the result is "1", which ParseRatio reads back as
  // 0.99.
  int32_t t = static_cast<int32_t>(clamped * 10000.0f + 0.5f);
  if (t > 9999) return Put(o, '1');
  if (t <= 0) return Put(o, '0');
  char digits[4] = {static_cast<char>('0' + t / 1000), static_cast<char>('0' + t / 100 % 10),
                    static_cast<char>('0' + t / 10 % 10), static_cast<char>('0' + t % 10)};
  int32_t n = 4;
  while (n > 1 && digits[n - 1] == '0') --n;
  PutText(o, "0.");
  for (int32_t i = 0; i < n; ++i) Put(o, digits[i]);
}

void PutName(Out* o, const char* name) {
  for (const char* c = name; *c; ++c) {
    unsigned char b = static_cast<unsigned char>(*c);
    // "*" and "-" are marks only at the start of a tab, so they are escaped only as the first
    // byte: "-a-b" is written "\-a-b".
    bool escape = b == '(' || b == ')' || b == ',' || b == '[' || b == '\\' || b == ']' ||
                  b < 0x20 || (c == name && (b == '*' || b == '-'));
    if (escape) Put(o, '\\');
    Put(o, *c);
  }
}

// A mark read from a layout text and not yet handed to the panel's flag is what the text says
// now, so saving right after a load gives the loaded marks back.
bool SlotClosed(const hob_dock_slot& s) {
  if (s.layout_open <= 1) return s.layout_open == 0;
  return s.declared && s.open == 0;
}

void WriteGroup(const hob_dock* dock, int32_t node, Out* o) {
  // Tabs by order, equal orders in slot order: a stable selection over at most 48 slots.
  bool done[HOB_DOCK_MAX_SLOTS] = {};
  bool any = false;
  Put(o, '[');
  for (;;) {
    int32_t best = -1;
    for (int32_t i = 0; i < HOB_DOCK_MAX_SLOTS; ++i) {
      const hob_dock_slot& s = dock->slots[i];
      if (done[i] || !s.in_use || s.group != node) continue;
      if (best < 0 || s.order < dock->slots[best].order) best = i;
    }
    if (best < 0) break;
    done[best] = true;
    if (any) Put(o, ',');
    any = true;
    const hob_dock_slot& s = dock->slots[best];
    if (dock->nodes[node].active == best) Put(o, '*');
    if (SlotClosed(s)) Put(o, '-');
    PutName(o, s.name);
  }
  Put(o, ']');
}

// Writes one subtree; depth is bounded by the tree operations (at most 40 below the root).
void WriteNode(const hob_dock* dock, int32_t node, Out* o) {
  if (node < 0 || node >= HOB_DOCK_MAX_NODES) return;
  const hob_dock_node& n = dock->nodes[node];
  if (n.kind == HOB_DOCK_NODE_GROUP) return WriteGroup(dock, node, o);
  if (n.kind != HOB_DOCK_NODE_SPLIT) return;
  Put(o, n.vertical ? 'v' : 'h');
  PutRatio(o, n.ratio);
  Put(o, '(');
  WriteNode(dock, n.first, o);
  Put(o, ',');
  WriteNode(dock, n.second, o);
  Put(o, ')');
}

}  // namespace

// Returns the full length without the terminator, also when the buffer was too small: a text of 20
// bytes into a buffer of 8 stores 7 bytes and a zero, and returns 20. A null buffer measures the
// text.
extern "C" size_t hob_dock_save(hob_ctx* ctx, const char* name, char* buf, size_t size) {
  if (buf && size) buf[0] = 0;
  // Looks the state up first, so that saving an unknown dock does not create it through
  // hob_dock_get.
  if (!ctx || !hob_state_find(ctx, hob_dock_state_id(name))) return 0;
  const hob_dock* dock = hob_dock_get(ctx, name);
  if (!dock || dock->root < 0) return 0;
  Out o{buf, size, 0};
  PutText(&o, "dock1 ");
  WriteNode(dock, dock->root, &o);
  if (buf && size) buf[o.len < size - 1 ? o.len : size - 1] = 0;
  return o.len;
}

// Parses into a separate block and changes the dock only after the whole text is accepted. The
// three steps depend on each other: MakeRoom frees the slots PlaceTabs takes, and CopyTree makes
// the nodes whose active panel PlaceTabs sets.
extern "C" int32_t hob_dock_apply_layout(hob_ctx* ctx, hob_dock* dock, const char* text) {
  if (!ctx || !dock || !text) return 0;
  auto* p = static_cast<Parse*>(hob_mem_calloc(ctx, sizeof(Parse)));
  p->text = text;
  p->len = strlen(text);
  bool ok = ParseLayout(p);
  if (ok) {
    MakeRoom(dock, p);
    CopyTree(dock, p);
    PlaceTabs(dock, p);
    // A view built earlier in this frame still holds the old generation; hob_dock_panel sees the
    // difference, leaves out the content and asks for a rebuild.
    ++dock->generation;
    // Node indexes from the old tree mean nothing in the new one, so the focused group is
    // forgotten.
    dock->focus_group = -1;
    dock->refocus_panel = -1;
    dock->drop_kind = 0;
    // Leaves state 2, the one the ghost and the grip take for a running drag.
    if (dock->drag_state != 0) dock->drag_state = 3;
  }
  hob_mem_free(ctx, p);
  return ok ? 1 : 0;
}

// Unlike hob_dock_save, this gets the dock before it looks at the text, so even a null text, which
// returns 0, goes through hob_dock_get.
extern "C" int32_t hob_dock_load(hob_ctx* ctx, const char* name, const char* text) {
  if (!ctx) return 0;
  hob_dock* dock = hob_dock_get(ctx, name);
  return text ? hob_dock_apply_layout(ctx, dock, text) : 0;
}
