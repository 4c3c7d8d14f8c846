// Vim-style normal mode of the editor: navigation letters, word motions, "gg" and "G", search
// keys, and the letters that enter insert mode. Typed text never edits in normal mode.
#include <cstring>

#include "hob/editor/editor_internal.h"

namespace hob_editor_impl {
namespace {

// Interprets keys while the editor is in normal mode and tells the caller whether the frame was
// spent there. NormalMode returns false when insert mode is on or has just been entered, leaving
// the remaining typed text in the context; otherwise it runs Motions, then Search, and clears the
// typed text. Some motions become arrow key presses in the context, the others set the caret
// through Place. Word motions walk runs of bytes that ClassOf puts in the same class.
int32_t ClassOf(char c) {
  auto u = static_cast<uint8_t>(c);
  if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
      u >= 0x80)
    return 1;
  if (c == ' ' || c == '\t') return 2;
  if (c == '\n') return 0;
  return 3;
}

// Unlike in ClassOf, a line break is a blank here, which lets the word motions cross lines.
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Past the rest of the current run, then past blanks and line breaks.
int32_t NextWordStart(const hob_editor_ctx* e, int32_t at) {
  const char* t = e->text;
  int32_t n = e->length;
  if (at >= n) return n;
  int32_t cls = ClassOf(t[at]);
  // From a blank this loop is skipped. In foo(bar offset 0 leads to 3, the bracket, and 3 leads to
  // 4.
  if (cls == 1 || cls == 3) {
    while (at < n && ClassOf(t[at]) == cls) ++at;
  }
  while (at < n && Blank(t[at])) ++at;
  return at;
}

int32_t PrevWordStart(const hob_editor_ctx* e, int32_t at) {
  const char* t = e->text;
  while (at > 0 && Blank(t[at - 1])) --at;
  if (at == 0) return 0;
  int32_t cls = ClassOf(t[at - 1]);
  while (at > 0 && ClassOf(t[at - 1]) == cls) --at;
  return at;
}

int32_t LineStartOf(const hob_editor_ctx* e, int32_t offset) {
  return hob_editor_line_start(e, hob_editor_line_of(e, offset));
}
int32_t LineEndOf(const hob_editor_ctx* e, int32_t offset) {
  // The line index ends with length + 1, so on the last line this yields the text's length.
  return hob_editor_line_start(e, hob_editor_line_of(e, offset) + 1) - 1;
}

bool Plain(hob_ctx* ctx, char letter) { return hob_key_consume(ctx, Letter(letter), 0) != 0; }
bool Shifted(hob_ctx* ctx, char letter) {
  return hob_key_consume(ctx, Letter(letter), HOB_MOD_SHIFT) != 0;
}

void AddPresses(hob_ctx* ctx, int32_t key, int32_t count) {
  // Summed in 32 bits and capped before the cast, because the counters are bytes and would wrap.
  int32_t n = ctx->key_presses[key] + count;
  ctx->key_presses[key] = static_cast<uint8_t>(n > HOB_KEY_PRESS_MAX ? HOB_KEY_PRESS_MAX : n);
  ctx->key_press_mods[key] = 0;
  int32_t plain = ctx->key_presses_by_mods[key][0] + count;
  ctx->key_presses_by_mods[key][0] =
      static_cast<uint8_t>(plain > HOB_KEY_PRESS_MAX ? HOB_KEY_PRESS_MAX : plain);
}

void Place(Frame& f, int32_t caret) {
  f.e.state->core.caret = f.e.state->core.anchor = caret;
  f.e.state->desired_column = -1;
  f.e.scroll_to_caret = 1;
}

// Drops the frame's typed text up to and including the letter that switched modes.
void DropTypedThrough(hob_ctx* ctx, char letter) {
  const char* at = static_cast<const char*>(std::memchr(ctx->typed, letter, ctx->typed_len));
  int32_t cut = at ? static_cast<int32_t>(at - ctx->typed) + 1 : 0;
  // The + 1 moves the terminating zero too. Typing iab within one frame leaves ab to be inserted;
  // when the letter is not found, cut is 0 and the text stays.
  std::memmove(ctx->typed, ctx->typed + cut, static_cast<size_t>(ctx->typed_len - cut + 1));
  ctx->typed_len -= cut;
}

void ClearTyped(hob_ctx* ctx) {
  ctx->typed_len = 0;
  ctx->typed[0] = 0;
}

// i, I, a, A; returns true when insert mode was entered.
bool EnterInsert(Frame& f) {
  hob_ctx* ctx = f.ctx;
  hob_editor_ctx* e = &f.e;
  int32_t caret = e->state->core.caret;
  char letter = 0;
  int32_t to = caret;
  if (Plain(ctx, 'I')) {
    letter = 'i';
  } else if (Shifted(ctx, 'I')) {
    letter = 'I';
    to = LineStartOf(e, caret);
    while (to < LineEndOf(e, caret) && (e->text[to] == ' ' || e->text[to] == '\t')) ++to;
  } else if (Plain(ctx, 'A')) {
    letter = 'a';
    // Steps over one whole UTF-8 character, but at the line's end stays put rather than crossing
    // the break.
    if (caret < LineEndOf(e, caret)) {
      ++to;
      while (to < e->length && (static_cast<uint8_t>(e->text[to]) & 0xC0) == 0x80) ++to;
    }
  } else if (Shifted(ctx, 'A')) {
    letter = 'A';
    to = LineEndOf(e, caret);
  }
  // In a read-only editor the key press has been consumed by now, yet the mode does not change.
  if (!letter || e->read_only) return false;
  Place(f, to);
  e->state->insert_mode = 1;
  e->state->tab_released = 0;
  DropTypedThrough(ctx, letter);
  return true;
}

void Motions(Frame& f) {
  hob_ctx* ctx = f.ctx;
  hob_editor_ctx* e = &f.e;
  hob_editor_state* st = e->state;
  AddPresses(ctx, HOB_KEY_LEFT, hob_key_consume_count(ctx, Letter('H'), 0));
  AddPresses(ctx, HOB_KEY_DOWN, hob_key_consume_count(ctx, Letter('J'), 0));
  AddPresses(ctx, HOB_KEY_UP, hob_key_consume_count(ctx, Letter('K'), 0));
  AddPresses(ctx, HOB_KEY_RIGHT, hob_key_consume_count(ctx, Letter('L'), 0));
  // Half the visible lines: 41 lines give 20. The next line keeps it at one or more and within the
  // press counter's limit.
  int32_t half = static_cast<int32_t>(f.visible_height / f.m.line_height) / 2;
  half = half < 1 ? 1 : (half > HOB_KEY_PRESS_MAX ? HOB_KEY_PRESS_MAX : half);
  if (hob_key_consume(ctx, Letter('D'), HOB_MOD_CTRL)) AddPresses(ctx, HOB_KEY_DOWN, half);
  if (hob_key_consume(ctx, Letter('U'), HOB_MOD_CTRL)) AddPresses(ctx, HOB_KEY_UP, half);
  if (hob_key_consume(ctx, HOB_KEY_0, 0)) Place(f, LineStartOf(e, st->core.caret));
  if (hob_key_consume(ctx, HOB_KEY_0 + 4, HOB_MOD_SHIFT)) Place(f, LineEndOf(e, st->core.caret));
  // Each press starts from the caret the one before it left, so several presses in a frame add up.
  for (int32_t n = hob_key_consume_count(ctx, Letter('W'), 0); n > 0; --n)
    Place(f, NextWordStart(e, st->core.caret));
  for (int32_t n = hob_key_consume_count(ctx, Letter('B'), 0); n > 0; --n)
    Place(f, PrevWordStart(e, st->core.caret));
  if (Shifted(ctx, 'G')) Place(f, hob_editor_line_start(e, e->line_count - 1));
  for (int32_t n = hob_key_consume_count(ctx, Letter('G'), 0); n > 0; --n) {
    // The second g within a second goes to the top. Resetting the time to the far past makes a
    // third g start a new pair. Two presses in one frame also work, being zero seconds apart.
    if (ctx->time - st->last_g_time <= 1.0) {
      Place(f, 0);
      st->last_g_time = -1e9;
    } else {
      st->last_g_time = ctx->time;
    }
  }
}

void Search(Frame& f) {
  hob_ctx* ctx = f.ctx;
  hob_editor_ctx* e = &f.e;
  hob_editor_state* st = e->state;
  if (hob_key_consume(ctx, HOB_KEY_SLASH, 0)) {
    hob_editor_open_find(e, 0);
    st->focus_replace = 0;
  }
  int32_t lo = st->core.caret < st->core.anchor ? st->core.caret : st->core.anchor;
  // Starts one byte past the selection's lower end, so a match beginning there is not found again
  // at once.
  if (Plain(ctx, 'N')) hob_editor_find_next(e, lo + 1, 1);
  if (Shifted(ctx, 'N')) hob_editor_find_next(e, lo, -1);
}

}  // namespace

bool NormalMode(Frame& f) {
  hob_ctx* ctx = f.ctx;
  hob_editor_state* st = f.e.state;
  if (f.e.read_only) st->insert_mode = 0;
  if (hob_key_pressed(ctx, HOB_KEY_ESCAPE, 0)) {
    // The Escape that leaves insert mode is taken out of the frame's presses; one pressed in
    // normal mode is left in place.
    if (st->insert_mode) ctx->key_presses[HOB_KEY_ESCAPE] = 0;
    st->insert_mode = 0;
    st->core.anchor = st->core.caret;
    st->tab_released = 1;
    ClearTyped(ctx);
    return true;
  }
  if (st->insert_mode) return false;
  st->tab_released = 1;
  // Has to come before Motions and the final clearing, so that text typed after the switching
  // letter survives.
  if (EnterInsert(f)) return false;
  Motions(f);
  Search(f);
  // Drops what the command letters typed, which would otherwise remain as input text.
  ClearTyped(ctx);
  return true;
}

}  // namespace hob_editor_impl
