// The editor's keyboard while its text area holds the focus: movement, clipboard, editing keys,
// typed text, Esc and the claim on Tab.
#include <cstring>
#include <initializer_list>

#include "hob/editor/editor_internal.h"
#include "hob/editor/editor_store.h"

namespace hob_editor_impl {
namespace {

// Tab and Esc do not count, so a Tab released by Esc stays released for the Tab that follows.
// Other keys or typed text make the editor claim Tab again.
bool AnyOtherKey(hob_ctx* ctx) {
  if (ctx->typed_len > 0) return true;
  for (int32_t k = 1; k < HOB_KEY_COUNT; k++) {
    if (k != HOB_KEY_TAB && k != HOB_KEY_ESCAPE && ctx->key_presses[k]) return true;
  }
  return false;
}

int32_t ViewLines(const Frame& f) {
  int32_t n = static_cast<int32_t>(f.visible_height / f.m.line_height);
  return n < 1 ? 1 : n;
}

void MoveLinesByAlt(Frame& f) {
  hob_ctx* ctx = f.ctx;
  // The presses are consumed here, before the caret movement looks at the same arrow keys.
  for (uint32_t mods : {HOB_MOD_ALT, HOB_MOD_ALT | HOB_MOD_SHIFT}) {
    for (int32_t n = hob_key_consume_count(ctx, HOB_KEY_UP, mods); n > 0; --n)
      hob_editor_move_lines(&f.e, -1);
    for (int32_t n = hob_key_consume_count(ctx, HOB_KEY_DOWN, mods); n > 0; --n)
      hob_editor_move_lines(&f.e, 1);
  }
}

void Movement(Frame& f) {
  int32_t paged = 0;
  int32_t caret = f.e.state->core.caret;
  int32_t vertical = hob_editor_move_caret(&f.e, ViewLines(f), &paged);
  // The view scrolls by the lines the caret really moved, so the caret keeps its height on screen.
  // Ten lines of height 18 add 180.
  if (paged != 0) f.e.state->scroll_y += static_cast<double>(paged) * f.m.line_height;
  if (f.e.state->core.caret != caret) f.vertical_move = vertical > 0;
}

void Clipboard(Frame& f) {
  hob_ctx* ctx = f.ctx;
  if (hob_key_pressed(ctx, Letter('C'), HOB_MOD_CTRL)) hob_editor_copy(&f.e);
  if (hob_key_pressed(ctx, Letter('X'), HOB_MOD_CTRL)) {
    // Where cutting is not allowed, or vim normal mode took the key step, Ctrl+X falls back to
    // copying.
    if (f.e.read_only || f.normal_handled)
      hob_editor_copy(&f.e);
    else
      hob_editor_cut(&f.e);
  }
}

// A plain function pointer cannot hold captures, so the frame is passed as an argument to the
// lambdas.
void Repeat(hob_ctx* ctx, int32_t key, uint32_t mods, void (*fn)(Frame&), Frame& f) {
  for (int32_t n = hob_key_consume_count(ctx, key, mods); n > 0; --n) fn(f);
}

void Editing(Frame& f) {
  hob_ctx* ctx = f.ctx;
  hob_editor_ctx* e = &f.e;
  if (hob_key_pressed(ctx, Letter('V'), HOB_MOD_CTRL)) hob_editor_paste(e);
  if (hob_key_pressed(ctx, Letter('Z'), HOB_MOD_CTRL)) hob_editor_undo(e);
  if (hob_key_pressed(ctx, Letter('Z'), HOB_MOD_CTRL | HOB_MOD_SHIFT) ||
      hob_key_pressed(ctx, Letter('Y'), HOB_MOD_CTRL)) {
    hob_editor_redo(e);
  }
  Repeat(
      ctx, HOB_KEY_BACKSPACE, 0, [](Frame& g) { hob_editor_backspace(&g.e, 0); }, f);
  Repeat(
      ctx, HOB_KEY_BACKSPACE, HOB_MOD_CTRL, [](Frame& g) { hob_editor_backspace(&g.e, 1); }, f);
  Repeat(
      ctx, HOB_KEY_DELETE, 0, [](Frame& g) { hob_editor_delete_forward(&g.e, 0); }, f);
  Repeat(
      ctx, HOB_KEY_DELETE, HOB_MOD_CTRL, [](Frame& g) { hob_editor_delete_forward(&g.e, 1); }, f);
  // Ctrl+Enter belongs to the application (it runs the statement).
  for (uint32_t mods : {0u, static_cast<uint32_t>(HOB_MOD_SHIFT)}) {
    for (int32_t n = hob_key_consume_count(ctx, HOB_KEY_ENTER, mods); n > 0; --n)
      hob_editor_enter(e, f.indent_style);
  }
  // After Esc has released Tab, the key is left unconsumed here so that it can move the focus.
  if (!e->state->tab_released) {
    Repeat(
        ctx, HOB_KEY_TAB, 0, [](Frame& g) { hob_editor_tab(&g.e, 0); }, f);
    Repeat(
        ctx, HOB_KEY_TAB, HOB_MOD_SHIFT, [](Frame& g) { hob_editor_tab(&g.e, 1); }, f);
  }
  if (hob_key_pressed(ctx, HOB_KEY_SLASH, HOB_MOD_CTRL) && f.lang.line_comment) {
    hob_editor_toggle_comment(e, f.lang.line_comment);
  }
  if (hob_key_pressed(ctx, Letter('D'), HOB_MOD_CTRL)) hob_editor_duplicate(e);
  if (ctx->typed_len > 0 && hob_typed_is_commit(ctx)) {
    // An input method's commit is one undo step of its own, never paired or merged.
    hob_editor_store* s = hob_editor_store_of(e->state);
    // Sealing before the insert separates it from earlier typing, and sealing after it from what
    // comes next.
    s->sealed = 1;
    hob_editor_type(e, ctx->typed, ctx->typed_len, f.indent_style);
    s->sealed = 1;
  } else if (ctx->typed_len > 0) {
    hob_editor_type_paired(e, ctx->typed, ctx->typed_len, f.indent_style, e->auto_close);
  }
}

void Escape(Frame& f) {
  hob_editor_state* st = f.e.state;
  // One press undoes one thing, in this order: close the bar, drop the selection, release Tab.
  // With a bar open and text selected, the third press releases Tab.
  if (!hob_key_consume(f.ctx, HOB_KEY_ESCAPE, 0)) return;
  if (st->bar_mode != 0) {
    st->bar_mode = 0;
  } else if (st->core.caret == st->core.anchor) {
    st->tab_released = 1;
  } else {
    st->core.anchor = st->core.caret;
  }
}

}  // namespace

namespace {

// A key the editor left that moves the focus or belongs to the application (Ctrl+Enter runs the
// statement): what was typed after it is the next frame's.
bool HandsOver(hob_ctx* ctx, int32_t key) {
  if (key == HOB_KEY_TAB || key == HOB_KEY_ESCAPE) return true;
  if (key >= HOB_KEY_F1 && key <= HOB_KEY_F12) return true;
  return (ctx->mods & (HOB_MOD_CTRL | HOB_MOD_ALT)) != 0;
}

// Returns the lowest pressed key, which is enough because the replay hands over one entry at a
// time; 0 means the entry has only typed text.
int32_t IsolatedKey(const hob_ctx* ctx) {
  for (int32_t k = 1; k < HOB_KEY_COUNT; k++) {
    if (ctx->key_presses[k]) return k;
  }
  return 0;
}

// One key press or typed text of the frame, in the order it arrived.
int32_t KeyStep(hob_ctx* ctx, void* user) {
  Frame& f = *static_cast<Frame*>(user);
  hob_editor_state* st = f.e.state;
  int32_t key = IsolatedKey(ctx);
  bool plain = (ctx->mods & (HOB_MOD_CTRL | HOB_MOD_ALT | HOB_MOD_SHIFT)) == 0;
  bool accept_key = key == HOB_KEY_TAB || key == HOB_KEY_ENTER;
  // When the option is set, a plain Tab or Enter that follows other input in the frame is put off
  // before anything is changed. If "ab" and Enter arrive together, the letters are applied and
  // Enter waits.
  if (f.o.defers_tab_enter && f.steps > 0 && accept_key && plain) return HOB_STEP_DEFER;
  f.steps++;
  // This must run before Editing and Escape, which read or set tab_released.
  if (AnyOtherKey(ctx)) st->tab_released = 0;
  int32_t caret = st->core.caret, anchor = st->core.anchor;
  int32_t changes = f.e.changed;
  bool editable = !f.e.read_only;
  f.vertical_move = false;
  // When normal mode handles the step, line moves and editing are skipped, but movement, clipboard
  // and Esc still run.
  f.normal_handled = f.o.vim_mode && NormalMode(f);
  if (!f.normal_handled && editable) MoveLinesByAlt(f);
  Movement(f);
  Clipboard(f);
  if (editable && !f.normal_handled) Editing(f);
  Escape(f);
  // Comparing with the values saved above catches a change from any of the handlers. It restarts
  // the caret's timer and, unless the move was vertical, forgets the remembered column.
  if (st->core.caret != caret || st->core.anchor != anchor || f.e.changed != changes) {
    st->caret_time = ctx->time;
    if (!f.vertical_move) st->desired_column = -1;
    f.show_caret = true;
  }
  // A handler may have moved the focus; stopping keeps the remaining input from being applied to
  // this text.
  if (ctx->focused_id != f.area_id) return HOB_STEP_STOP;
  // A key still marked as pressed was not consumed by the handlers, so it may belong to someone
  // else and ends the replay.
  if (key && ctx->key_presses[key] && HandsOver(ctx, key)) return HOB_STEP_STOP;
  return HOB_STEP_NEXT;
}

}  // namespace

void Keyboard(Frame& f) {
  hob_ctx* ctx = f.ctx;
  hob_set_active_text_field(ctx, f.area_id);
  hob_input_replay(ctx, KeyStep, &f);
  // Tab is claimed after the replay because an Esc in it may have released the key. A read-only
  // editor makes no claim, so Tab can leave it.
  if (!f.e.read_only && !f.e.state->tab_released) hob_capture_tab(ctx, f.area_id);
}

}  // namespace hob_editor_impl
