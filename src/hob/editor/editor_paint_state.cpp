// What the painter needs beyond the text: the comment state above the view and bracket pairs.
#include "hob/editor/hob_editor.h"

uint8_t hob_editor_comment_state_at(hob_editor_ctx* e, const hob_lang* lang, int32_t line) {
  if (!lang->block_comments || line <= 0) return 0;
  if (line > e->line_count - 1) line = e->line_count - 1;
  hob_editor_state* st = e->state;
  int32_t from = 0;
  uint8_t state = 0;
  if (st->comment_valid && st->comment_revision == st->revision &&
      st->comment_length == e->length && st->comment_line <= line) {
    from = st->comment_line;
    state = static_cast<uint8_t>(st->comment_state);
  }
  for (int32_t l = from; l < line; ++l) {
    state = hob_comment_carry(lang, e->text, hob_editor_line_start(e, l),
                              hob_editor_line_start(e, l + 1) - 1, state);
  }
  st->comment_valid = 1;
  st->comment_revision = st->revision;
  st->comment_length = e->length;
  st->comment_line = line;
  st->comment_state = state;
  return state;
}

namespace {

int32_t BracketSide(char c) {  // +1 opener, -1 closer, 0 none
  if (c == '(' || c == '[' || c == '{') return 1;
  if (c == ')' || c == ']' || c == '}') return -1;
  return 0;
}
char Partner(char c) {
  switch (c) {
    case '(':
      return ')';
    case ')':
      return '(';
    case '[':
      return ']';
    case ']':
      return '[';
    case '{':
      return '}';
    default:
      return '{';
  }
}

}  // namespace

int32_t hob_editor_match_bracket(const hob_editor_ctx* e, int32_t* open_at, int32_t* close_at) {
  int32_t caret = e->state->core.caret;
  if (caret != e->state->core.anchor) return 0;
  int32_t at = -1;
  // The bracket before the caret is preferred; the one after it counts only when that is none.
  if (caret > 0 && BracketSide(e->text[caret - 1]) != 0)
    at = caret - 1;
  else if (caret < e->length && BracketSide(e->text[caret]) != 0)
    at = caret;
  if (at < 0) return 0;
  char c = e->text[at], p = Partner(c);
  int32_t step = BracketSide(c), depth = 0;
  // Walks right from an opener, left from a closer, counting only its own kind. In "(a(b))" from
  // 0, depth goes 1, 2, 1, 0 and the pair is 0 and 5.
  for (int32_t i = at; i >= 0 && i < e->length; i += step) {
    if (e->text[i] == c)
      ++depth;
    else if (e->text[i] == p && --depth == 0) {
      *open_at = step > 0 ? at : i;
      *close_at = step > 0 ? i : at;
      return 1;
    }
  }
  return 0;
}
