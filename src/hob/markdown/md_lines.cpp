// Line tests of the block scan: indentation, headings, fences, list markers, thematic breaks,
// block starts, and the joining of paragraph lines.
#include <cstring>

#include "hob/markdown/md_internal.h"

// Classifies single lines for the block scan and joins paragraph lines into one string, with
// md_alloc as the shared allocator, which requests one byte for size zero and does not return
// null. The tests look at one line without context and keep no state. Most begin with md_indent
// and refuse an indentation of four or more columns. hob_md_starts_block combines them to decide
// whether a line opens a new block.
void* md_alloc(hob_ctx* ctx, size_t size) {
  void* p = hob_arena_alloc(ctx, size ? size : 1);
  if (!p) hob_out_of_memory();
  return p;
}

namespace {
bool Blank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

// Column and byte can differ: a space and a tab before the text give column 4 but first byte 2.
int32_t md_indent(const hob_md_line& l, int32_t* first_byte) {
  int32_t col = 0, i = 0;
  for (; i < l.length && Blank(l.text[i]); i++)
    col = l.text[i] == '\t' ? (col / 4 + 1) * 4 : col + 1;
  if (first_byte) *first_byte = i;
  return col;
}

bool md_blank(const hob_md_line& l) {
  for (int32_t i = 0; i < l.length; i++)
    if (!Blank(l.text[i])) return false;
  return true;
}

bool hob_md_atx_heading(const hob_md_line& l, md_atx* out) {
  int32_t i = 0;
  if (md_indent(l, &i) >= 4) return false;
  int32_t s = i;
  while (i < l.length && l.text[i] == '#') i++;
  int32_t level = i - s;
  // The marks need a blank or the line end after them: "#a" is no heading, while "#" alone is an
  // empty one.
  if (level < 1 || level > 6 || (i < l.length && !Blank(l.text[i]))) return false;
  while (i < l.length && Blank(l.text[i])) i++;
  int32_t e = l.length;
  while (e > i && Blank(l.text[e - 1])) e--;
  int32_t h = e;
  while (h > i && l.text[h - 1] == '#') h--;
  // Closing marks are removed only when a blank precedes them or nothing else is left: "## a ##"
  // gives "a", "# a#" keeps its mark, and "## ##" is empty.
  if (h < e && (h == i || Blank(l.text[h - 1]))) e = h;
  while (e > i && Blank(l.text[e - 1])) e--;
  out->level = level;
  out->text = l.text + i;
  out->length = e - i;
  return true;
}

bool hob_md_fence_open(const hob_md_line& l, md_fence* out) {
  int32_t i = 0;
  if (md_indent(l, &i) >= 4 || i >= l.length) return false;
  char c = l.text[i];
  if (c != '`' && c != '~') return false;
  int32_t s = i;
  while (i < l.length && l.text[i] == c) i++;
  if (i - s < 3) return false;
  int32_t rest = i;
  while (rest < l.length && Blank(l.text[rest])) rest++;
  int32_t end = l.length;
  while (end > rest && Blank(l.text[end - 1])) end--;
  // A later backtick rules out a backtick fence, so inline code such as ```a``` on one line does
  // not open a block. Tildes have no such limit.
  if (c == '`' && std::memchr(l.text + rest, '`', static_cast<size_t>(end - rest))) return false;
  // Only the first word of the info is kept: "cpp title" gives "cpp".
  int32_t w = rest;
  while (w < end && !Blank(l.text[w])) w++;
  out->ch = c;
  out->length = i - s;
  out->info = l.text + rest;
  out->info_length = w - rest;
  return true;
}

// The text must begin at the marker itself, with indentation already skipped. Width covers the
// marker without the blanks after it: "12) x" gives start 12 and width 3.
bool hob_md_list_marker(const char* t, int32_t n, md_marker* out) {
  if (n <= 0) return false;
  if (t[0] == '*' || t[0] == '+' || t[0] == '-') {
    if (n > 1 && !Blank(t[1])) return false;
    *out = {0, t[0], 0, 1};
    return true;
  }
  int32_t d = 0, value = 0;
  while (d < n && d < 10 && t[d] >= '0' && t[d] <= '9') value = value * 10 + (t[d++] - '0');
  if (d < 1 || d > 9 || d >= n || (t[d] != '.' && t[d] != ')')) return false;
  if (d + 1 < n && !Blank(t[d + 1])) return false;
  *out = {1, t[d], value, d + 1};
  return true;
}

// Blanks may stand between the marks, so "- - -" passes here although it also looks like a list
// item; hob_md_starts_block therefore tries this test before the list marker.
bool md_thematic_break(const hob_md_line& l) {
  int32_t i = 0;
  if (md_indent(l, &i) >= 4 || i >= l.length) return false;
  char c = l.text[i];
  if (c != '-' && c != '*' && c != '_') return false;
  int32_t marks = 0;
  for (; i < l.length; i++) {
    if (l.text[i] == c) {
      marks++;
    } else if (!Blank(l.text[i])) {
      return false;
    }
  }
  return marks >= 3;
}

bool hob_md_starts_block(const hob_md_line& l) {
  int32_t i = 0;
  if (md_indent(l, &i) >= 4 || md_blank(l)) return false;
  md_fence f;
  md_atx h;
  // Reading text[i] is within bounds because the blank test above has already returned for lines
  // without other characters.
  if (hob_md_fence_open(l, &f) || hob_md_atx_heading(l, &h) || l.text[i] == '>' ||
      md_thematic_break(l))
    return true;
  md_marker m;
  if (!hob_md_list_marker(l.text + i, l.length - i, &m)) return false;
  hob_md_line rest{l.text + i + m.width, l.length - i - m.width, 0};
  // An empty item does not count as a block start, nor does an ordered one unless it starts at 1,
  // so a line beginning "1986. " stays paragraph text.
  if (md_blank(rest)) return false;
  return !m.ordered || m.start == 1;
}

const char* hob_md_join_lines(hob_md_renderer* r, const hob_md_line* lines, int32_t count,
                              int32_t* out_length) {
  // Room for each line and one separator, plus a terminator that is already zero: lengths 3 and 5
  // give 11.
  size_t cap = 1;
  for (int32_t i = 0; i < count; i++) cap += static_cast<size_t>(lines[i].length) + 1;
  auto* out = static_cast<char*>(md_alloc(r->ctx, cap));
  int32_t n = 0;
  for (int32_t i = 0; i < count; i++) {
    const char* t = lines[i].text;
    int32_t s = 0, e = lines[i].length;
    while (s < e && Blank(t[s])) s++;
    int32_t trail = 0;
    while (e - trail > s && Blank(t[e - trail - 1])) trail++;
    bool last = i == count - 1;
    // A plain line end becomes one space. Two or more trailing blanks, or a backslash as the very
    // last byte, become a line feed instead, marking a hard break.
    const char* sep = " ";
    if (last) {
      // The last line gets no separator, and a backslash at its end stays in the text.
      e -= trail;
      sep = "";
    } else if (trail >= 2) {
      e -= trail;
      sep = "\n";
    } else if (trail == 0 && e > s && t[e - 1] == '\\') {
      e--;
      sep = "\n";
    } else {
      e -= trail;
    }
    std::memcpy(out + n, t + s, static_cast<size_t>(e - s));
    n += e - s;
    if (*sep) out[n++] = *sep;
  }
  *out_length = n;
  return out;
}
