// The block scan: headings, paragraphs and setext headings, code blocks, quotes and thematic
// breaks, with the spacing between blocks. Lists and tables have files of their own.
#include <cmath>
#include <cstring>

#include "hob/markdown/md_internal.h"
#include "hob/markdown/md_paint.h"

namespace {

// Turns an array of source lines into layout nodes, one block after another. hob_markdown_render
// tests the current line against the block kinds in a fixed order, emits the gap that the previous
// and the new kind call for, and lets a helper consume the block and return the next line index.
// Quotes call back into it with their own line array and a deeper frame. Widths travel upwards: a
// helper reports how wide its content is and the render loop returns the maximum. The
// hob_md_renderer carries the shared settings and the code block counter, the hob_md_frame what
// changes with nesting.
enum {
  kNone = 0,
  kPara = 1,
  kHeading = 2,
  kCode = 3,
  kList = 4,
  kQuote = 5,
  kRule = 6,
  kTable = 7
};
// Nesting depth at which hob_markdown_render stops looking for blocks, which bounds the recursion
// through Quote.
constexpr int32_t kFlattenDepth = 13;

// Returns unscaled units; Gap multiplies them by r->k. Heading, setext and rule blocks choose
// their own gap and do not come here.
float StandardGap(const hob_md_renderer* r, const hob_md_frame* f, int32_t prev) {
  if (f->tight)
    return prev == kHeading ? (r->compact ? 4 : 8) : prev == kRule ? (r->compact ? 10 : 16) : 4;
  if (r->compact) return prev == kHeading ? 4 : prev == kRule ? 10 : 8;
  return prev == kHeading ? 8 : prev == kRule ? 16 : 12;
}

void Gap(hob_md_renderer* r, int32_t prev, float units) {
  if (prev != kNone && units > 0.0f) hob_md_spacer(r->ctx, units * r->k);
}

bool ReachesEnd(const hob_md_renderer* r, const hob_md_line& l) {
  // Works for nested lines too, because Quote moves offset along with the text it cuts off. The
  // sum is the position just past the line's last byte.
  return l.offset + l.length >= r->trimmed;
}

float Heading(hob_md_renderer* r, const hob_md_frame* f, int32_t level, const char* t, int32_t n,
              bool streaming_at_end) {
  hob_ctx* ctx = r->ctx;
  const hob_theme* th = hob_get_theme(ctx);
  float theme_size = th->body_size;
  if (!r->compact) {
    const float sizes[5] = {0, th->display_size[1], th->display_size[0], th->title_size,
                            th->large_size};
    // Levels 5 and 6 stay at body size here; in compact mode levels 3 to 6 do.
    if (level <= 4) theme_size = sizes[level];
  } else if (level <= 2) {
    theme_size = level == 1 ? th->title_size : th->large_size;
  }
  // Keeps the theme's ratio between heading and body for a view with its own size: with a theme
  // body of 13 and a heading of 26, a view at 15 gets 30. The test for the display font uses this
  // value before text_scale, so scaling the text does not switch fonts.
  float pt = r->size * theme_size / th->body_size;
  bool large = pt >= 26.0f;
  hob_md_text_style st{};
  st.regular_role = st.bold_role = large ? HOB_FONT_DISPLAY : HOB_FONT_MEDIUM;
  st.code_role = HOB_FONT_MONO;
  st.size = pt * th->text_scale;
  st.code_size = st.size * 12.0f / 13.0f;
  st.line_height = st.size * (large ? 1.2f : 1.35f);
  st.code_padding = 4.0f * st.size / 13.0f;
  hob_md_runs runs = hob_markdown_inline(ctx, t, n, streaming_at_end);
  return hob_md_layout_runs(r, &runs, &st, level == 6 ? r->secondary : f->color, 3, f->width);
}

float Paragraph(hob_md_renderer* r, const hob_md_frame* f, const hob_md_line* lines,
                int32_t count) {
  const char* t;
  int32_t n;
  // A single line is trimmed in place, so its runs point straight into the source; several lines
  // need a joined buffer. A line of blanks ends with n == 0, for which hob_markdown_inline returns
  // no runs. count must be at least 1, since the last line is read below.
  if (count == 1) {
    t = lines[0].text;
    n = lines[0].length;
    while (n > 0 && (*t == ' ' || *t == '\t')) t++, n--;
    while (n > 0 && (t[n - 1] == ' ' || t[n - 1] == '\t')) n--;
  } else {
    t = hob_md_join_lines(r, lines, count, &n);
  }
  hob_md_text_style st = md_paragraph_style(r);
  bool at_end = r->streaming && ReachesEnd(r, lines[count - 1]);
  hob_md_runs runs = hob_markdown_inline(r->ctx, t, n, at_end);
  return hob_md_layout_runs(r, &runs, &st, f->color, 3, f->width);
}

float CodeBlock(hob_md_renderer* r, const char* text, int32_t n, const char* lang) {
  hob_ctx* ctx = r->ctx;
  // The extra byte is for the terminator. Nothing here writes it, so md_alloc has to return zeroed
  // memory: hob_code_block_body finds the length with strlen.
  auto* copy = static_cast<char*>(md_alloc(ctx, static_cast<size_t>(n) + 1));
  if (n > 0) std::memcpy(copy, text, static_cast<size_t>(n));
  hob_code_block_opts o{};
  o.language = lang;
  // Passed without text_scale, which hob_code_block_body applies itself; md_code_width below takes
  // the final size, so there it is multiplied in.
  o.size = r->size;
  int32_t first = hob_node_count(ctx);
  // Ids follow the order of the code blocks, so a block keeps its id between frames as long as the
  // number of code blocks before it does not change.
  hob_code_block_body(ctx, hob_fmt(ctx, "code%d", r->code_counter++), copy, &o);
  hob_node* node = hob_node_at(ctx, first);
  if (node && node->text_dir == HOB_TEXT_DIR_INHERIT) node->text_dir = HOB_TEXT_DIR_LTR;
  return r->fit ? md_code_width(ctx, copy, n, r->size * hob_get_theme(ctx)->text_scale) + 42.0f
                : 0.0f;
}

// Joins lines with line feeds, each losing up to `strip` columns of leading blanks.
char* JoinStripped(hob_ctx* ctx, const hob_md_line* lines, int32_t count, int32_t strip,
                   int32_t* out_n) {
  // Room for each line with a line feed, plus one byte, so the buffer is not empty when count is
  // 0, as for a fence with nothing inside.
  size_t cap = 1;
  for (int32_t i = 0; i < count; i++) cap += static_cast<size_t>(lines[i].length) + 1;
  auto* out = static_cast<char*>(md_alloc(ctx, cap));
  int32_t n = 0;
  for (int32_t i = 0; i < count; i++) {
    const hob_md_line& l = lines[i];
    int32_t col = 0, b = 0;
    while (b < l.length && col < strip && (l.text[b] == ' ' || l.text[b] == '\t')) {
      // A tab moves to the next multiple of four columns: from column 1 it goes to 4, not to 5.
      col = l.text[b] == '\t' ? (col / 4 + 1) * 4 : col + 1;
      b++;
    }
    std::memcpy(out + n, l.text + b, static_cast<size_t>(l.length - b));
    n += l.length - b;
    if (i + 1 < count) out[n++] = '\n';
  }
  *out_n = n;
  return out;
}

int32_t IndentedCode(hob_md_renderer* r, const hob_md_line* lines, int32_t count, int32_t i,
                     float* w) {
  // end runs over blank lines while last stays just past the last line with content, so blank
  // lines inside the code are kept and trailing ones are left to the caller. For code, blank,
  // blank, code, blank, text starting at 0 the result is 4.
  int32_t end = i + 1, last = i + 1;
  for (; end < count && (md_blank(lines[end]) || md_indent(lines[end], nullptr) >= 4); end++)
    if (!md_blank(lines[end])) last = end + 1;
  int32_t n = 0;
  char* text = JoinStripped(r->ctx, lines + i, last - i, 4, &n);
  *w = CodeBlock(r, text, n, "text");
  return last;
}

int32_t FencedCode(hob_md_renderer* r, const hob_md_line* lines, int32_t count, int32_t i,
                   const md_fence& f, float* w) {
  int32_t indent = md_indent(lines[i], nullptr);
  int32_t close = i + 1;
  for (; close < count; close++) {
    const hob_md_line& l = lines[close];
    int32_t b = 0;
    if (md_indent(l, &b) >= 4) continue;
    int32_t run = 0;
    while (b + run < l.length && l.text[b + run] == f.ch) run++;
    // A closing fence needs at least the opening length and nothing but blanks after it: three
    // backquotes are closed by four, but not by three followed by a word.
    if (run < f.length) continue;
    hob_md_line rest{l.text + b + run, l.length - b - run, 0};
    if (md_blank(rest)) break;
  }
  int32_t n = 0;
  // Content loses as much indentation as the opening fence had. Without a closing fence close
  // equals count, and the rest of the lines become code.
  char* text = JoinStripped(r->ctx, lines + i + 1, close - i - 1, indent, &n);
  char* lang = nullptr;
  // The language is lowercased because the JSON test in hob_code_block_body is case-sensitive. An
  // empty info string, or one above 23 bytes, falls back to "text".
  if (f.info_length >= 1 && f.info_length <= 23) {
    lang = static_cast<char*>(md_alloc(r->ctx, static_cast<size_t>(f.info_length) + 1));
    for (int32_t c = 0; c < f.info_length; c++) {
      char ch = f.info[c];
      lang[c] = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
    }
  }
  *w = CodeBlock(r, text, n, lang ? lang : "text");
  return close < count ? close + 1 : count;
}

int32_t Quote(hob_md_renderer* r, const hob_md_line* lines, int32_t count, int32_t i,
              const hob_md_frame* f, float* w) {
  hob_ctx* ctx = r->ctx;
  // Two passes: the extent first, so the arena holds only the quote's own lines.
  hob_md_line* inner = nullptr;
  int32_t m = 0, j = i;
  for (int pass = 0; pass < 2; pass++) {
    if (pass == 1)
      inner = static_cast<hob_md_line*>(
          md_alloc(ctx, sizeof(hob_md_line) * static_cast<size_t>(m + 1)));
    m = 0;
    bool prev_content = false;
    for (j = i; j < count; j++) {
      const hob_md_line& l = lines[j];
      int32_t b = 0;
      hob_md_line content;
      if (md_indent(l, &b) < 4 && b < l.length && l.text[b] == '>') {
        b++;
        if (b < l.length && (l.text[b] == ' ' || l.text[b] == '\t')) b++;
        // The offset moves with the text, so ReachesEnd and other users of source positions stay
        // right inside the quote.
        content = {l.text + b, l.length - b, l.offset + b};
        prev_content = !md_blank(content);
      } else if (prev_content && !md_blank(l) && !hob_md_starts_block(l)) {
        // A line without '>' continues the quote if the last marked line had content and this one
        // starts no block. prev_content is left as it is, so several such lines may follow: "> a",
        // "b", "c" is one quote, while ">" followed by "b" ends it.
        content = l;
      } else {
        break;
      }
      if (inner) inner[m] = content;
      m++;
    }
  }
  int32_t node = hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1.0f}, {HOB_SIZE_FIT, 0.0f});
  hob_node* n = hob_node_at(ctx, node);
  n->pad_left = 14.0f * r->k;
  // The painter reads the colour after this function has returned, so it lives in md_alloc memory
  // and not on the stack.
  auto* color = static_cast<uint32_t*>(md_alloc(ctx, sizeof(uint32_t)));
  *color = r->quote_bar;
  n->render_fn = hob_md_paint_quote_bar;
  n->render_data = color;
  hob_push_parent(ctx, node);
  // The inset is taken from the wrap width here and added back to the reported width below, so a
  // view sized to its content leaves room for the bar.
  hob_md_frame sub{f->width - 14.0f * r->k, f->depth + 1, 0, r->secondary};
  *w = 14.0f * r->k + hob_markdown_render(r, inner, m, &sub);
  hob_close(ctx);
  return j;
}

bool SetextUnderline(const hob_md_line& l, char* ch) {
  int32_t b = 0;
  if (md_indent(l, &b) >= 4 || b >= l.length) return false;
  char c = l.text[b];
  if (c != '=' && c != '-') return false;
  int32_t e = l.length;
  while (e > b && (l.text[e - 1] == ' ' || l.text[e - 1] == '\t')) e--;
  // One character is enough, but it must be unbroken: "-" and "---" match, "- -" does not. ch is
  // written on success alone.
  for (int32_t q = b; q < e; q++)
    if (l.text[q] != c) return false;
  *ch = c;
  return true;
}

// Paragraph or setext heading from line i; returns the next line and sets the block kind.
int32_t ParagraphBlock(hob_md_renderer* r, const hob_md_line* lines, int32_t count, int32_t i,
                       const hob_md_frame* f, int32_t* prev, bool first, float* w) {
  // Starts after line i, so the first line is taken as text whatever it looks like.
  int32_t j = i + 1;
  char under = 0;
  uint8_t align[HOB_MD_MAX_COLUMNS];
  for (; j < count; j++) {
    if (md_blank(lines[j])) break;
    // Must come before hob_md_starts_block: "---" directly below text makes a heading, not a rule.
    if (SetextUnderline(lines[j], &under)) break;
    under = 0;
    if (hob_md_starts_block(lines[j]) || hob_md_table_start(r, lines, count, j, align)) break;
  }
  // While streaming, an underline at the very end is not decided yet, since "-" may grow into a
  // list item. The lines above are then drawn as a paragraph, and the return at the bottom steps
  // over the underline so that it is not shown.
  if (under && !(r->streaming && ReachesEnd(r, lines[j]))) {
    float gap = r->compact ? (*prev == kRule ? 10 : 12) : (*prev == kRule ? 16 : 24);
    if (!first) Gap(r, *prev, gap);
    const char* t;
    int32_t n;
    if (j - i == 1) {
      t = lines[i].text;
      n = lines[i].length;
      while (n > 0 && (*t == ' ' || *t == '\t')) t++, n--;
      while (n > 0 && (t[n - 1] == ' ' || t[n - 1] == '\t')) n--;
    } else {
      t = hob_md_join_lines(r, lines + i, j - i, &n);
    }
    *w = Heading(r, f, under == '=' ? 1 : 2, t, n, false);
    *prev = kHeading;
    return j + 1;
  }
  if (!first) Gap(r, *prev, StandardGap(r, f, *prev));
  *w = Paragraph(r, f, lines + i, j - i);
  *prev = kPara;
  return under ? j + 1 : j;
}

}  // namespace

hob_md_text_style md_paragraph_style(const hob_md_renderer* r) {
  hob_md_text_style st{};
  st.regular_role = HOB_FONT_REGULAR;
  st.bold_role = HOB_FONT_MEDIUM;
  st.code_role = HOB_FONT_MONO;
  st.size = r->size * hob_get_theme(r->ctx)->text_scale;
  st.code_size = st.size * 12.0f / 13.0f;
  st.line_height = st.size * (r->compact ? 1.5f : 1.6f);
  st.code_padding = 4.0f * st.size / 13.0f;
  return st;
}

void hob_md_spacer(hob_ctx* ctx, float height) {
  hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1.0f}, {HOB_SIZE_FIXED, height});
}

float hob_markdown_render(hob_md_renderer* r, const hob_md_line* lines, int32_t count,
                          const hob_md_frame* f) {
  float widest = 0.0f;
  // At this depth the remaining non-blank lines become one paragraph, with their markers left as
  // text, and nothing recurses further.
  if (f->depth >= kFlattenDepth) {
    auto* kept = static_cast<hob_md_line*>(
        md_alloc(r->ctx, sizeof(hob_md_line) * static_cast<size_t>(count + 1)));
    int32_t m = 0;
    for (int32_t i = 0; i < count; i++)
      if (!md_blank(lines[i])) kept[m++] = lines[i];
    return m > 0 ? Paragraph(r, f, kept, m) : 0.0f;
  }
  int32_t prev = kNone;
  bool first = true;
  // Each branch has to move i forward by at least one line, or the loop does not end.
  for (int32_t i = 0; i < count;) {
    const hob_md_line& l = lines[i];
    if (md_blank(l)) {
      i++;
      continue;
    }
    int32_t b = 0;
    int32_t indent = md_indent(l, &b);
    float w = 0.0f;
    md_fence fence;
    md_atx atx;
    md_marker marker;
    uint8_t align[HOB_MD_MAX_COLUMNS];
    int32_t columns = 0;
    // Tested first, so the branches below can rely on an indent under four columns.
    if (indent >= 4) {
      if (!first) Gap(r, prev, StandardGap(r, f, prev));
      i = IndentedCode(r, lines, count, i, &w);
      prev = kCode;
    } else if (hob_md_fence_open(l, &fence)) {
      if (!first) Gap(r, prev, StandardGap(r, f, prev));
      i = FencedCode(r, lines, count, i, fence, &w);
      prev = kCode;
    } else if (hob_md_atx_heading(l, &atx)) {
      float gap = r->compact ? (prev == kRule ? 10 : 12)
                             : (prev == kRule    ? 16
                                : atx.level <= 2 ? 24
                                                 : 18);
      if (!first) Gap(r, prev, gap);
      w = Heading(r, f, atx.level, atx.text, atx.length, r->streaming && ReachesEnd(r, l));
      prev = kHeading;
      i++;
    } else if (md_thematic_break(l)) {
      if (!first) Gap(r, prev, r->compact ? 10 : 16);
      int32_t rule = hob_node_new_sized(r->ctx, {HOB_SIZE_GROW, 1.0f}, {HOB_SIZE_FIXED, 1.0f});
      hob_node_at(r->ctx, rule)->background = r->rule;
      prev = kRule;
      i++;
    } else if (l.text[b] == '>') {
      if (!first) Gap(r, prev, StandardGap(r, f, prev));
      i = Quote(r, lines, count, i, f, &w);
      prev = kQuote;
    } else if (hob_md_list_marker(l.text + b, l.length - b, &marker)) {
      if (!first) Gap(r, prev, StandardGap(r, f, prev));
      w = md_list(r, lines, count, &i, f, marker);
      prev = kList;
    } else if ((columns = hob_md_table_start(r, lines, count, i, align)) > 0) {
      if (!first) Gap(r, prev, StandardGap(r, f, prev));
      i = hob_md_table(r, lines, count, i, columns, align, f, &w);
      prev = kTable;
    } else {
      // Sets prev itself, since only it knows whether the lines became a paragraph or a heading.
      i = ParagraphBlock(r, lines, count, i, f, &prev, first, &w);
    }
    first = false;
    widest = std::fmax(widest, w);
  }
  return widest;
}
