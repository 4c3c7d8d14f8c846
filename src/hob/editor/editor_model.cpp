// The editor's text model: buffer set-up, the line index, line and column helpers, and the one
// edit primitive every command goes through.
#include <string.h>

#include "hob/editor/hob_editor.h"

namespace {

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

bool IsWordByte(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c >= 0x80;
}

int32_t CharClass(uint8_t c) {
  if (IsWordByte(c)) return 1;
  if (c == ' ' || c == '\t') return 2;
  return 3;
}

// Asks the owner for room for needed bytes (terminator included).
bool EnsureCapacity(hob_editor_ctx* e, int32_t needed) {
  if (needed <= e->capacity) return true;
  if (e->opts.grow == nullptr || e->text == e->empty) return false;
  char* buffer = e->text;
  int32_t capacity = e->capacity;
  if (!e->opts.grow(e->opts.grow_user, &buffer, &capacity, needed) || capacity < needed ||
      buffer == nullptr) {
    return false;
  }
  e->text = buffer;
  e->capacity = capacity;
  return true;
}

}  // namespace

hob_editor_state* hob_editor_state_of(hob_ctx* ctx, uint32_t id) {
  uint32_t key = id ^ HOB_EDITOR_STATE_SALT;
  auto* state = static_cast<hob_editor_state*>(hob_state(ctx, key, sizeof(hob_editor_state)));
  if (state == nullptr) return nullptr;
  if (!state->core.created) {
    state->core.preferred_x = -1.0f;
    state->core.created = 1;
    hob_state_entry* entry = hob_state_entry_get(ctx, key);
    if (entry != nullptr) entry->destructor = hob_text_field_state_free;
  }
  if (!state->initialised) {
    state->initialised = 1;
    state->desired_column = -1;
    state->changed_start = -1;
    state->changed_tail = -1;
  }
  return state;
}

void hob_editor_begin(hob_editor_ctx* e, hob_ctx* ctx, uint32_t id, char* buffer, int32_t capacity,
                      const hob_editor_opts* opts) {
  *e = hob_editor_ctx{};
  hob_editor_state* state = hob_editor_state_of(ctx, id);
  e->ctx = ctx;
  e->state = state;
  if (opts != nullptr) e->opts = *opts;
  if (buffer == nullptr || capacity <= 0) {
    e->text = e->empty;
    e->capacity = 1;
  } else {
    e->text = buffer;
    e->capacity = capacity;
  }
  const void* nul = memchr(e->text, 0, static_cast<size_t>(e->capacity));
  if (nul == nullptr) e->text[e->capacity - 1] = 0;
  e->length = static_cast<int32_t>(strlen(e->text));
  int32_t tab = e->opts.tab_width;
  e->tab_width = tab < 1 ? 4 : (tab > 16 ? 16 : tab);
  e->indent_with_tabs = e->opts.indent_with_tabs;
  e->read_only = e->opts.read_only;
  e->auto_close = e->opts.auto_close;
  state->core.caret = Clamp(state->core.caret, 0, e->length);
  state->core.anchor = Clamp(state->core.anchor, 0, e->length);
  hob_editor_index_lines(e);
}

void hob_editor_index_lines(hob_editor_ctx* e) {
  int32_t room = e->state->last_line_count > 64 ? e->state->last_line_count + 1 : 65;
  if (e->line_starts == nullptr || e->line_capacity < room) {
    e->line_starts = static_cast<int32_t*>(hob_frame_alloc(e->ctx, sizeof(int32_t) * room));
    e->line_capacity = room;
  }
  int32_t count = 0, longest = 0, start = 0;
  for (;;) {
    if (count + 1 >= e->line_capacity) {
      int32_t grown = e->line_capacity * 2;
      auto* next = static_cast<int32_t*>(hob_frame_alloc(e->ctx, sizeof(int32_t) * grown));
      memcpy(next, e->line_starts, sizeof(int32_t) * count);
      e->line_starts = next;
      e->line_capacity = grown;
    }
    e->line_starts[count++] = start;
    const void* nl = memchr(e->text + start, '\n', static_cast<size_t>(e->length - start));
    int32_t end = nl ? static_cast<int32_t>(static_cast<const char*>(nl) - e->text) : e->length;
    if (end - start > longest) longest = end - start;
    if (nl == nullptr) break;
    start = end + 1;
  }
  e->line_starts[count] = e->length + 1;
  e->line_count = count;
  e->longest_line = longest;
  e->state->last_line_count = count;
}

int32_t hob_editor_line_of(const hob_editor_ctx* e, int32_t offset) {
  int32_t lo = 0, hi = e->line_count - 1;
  while (lo < hi) {
    int32_t mid = (lo + hi + 1) / 2;
    if (e->line_starts[mid] <= offset)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

void hob_editor_line_span(const hob_editor_ctx* e, int32_t* first, int32_t* last) {
  int32_t a = e->state->core.anchor, c = e->state->core.caret;
  int32_t lo = a < c ? a : c, hi = a < c ? c : a;
  *first = hob_editor_line_of(e, lo);
  *last = hob_editor_line_of(e, hi);
  if (lo != hi && *last > *first && e->line_starts[*last] == hi) --*last;
}

float hob_editor_visual_column(const hob_editor_ctx* e, int32_t offset) {
  int32_t line = hob_editor_line_of(e, offset);
  int32_t col = 0;
  for (int32_t i = e->line_starts[line]; i < offset; ++i) {
    uint8_t c = static_cast<uint8_t>(e->text[i]);
    if ((c & 0xC0) == 0x80) continue;
    col = c == '\t' ? (col / e->tab_width + 1) * e->tab_width : col + 1;
  }
  return static_cast<float>(col);
}

int32_t hob_editor_col_to_offset(const hob_editor_ctx* e, int32_t line, float column) {
  line = Clamp(line, 0, e->line_count - 1);
  int32_t i = e->line_starts[line];
  int32_t end = e->line_starts[line + 1] - 1;
  int32_t col = 0;
  while (i < end) {
    uint8_t c = static_cast<uint8_t>(e->text[i]);
    int32_t next = c == '\t' ? (col / e->tab_width + 1) * e->tab_width : col + 1;
    if ((static_cast<float>(col) + static_cast<float>(next)) / 2.0f > column) break;
    col = next;
    ++i;
    while (i < end && (static_cast<uint8_t>(e->text[i]) & 0xC0) == 0x80) ++i;
  }
  return i;
}

void hob_editor_word_at(const hob_editor_ctx* e, int32_t position, int32_t* start, int32_t* end) {
  position = Clamp(position, 0, e->length);
  int32_t at = position;
  if (at == e->length || e->text[at] == '\n') {
    if (at == 0 || e->text[at - 1] == '\n') {
      *start = *end = position;
      return;
    }
    at = at - 1;
    while (at > 0 && (static_cast<uint8_t>(e->text[at]) & 0xC0) == 0x80) --at;
  }
  int32_t cls = CharClass(static_cast<uint8_t>(e->text[at]));
  int32_t s = at, t = at + 1;
  if (cls == 3) {
    while (t < e->length && (static_cast<uint8_t>(e->text[t]) & 0xC0) == 0x80) ++t;
  } else {
    while (s > 0 && CharClass(static_cast<uint8_t>(e->text[s - 1])) == cls) --s;
    while (t < e->length && CharClass(static_cast<uint8_t>(e->text[t])) == cls) ++t;
  }
  *start = s;
  *end = t;
}

int32_t hob_editor_edit(hob_editor_ctx* e, int32_t start, int32_t end, const char* text,
                        int32_t length, int32_t undo_kind) {
  if (e->read_only) return 0;
  start = Clamp(start, 0, e->length);
  end = Clamp(end, start, e->length);
  int32_t count = 0;
  for (int32_t i = 0; i < length; ++i) count += text[i] != '\r';
  int64_t needed = static_cast<int64_t>(e->length) - (end - start) + count + 1;
  if (needed > INT32_MAX || !EnsureCapacity(e, static_cast<int32_t>(needed))) {
    e->too_long = 1;
    return 0;
  }
  if (count == 0 && start == end) return 0;
  hob_editor_state* st = e->state;
  st->changed_start =
      st->changed_start < 0 || start < st->changed_start ? start : st->changed_start;
  int32_t tail = e->length - end;
  st->changed_tail = st->changed_tail < 0 || tail < st->changed_tail ? tail : st->changed_tail;
  ++st->revision;
  hob_undo_push(e->ctx, &st->core, e->text, undo_kind);
  memmove(e->text + start, e->text + end, static_cast<size_t>(e->length - end + 1));
  e->length -= end - start;
  int32_t inserted =
      count > 0 ? hob_text_insert(e->text, &e->length, e->capacity, start, text, length, 1) : 0;
  st->core.caret = st->core.anchor = st->core.caret_after_edit = start + inserted;
  st->desired_column = -1;
  e->changed = 1;
  e->scroll_to_caret = 1;
  hob_editor_index_lines(e);
  return 1;
}

int32_t hob_editor_delete(hob_editor_ctx* e, int32_t start, int32_t end, int32_t undo_kind) {
  return hob_editor_edit(e, start, end, nullptr, 0, undo_kind);
}
