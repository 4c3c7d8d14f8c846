// Line commands (indent and outdent, toggle comment, duplicate, move lines) and undo / redo.
#include <string.h>

#include <string>
#include <vector>

#include "hob/editor/editor_store.h"
#include "hob/editor/hob_editor.h"

namespace {

// Rewrites whole lines as single buffer edits, and replays recorded edits backwards or forwards.
// The commands build their new text in strings and pass it to hob_editor_edit, which logs the
// change and leaves a bare caret behind the inserted text. A command that wants another caret or
// selection therefore sets it after the edit has succeeded. Indenting and comment toggling share
// one path: Collect copies the lines, the command changes them and notes the deltas, and Apply
// writes them back. Undo and redo use hob_editor_splice instead, so a replay is not logged as a
// new edit.
int32_t LineEnd(const hob_editor_ctx* e, int32_t line) {
  return hob_editor_line_start(e, line + 1) - 1;
}
bool Blank(char c) { return c == ' ' || c == '\t'; }
bool BlankLine(const hob_editor_ctx* e, int32_t line) {
  for (int32_t i = hob_editor_line_start(e, line); i < LineEnd(e, line); ++i) {
    if (!Blank(e->text[i])) return false;
  }
  return true;
}

// A rewrite of lines first..last: each line's new text and where a change happened in it.
struct LineRewrite {
  // Both ends are inclusive. The three vectors run in parallel, indexed by line - first.
  int32_t first, last;
  std::vector<std::string> lines;
  std::vector<int32_t> at;     // offset within the old line where the change is
  std::vector<int32_t> delta;  // bytes added (negative: removed)
};

// Moves an offset by the rewrite: the changes of earlier lines plus its own line's change when
// it lies at or after it, never before its line's start.
int32_t MapOffset(const hob_editor_ctx* e, const LineRewrite& r, int32_t offset, bool keep_start) {
  int32_t line = hob_editor_line_of(e, offset);
  if (line < r.first) return offset;
  int32_t shift = 0;
  // Sums the deltas of the lines before the offset's own line, or of the whole block when the
  // offset lies below it.
  int32_t stop = line > r.last ? r.last + 1 : line;
  for (int32_t i = r.first; i < stop; ++i) shift += r.delta[static_cast<size_t>(i - r.first)];
  if (line > r.last) return offset + shift;
  size_t k = static_cast<size_t>(line - r.first);
  int32_t in_line = offset - hob_editor_line_start(e, line);
  int32_t new_start = hob_editor_line_start(e, line) + shift;
  // When indenting, an offset at column 0 stays there, so a selection that starts at the line
  // start also covers the new indent. Without this, at 0 and delta 4 would push it to column 4.
  if (keep_start && in_line == 0) return new_start;
  int32_t moved = in_line >= r.at[k] ? in_line + r.delta[k] : in_line;
  // An offset inside the removed bytes lands where the removal began. With at 4 and delta -3,
  // column 5 would become 2 and is raised to 4, while column 9 simply becomes 6.
  if (moved < r.at[k] && r.delta[k] < 0 && in_line >= r.at[k]) moved = r.at[k];
  if (moved < 0) moved = 0;
  return new_start + moved;
}

// Returns false with the text and selection untouched when no line changed, which also keeps empty
// steps out of the history, or when the edit is refused.
bool Apply(hob_editor_ctx* e, const LineRewrite& r, bool keep_start, bool select_block) {
  bool any = false;
  for (int32_t d : r.delta) any = any || d != 0;
  if (!any) return false;
  hob_editor_state* st = e->state;
  std::string block;
  for (size_t i = 0; i < r.lines.size(); ++i) block += (i ? "\n" : "") + r.lines[i];
  // Both offsets are mapped before the edit, because MapOffset reads the old line starts.
  int32_t caret = MapOffset(e, r, st->core.caret, keep_start);
  int32_t anchor = MapOffset(e, r, st->core.anchor, keep_start);
  int32_t start = hob_editor_line_start(e, r.first);
  if (!hob_editor_edit(e, start, LineEnd(e, r.last), block.data(),
                       static_cast<int32_t>(block.size()), 3)) {
    return false;
  }
  if (select_block) {
    st->core.anchor = start;
    st->core.caret = start + static_cast<int32_t>(block.size());
  } else {
    st->core.caret = caret;
    st->core.anchor = anchor;
  }
  return true;
}

// Copies the selected lines without their newlines. The deltas start at zero, so a line that a
// command skips counts as unchanged.
LineRewrite Collect(const hob_editor_ctx* e) {
  LineRewrite r;
  hob_editor_line_span(e, &r.first, &r.last);
  for (int32_t l = r.first; l <= r.last; ++l) {
    r.lines.emplace_back(e->text + hob_editor_line_start(e, l),
                         static_cast<size_t>(LineEnd(e, l) - hob_editor_line_start(e, l)));
    r.at.push_back(0);
    r.delta.push_back(0);
  }
  return r;
}

// Replaces the bytes at start that must read expected with replacement; false (and nothing
// changed) when the text there is not what the history expects, or the buffer could not grow.
bool Replay(hob_editor_ctx* e, int32_t start, const std::string& expected,
            const std::string& replacement) {
  // Added in 64 bits so that a large start plus size cannot wrap past the length check.
  int64_t end = static_cast<int64_t>(start) + static_cast<int64_t>(expected.size());
  if (start < 0 || end > e->length ||
      memcmp(e->text + start, expected.data(), expected.size()) != 0) {
    return false;
  }
  return hob_editor_splice(e, start, static_cast<int32_t>(end), replacement.data(),
                           static_cast<int32_t>(replacement.size())) != 0;
}

// Takes back (direction -1) or makes again (+1) the step next to the history's position. A
// history that no longer fits the text (changed from outside) is dropped instead.
void Step(hob_editor_ctx* e, int32_t direction) {
  hob_editor_state* st = e->state;
  hob_editor_store* s = hob_editor_store_of(st);
  // Checked here because hob_editor_splice, unlike hob_editor_edit, does not look at read_only.
  if (e->read_only) return;
  // pos is the number of steps currently applied. With three steps and pos 3, undo takes index 2
  // and leaves pos at 2; redo then takes index 2 again and returns pos to 3.
  int32_t index = direction < 0 ? s->pos - 1 : s->pos;
  if (index < 0 || index >= static_cast<int32_t>(s->steps.size())) return;
  const hob_editor_step& step = s->steps[static_cast<size_t>(index)];
  int32_t n = static_cast<int32_t>(step.records.size());
  for (int32_t k = 0; k < n; k++) {
    // Undo walks the records last to first, since each start refers to the text as the records
    // before it left it.
    const hob_editor_record& r = step.records[static_cast<size_t>(direction < 0 ? n - 1 - k : k)];
    bool done = direction < 0 ? Replay(e, r.start, r.inserted, r.removed)
                              : Replay(e, r.start, r.removed, r.inserted);
    if (!done) {
      hob_editor_log_clear(st);
      return;
    }
  }
  int32_t caret = direction < 0 ? step.caret_before : step.caret_after;
  st->core.caret = st->core.anchor = caret > e->length ? e->length : (caret < 0 ? 0 : caret);
  s->pos = index + (direction < 0 ? 0 : 1);
  s->sealed = 1;
  st->desired_column = -1;
}

}  // namespace

// A zero shift indents and any other value outdents. Outdenting works on the caret's line even
// without a selection.
void hob_editor_tab(hob_editor_ctx* e, int32_t shift) {
  hob_editor_state* st = e->state;
  std::string unit =
      e->indent_with_tabs ? "\t" : std::string(static_cast<size_t>(e->tab_width), ' ');
  if (!shift && st->core.caret == st->core.anchor) {
    std::string ins = unit;
    if (!e->indent_with_tabs) {
      int32_t col = static_cast<int32_t>(hob_editor_visual_column(e, st->core.caret));
      // Fills up to the next tab stop: at width 4, column 6 gets two spaces and column 8 gets
      // four, so at least one is inserted.
      ins.assign(static_cast<size_t>(e->tab_width - col % e->tab_width), ' ');
    }
    hob_editor_edit(e, st->core.caret, st->core.caret, ins.data(), static_cast<int32_t>(ins.size()),
                    3);
    return;
  }
  LineRewrite r = Collect(e);
  for (size_t i = 0; i < r.lines.size(); ++i) {
    std::string& line = r.lines[i];
    if (!shift) {
      // Empty lines stay empty instead of gaining trailing blanks.
      if (line.empty()) continue;
      line.insert(0, unit);
      r.delta[i] = static_cast<int32_t>(unit.size());
      continue;
    }
    size_t n = 0;
    // Removes one leading tab, or else up to tab_width leading spaces. A line with two spaces
    // before a tab loses just the two spaces at width 4.
    if (!line.empty() && line[0] == '\t')
      n = 1;
    else
      while (n < line.size() && n < static_cast<size_t>(e->tab_width) && line[n] == ' ') ++n;
    line.erase(0, n);
    r.delta[i] = -static_cast<int32_t>(n);
  }
  Apply(e, r, !shift, false);
}

// Works in two passes: the first decides between adding and removing for the whole range, the
// second changes the lines. Blank lines have no say and are left alone.
void hob_editor_toggle_comment(hob_editor_ctx* e, const char* prefix) {
  if (prefix == nullptr || prefix[0] == 0) return;
  LineRewrite r = Collect(e);
  size_t plen = strlen(prefix);
  bool all_commented = true, any = false;
  size_t min_indent = SIZE_MAX;
  for (size_t i = 0; i < r.lines.size(); ++i) {
    if (BlankLine(e, r.first + static_cast<int32_t>(i))) continue;
    any = true;
    const std::string& line = r.lines[i];
    // Always finds a character, as blank lines were skipped above.
    size_t indent = line.find_first_not_of(" \t");
    if (indent < min_indent) min_indent = indent;
    // One uncommented line is enough to comment the whole range, so lines already commented gain a
    // second prefix, which the next toggle takes off again.
    if (line.compare(indent, plen, prefix) != 0) all_commented = false;
  }
  if (!any) return;
  for (size_t i = 0; i < r.lines.size(); ++i) {
    if (BlankLine(e, r.first + static_cast<int32_t>(i))) continue;
    std::string& line = r.lines[i];
    if (all_commented) {
      size_t at = line.find_first_not_of(" \t");
      // Takes one space after the prefix along with it: for "  // x", at is 2 and n is 3, leaving
      // "  x".
      size_t n = plen + (at + plen < line.size() && line[at + plen] == ' ' ? 1 : 0);
      line.erase(at, n);
      r.at[i] = static_cast<int32_t>(at);
      r.delta[i] = -static_cast<int32_t>(n);
    } else {
      // Prefixes go in at the shallowest indent of the range, so they line up and deeper lines
      // keep their extra indent behind them.
      line.insert(min_indent, std::string(prefix) + " ");
      r.at[i] = static_cast<int32_t>(min_indent);
      r.delta[i] = static_cast<int32_t>(plen + 1);
    }
  }
  bool selected = e->state->core.caret != e->state->core.anchor;
  Apply(e, r, false, selected);
}

void hob_editor_duplicate(hob_editor_ctx* e) {
  hob_editor_state* st = e->state;
  int32_t s = st->core.caret < st->core.anchor ? st->core.caret : st->core.anchor;
  int32_t t = st->core.caret < st->core.anchor ? st->core.anchor : st->core.caret;
  if (s != t) {
    std::string copy(e->text + s, static_cast<size_t>(t - s));
    if (hob_editor_edit(e, t, t, copy.data(), static_cast<int32_t>(copy.size()), 3)) {
      st->core.anchor = t;
      st->core.caret = t + (t - s);
    }
    return;
  }
  int32_t line = hob_editor_line_of(e, s);
  int32_t start = hob_editor_line_start(e, line), end = LineEnd(e, line);
  std::string copy = "\n" + std::string(e->text + start, static_cast<size_t>(end - start));
  if (hob_editor_edit(e, end, end, copy.data(), static_cast<int32_t>(copy.size()), 3)) {
    // end + 1 is where the copied line starts, so the caret keeps its column. For a line at 10..15
    // with the caret at 12, the caret goes to 18.
    st->core.caret = st->core.anchor = end + 1 + (s - start);
  }
}

// Swaps the selected lines with the line above or below in one edit, so one undo record covers the
// move. Does nothing at the text's edge.
void hob_editor_move_lines(hob_editor_ctx* e, int32_t direction) {
  int32_t first, last;
  hob_editor_line_span(e, &first, &last);
  if ((direction < 0 && first == 0) || (direction > 0 && last >= e->line_count - 1)) return;
  int32_t a = direction < 0 ? first - 1 : first;  // lines a..b are rewritten
  int32_t b = direction < 0 ? last : last + 1;
  std::string block(e->text + hob_editor_line_start(e, first),
                    static_cast<size_t>(LineEnd(e, last) - hob_editor_line_start(e, first)));
  int32_t other = direction < 0 ? first - 1 : last + 1;
  std::string neighbour(e->text + hob_editor_line_start(e, other),
                        static_cast<size_t>(LineEnd(e, other) - hob_editor_line_start(e, other)));
  std::string joined = direction < 0 ? block + "\n" + neighbour : neighbour + "\n" + block;
  hob_editor_state* st = e->state;
  // The block travels by the neighbour's length plus its newline: moving up past "abc" shifts
  // caret and anchor by -4.
  int32_t shift = direction < 0 ? -static_cast<int32_t>(neighbour.size() + 1)
                                : static_cast<int32_t>(neighbour.size() + 1);
  int32_t caret = st->core.caret + shift, anchor = st->core.anchor + shift;
  if (hob_editor_edit(e, hob_editor_line_start(e, a), LineEnd(e, b), joined.data(),
                      static_cast<int32_t>(joined.size()), 3)) {
    // A selection ending at the start of the last line keeps that end after the moved block,
    // which is the text's end when the block became the last line.
    st->core.caret = caret > e->length ? e->length : caret;
    st->core.anchor = anchor > e->length ? e->length : anchor;
  }
}

void hob_editor_undo(hob_editor_ctx* e) { Step(e, -1); }

void hob_editor_redo(hob_editor_ctx* e) { Step(e, 1); }
