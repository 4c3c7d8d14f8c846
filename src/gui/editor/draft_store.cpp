// The 32 draft slots of a connection: their growing texts, serials, tab order, labels and the
// rules for opening, activating and closing them.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "gui/conn_record.h"
#include "gui/gui_action_codes.h"

namespace {

constexpr uint64_t kFirstCapacity = 256;
constexpr uint64_t kDoublingLimit = 16777216;  // 16 MiB: past it the buffer takes the maximum
constexpr const char* kKeepOne =
    "Keep at least one draft open. Create a new draft before closing this one.";

// Pre-incremented, so the first number given is 1 and 0 stays free for "assign one" in
// gui_draft_create.
uint32_t g_revision = 0;  // one revision counter for the whole program
int32_t g_tab_order = 0;  // one tab order counter for the whole program

uint32_t NextRevision() { return ++g_revision; }

// Slot 0 has key 0 and slot 4 has key 12. SlotOfTab in the driver is the reverse, so the two must
// change together.
int TabKey(int slot) { return slot == 0 ? 0 : 8 + slot; }

bool ValidOpen(const gui_conn* c, int slot) {
  return c && slot >= 0 && slot < GUI_DRAFTS && c->drafts.rec[slot].open;
}

// Leaves the slot closed with serial 0, which no error mark carries. For the current slot
// drafts.text becomes null too, since it pointed into the freed buffer, and stays so until a draft
// is created there or another is activated.
void ClearSlot(gui_conn* c, int slot) {
  gui_draft_record* d = &c->drafts.rec[slot];
  free(d->query);
  memset(d, 0, sizeof(*d));
  c->drafts.serial[slot] = 0;
  if (c->current_draft == slot) c->drafts.text = nullptr;
}

// Copies at most `cap - 1` bytes of text, cut back to a UTF-8 character boundary.
void CopyCut(char* out, size_t cap, const char* text, size_t length) {
  // text[length] is the first byte left out. While it is a continuation byte the cut moves back,
  // so a character that does not fit is dropped whole; with a cap of 81 the search starts at byte
  // 80.
  if (length >= cap) {
    length = cap - 1;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  memcpy(out, text, length);
  out[length] = 0;
}

}  // namespace

// Checks the range but not the open flag, so callers that need an open draft must test it
// themselves.
gui_draft_record* gui_draft_active(gui_conn* c) {
  if (!c || c->current_draft < 0 || c->current_draft >= GUI_DRAFTS) return nullptr;
  return &c->drafts.rec[c->current_draft];
}

int gui_draft_length(const gui_draft_record* d) {
  return d && d->query ? static_cast<int>(strlen(d->query)) : 0;
}

int gui_draft_active_length(const gui_conn* c, const gui_draft_record* d) {
  if (!c || !d) return 0;
  const gui_editor_output& o = c->drafts.editor;
  // The same pointer is not enough, because an edit in place keeps the address; the revision must
  // match too. The length is compared with the capacity before the terminator is read there, which
  // keeps the read inside the buffer.
  if (d->query && o.text == d->query && o.revision == d->revision && o.length >= 0 &&
      static_cast<uint64_t>(o.length) < d->capacity && d->query[o.length] == 0)
    return o.length;
  return gui_draft_length(d);
}

void gui_draft_toast(gui_conn* c, const char* text) {
  if (c) gui_copy_text(c->drafts.toast, sizeof(c->drafts.toast), text);
}

// length leaves out the terminator. Callers must refresh copies of the text pointer, as the buffer
// may move; drafts.text is one such copy.
bool gui_draft_reserve(gui_draft_record* d, size_t length) {
  if (!d || length >= GUI_DRAFT_MAX_CAPACITY) return false;
  uint64_t needed = uint64_t{length} + 1;
  if (d->query && d->capacity >= needed) return true;
  uint64_t cap = d->capacity > kFirstCapacity ? d->capacity : kFirstCapacity;
  // A text of 300 bytes needs 301, so 256 doubles to 512. Past the doubling limit the capacity
  // jumps to the maximum, and the check at the top guarantees that this is enough, so the loop
  // ends.
  while (cap < needed) {
    cap *= 2;
    if (cap > kDoublingLimit) cap = GUI_DRAFT_MAX_CAPACITY;
  }
  bool fresh = d->query == nullptr;
  auto* p = static_cast<char*>(realloc(d->query, cap));
  if (!p) return false;  // the old buffer stays as it was
  // A new buffer holds no terminator yet, and the length functions run strlen on it.
  if (fresh) p[0] = 0;
  d->query = p;
  d->capacity = cap;
  return true;
}

// Fills the slot's text but does not open it; callers set the open flag. text must not point into
// the slot's own buffer, which the reserve may move. A revision other than 0 is kept as given.
bool gui_draft_create(int slot, const char* text, unsigned revision) {
  gui_conn* c = g_gui.target;
  if (!c || slot < 0 || slot >= GUI_DRAFTS) return false;
  if (!text) text = "";
  size_t n = strlen(text);
  gui_draft_record* d = &c->drafts.rec[slot];
  if (!gui_draft_reserve(d, n)) return false;
  memcpy(d->query, text, n + 1);
  d->revision = revision ? revision : NextRevision();
  if (slot == c->current_draft) c->drafts.text = d->query;
  return true;
}

void gui_drafts_init(gui_conn* c, const char* first_text) {
  gui_conn* old = g_gui.target;
  // gui_draft_create works on the target connection, so c stands in for it during the call and the
  // old target is put back after.
  g_gui.target = c;
  c->drafts.close_slot = -1;
  if (!c->drafts.rec[0].open) {
    c->drafts.rec[0].open = 1;
    c->drafts.serial[0] = ++c->drafts.serial_counter;
    c->drafts.order[0] = ++g_tab_order;
  }
  // Set before the create, which updates drafts.text just for the current slot.
  c->current_draft = 0;
  if (!gui_draft_create(0, first_text, 0)) abort();  // a first text of a few bytes
  g_gui.target = old;
}

void gui_draft_order_last(gui_conn* c, int slot) { c->drafts.order[slot] = ++g_tab_order; }

// The buffers are freed before the block is zeroed, as the zeroing loses their pointers.
// close_slot goes back to -1 because 0 is a real slot.
void gui_drafts_clear(gui_conn* c) {
  for (int i = 0; i < GUI_DRAFTS; ++i) {
    ClearSlot(c, i);
    gui_scan_free(&c->drafts.scan[i]);
  }
  free(c->drafts.replace_text);
  memset(&c->drafts, 0, sizeof(c->drafts));
  c->drafts.close_slot = -1;
}

bool gui_draft_open_text(const char* text, const char* path) {
  gui_conn* c = g_gui.target;
  if (!c) return false;
  int slot = -1;
  // Takes the lowest free slot; false means that none is free or that the text could not be
  // stored, and the slot is then left cleared.
  for (int i = 0; i < GUI_DRAFTS && slot < 0; ++i)
    if (!c->drafts.rec[i].open) slot = i;
  if (slot < 0) return false;
  ClearSlot(c, slot);
  if (!gui_draft_create(slot, text, 0)) {
    ClearSlot(c, slot);
    return false;
  }
  gui_draft_record* d = &c->drafts.rec[slot];
  bool has_path = path && *path;
  // Must be set before gui_draft_activate, which ignores slots that are not open.
  d->open = 1;
  // Text without a file starts as unsaved. An empty draft, or one read from a path, starts clean
  // and can be closed without a question.
  d->dirty = text && *text && !has_path;
  gui_copy_text(d->path, sizeof(d->path), has_path ? path : "");
  c->drafts.serial[slot] = ++c->drafts.serial_counter;
  c->results.dataset_id = 0;
  gui_draft_activate(slot);
  int key = TabKey(slot);
  c->drafts.order[slot] = ++g_tab_order;
  c->tabs[key].in_use = 1;
  c->tabs[key].table_view = 0;
  c->active_tab = key;
  c->results.view = 0;
  c->action = GUI_ACTION_TAB_SWITCHED;  // tab_switched, stored directly
  c->action_tab = key;
  c->focus_request = GUI_PANEL_SQL;
  return true;
}

void gui_draft_activate(int slot) {
  gui_conn* c = g_gui.target;
  // Activating the current draft again does nothing, so its live caret is not replaced by an older
  // saved one.
  if (!ValidOpen(c, slot) || slot == c->current_draft) return;
  // Must come before current_draft changes, or the old draft's caret would be saved into the new
  // one.
  gui_draft_save_selection();
  gui_draft_block* b = &c->drafts;
  c->current_draft = slot;
  b->text = b->rec[slot].query;
  // Zeroing also drops the reported text and revision, so gui_draft_active_length counts until the
  // editor reports on this draft. Caret and anchor are then taken from the record, and
  // restore_selection asks for them to be applied.
  memset(&b->editor, 0, sizeof(b->editor));
  b->editor.caret = b->rec[slot].cursor;
  b->editor.anchor = b->rec[slot].anchor;
  b->editor.length = gui_draft_length(&b->rec[slot]);
  b->restore_selection = 1;
}

void gui_draft_save_selection(void) {
  gui_conn* c = g_gui.target;
  gui_draft_record* d = gui_draft_active(c);
  if (!d || !d->open) return;
  d->cursor = c->drafts.editor.caret;
  d->anchor = c->drafts.editor.anchor;
}

void gui_draft_touch(void) {
  gui_draft_record* d = gui_draft_active(g_gui.target);
  if (!d) return;
  d->dirty = 1;
  // The new revision makes the length last reported by the editor invalid.
  d->revision = NextRevision();
}

// keys must have room for GUI_DRAFTS entries. With order numbers 1, 5 and 3 in slots 0, 1 and 2
// the slots sort to 0, 2, 1, and the keys come out as 0, 10, 9.
int gui_draft_tab_keys(int* keys) {
  gui_conn* c = g_gui.target;
  if (!c || !keys) return 0;
  int slots[GUI_DRAFTS];
  int n = 0;
  for (int i = 0; i < GUI_DRAFTS; ++i)
    if (c->drafts.rec[i].open) slots[n++] = i;
  // Insertion sort by order number; equal numbers keep the smaller key (slot) first.
  for (int i = 1; i < n; ++i) {
    int s = slots[i], j = i;
    while (j > 0 && c->drafts.order[slots[j - 1]] > c->drafts.order[s]) {
      slots[j] = slots[j - 1];
      --j;
    }
    slots[j] = s;
  }
  for (int i = 0; i < n; ++i) keys[i] = TabKey(slots[i]);
  return n;
}

// out needs GUI_DRAFT_LABEL bytes. Slot 1 with the path "/tmp/orders.sql" and unsaved changes
// reads "2: orders.sql *"; without a path it reads "Draft 2 *".
int gui_draft_label(int slot, char* out) {
  gui_conn* c = g_gui.target;
  if (!out) return 0;
  out[0] = 0;
  if (!ValidOpen(c, slot)) return 0;
  const gui_draft_record* d = &c->drafts.rec[slot];
  const char* mark = d->dirty ? " *" : "";
  // The spare room lets the label be built whole, so the final CopyCut does the shortening, on a
  // character boundary.
  char label[GUI_DRAFT_LABEL + 96];
  if (d->path[0]) {
    const char* base = d->path;
    for (const char* p = d->path; *p; ++p)
      if (*p == '/' || *p == '\\') base = p + 1;
    char name[81];
    CopyCut(name, sizeof(name), base, strlen(base));
    snprintf(label, sizeof(label), "%d: %s%s", slot + 1, name, mark);
  } else {
    snprintf(label, sizeof(label), "Draft %d%s", slot + 1, mark);
  }
  CopyCut(out, GUI_DRAFT_LABEL, label, strlen(label));
  return static_cast<int>(strlen(out));
}

int gui_draft_count(void) {
  gui_conn* c = g_gui.target;
  int n = 0;
  if (c)
    for (const gui_draft_record& d : c->drafts.rec) n += d.open != 0;
  return n;
}

uint64_t gui_draft_capacity(void) {
  gui_draft_record* d = gui_draft_active(g_gui.target);
  return d ? d->capacity : 0;
}

bool gui_draft_reserve_active(size_t length) {
  gui_conn* c = g_gui.target;
  gui_draft_record* d = gui_draft_active(c);
  if (!d) return false;
  bool ok = gui_draft_reserve(d, length);
  // The reserve may have moved the buffer. After a failure the draft's pointer is unchanged, so
  // this assignment holds in both cases.
  c->drafts.text = d->query;
  return ok;
}

// wanted counts the terminator, while gui_draft_reserve does not, hence the minus 1. On 0 the
// caller's text and capacity are left as they were.
int32_t gui_draft_grow_callback(void* draft, char** text, int32_t* capacity, int32_t wanted) {
  auto* d = static_cast<gui_draft_record*>(draft);
  if (!d || wanted < 1 || !gui_draft_reserve(d, static_cast<size_t>(wanted) - 1)) return 0;
  if (text) *text = d->query;
  if (capacity) *capacity = static_cast<int32_t>(d->capacity);
  if (gui_conn* c = g_gui.target; c && d == gui_draft_active(c)) c->drafts.text = d->query;
  return 1;
}

void gui_draft_request_close(int slot) {
  gui_conn* c = g_gui.target;
  if (!ValidOpen(c, slot)) return;
  if (gui_draft_count() <= 1) {
    gui_draft_toast(c, kKeepOne);
    return;
  }
  if (slot == c->current_draft) gui_draft_save_selection();
  const gui_draft_record* d = &c->drafts.rec[slot];
  bool empty = !d->query || !d->query[0];
  // Closes at once when the draft is clean and either has a file or is empty. A clean draft with
  // text but no file still gets the question, since closing would lose that text.
  if (!d->dirty && (d->path[0] || empty)) {
    gui_draft_close(slot);
    return;
  }
  c->drafts.close_slot = slot;
  c->drafts.confirm_close = 1;
  c->modal[GUI_MODAL_CLOSE_DRAFT] = 1;
}

void gui_draft_close(int slot) {
  gui_conn* c = g_gui.target;
  if (!ValidOpen(c, slot)) return;
  int keys[GUI_DRAFTS];
  // The tab order is read while the draft is still open, since closed slots are not listed.
  int n = gui_draft_tab_keys(keys);
  int key = TabKey(slot);
  int at = 0;
  while (at < n && keys[at] != key) ++at;
  if (n <= 1) {
    gui_draft_toast(c, kKeepOne);
    return;
  }
  // The tab to the left takes over, or the next one when the first is closed: with keys 0, 10, 9,
  // closing 10 leads to 0 and closing 0 leads to 10.
  int neighbour = at == 0 ? keys[1] : keys[at - 1];
  bool was_active = slot == c->current_draft;
  bool tab_active = c->active_tab == key;
  // The switch comes before ClearSlot, so the selection is saved into a live record and
  // drafts.text does not end up null. If the draft's result tab is not the active one, just the
  // editor changes draft and the visible tab stays.
  if (was_active) {
    if (!tab_active)
      gui_draft_activate(neighbour == 0 ? 0 : neighbour - 8);
    else
      gui_activate_tab(nullptr, neighbour);
  }
  ClearSlot(c, slot);
  memset(&c->tabs[key], 0, sizeof(c->tabs[key]));
  c->action_tab = key;
  c->action = GUI_ACTION_RESET_TAB;  // reset_tab, stored directly
  if (was_active && tab_active) gui_focus_panel(nullptr, GUI_PANEL_SQL);
}
