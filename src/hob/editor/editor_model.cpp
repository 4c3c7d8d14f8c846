// The editor's text model: buffer set-up, the line index, line and column helpers, and the one
// edit primitive every command goes through.
#include <string.h>

#include <string>

#include "hob/editor/editor_store.h"
#include "hob/editor/hob_editor.h"

namespace {

// Binds an editor to its buffer and retained state, converts between offsets, lines and columns,
// and carries out text changes. hob_editor_begin has to run first, as the helpers rely on the
// text, length and line index it sets up. A change passes through hob_editor_edit, which filters
// and logs it, and hob_editor_splice, which moves the bytes and updates the index. Positions are
// byte offsets; columns are either whole characters with tabs expanded or cells measured from the
// font.
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Bytes from 0x80 up count as word bytes, so a multi-byte UTF-8 character is never split between
// classes.
bool IsWordByte(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c >= 0x80;
}

// A newline falls into class 3, so runs of word bytes or blanks stop at line ends.
int32_t CharClass(uint8_t c) {
  if (IsWordByte(c)) return 1;
  if (c == ' ' || c == '\t') return 2;
  return 3;
}

// Asks the owner for room for needed bytes (terminator included).
bool EnsureCapacity(hob_editor_ctx* e, int32_t needed) {
  if (needed <= e->capacity) return true;
  if (e->opts.grow == nullptr || e->text == e->empty) return false;
  // The callback works on copies, so e keeps its old buffer and capacity unless the result passes
  // the checks.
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
    if (entry != nullptr) entry->destructor = hob_editor_state_free;
  }
  if (!state->initialised) {
    state->initialised = 1;
    state->desired_column = -1;
    // Negative means that no change has been recorded yet; hob_editor_splice takes the first
    // edit's values as they are.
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
  // Without a usable buffer the editor shows its own empty text. One byte holds just the
  // terminator and EnsureCapacity refuses to grow it, so insertions fail.
  if (buffer == nullptr || capacity <= 0) {
    e->text = e->empty;
    e->capacity = 1;
  } else {
    e->text = buffer;
    e->capacity = capacity;
  }
  int32_t tab = e->opts.tab_width;
  // Keeps the width within 1..16, so the column arithmetic never divides by zero: 0 becomes 4 and
  // 40 becomes 16.
  e->tab_width = tab < 1 ? 4 : (tab > 16 ? 16 : tab);
  e->indent_with_tabs = e->opts.indent_with_tabs;
  e->read_only = e->opts.read_only;
  e->auto_close = e->opts.auto_close;
  // Comes before the clamps, which need e->length. The retained caret and anchor may lie beyond
  // the end if the owner has shortened the text.
  hob_editor_index_attach(e);
  state->core.caret = Clamp(state->core.caret, 0, e->length);
  state->core.anchor = Clamp(state->core.anchor, 0, e->length);
}

void hob_editor_index_lines(hob_editor_ctx* e) {
  hob_editor_store* s = hob_editor_store_of(e->state);
  s->length = -1;  // not trusted: measured and rebuilt
  hob_editor_index_attach(e);
}

// Binary search for the last line that starts at or before offset. Offsets outside the text give
// the first or last line.
int32_t hob_editor_line_of(const hob_editor_ctx* e, int32_t offset) {
  int32_t lo = 0, hi = e->line_count - 1;
  while (lo < hi) {
    // Rounds up so that lo = mid always makes progress; with lo 0 and hi 1, rounding down would
    // loop forever.
    int32_t mid = (lo + hi + 1) / 2;
    if (hob_editor_line_start(e, mid) <= offset)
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
  if (lo != hi && *last > *first && hob_editor_line_start(e, *last) == hi) --*last;
}

float hob_editor_visual_column(const hob_editor_ctx* e, int32_t offset) {
  int32_t line = hob_editor_line_of(e, offset);
  int32_t col = 0;
  for (int32_t i = hob_editor_line_start(e, line); i < offset; ++i) {
    uint8_t c = static_cast<uint8_t>(e->text[i]);
    // UTF-8 continuation bytes add no column, so each character counts once whatever its length.
    if ((c & 0xC0) == 0x80) continue;
    col = c == '\t' ? (col / e->tab_width + 1) * e->tab_width : col + 1;
  }
  return static_cast<float>(col);
}

// Unlike hob_editor_visual_column, this measures glyph advances, so it matches drawn positions
// where glyphs are wider or narrower than a cell.
float hob_editor_x_column(const hob_editor_ctx* e, int32_t offset) {
  int32_t line = hob_editor_line_of(e, offset);
  int32_t i = hob_editor_line_start(e, line);
  float col = 0.0f;
  while (i < offset) {
    col = hob_editor_cells_step(e->ctx, e->font_size, e->cell_width, e->tab_width, e->text, offset,
                                &i, col);
  }
  return col;
}

// x is in cells from the start of the line's text, not in pixels. The result stays before the
// line's newline.
int32_t hob_editor_offset_at_x(const hob_editor_ctx* e, int32_t line, float x) {
  line = Clamp(line, 0, e->line_count - 1);
  int32_t i = hob_editor_line_start(e, line);
  int32_t end = hob_editor_line_start(e, line + 1) - 1;
  float col = 0.0f;
  while (i < end) {
    int32_t j = i;
    float next = hob_editor_cells_step(e->ctx, e->font_size, e->cell_width, e->tab_width, e->text,
                                       end, &j, col);
    // Picks the nearer side of the character: for one spanning columns 2 to 3, x 2.4 stops before
    // it and 2.6 goes past it.
    if ((col + next) / 2.0f > x) break;
    col = next;
    i = j;
  }
  return i;
}

// Inverse of hob_editor_visual_column, rounding to the nearer character edge. A column beyond the
// line gives the line's end.
int32_t hob_editor_col_to_offset(const hob_editor_ctx* e, int32_t line, float column) {
  line = Clamp(line, 0, e->line_count - 1);
  int32_t i = hob_editor_line_start(e, line);
  int32_t end = hob_editor_line_start(e, line + 1) - 1;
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
  // At the end of a line the character before it decides, so a position just after "foo" still
  // finds "foo". On an empty line the range is empty.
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
  // Punctuation is taken one character at a time; words and blanks extend both ways over their
  // whole run.
  if (cls == 3) {
    while (t < e->length && (static_cast<uint8_t>(e->text[t]) & 0xC0) == 0x80) ++t;
  } else {
    while (s > 0 && CharClass(static_cast<uint8_t>(e->text[s - 1])) == cls) --s;
    while (t < e->length && CharClass(static_cast<uint8_t>(e->text[t])) == cls) ++t;
  }
  *start = s;
  *end = t;
}

// Replaces start..end without checking read_only, logging or moving the caret. Needs 0 <= start <=
// end <= length, and bytes outside the buffer, which may be moved or replaced here. Returns 0 with
// the text unchanged when there is no room.
int32_t hob_editor_splice(hob_editor_ctx* e, int32_t start, int32_t end, const char* bytes,
                          int32_t length) {
  int64_t needed = static_cast<int64_t>(e->length) - (end - start) + length + 1;
  if (needed > INT32_MAX || !EnsureCapacity(e, static_cast<int32_t>(needed))) return 0;
  hob_editor_state* st = e->state;
  // Successive edits merge into one changed range: the lowest start, and the fewest untouched
  // bytes counted from the end. Removing 10..12 from 100 bytes and then inserting at 40 gives
  // start 10 and tail 58. Counting from the end keeps the tail valid as the length changes.
  st->changed_start =
      st->changed_start < 0 || start < st->changed_start ? start : st->changed_start;
  int32_t tail = e->length - end;
  st->changed_tail = st->changed_tail < 0 || tail < st->changed_tail ? tail : st->changed_tail;
  // The block-comment state cached at a line's start depends only on the text before it: an
  // edit at or after that line's start keeps it.
  bool comment_kept = st->comment_valid && st->comment_revision == st->revision &&
                      st->comment_length == e->length && st->comment_line < e->line_count &&
                      start >= hob_editor_line_start(e, st->comment_line);
  ++st->revision;
  // The extra byte carries the terminator along.
  memmove(e->text + start + length, e->text + end, static_cast<size_t>(e->length - end + 1));
  if (length > 0) memcpy(e->text + start, bytes, static_cast<size_t>(length));
  e->length += length - (end - start);
  e->changed = 1;
  e->scroll_to_caret = 1;
  hob_editor_index_update(st, e->text, e->capacity, e->length, start, end - start, length);
  hob_editor_index_attach(e);
  if (comment_kept) {
    st->comment_revision = st->revision;
    st->comment_length = e->length;
  }
  return 1;
}

int32_t hob_editor_edit(hob_editor_ctx* e, int32_t start, int32_t end, const char* text,
                        int32_t length, int32_t undo_kind) {
  if (e->read_only) return 0;
  // An end before start is raised to start, which turns the call into a plain insertion.
  start = Clamp(start, 0, e->length);
  end = Clamp(end, start, e->length);
  // Carriage returns are dropped. Text without one is taken as it stands, uncopied, unless it
  // lies in the buffer the edit moves (or a growth frees).
  std::string filtered;
  const char* bytes = length > 0 ? text : "";
  int32_t inserted = length > 0 ? length : 0;
  uintptr_t at = reinterpret_cast<uintptr_t>(text), own = reinterpret_cast<uintptr_t>(e->text);
  bool inside = inserted > 0 && at + static_cast<uintptr_t>(inserted) > own &&
                at < own + static_cast<uintptr_t>(e->capacity);
  if (inserted > 0 && (inside || memchr(text, '\r', static_cast<size_t>(inserted)) != nullptr)) {
    filtered.reserve(static_cast<size_t>(inserted));
    for (int32_t i = 0; i < inserted; ++i) {
      if (text[i] != '\r') filtered += text[i];
    }
    bytes = filtered.data();
    inserted = static_cast<int32_t>(filtered.size());
  }
  int64_t needed = static_cast<int64_t>(e->length) - (end - start) + inserted + 1;
  if (needed > INT32_MAX || !EnsureCapacity(e, static_cast<int32_t>(needed))) {
    e->too_long = 1;
    return 0;
  }
  // Text made up solely of carriage returns is empty by now; with nothing to remove either, no
  // step is logged.
  if (inserted == 0 && start == end) return 0;
  hob_editor_state* st = e->state;
  // Copied before the splice overwrites these bytes, as the log needs them for undo.
  std::string removed(e->text + start, static_cast<size_t>(end - start));
  int32_t caret_before = st->core.caret;
  if (!hob_editor_splice(e, start, end, bytes, inserted)) {
    e->too_long = 1;
    return 0;
  }
  hob_editor_log_edit(e->ctx, st, caret_before, start, removed.data(),
                      static_cast<int32_t>(removed.size()), bytes, inserted, undo_kind);
  // Collapses any selection to a caret behind the inserted text. Callers wanting something else
  // set it after this returns.
  st->core.caret = st->core.anchor = st->core.caret_after_edit = start + inserted;
  hob_editor_store_of(st)->caret_after = start + inserted;
  st->desired_column = -1;
  return 1;
}

int32_t hob_editor_delete(hob_editor_ctx* e, int32_t start, int32_t end, int32_t undo_kind) {
  return hob_editor_edit(e, start, end, nullptr, 0, undo_kind);
}
