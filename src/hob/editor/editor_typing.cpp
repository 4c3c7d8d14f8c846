// Typing with auto-pairing, Backspace, Delete, Enter and Tab.
#include <string.h>

#include <string>

#include "hob/editor/hob_editor.h"

namespace {

// Turns typed text, Backspace, Delete and Enter into edits of the bound text. Caret and anchor are
// first ordered into a range s..t; from it and the bytes around it each operation picks what to
// replace, then calls hob_editor_edit or hob_editor_delete. Paired typing cuts its input into runs
// of ordinary bytes and single brackets or quotes, offers the latter to TypePairChar and sends the
// rest through hob_editor_type.
int32_t SelStart(const hob_editor_ctx* e) {
  return e->state->core.caret < e->state->core.anchor ? e->state->core.caret
                                                      : e->state->core.anchor;
}
int32_t SelEnd(const hob_editor_ctx* e) {
  return e->state->core.caret > e->state->core.anchor ? e->state->core.caret
                                                      : e->state->core.anchor;
}
bool Blank(char c) { return c == ' ' || c == '\t'; }
int32_t LineStart(const hob_editor_ctx* e, int32_t offset) {
  return hob_editor_line_start(e, hob_editor_line_of(e, offset));
}
bool BlankBefore(const hob_editor_ctx* e, int32_t offset) {
  for (int32_t i = LineStart(e, offset); i < offset; ++i) {
    if (!Blank(e->text[i])) return false;
  }
  return true;
}
char CloserOf(char c) {
  switch (c) {
    case '(':
      return ')';
    case '[':
      return ']';
    case '{':
      return '}';
    default:
      return c;
  }
}
bool IsOpener(char c) { return c == '(' || c == '[' || c == '{'; }
bool IsQuote(char c) { return c == '"' || c == '\'' || c == '`'; }
bool IsCloser(char c) { return c == ')' || c == ']' || c == '}'; }
// strchr also matches the terminating zero of its list, so a zero byte counts as a place for a
// pair. Before a word no closer is added: ( typed in front of foo stays alone.
bool PairFollows(const hob_editor_ctx* e, int32_t at) {
  return at >= e->length || strchr(" \t\r\n)]},;", e->text[at]) != nullptr;
}
bool IsWordByte(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c >= 0x80;
}
// Needs at > 0: it steps back once before testing, then on over UTF-8 continuation bytes
// (10xxxxxx) to a character's first byte.
int32_t PrevChar(const char* text, int32_t at) {
  do --at;
  while (at > 0 && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80);
  return at;
}
int32_t NextChar(const char* text, int32_t length, int32_t at) {
  do ++at;
  while (at < length && (static_cast<uint8_t>(text[at]) & 0xC0) == 0x80);
  return at;
}
std::string Unit(const hob_editor_ctx* e) {
  return e->indent_with_tabs ? std::string("\t")
                             : std::string(static_cast<size_t>(e->tab_width), ' ');
}

// One paired character; returns false when it is ordinary typing.
bool TypePairChar(hob_editor_ctx* e, char c, int32_t indent_style) {
  hob_editor_state* st = e->state;
  int32_t s = SelStart(e), t = SelEnd(e);
  if ((IsOpener(c) || IsQuote(c)) && s != t) {
    std::string wrapped = c + std::string(e->text + s, static_cast<size_t>(t - s)) + CloserOf(c);
    // Selecting ab at 4..6 and typing ( gives (ab) with 5..7 selected, so a second opener nests
    // inside the first.
    if (hob_editor_edit(e, s, t, wrapped.data(), static_cast<int32_t>(wrapped.size()), 3)) {
      st->core.anchor = s + 1;
      st->core.caret = t + 1;
    }
    // Also true when the edit failed, so the caller does not go on to replace the selection with
    // the bare character.
    return true;
  }
  int32_t caret = st->core.caret;
  // A closer already after the caret is stepped over, not doubled. This comes before pairing,
  // since a quote is its own closer.
  if ((IsCloser(c) || IsQuote(c)) && s == t && caret < e->length && e->text[caret] == c) {
    st->core.caret = st->core.anchor = caret + 1;
    return true;
  }
  // After a word byte a quote is ordinary typing, so the apostrophe in don't gets no partner.
  bool quote_ok =
      IsQuote(c) && (caret == 0 || (!IsWordByte(static_cast<uint8_t>(e->text[caret - 1])) &&
                                    e->text[caret - 1] != c));
  if ((IsOpener(c) || quote_ok) && PairFollows(e, caret)) {
    char pair[2] = {c, CloserOf(c)};
    if (hob_editor_edit(e, caret, caret, pair, 2, 1)) st->core.caret = st->core.anchor = caret + 1;
    return true;
  }
  (void)indent_style;
  return false;
}

}  // namespace

void hob_editor_type(hob_editor_ctx* e, const char* text, int32_t length, int32_t indent_style) {
  int32_t s = SelStart(e), t = SelEnd(e);
  // A lone } after nothing but indentation drops one level. Requiring s past the line start keeps
  // text[s - 1] on this line.
  if (indent_style == HOB_INDENT_BRACES && length == 1 && text[0] == '}' && s == t &&
      s > LineStart(e, s) && BlankBefore(e, s)) {
    int32_t from = s;
    if (e->text[s - 1] == '\t') {
      from = s - 1;
    } else {
      while (from > LineStart(e, s) && s - from < e->tab_width && e->text[from - 1] == ' ') --from;
    }
    // With a tab width of 4 and eight spaces before the caret, rest is four spaces and the brace;
    // one edit replaces the whole prefix.
    std::string rest(e->text + LineStart(e, s), static_cast<size_t>(from - LineStart(e, s)));
    rest += '}';
    hob_editor_edit(e, LineStart(e, s), s, rest.data(), static_cast<int32_t>(rest.size()), 1);
    return;
  }
  hob_editor_edit(e, s, t, text, length, s == t ? 1 : 3);
}

void hob_editor_type_paired(hob_editor_ctx* e, const char* text, int32_t length,
                            int32_t indent_style, int32_t auto_close) {
  if (!auto_close) {
    hob_editor_type(e, text, length, indent_style);
    return;
  }
  int32_t run = 0;
  // The extra pass at i == length flushes the last run without reading text[length].
  for (int32_t i = 0; i <= length; ++i) {
    bool special = i < length && (IsOpener(text[i]) || IsCloser(text[i]) || IsQuote(text[i]));
    if (i < length && !special) continue;
    if (i > run) hob_editor_type(e, text + run, i - run, indent_style);
    if (special && !TypePairChar(e, text[i], indent_style)) {
      hob_editor_type(e, text + i, 1, indent_style);
    }
    run = i + 1;
  }
}

void hob_editor_backspace(hob_editor_ctx* e, int32_t ctrl) {
  int32_t s = SelStart(e), t = SelEnd(e);
  if (s != t) {
    hob_editor_delete(e, s, t, 3);
    return;
  }
  int32_t caret = s;
  if (caret <= 0) return;
  if (ctrl) {
    hob_editor_delete(e, hob_prev_word(e->text, caret), caret, 2);
    return;
  }
  char before = e->text[caret - 1];
  if (e->auto_close && (IsOpener(before) || IsQuote(before)) && caret < e->length &&
      e->text[caret] == CloserOf(before)) {
    hob_editor_delete(e, caret - 1, caret + 1, 2);
    return;
  }
  if (before == ' ' && BlankBefore(e, caret)) {
    int32_t column = static_cast<int32_t>(hob_editor_visual_column(e, caret));
    // The tab stop below the column: at width 4, column 6 goes back to 4, and so does column 8.
    int32_t stop = (column - 1) / e->tab_width * e->tab_width;
    int32_t from = caret;
    while (from > LineStart(e, caret) && column > stop && e->text[from - 1] == ' ') {
      --from;
      --column;
    }
    hob_editor_delete(e, from, caret, 2);
    return;
  }
  hob_editor_delete(e, PrevChar(e->text, caret), caret, 2);
}

void hob_editor_delete_forward(hob_editor_ctx* e, int32_t ctrl) {
  int32_t s = SelStart(e), t = SelEnd(e);
  if (s != t) {
    hob_editor_delete(e, s, t, 3);
    return;
  }
  if (s >= e->length) return;
  int32_t end = ctrl ? hob_next_word(e->text, e->length, s) : NextChar(e->text, e->length, s);
  if (hob_editor_delete(e, s, end, 2)) e->state->core.caret_after_edit = e->state->core.caret;
}

void hob_editor_enter(hob_editor_ctx* e, int32_t indent_style) {
  int32_t s = SelStart(e), t = SelEnd(e);
  int32_t line_start = LineStart(e, s);
  // Stops at s, so Enter inside the indentation copies just the blanks before the caret.
  int32_t indent_end = line_start;
  while (indent_end < s && Blank(e->text[indent_end])) ++indent_end;
  std::string indent(e->text + line_start, static_cast<size_t>(indent_end - line_start));
  char last = 0;
  for (int32_t i = s - 1; i >= line_start; --i) {
    if (!Blank(e->text[i])) {
      last = e->text[i];
      break;
    }
  }
  bool extra = (indent_style == HOB_INDENT_BRACES && IsOpener(last)) ||
               (indent_style == HOB_INDENT_PYTHON && last == ':');
  int32_t replace_end = t;
  bool split = false;
  if (indent_style == HOB_INDENT_BRACES && IsOpener(last)) {
    // Looks past blanks on the same line for the matching closer; those blanks are replaced along
    // with the selection.
    int32_t k = t;
    while (k < e->length && Blank(e->text[k])) ++k;
    if (k < e->length && e->text[k] == CloserOf(last)) {
      split = true;
      replace_end = k;
    }
  }
  // For {} indented by two spaces with a unit of four, first is a break and six spaces; a second
  // break and two spaces then put } on its own line.
  std::string first = "\n" + indent + (extra ? Unit(e) : std::string());
  std::string inserted = first + (split ? "\n" + indent : std::string());
  if (hob_editor_edit(e, s, replace_end, inserted.data(), static_cast<int32_t>(inserted.size()),
                      3)) {
    // The caret goes after first, which in a split is the end of the middle line.
    e->state->core.caret = e->state->core.anchor = s + static_cast<int32_t>(first.size());
  }
}
