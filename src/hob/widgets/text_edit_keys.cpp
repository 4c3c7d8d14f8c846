// Keyboard work of the editing engine: moves, selection, clipboard, undo, deletion, typing,
// submit and Esc, then keeping the caret in view and telling the IME where it is.
#include <cstring>
#include <initializer_list>
#include <utility>

#include "hob/widgets/text_edit_internal.h"

namespace hob_text_edit {

namespace {

// Relies on the letter key codes being consecutive: 'C' becomes HOB_KEY_A + 2.
constexpr int32_t Letter(char c) { return HOB_KEY_A + (c - 'A'); }
constexpr int32_t kKeyC = Letter('C'), kKeyV = Letter('V'), kKeyX = Letter('X'),
                  kKeyY = Letter('Y');

int32_t Presses(hob_ctx* ctx, int32_t key) { return hob_key_press_count(ctx, key); }
// Clearing the count marks the key as used, both for the later stages of Step and for its final
// check on keys left over.
void Consume(hob_ctx* ctx, int32_t key) { ctx->key_presses[key] = 0; }
bool Exact(hob_ctx* ctx, int32_t key, uint32_t mods) { return hob_key_consume(ctx, key, mods); }

bool HasSelection(const Field& f) { return f.st->caret != f.st->anchor; }

// A password field keeps no copies of its secret.
void Push(Field& f, int32_t kind) {
  if (f.o.password) return;
  hob_undo_push(f.ctx, f.st, f.buf, kind);
}

// Accepts its ends in either order and clamps them to the text. An empty range changes nothing,
// not even the caret.
void DeleteRange(Field& f, int32_t a, int32_t b) {
  if (a > b) std::swap(a, b);
  if (a < 0) a = 0;
  if (b > f.len) b = f.len;
  if (b <= a) return;
  // The extra byte moves the NUL along. Removing 1 to 3 from "hello" shifts "lo" and its NUL,
  // leaving "hlo" and a length of 3.
  std::memmove(f.buf + a, f.buf + b, static_cast<size_t>(f.len - b) + 1);
  f.len -= b - a;
  f.st->caret = f.st->anchor = a;
}

void DeleteSelection(Field& f) { DeleteRange(f, f.st->caret, f.st->anchor); }

// Inserts at the caret, so callers remove the selection first. The caret advances by what actually
// went in, which the capacity may make less than n.
void Insert(Field& f, const char* text, int32_t n) {
  int32_t at = f.st->caret;
  int32_t added = hob_text_insert(f.buf, &f.len, f.cap, at, text, n, f.multi);
  f.st->caret = f.st->anchor = at + added;
}

void MoveHorizontal(Field& f, int32_t key, int32_t count, bool had_selection) {
  hob_text_field_state* st = f.st;
  uint32_t mods = f.ctx->mods;
  bool shift = mods & HOB_MOD_SHIFT, ctrl = mods & HOB_MOD_CTRL;
  bool left = key == HOB_KEY_LEFT;
  for (int32_t i = 0; i < count; i++) {
    // A plain arrow with a selection only collapses it, to the left or right end according to the
    // key. Ctrl moves by word from the caret instead, and Shift extends the selection by leaving
    // the anchor where it is.
    if (!shift && !ctrl && had_selection) {
      int32_t lo = st->caret < st->anchor ? st->caret : st->anchor;
      int32_t hi = st->caret < st->anchor ? st->anchor : st->caret;
      st->caret = st->anchor = left ? lo : hi;
      break;  // further presses of the key in this frame leave it there
    }
    if (ctrl) {
      st->caret = left ? hob_prev_word(f.buf, st->caret) : hob_next_word(f.buf, f.len, st->caret);
    } else {
      st->caret = left ? PrevChar(f.buf, st->caret) : NextChar(f.buf, f.len, st->caret);
    }
    if (!shift) st->anchor = st->caret;
  }
  f.moved = true;
}

// Moves by whole lines while holding the x at which the run of vertical moves began, so passing
// through a short line does not lose the column. The caller handles the anchor.
void MoveVertical(Field& f, int32_t lines) {
  hob_text_field_state* st = f.st;
  int32_t i = hob_text_line_of(f.lines, f.line_count, st->caret);
  float px = st->preferred_x;
  if (px < 0) px = Width(f, f.buf + f.lines[i].start, st->caret - f.lines[i].start);
  int32_t target = i + lines;
  if (target < 0) {
    st->caret = 0;
  } else if (target >= f.line_count) {
    st->caret = f.len;
  } else {
    st->caret = LinePosition(f, target, px);
  }
  st->preferred_x = px;
  // Tells HandleKeys to keep preferred_x for the next vertical move.
  f.vertical = true;
}

// Moves only the caret; Navigation then drops the selection unless Shift is down.
void HomeEnd(Field& f, bool home) {
  hob_text_field_state* st = f.st;
  bool ctrl = f.ctx->mods & HOB_MOD_CTRL;
  if (!f.multi || ctrl) {
    st->caret = home ? 0 : f.len;
    return;
  }
  int32_t i = hob_text_line_of(f.lines, f.line_count, st->caret);
  const hob_text_span& l = f.lines[i];
  if (home) {
    st->caret = l.start;
    return;
  }
  int32_t end = l.end;
  // If the next line starts exactly where this one ends, no newline lies between them and the
  // break is a soft wrap.
  bool soft = i + 1 < f.line_count && f.lines[i + 1].start == l.end;
  // At a soft wrap the end offset is also the start of the next line, so End stops before the
  // trailing space. With "one two" wrapped as 0 to 4 and 4 to 7, End on the first line gives 3,
  // not 4.
  if (soft && l.end > l.start && f.buf[l.end - 1] == ' ') end--;
  st->caret = end;
}

void Navigation(Field& f) {
  hob_ctx* ctx = f.ctx;
  bool had_selection = HasSelection(f);
  bool shift = ctx->mods & HOB_MOD_SHIFT;
  for (int32_t key : {HOB_KEY_LEFT, HOB_KEY_RIGHT}) {
    int32_t n = Presses(ctx, key);
    if (n <= 0) continue;
    MoveHorizontal(f, key, n, had_selection);
    // Left may just have collapsed or extended the selection, and Right must act on the result.
    had_selection = HasSelection(f);
    Consume(ctx, key);
  }
  if (f.multi) {
    // Opposite presses cancel: three Down and one Up move two lines. An even count moves nothing
    // but still uses up both keys.
    int32_t d = Presses(ctx, HOB_KEY_DOWN) - Presses(ctx, HOB_KEY_UP);
    if (Presses(ctx, HOB_KEY_DOWN) || Presses(ctx, HOB_KEY_UP)) {
      if (d != 0) MoveVertical(f, d);
      if (!shift) f.st->anchor = f.st->caret;
      f.moved = true;
      Consume(ctx, HOB_KEY_UP);
      Consume(ctx, HOB_KEY_DOWN);
    }
  }
  for (int32_t key : {HOB_KEY_HOME, HOB_KEY_END}) {
    if (Presses(ctx, key) <= 0) continue;
    HomeEnd(f, key == HOB_KEY_HOME);
    if (!shift) f.st->anchor = f.st->caret;
    f.moved = true;
    Consume(ctx, key);
  }
  if (Exact(ctx, HOB_KEY_A, HOB_MOD_CTRL)) {
    f.st->anchor = 0;
    f.st->caret = f.len;
    f.moved = true;
  }
}

void CopySelection(Field& f) {
  int32_t a = f.st->caret < f.st->anchor ? f.st->caret : f.st->anchor;
  int32_t b = f.st->caret < f.st->anchor ? f.st->anchor : f.st->caret;
  // The selection has no NUL at its end, so a terminated copy is made for the clipboard.
  char* copy = hob_arena_strndup(f.ctx, f.buf + a, b - a);
  hob_clipboard_set(f.ctx, copy);
}

void Clipboard(Field& f) {
  hob_ctx* ctx = f.ctx;
  // Both shortcuts are taken even when there is nothing to copy. Copying works in a read-only
  // field, where cut only copies; a masked field gives out nothing.
  bool copy = Exact(ctx, kKeyC, HOB_MOD_CTRL);
  bool cut = Exact(ctx, kKeyX, HOB_MOD_CTRL);
  if ((copy || cut) && HasSelection(f) && !f.masked) {
    CopySelection(f);
    if (cut && !f.read_only) {
      Push(f, HOB_UNDO_OTHER);
      DeleteSelection(f);
      f.edited = true;
    }
  }
  // Read-only is tested first, so such a field leaves Ctrl+V unconsumed.
  if (f.read_only || !Exact(ctx, kKeyV, HOB_MOD_CTRL)) return;
  const char* text = hob_clipboard_get(ctx);
  int32_t n = static_cast<int32_t>(std::strlen(text));
  // Line breaks at the end of a pasted password are dropped, since the bullets would hide that
  // they had come along.
  if (f.masked) {
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) n--;
  }
  // Returns before the selection is deleted, so pasting nothing does not erase it.
  if (n == 0) return;
  Push(f, HOB_UNDO_OTHER);
  DeleteSelection(f);
  Insert(f, text, n);
  f.st->last_push_time = 0;
  f.edited = true;
}

void UndoRedo(Field& f) {
  hob_ctx* ctx = f.ctx;
  if (f.o.password) return;  // a password field keeps no history to step through
  int32_t dir = 0;
  if (Exact(ctx, HOB_KEY_Z, HOB_MOD_CTRL)) dir = -1;
  if (Exact(ctx, HOB_KEY_Z, HOB_MOD_CTRL | HOB_MOD_SHIFT) || Exact(ctx, kKeyY, HOB_MOD_CTRL)) {
    dir = 1;
  }
  // The shortcut is used up even when there is no step left in that direction.
  if (dir == 0 || !hob_undo_apply(ctx, f.st, f.buf, f.cap, dir)) return;
  // The undo call rewrites the buffer without knowing f.len, so the length is measured again.
  f.len = static_cast<int32_t>(std::strlen(f.buf));
  f.edited = true;
}

void Deletion(Field& f) {
  hob_ctx* ctx = f.ctx;
  bool ctrl = ctx->mods & HOB_MOD_CTRL;
  hob_text_field_state* st = f.st;
  // Each press is a deletion of its own: with a selection, three presses remove the selection and
  // then two characters, or two words with Ctrl.
  for (int32_t n = Presses(ctx, HOB_KEY_BACKSPACE); n > 0; n--) {
    if (HasSelection(f)) {
      Push(f, HOB_UNDO_OTHER);
      DeleteSelection(f);
    } else {
      Push(f, HOB_UNDO_DELETE);
      int32_t from = ctrl ? hob_prev_word(f.buf, st->caret) : PrevChar(f.buf, st->caret);
      DeleteRange(f, from, st->caret);
    }
    f.edited = true;
  }
  for (int32_t n = Presses(ctx, HOB_KEY_DELETE); n > 0; n--) {
    if (HasSelection(f)) {
      Push(f, HOB_UNDO_OTHER);
      DeleteSelection(f);
    } else {
      Push(f, HOB_UNDO_DELETE);
      int32_t to =
          ctrl ? hob_next_word(f.buf, f.len, st->caret) : NextChar(f.buf, f.len, st->caret);
      DeleteRange(f, st->caret, to);
    }
    f.edited = true;
  }
  Consume(ctx, HOB_KEY_BACKSPACE);
  Consume(ctx, HOB_KEY_DELETE);
}

// Enter submits a single-line field; a text area only with Ctrl, or without Shift when it asks
// for submit_on_enter; otherwise it starts a new line.
bool EnterSubmits(const Field& f) {
  // Reads the modifiers recorded with the Enter press itself, not the ones held now.
  uint32_t mods = f.ctx->key_press_mods[HOB_KEY_ENTER];
  if (!f.multi || (mods & HOB_MOD_CTRL)) return true;
  return f.o.submit_on_enter && !(mods & HOB_MOD_SHIFT);
}

// Inserts new lines first, then typed text. Enter is not consumed here, because SubmitAndEscape
// still has to see it.
void Typing(Field& f) {
  hob_ctx* ctx = f.ctx;
  if (f.multi && !EnterSubmits(f)) {
    for (int32_t enters = Presses(ctx, HOB_KEY_ENTER); enters > 0; enters--) {
      Push(f, HOB_UNDO_OTHER);
      DeleteSelection(f);
      // The last byte of the buffer is reserved for the NUL, so a full field takes no further
      // line.
      if (f.len < f.cap - 1) Insert(f, "\n", 1);
      f.edited = true;
    }
  }
  if (ctx->typed_len <= 0) return;
  // The kind is chosen while the selection still exists: typing over one is a replacement and not
  // part of a run of typing.
  Push(f, HasSelection(f) ? HOB_UNDO_OTHER : HOB_UNDO_TYPING);
  DeleteSelection(f);
  Insert(f, ctx->typed, ctx->typed_len);
  // Emptied so that the same text is not inserted again by whatever reads it next.
  ctx->typed[0] = 0;
  ctx->typed_len = 0;
  f.edited = true;
}

// Runs for read-only fields too, so they can still submit and be left with Esc.
void SubmitAndEscape(Field& f) {
  hob_ctx* ctx = f.ctx;
  if (Presses(ctx, HOB_KEY_ENTER) > 0) {
    if (EnterSubmits(f)) f.result |= HOB_TEXT_SUBMITTED;
    Consume(ctx, HOB_KEY_ENTER);
  }
  if (f.o.leaves_escape || Presses(ctx, HOB_KEY_ESCAPE) <= 0) return;
  Consume(ctx, HOB_KEY_ESCAPE);
  // Esc works in two stages: the first press only drops the selection, the next one gives up the
  // focus.
  if (HasSelection(f)) {
    f.st->anchor = f.st->caret;
    f.moved = true;
    return;
  }
  ctx->focused_id = 0;
  ctx->active_text_field = 0;
  // Cleared here because the loss is reported right away; otherwise Core would report it again in
  // the next frame.
  f.st->was_focused = 0;
  f.result |= HOB_TEXT_FOCUS_LOST;
}

// A key the field left that moves the focus or belongs to the application (or Esc the caller
// asked for): what was typed after it is the next frame's, for whichever widget then has the
// focus.
bool HandsOver(const Field& f, int32_t key) {
  hob_ctx* ctx = f.ctx;
  if (key == HOB_KEY_TAB || (key == HOB_KEY_ESCAPE && f.o.leaves_escape)) return true;
  if (key >= HOB_KEY_F1 && key <= HOB_KEY_F12) return true;
  return (ctx->mods & (HOB_MOD_CTRL | HOB_MOD_ALT)) != 0;
}

// One key press or typed text of the frame, in the order it arrived.
int32_t Step(hob_ctx* ctx, void* user) {
  Field& f = *static_cast<Field*>(user);
  // An edit in an earlier step moved the line breaks the moves below work from.
  if (f.multi && f.edited) Rewrap(f);
  int32_t key = 0;
  // Noted before the handlers run, so that afterwards it can be checked whether anyone consumed
  // the key.
  for (int32_t k = 1; k < HOB_KEY_COUNT && !key; k++) {
    if (ctx->key_presses[k]) key = k;
  }
  bool edited = f.edited, moved = f.moved;
  // The flags are set aside so that the code below sees what this step alone did; they are merged
  // back afterwards for the whole frame.
  f.edited = f.moved = false;
  Navigation(f);
  Clipboard(f);
  if (!f.read_only) {
    UndoRedo(f);
    Deletion(f);
    Typing(f);
  }
  SubmitAndEscape(f);
  // Typing merges into the running undo step only where the last edit left the caret; a move
  // ends the step even when the caret comes back to that place.
  if (f.edited) {
    f.st->caret_after_edit = f.st->caret;
  } else if (f.moved) {
    f.st->caret_after_edit = -1;
  }
  f.edited |= edited;
  f.moved |= moved;
  // Once the field has submitted or lost the focus, the rest of the frame's input must not be
  // typed into it.
  if (ctx->focused_id != f.id || (f.result & HOB_TEXT_SUBMITTED)) return HOB_STEP_STOP;
  if (key && ctx->key_presses[key] && HandsOver(f, key)) return HOB_STEP_STOP;
  return HOB_STEP_NEXT;
}

}  // namespace

// Replays the frame's input one event at a time, so that typing, moving and typing again act in
// the order they happened, then turns the collected flags into the result.
void HandleKeys(Field& f) {
  hob_input_replay(f.ctx, Step, &f);
  hob_ctx* ctx = f.ctx;
  hob_text_field_state* st = f.st;
  if (f.edited) f.result |= HOB_TEXT_CHANGED;
  if (f.edited || f.moved) {
    ctx->caret_move_time = ctx->time;
    // Any edit or sideways move forgets the held column, unless the frame also had a vertical
    // move.
    if (!f.vertical) st->preferred_x = -1.0f;
  }
}

namespace {

// Scrolls just far enough to show the caret, with 2 px spare at the right edge. With width 100 and
// the caret at 150, the scroll becomes 52.
void ScrollSingleLine(Field& f) {
  hob_text_field_state* st = f.st;
  float w = f.rect.w;
  if (w <= 0.0f) return;
  float cx = Width(f, f.buf, st->caret);
  float tw = Width(f, f.buf, f.len);
  if (cx - st->scroll_x > w - 2.0f) st->scroll_x = cx - w + 2.0f;
  if (cx - st->scroll_x < 0.0f) st->scroll_x = cx;
  // After a deletion the text is pulled back so that no gap stays on the right: a text width of
  // 120 at scroll 52 goes to 22, and text that fits goes to 0.
  if (tw - st->scroll_x < w - 2.0f) st->scroll_x = tw - w + 2.0f > 0.0f ? tw - w + 2.0f : 0.0f;
}

// Returns the caret's line, which ReportIme needs, even when there is no height yet to scroll in.
int32_t ScrollArea(Field& f) {
  hob_text_field_state* st = f.st;
  // The last step may have edited the text after its own wrap, so the lines can be out of date
  // here.
  if (f.edited || !f.lines) Rewrap(f);
  int32_t i = hob_text_line_of(f.lines, f.line_count, st->caret);
  float h = f.rect.h;
  if (h <= 0.0f) return i;
  // The view follows the caret only when the caret has been at work; otherwise each frame would
  // undo scrolling by the wheel.
  if (f.edited || f.moved || st->drag_selecting) {
    float top = static_cast<float>(i) * f.line_h;
    if (top - st->scroll_y > h - f.line_h) st->scroll_y = top - h + f.line_h;
    if (top - st->scroll_y < 0.0f) st->scroll_y = top;
  }
  // The furthest useful scroll, checked every time because the text may have shrunk: ten lines of
  // 24 in 72 allow 168.
  float room = static_cast<float>(f.line_count) * f.line_h - h;
  if (st->scroll_y > room) st->scroll_y = room > 0.0f ? room : 0.0f;
  return i;
}

// Gives the platform the caret's rectangle for placing the IME window. Layout units are multiplied
// by the zoom, and the rectangle is one unit wide.
void ReportIme(Field& f, int32_t line) {
  hob_ctx* ctx = f.ctx;
  if (!ctx->platform.set_ime_rect) return;
  hob_text_field_state* st = f.st;
  float zoom = ctx->zoom > 0.0f ? ctx->zoom : 1.0f;
  float x, y, h;
  if (f.multi) {
    const hob_text_span& l = f.lines[line];
    x = f.rect.x + Width(f, f.buf + l.start, st->caret - l.start);
    y = f.rect.y + static_cast<float>(line) * f.line_h - st->scroll_y;
    h = f.line_h;
  } else {
    x = f.rect.x + Width(f, f.buf, st->caret) - st->scroll_x;
    y = f.rect.y;
    h = f.rect.h;
  }
  ctx->platform.set_ime_rect(ctx->platform.user_data, x * zoom, y * zoom, zoom, h * zoom);
}

}  // namespace

// Scrolling comes first, because the reported position is reckoned from the new scroll offset.
void KeepCaretVisible(Field& f) {
  int32_t line = 0;
  if (f.multi) {
    line = ScrollArea(f);
  } else {
    ScrollSingleLine(f);
  }
  ReportIme(f, line);
}

}  // namespace hob_text_edit
