// Pipe tables: row cells, the delimiter row with its alignments, the streaming rules for a table
// whose first rows are still arriving, column widths fitted to content and view, and the cells
// laid out as rich text inside the simple table.
#include <cmath>
#include <cstring>

#include "hob/markdown/md_internal.h"
#include "hob/widgets/hob_widgets.h"

namespace {

// Recognises a table from its header and delimiter lines, then measures and lays it out.
// hob_md_table_start decides whether a table begins and how many columns it has; its result and
// alignments are meant for hob_md_table, which repeats the delimiter test to know where the body
// starts. Both split rows with hob_md_table_cells. While text is streaming, the line that reaches
// the end of the text is judged leniently, so an unfinished table is already shown as one. Cells
// are parsed and measured before FitColumns settles the widths, and only then laid out.
bool Blank(char c) { return c == ' ' || c == '\t'; }

bool HasPipe(const hob_md_line& l) {
  // An escaped pipe counts here as well; only hob_md_table_cells tells them apart.
  return std::memchr(l.text, '|', static_cast<size_t>(l.length)) != nullptr;
}

bool ReachesEnd(const hob_md_renderer* r, const hob_md_line& l) {
  // trimmed leaves out trailing whitespace, so the last line with content still qualifies when
  // line feeds follow it.
  return l.offset + l.length >= r->trimmed;
}

hob_md_text_style HeaderStyle(const hob_md_renderer* r) {
  const hob_theme* th = hob_get_theme(r->ctx);
  hob_md_text_style st{};
  // Both roles are the medium font, so strong text in a header looks like the rest of it.
  st.regular_role = st.bold_role = HOB_FONT_MEDIUM;
  st.code_role = HOB_FONT_MONO;
  st.size = r->size * th->text_scale * th->caption_size / th->body_size;
  st.code_size = st.size * 12.0f / 13.0f;
  st.code_padding = 4.0f * st.size / 13.0f;
  st.line_height = st.size * 1.5f;
  return st;
}

// Widest line of the runs (hard breaks start new lines) plus 16.
float CellWidth(hob_ctx* ctx, const hob_md_runs* runs, const hob_md_text_style* st) {
  // The 16 is the cell's horizontal padding, taken off again when hob_md_table lays out the runs.
  if (runs->run_count == 0) return 16.0f;
  return md_runs_natural_width(ctx, runs, st) + 16.0f;
}

// Header text without markup; a hard break becomes one space.
const char* PlainText(hob_ctx* ctx, const hob_md_runs* runs) {
  // One extra byte per run leaves room for the space of a break, and the first one for the
  // terminator. No terminator is written below, so md_alloc has to return zeroed memory.
  size_t cap = 1;
  for (int32_t i = 0; i < runs->run_count; i++)
    cap += static_cast<size_t>(runs->runs[i].length) + 1;
  auto* out = static_cast<char*>(md_alloc(ctx, cap));
  size_t n = 0;
  for (int32_t i = 0; i < runs->run_count; i++) {
    const hob_md_run& r = runs->runs[i];
    if (r.flags & HOB_MD_BREAK) {
      out[n++] = ' ';
    } else {
      std::memcpy(out + n, r.text, static_cast<size_t>(r.length));
      n += static_cast<size_t>(r.length);
    }
  }
  return out;
}

void FitColumns(float* w, const float* h, int32_t n, float avail, float k) {
  // The same fixed 18 that hob_md_table adds to the sum of its columns.
  float total = 18.0f;
  for (int32_t j = 0; j < n; j++) total += w[j];
  if (total < avail && total > 18.0f) {
    // Spare width is shared in proportion: columns of 100 and 200 with 618 available total 318, so
    // the spare 300 makes them 200 and 400.
    float grow = avail - total, sum = total - 18.0f;
    for (int32_t j = 0; j < n; j++) w[j] += grow * w[j] / sum;
    return;
  }
  // Shrinking takes width only above a floor, the larger of 120 * k and the header's width. With
  // widths 300 and 100, short headers, k = 1 and 318 available, the first column gives up the
  // whole 100 and ends at 200.
  for (int pass = 0; pass < 4 && total > avail + 0.5f; pass++) {
    float give[HOB_MD_MAX_COLUMNS], all = 0.0f;
    for (int32_t j = 0; j < n; j++)
      all += give[j] = std::fmax(0.0f, w[j] - std::fmax(120.0f * k, h[j]));
    // With the columns at their floors nothing can be given, and the table stays wider than the
    // view.
    if (all <= 0.0f) break;
    float cut = std::fmin(all, total - avail);
    total = 18.0f;
    for (int32_t j = 0; j < n; j++) total += w[j] -= cut * give[j] / all;
  }
}

}  // namespace

// Pass null cells to count only. The count may exceed HOB_MD_MAX_COLUMNS although no more than
// that are stored, so callers must clamp it. Even an empty line counts as one cell.
int32_t hob_md_table_cells(const hob_md_line& l, md_cell* cells) {
  int32_t s = 0, e = l.length;
  while (s < e && Blank(l.text[s])) s++;
  while (e > s && Blank(l.text[e - 1])) e--;
  if (s < e && l.text[s] == '|') s++;
  // An escaped pipe at the end is cell text, not the outer border.
  if (e > s && l.text[e - 1] == '|' && !(e - 2 >= s && l.text[e - 2] == '\\')) e--;
  int32_t count = 0, c = s;
  // Runs through i == e so that the last cell is emitted too. "| a \| b | c |" gives two cells, "a
  // \| b" and "c".
  for (int32_t i = s;; i++) {
    if (i < e && !(l.text[i] == '|' && !(i > s && l.text[i - 1] == '\\'))) continue;
    int32_t a = c, b = i;
    while (a < b && Blank(l.text[a])) a++;
    while (b > a && Blank(l.text[b - 1])) b--;
    if (count < HOB_MD_MAX_COLUMNS && cells) cells[count] = {l.text + a, b - a, l.offset + a};
    count++;
    c = i + 1;
    if (i >= e) break;
  }
  return count;
}

// Returns 0 when the line is no delimiter row, otherwise its unclamped column count. align may be
// partly written even on 0, so hob_md_table_start passes a scratch array.
int32_t hob_md_table_delims(const hob_md_line& l, uint8_t* align, int32_t partial) {
  if (!HasPipe(l)) return 0;
  if (!partial && !std::memchr(l.text, '-', static_cast<size_t>(l.length))) return 0;
  md_cell cells[HOB_MD_MAX_COLUMNS];
  int32_t count = hob_md_table_cells(l, cells);
  int32_t n = count < HOB_MD_MAX_COLUMNS ? count : HOB_MD_MAX_COLUMNS;
  for (int32_t j = 0; j < n; j++) {
    const md_cell& c = cells[j];
    int32_t a = 0, b = c.length;
    bool left = b > 0 && c.text[0] == ':';
    // Requires two characters, so a lone ":" is not counted as both ends.
    bool right = b > 1 && c.text[b - 1] == ':';
    if (left) a++;
    if (right) b--;
    bool dashes = a < b;
    for (int32_t q = a; q < b; q++)
      if (c.text[q] != '-') return 0;
    if (!dashes) {
      // Only the last cell of a row still arriving may lack dashes: "| --- | :" passes as two
      // columns when partial and fails otherwise.
      if (!(partial && j == n - 1)) return 0;
      align[j] = 3;
      continue;
    }
    // Colons at both ends give 1 (centre), only at the right 2 (right), anything else 3 (left).
    align[j] = left && right ? 1 : right ? 2 : 3;
  }
  return count;
}

int32_t hob_md_table_start(hob_md_renderer* r, const hob_md_line* lines, int32_t count, int32_t i,
                           uint8_t* align) {
  const hob_md_line& head = lines[i];
  int32_t b = 0;
  if (md_indent(head, &b) > 3 || !HasPipe(head)) return 0;
  int32_t c = hob_md_table_cells(head, nullptr);
  if (c > HOB_MD_MAX_COLUMNS) c = HOB_MD_MAX_COLUMNS;
  for (int32_t j = 0; j < HOB_MD_MAX_COLUMNS; j++) align[j] = 3;
  if (i + 1 < count && md_indent(lines[i + 1], nullptr) < 4) {
    bool partial = r->streaming && ReachesEnd(r, lines[i + 1]);
    uint8_t found[HOB_MD_MAX_COLUMNS];
    for (uint8_t& a : found) a = 3;
    int32_t d = hob_md_table_delims(lines[i + 1], found, partial);
    if (d > HOB_MD_MAX_COLUMNS) d = HOB_MD_MAX_COLUMNS;
    // The counts must match, except that a row still arriving may have fewer columns; those not
    // yet there keep alignment 3.
    if (d == c || (partial && d >= 1 && d < c)) {
      std::memcpy(align, found, sizeof(found));
      return c;
    }
  }
  // A streamed header with nothing after it is taken as a table early, but only if it opens with a
  // pipe, since ordinary prose can contain one.
  if (r->streaming && ReachesEnd(r, head) && b < head.length && head.text[b] == '|') return c;
  return 0;
}

int32_t hob_md_table(hob_md_renderer* r, const hob_md_line* lines, int32_t count, int32_t index,
                     int32_t columns, const uint8_t* align, const hob_md_frame* frame,
                     float* natural) {
  hob_ctx* ctx = r->ctx;
  int32_t n = columns > HOB_MD_MAX_COLUMNS ? HOB_MD_MAX_COLUMNS : columns;
  bool has_delims = false;
  if (index + 1 < count && md_indent(lines[index + 1], nullptr) < 4) {
    uint8_t unused[HOB_MD_MAX_COLUMNS];
    bool partial = r->streaming && ReachesEnd(r, lines[index + 1]);
    int32_t d = hob_md_table_delims(lines[index + 1], unused, partial);
    if (d > HOB_MD_MAX_COLUMNS) d = HOB_MD_MAX_COLUMNS;
    int32_t c = hob_md_table_cells(lines[index], nullptr);
    if (c > HOB_MD_MAX_COLUMNS) c = HOB_MD_MAX_COLUMNS;
    has_delims = d == c || (partial && d >= 1 && d < c);
  }
  // Without a delimiter row the body would begin on the very next line, so only a recognised one
  // is skipped.
  int32_t body = index + (has_delims ? 2 : 1), end = body;
  while (end < count && !md_blank(lines[end]) && HasPipe(lines[end])) end++;
  int32_t rows = end - body;
  hob_md_text_style hs = HeaderStyle(r), bs = md_paragraph_style(r);

  auto* cells = static_cast<hob_md_runs*>(
      md_alloc(ctx, sizeof(hob_md_runs) * static_cast<size_t>((rows + 1) * n)));
  // Marks the cells a row really has. Entries of short rows are not written, so this too needs
  // zeroed memory.
  auto* present = static_cast<uint8_t*>(md_alloc(ctx, static_cast<size_t>((rows + 1) * n)));
  float w[HOB_MD_MAX_COLUMNS], h[HOB_MD_MAX_COLUMNS];
  float k = r->k;
  for (int32_t row = 0; row <= rows; row++) {
    const hob_md_line& l = lines[row == 0 ? index : body + row - 1];
    md_cell cs[HOB_MD_MAX_COLUMNS];
    int32_t got = hob_md_table_cells(l, cs);
    if (got > n) got = n;
    // Only the last cell of the row still arriving is passed to the inline parser as unfinished.
    bool last_row = row == rows && r->streaming && ReachesEnd(r, l);
    for (int32_t j = 0; j < got; j++) {
      hob_md_runs& runs = cells[row * n + j];
      runs = hob_markdown_inline(ctx, cs[j].text, cs[j].length, last_row && j == got - 1);
      present[row * n + j] = 1;
      float cw = CellWidth(ctx, &runs, row == 0 ? &hs : &bs);
      if (row == 0) {
        // h keeps the header's full width as the shrinking floor, while w goes on growing with the
        // body cells.
        h[j] = std::fmax(48.0f * k, cw);
        w[j] = cw;
      } else {
        w[j] = std::fmax(w[j], cw);
      }
    }
    if (row == 0)
      for (int32_t j = got; j < n; j++) h[j] = 48.0f * k, w[j] = 16.0f;
  }
  float total = 18.0f;
  for (int32_t j = 0; j < n; j++) {
    // Natural widths are held between 48 * k and 360 * k, so one long cell cannot claim the table;
    // the natural total is taken before fitting to the view.
    w[j] = w[j] < 48.0f * k ? 48.0f * k : std::fmin(w[j], 360.0f * k);
    total += w[j];
  }
  *natural = r->fit ? total : 0.0f;
  FitColumns(w, h, n, frame->width, k);

  auto* cols =
      static_cast<hob_table_col*>(md_alloc(ctx, sizeof(hob_table_col) * static_cast<size_t>(n)));
  for (int32_t j = 0; j < n; j++) {
    cols[j].title = present[j] ? PlainText(ctx, &cells[j]) : "";
    cols[j].width = {HOB_SIZE_FIXED, w[j]};
    cols[j].align = align[j];
  }
  hob_table_opts o{};
  o.compact = 1;
  // The running counter gives tables in one document different names.
  hob_table_begin_cols(ctx, hob_fmt(ctx, "table%d", r->table_counter++), cols, n, &o);
  for (int32_t row = 1; row <= rows; row++) {
    hob_table_row(ctx, 0);
    for (int32_t j = 0; j < n; j++) {
      // A cell is opened even where the row has none, so that later rows stay aligned.
      hob_table_cell_begin(ctx);
      if (present[row * n + j])
        hob_md_layout_runs(r, &cells[row * n + j], &bs, frame->color, align[j], w[j] - 16.0f);
    }
  }
  hob_table_end(ctx);
  return end;
}
