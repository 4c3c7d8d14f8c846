// Find, replace, match counting and go to line: the commands behind the editor's bar.
#include <stdio.h>
#include <string.h>

#include <string>

#include "hob/editor/hob_editor.h"

namespace {

// Only ASCII letters fold; bytes of multi-byte characters compare exactly. Folding never changes a
// length, so match offsets need no mapping.
uint8_t Fold(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }

// There is no bounds check here: the caller must make sure that n bytes are readable at text.
bool MatchesAt(const char* text, const char* query, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    if (Fold(static_cast<uint8_t>(text[i])) != Fold(static_cast<uint8_t>(query[i]))) return false;
  }
  return true;
}

int32_t QueryLength(const hob_editor_ctx* e) {
  return static_cast<int32_t>(strnlen(e->state->query, HOB_EDITOR_QUERY_MAX - 1));
}

void SelectMatch(hob_editor_ctx* e, int32_t at, int32_t n) {
  e->state->core.anchor = at;
  e->state->core.caret = at + n;
  e->state->desired_column = -1;
  e->scroll_to_caret = 1;
  e->center_caret = 1;
}

// Last match starting in lo..hi (inclusive), scanning down; -1 when none.
int32_t FindBackward(const hob_editor_ctx* e, const char* q, int32_t n, int32_t lo, int32_t hi) {
  // The last possible start is length - n. If the query is longer than the text this is negative
  // and the loop does not run.
  if (hi > e->length - n) hi = e->length - n;
  for (int32_t p = hi; p >= lo; --p) {
    if (MatchesAt(e->text + p, q, n)) return p;
  }
  return -1;
}

// Reads a non-negative decimal run at *p, saturating at INT32_MAX.
int32_t ReadNumber(const char*& p) {
  int64_t v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p - '0');
    // Clamping after each digit keeps the next multiplication far from 64-bit overflow. The loop
    // still consumes the remaining digits, so a following ':' is found.
    if (v > INT32_MAX) v = INT32_MAX;
    ++p;
  }
  return static_cast<int32_t>(v);
}

}  // namespace

// The bounds from and to limit where a match may start, with to excluded; the match itself may run
// past to. For length 10 and a query of 3 the last start is 7, so to is cut to 8.
int32_t hob_find_nocase(const char* text, int32_t length, const char* query, int32_t query_length,
                        int32_t from, int32_t to) {
  if (query_length <= 0 || query_length > length) return -1;
  if (from < 0) from = 0;
  int32_t last = length - query_length;
  if (to > last + 1) to = last + 1;
  uint8_t lo = Fold(static_cast<uint8_t>(query[0]));
  uint8_t up = (lo >= 'a' && lo <= 'z') ? static_cast<uint8_t>(lo - 32) : lo;
  int32_t p = from;
  while (p < to) {
    // Both cases of the first byte are looked up with memchr and the nearer hit is compared in
    // full, so the bytes between candidates are passed over quickly.
    const void* a = memchr(text + p, lo, static_cast<size_t>(to - p));
    const void* b = up != lo ? memchr(text + p, up, static_cast<size_t>(to - p)) : nullptr;
    const char* hit = static_cast<const char*>(a);
    if (b != nullptr && (hit == nullptr || static_cast<const char*>(b) < hit)) {
      hit = static_cast<const char*>(b);
    }
    if (hit == nullptr) return -1;
    p = static_cast<int32_t>(hit - text);
    if (MatchesAt(hit, query, query_length)) return p;
    ++p;
  }
  return -1;
}

void hob_editor_open_find(hob_editor_ctx* e, int32_t with_replace) {
  hob_editor_state* st = e->state;
  int32_t s = st->core.caret < st->core.anchor ? st->core.caret : st->core.anchor;
  int32_t t = st->core.caret < st->core.anchor ? st->core.anchor : st->core.caret;
  // The selection becomes the query only if it lies on one line and leaves room for the
  // terminator. Otherwise the previous query stays.
  if (t > s && t - s < HOB_EDITOR_QUERY_MAX &&
      memchr(e->text + s, '\n', static_cast<size_t>(t - s)) == nullptr) {
    memcpy(st->query, e->text + s, static_cast<size_t>(t - s));
    st->query[t - s] = 0;
  }
  st->bar_mode = 1;
  st->replace_row = with_replace && !e->read_only;
  // With a query already in place the user can go straight to the replacement; with none, the find
  // field must come first.
  st->focus_replace = st->replace_row && st->query[0] != 0;
  st->bar_focus_request = 1;
}

void hob_editor_open_goto(hob_editor_ctx* e) {
  e->state->bar_mode = 2;
  e->state->goto_text[0] = 0;
  e->state->bar_focus_request = 1;
}

void hob_editor_find_next(hob_editor_ctx* e, int32_t from, int32_t direction) {
  const char* q = e->state->query;
  int32_t n = QueryLength(e);
  if (n == 0 || n > e->length) return;
  int32_t at;
  if (direction >= 0) {
    at = hob_find_nocase(e->text, e->length, q, n, from, e->length);
    // The wrapped pass covers the starts before from, so the two passes together try each start
    // once. A match that begins before from and reaches across it is still found.
    if (at < 0) at = hob_find_nocase(e->text, e->length, q, n, 0, from);
  } else {
    at = FindBackward(e, q, n, 0, from - 1);
    // The start at from itself is tried last in this wrapped pass, so a lone match that is already
    // selected is selected again.
    if (at < 0) at = FindBackward(e, q, n, from, e->length);
  }
  if (at >= 0) SelectMatch(e, at, n);
}

void hob_editor_replace_one(hob_editor_ctx* e) {
  hob_editor_state* st = e->state;
  int32_t s = st->core.caret < st->core.anchor ? st->core.caret : st->core.anchor;
  int32_t t = st->core.caret < st->core.anchor ? st->core.anchor : st->core.caret;
  int32_t n = QueryLength(e);
  // Replacing needs a selection that is itself a match, ignoring case. Otherwise the call just
  // selects the next match, and a second call replaces it.
  if (n > 0 && t - s == n && MatchesAt(e->text + s, st->query, n)) {
    int32_t r = static_cast<int32_t>(strnlen(st->replacement, HOB_EDITOR_QUERY_MAX - 1));
    // The search resumes after the inserted text, so a replacement containing the query is not
    // matched again: "a" to "aa" at 5 continues from 7.
    if (hob_editor_edit(e, s, t, st->replacement, r, 3)) hob_editor_find_next(e, s + r, 1);
    return;
  }
  hob_editor_find_next(e, s, 1);
}

void hob_editor_replace_all(hob_editor_ctx* e) {
  hob_editor_state* st = e->state;
  int32_t n = QueryLength(e);
  // Leaving early when nothing matches avoids recording an edit that changes nothing.
  if (n == 0 || hob_find_nocase(e->text, e->length, st->query, n, 0, e->length) < 0) return;
  size_t r = strnlen(st->replacement, HOB_EDITOR_QUERY_MAX - 1);
  int32_t sel = st->core.caret < st->core.anchor ? st->core.caret : st->core.anchor;
  std::string out;
  int32_t landed = -1;
  for (int32_t p = 0; p < e->length;) {
    // This notes where the old selection start falls in the new text. If it was inside a match,
    // the caret lands after the replacement: start 4 with a match at 3..6 replaced by "x" gives 4.
    if (landed < 0 && p >= sel) landed = static_cast<int32_t>(out.size());
    if (p <= e->length - n && MatchesAt(e->text + p, st->query, n)) {
      out.append(st->replacement, r);
      p += n;
    } else {
      out += e->text[p++];
    }
  }
  if (landed < 0) landed = static_cast<int32_t>(out.size());
  // The rebuilt text goes in as a single edit, which makes the whole replacement one undo step.
  if (hob_editor_edit(e, 0, e->length, out.data(), static_cast<int32_t>(out.size()), 3)) {
    st->core.caret = st->core.anchor = landed < e->length ? landed : e->length;
  }
}

int32_t hob_editor_count_matches(hob_editor_ctx* e) {
  hob_editor_state* st = e->state;
  int32_t s = st->core.caret < st->core.anchor ? st->core.caret : st->core.anchor;
  int32_t t = st->core.caret < st->core.anchor ? st->core.anchor : st->core.caret;
  // The count is asked for more than once while the bar is built, so a full scan is reused until
  // the text, selection or query differs. The selection is part of the key because match_index
  // depends on it.
  if (st->match_valid && st->match_revision == st->revision && st->match_length == e->length &&
      st->match_sel_start == s && st->match_sel_end == t &&
      strcmp(st->match_query, st->query) == 0) {
    return st->match_count;
  }
  int32_t n = QueryLength(e);
  int32_t count = 0, before = 0;
  for (int32_t p = hob_find_nocase(e->text, e->length, st->query, n, 0, e->length); p >= 0;
       p = hob_find_nocase(e->text, e->length, st->query, n, p + 1, e->length)) {
    ++count;
    if (p < s) ++before;
  }
  bool selected = n > 0 && t - s == n && MatchesAt(e->text + s, st->query, n);
  st->match_valid = 1;
  st->match_revision = st->revision;
  st->match_length = e->length;
  st->match_sel_start = s;
  st->match_sel_end = t;
  memcpy(st->match_query, st->query, sizeof st->match_query);
  st->match_count = count;
  // The index counts from 1 when a match is selected: two matches before it give 3. Otherwise it
  // is the number of matches before the selection.
  st->match_index = before + (selected ? 1 : 0);
  return count;
}

void hob_editor_counter_text(hob_editor_ctx* e, int32_t compact, char* out, int32_t size,
                             int32_t* muted) {
  hob_editor_state* st = e->state;
  // This call must come first, since it also refreshes the match_index printed below.
  int32_t total = hob_editor_count_matches(e);
  int32_t s = st->core.caret < st->core.anchor ? st->core.caret : st->core.anchor;
  int32_t t = st->core.caret < st->core.anchor ? st->core.anchor : st->core.caret;
  int32_t n = QueryLength(e);
  bool selected = total > 0 && t - s == n && MatchesAt(e->text + s, st->query, n);
  *muted = total == 0;
  size_t room = static_cast<size_t>(size);
  if (selected) {
    snprintf(out, room, compact ? "%d/%d" : "%d of %d", st->match_index, total);
  } else if (total == 0) {
    snprintf(out, room, "%s", compact ? "0" : "No results");
  } else if (compact) {
    snprintf(out, room, "%d", total);
  } else {
    snprintf(out, room, "%d match%s", total, total == 1 ? "" : "es");
  }
}

int32_t hob_editor_goto(hob_editor_ctx* e, const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Input without a number is refused before any state changes, so the bar stays as it was.
  if (*p < '0' || *p > '9') return 0;
  int32_t line = ReadNumber(p);
  if (negative || line < 1) line = 1;
  if (line > e->line_count) line = e->line_count;
  int32_t column = 1;
  if (*p == ':') {
    ++p;
    int32_t c = ReadNumber(p);
    if (c > 0) column = c;
  }
  int32_t at = hob_editor_col_to_offset(e, line - 1, static_cast<float>(column - 1));
  hob_editor_state* st = e->state;
  st->core.caret = st->core.anchor = at;
  st->desired_column = -1;
  st->bar_mode = 0;
  e->scroll_to_caret = 1;
  e->center_caret = 1;
  return 1;
}
