// The editor's render callback, layer by layer: scroll region, statement band, current line,
// line numbers, then per line marks, selection, find matches, bracket boxes and highlighted
// text, and last the placeholder, the caret and the fading scrollbar thumbs.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "hob/core/hob_text.h"
#include "hob/editor/editor_internal.h"

namespace hob_editor_impl {
namespace {

// Turns the record that PaintSetup builds for the frame into draw calls inside the text area's
// node. hob_editor_paint packs the record, the node's rectangle and the origins derived from them
// into a Pen, which the layer functions only read. Later draws cover earlier ones, so the call
// order is the stacking order. Lines hands the block comment state returned by LineText for one
// line to the next, so lines have to be painted from top to bottom. Offsets in the record are
// bytes of the whole text; positions across a line are cells counted from its start.
constexpr int32_t kLineTokens = 256;
// Caps the token buffer when the column range is huge, as it is when no character width is known.
constexpr int32_t kMaxLineTokens = 1 << 16;

// Built once per hob_editor_paint call. d may point at that function's local copy of the record,
// so a Pen must not outlive the call.
struct Pen {
  hob_ctx* ctx;
  const hob_editor_paint_data* d;
  hob_rect view;
  float gutter_x;  // the gutter's right edge
  float text_x;    // x of column 0
  float font_h;    // the font's height at the editor's size
  int32_t tokens;  // room for a line's visible tokens
};

float LineTop(const Pen& p, int32_t line) {
  return static_cast<float>(p.view.y + 6.0 + static_cast<double>(line) * p.d->line_height -
                            p.d->scroll_y);
}
float ColumnX(const Pen& p, float column) { return p.text_x + column * p.d->char_width; }
// Text centred in the line: the line box handed to the text drawer is the editor's line.
void DrawText(const Pen& p, float x, float line_top, uint32_t color, const char* text, int32_t len,
              int32_t tabular) {
  hob_text_draw_desc t = {};
  t.role = HOB_FONT_MONO;
  t.size = p.d->font_size;
  t.x = x;
  t.y = line_top;
  t.color = color;
  t.text = text;
  t.len = len;
  t.tabular = tabular;
  // A fixed direction keeps column 0 at the left whatever script the text is in, as ColumnX
  // assumes.
  t.direction = HOB_TEXT_DIR_LTR;
  // Passed as a multiple of the font size: an 18 px line at size 12 becomes 1.5.
  t.line_height = p.d->line_height / p.d->font_size;
  hob_text_draw_ex(p.ctx, &t);
}

// Folds ASCII letters only. Bytes of multi-byte characters pass unchanged, so the search marks
// ignore case for A to Z and compare the rest exactly.
uint8_t Fold(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }

// The character after the one at line[*i] (the line ends at end), from cell col.
float Step(const Pen& p, const char* line, int32_t end, int32_t* i, float col) {
  return hob_editor_cells_step(p.ctx, p.d->font_size, p.d->char_width, p.d->tab_width, line, end, i,
                               col);
}

// Cell of byte offset within a visible line (offsets from the line's start).
float Column(const Pen& p, const char* line, int32_t upto) {
  // Walks from the line's start because a tab's width depends on the cell it begins in; the cost
  // grows with upto.
  float col = 0.0f;
  for (int32_t i = 0; i < upto;) col = Step(p, line, upto, &i, col);
  return col;
}

void RegisterScrollRegion(const Pen& p, hob_node* node) {
  hob_ctx* ctx = p.ctx;
  const hob_editor_paint_data* d = p.d;
  hob_hit_region_add(ctx, d->scroll_id, p.view, HOB_HIT_SCROLL_BOX);
  auto* s = static_cast<hob_scroll_state*>(hob_state(ctx, d->scroll_id, sizeof(hob_scroll_state)));
  if (s) {
    s->view_w = p.view.w;
    s->view_h = p.view.h;
    s->content_w = p.view.w + d->max_scroll_x;
    // Not the text's real height: any vertical overflow gives the same range of 1000000. The
    // editor's own limit is max_scroll_y.
    s->content_h = d->max_scroll_y > 0 ? p.view.h + 1000000.0f : p.view.h;
    // Position and target are set together, so the shared scroll state has no distance left to
    // ease over and follows the editor's offset.
    s->x = s->target_x = d->scroll_x;
    s->y = s->target_y = static_cast<float>(d->scroll_y);
  }
  // The record was built for an area of laid_out_height. If layout has since made the node taller,
  // lines at the bottom may be absent from it, so another frame is requested. An unknown view is
  // recorded as height 0, which triggers this on the first paint.
  if (node->h > d->laid_out_height + 0.5f) hob_request_redraw(ctx);
}

void Band(const Pen& p) {
  const hob_editor_paint_data* d = p.d;
  if (d->band_first < 0) return;
  int32_t from = d->band_first > d->first_line ? d->band_first : d->first_line;
  int32_t to = d->band_last < d->first_line + d->line_span - 1 ? d->band_last
                                                               : d->first_line + d->line_span - 1;
  for (int32_t l = from; l <= to; l++) {
    float top = LineTop(p, l);
    float right = p.view.x + p.view.w;
    hob_draw_rect(p.ctx, {p.gutter_x, top, right - p.gutter_x, d->line_height}, nullptr,
                  d->colors[HOB_EDITOR_COL_BAND_FILL]);
    hob_draw_rect(p.ctx, {p.gutter_x + 1.0f, top, 2.0f, d->line_height}, nullptr,
                  d->colors[HOB_EDITOR_COL_BAND_BAR]);
  }
}

void CurrentLine(const Pen& p) {
  const hob_editor_paint_data* d = p.d;
  // A selection replaces the current-line tint, so the two never overlap. The caret's line may be
  // out of view; the clip then hides the rectangle.
  if (!d->focused || d->caret != d->anchor) return;
  hob_draw_rect(p.ctx, {p.view.x, LineTop(p, d->caret_line), p.view.w, d->line_height}, nullptr,
                d->colors[HOB_EDITOR_COL_CURRENT_LINE]);
}

void LineNumbers(const Pen& p) {
  const hob_editor_paint_data* d = p.d;
  if (!d->line_numbers) return;
  for (int32_t i = 0; i < d->line_span; i++) {
    int32_t line = d->first_line + i;
    char digits[16];
    int n = std::snprintf(digits, sizeof digits, "%d", line + 1);
    float w = hob_text_measure(p.ctx, HOB_FONT_MONO, d->font_size, digits, n).w;
    uint32_t color = d->focused && line == d->caret_line
                         ? d->colors[HOB_EDITOR_COL_LINE_NUMBER_CARET]
                         : d->colors[HOB_EDITOR_COL_LINE_NUMBER];
    // Right-aligned by measured width, ending 10 px before the gutter's edge, so 9 and 10 share
    // their last digit's column.
    DrawText(p, p.gutter_x - 10.0f - w, LineTop(p, line), color, digits, n, 1);
  }
  // The rule marks where scrolled text disappears under the gutter; at rest there is nothing to
  // separate.
  if (d->scroll_x > 0.5f) {
    hob_draw_rect(p.ctx, {p.gutter_x, p.view.y, 1.0f, p.view.h}, nullptr,
                  d->colors[HOB_EDITOR_COL_SEPARATOR]);
  }
}

struct Line {
  int32_t index;  // 0-based line of the text
  int32_t start;  // absolute offset
  // Without the line break, so start + length is the offset of the break, or the text's end on the
  // last line.
  int32_t length;
  const char* text;
  float top;
};

void LineMarks(const Pen& p, const Line& l) {
  const hob_editor_paint_data* d = p.d;
  float radii[4] = {2, 2, 2, 2};
  for (int32_t i = 0; i < d->mark_count; i++) {
    const hob_editor_mark& m = d->marks[i];
    int32_t s = m.start - l.start, t = m.end - l.start;
    // Touching is enough: a mark that is empty or ends exactly at the line's start passes and
    // becomes a sliver below.
    if (t < 0 || s > l.length) continue;
    s = s < 0 ? 0 : s;
    t = t > l.length ? l.length : t;
    float x0 = ColumnX(p, Column(p, l.text, s)), x1 = ColumnX(p, Column(p, l.text, t));
    // Keeps an empty or very narrow mark visible. With both edges at 50 it is drawn from 49 to 51.
    if (x1 - x0 < 2.0f) {
      x0 -= 1.0f;
      x1 = x0 + 2.0f;
    }
    hob_draw_rect(p.ctx, {x0, l.top + 1.0f, x1 - x0, d->line_height - 2.0f}, radii,
                  d->colors[HOB_EDITOR_COL_MARK0 + m.color]);
  }
}

void LineSelection(const Pen& p, const Line& l) {
  const hob_editor_paint_data* d = p.d;
  int32_t lo = d->caret < d->anchor ? d->caret : d->anchor;
  int32_t hi = d->caret < d->anchor ? d->anchor : d->caret;
  if (lo == hi || hi < l.start || lo > l.start + l.length) return;
  int32_t s = lo - l.start < 0 ? 0 : lo - l.start;
  int32_t t = hi - l.start > l.length ? l.length : hi - l.start;
  float x0 = ColumnX(p, Column(p, l.text, s)), x1 = ColumnX(p, Column(p, l.text, t));
  // With a line starting at 10 and 5 bytes long, the break is at 15. A selection from 12 to 16
  // covers it, so the box runs past the last character by 0.6 of a cell. On the next line the same
  // selection is empty and returns below.
  if (hi > l.start + l.length) x1 += 0.6f * d->char_width;  // the line break is selected
  if (x1 <= x0) return;
  float radii[4] = {2, 2, 2, 2};
  hob_draw_rect(p.ctx, {x0, l.top, x1 - x0, d->line_height}, radii,
                d->colors[HOB_EDITOR_COL_SELECTION]);
}

void LineMatches(const Pen& p, const Line& l) {
  const hob_editor_paint_data* d = p.d;
  int32_t n = d->query_length;
  if (n <= 0 || n > l.length) return;
  float radii[4] = {3, 3, 3, 3};
  // Advances by one byte even after a hit, so overlapping matches each get a box: "aa" is found
  // twice in "aaa". A match cannot span lines, since the text compared ends at l.length.
  for (int32_t i = 0; i + n <= l.length; i++) {
    int32_t k = 0;
    while (k < n &&
           Fold(static_cast<uint8_t>(l.text[i + k])) == Fold(static_cast<uint8_t>(d->query[k])))
      k++;
    if (k < n) continue;
    float x0 = ColumnX(p, Column(p, l.text, i)) - 1.0f;
    float x1 = ColumnX(p, Column(p, l.text, i + n)) + 1.0f;
    hob_draw_rect_hairline(p.ctx, {x0, l.top + 1.0f, x1 - x0, d->line_height - 2.0f}, radii,
                           d->colors[HOB_EDITOR_COL_FIND_FILL],
                           d->colors[HOB_EDITOR_COL_FIND_OUTLINE]);
  }
}

void LineBrackets(const Pen& p, const Line& l) {
  const hob_editor_paint_data* d = p.d;
  float radii[4] = {3, 3, 3, 3};
  for (int32_t i = 0; i < 2; i++) {
    // Both entries are -1 when there is no pair, which matches no line. For a pair on one line
    // both boxes are drawn here.
    if (d->bracket_line[i] != l.index) continue;
    float x = ColumnX(p, d->bracket_column[i]) - 0.5f;
    hob_draw_rect_hairline(p.ctx, {x, l.top + 2.0f, d->char_width + 1.0f, d->line_height - 4.0f},
                           radii, d->colors[HOB_EDITOR_COL_BRACKET_FILL],
                           d->colors[HOB_EDITOR_COL_BRACKET_OUTLINE]);
  }
}

// Draws the visible cells of one token run; returns the cell after it.
float DrawRun(const Pen& p, const Line& l, const hob_token& tok, float col) {
  const hob_editor_paint_data* d = p.d;
  int32_t i = tok.start, end = tok.start + tok.length;
  int32_t run = -1;
  float run_col = 0.0f;
  // A kind outside the known range falls back to colour 0 instead of reading past the token
  // colours.
  uint32_t color = d->colors[tok.kind < HOB_TOK_KIND_COUNT ? tok.kind : 0];
  // Draws the pending stretch from run up to upto, if there is one, and resets run to -1, which
  // means that none is open.
  auto flush = [&](int32_t upto) {
    if (run >= 0 && upto > run) {
      DrawText(p, ColumnX(p, run_col), l.top, color, l.text + run, upto - run, 0);
    }
    run = -1;
  };
  while (i < end) {
    auto c = static_cast<uint8_t>(l.text[i]);
    bool blank = c == ' ' || c == '\t';
    float next_col = col;
    int32_t next = i;
    next_col = Step(p, l.text, end, &next, col);
    bool visible = next_col >= static_cast<float>(d->first_column) &&
                   col <= static_cast<float>(d->last_column);
    // Blanks and off-screen cells end the stretch. For "ab cd" this draws "ab" at cell 0 and "cd"
    // at cell 3, so each word is placed on the cell grid anew and tabs are never sent to the text
    // drawer.
    if (blank || !visible) {
      flush(i);
    } else if (run < 0) {
      run = i;
      run_col = col;
    }
    col = next_col;
    i = next;
  }
  flush(end);
  return col;
}

// Highlights and draws one line; returns the comment state for the next line.
uint8_t LineText(const Pen& p, const Line& l, uint8_t state, hob_token* tokens) {
  const hob_editor_paint_data* d = p.d;
  // Only the part up to the last visible column is tokenised, and only the tokens from the
  // first visible column on are kept: a long line scrolled far right has many before them.
  int32_t scan = 0, from = 0;
  float col = 0.0f;
  while (scan < l.length && col <= static_cast<float>(d->last_column)) {
    // Ends up at the last character that starts before first_column. With one-cell characters and
    // columns 10 to 20, from is 9 and scan stops at 21.
    if (col < static_cast<float>(d->first_column)) from = scan;
    col = Step(p, l.text, l.length, &scan, col);
  }
  // Kept because the highlighter advances state only over the scanned part, while the carry below
  // has to start from the line's beginning.
  uint8_t start_state = state;
  int32_t count;
  if (d->lang.plain) {
    count = scan > from ? 1 : 0;
    tokens[0] = hob_token{from, scan - from, HOB_TOK_PLAIN};
  } else {
    count = hob_highlight_from(&d->lang, d->json, l.text, scan, from, &state, tokens, p.tokens);
  }
  col = 0.0f;
  for (int32_t t = 0; t < count; ++t) {
    // The first kept token may start far into the line, so its cell is measured once; later tokens
    // continue from the cell DrawRun returned.
    if (tokens[t].start > 0 && t == 0) col = Column(p, l.text, tokens[t].start);
    col = DrawRun(p, l, tokens[t], col);
  }
  // The line was cut at the last visible column. A comment opened or closed beyond it still
  // affects the next line, so the state is worked out again over the whole line.
  if (scan < l.length && d->lang.block_comments) {
    state = hob_comment_carry(&d->lang, l.text, 0, l.length, start_state);
  }
  return state;
}

void Lines(const Pen& p) {
  const hob_editor_paint_data* d = p.d;
  // Narrower than the view's clip: horizontally scrolled text stops at the gutter and cannot cover
  // the line numbers.
  hob_push_clip(p.ctx, {p.gutter_x, p.view.y, p.view.x + p.view.w - p.gutter_x, p.view.h});
  // One buffer serves all lines, since each line's tokens are drawn before the next line is
  // highlighted.
  auto* tokens = static_cast<hob_token*>(
      hob_arena_alloc(p.ctx, sizeof(hob_token) * static_cast<size_t>(p.tokens)));
  uint8_t state = d->comment_state;
  for (int32_t i = 0; i < d->line_span; i++) {
    Line l;
    l.index = d->first_line + i;
    l.start = d->line_starts[i];
    // Reads one entry past the line's own, which is why line_starts holds line_span + 1 entries.
    // Subtracting 1 drops the line break.
    l.length = d->line_starts[i + 1] - 1 - l.start;
    // The copied text begins at first_byte: with first_byte 100, a line starting at 130 is at
    // offset 30 of the copy.
    l.text = d->text + (l.start - d->first_byte);
    l.top = LineTop(p, l.index);
    LineMarks(p, l);
    LineSelection(p, l);
    LineMatches(p, l);
    LineBrackets(p, l);
    state = LineText(p, l, state, tokens);
  }
  if (d->empty && d->placeholder) {
    DrawText(p, ColumnX(p, 0), LineTop(p, 0), d->colors[HOB_EDITOR_COL_PLACEHOLDER], d->placeholder,
             static_cast<int32_t>(std::strlen(d->placeholder)), 0);
  }
  hob_pop_clip(p.ctx);
}

// An input method's composition at the caret, over the text it covers, underlined; not part of
// the text. Returns the advance up to the composition's own cursor.
float Preedit(const Pen& p) {
  const hob_editor_paint_data* d = p.d;
  if (!d->preedit || d->caret_line < d->first_line ||
      d->caret_line >= d->first_line + d->line_span) {
    return 0.0f;
  }
  float x = ColumnX(p, d->caret_column), top = LineTop(p, d->caret_line);
  float w = hob_text_measure(p.ctx, HOB_FONT_MONO, d->font_size, d->preedit, d->preedit_length).w;
  // Painted in the background colour first, so the characters underneath do not show through the
  // composition.
  hob_draw_rect(p.ctx, {x, top, w, d->line_height}, nullptr, d->colors[HOB_EDITOR_COL_BACKGROUND]);
  DrawText(p, x, top, d->colors[HOB_TOK_PLAIN], d->preedit, d->preedit_length, 0);
  float base = top + (d->line_height + p.font_h) / 2.0f;
  hob_draw_rect(p.ctx, {x, std::round(base), w, 1.0f}, nullptr, d->colors[HOB_TOK_PLAIN]);
  // Measures only the bytes before the composition's cursor; Caret adds this width to its x.
  return hob_text_measure(p.ctx, HOB_FONT_MONO, d->font_size, d->preedit, d->preedit_cursor).w;
}

void Caret(const Pen& p, float shift) {
  const hob_editor_paint_data* d = p.d;
  if (!d->caret_shown) return;
  if (d->caret_line < d->first_line || d->caret_line >= d->first_line + d->line_span) return;
  double t = d->caret_age;
  // Solid for the first half second, then a 1.06 s cycle. The threshold amounts to sin > -0.3, so
  // the caret shows for about 60% of a cycle and first goes dark from about 0.58 s to 1.01 s.
  // Resetting the caret's age therefore makes it visible at once.
  bool on = t < 0.5 || std::sin(2.0 * 3.14159265358979 * t / 1.06) * 0.5 + 0.5 > 0.35;
  if (!on) return;
  float scale = p.ctx->total_scale > 0 ? p.ctx->total_scale : 1.0f;
  // Snapped to device pixels: at scale 1.5, x 10.4 becomes 15.6, rounds to 16 and returns as
  // 10.67. Without this the thin bar would blur differently at each column.
  float x = std::round((ColumnX(p, d->caret_column) + shift) * scale) / scale;
  float radii[4] = {0.75f, 0.75f, 0.75f, 0.75f};
  float top = LineTop(p, d->caret_line) + (d->line_height - p.font_h) / 2.0f;
  hob_draw_rect(p.ctx, {x, top, 1.5f, p.font_h}, radii, d->colors[HOB_EDITOR_COL_CARET]);
}

void Scrollbars(const Pen& p) {
  const hob_editor_paint_data* d = p.d;
  if (d->bar_visibility <= 0.001f) return;
  const hob_rect& v = p.view;
  uint32_t base = d->colors[HOB_EDITOR_COL_SCROLLBAR];
  if (d->max_scroll_y > 0) {
    bool wide = d->wide_bar == 1;
    float thick = wide ? 8.0f : 6.0f, r = wide ? 4.0f : 3.0f;
    Thumb t = ThumbOf(v.h, v.y + 3.0f, v.h - 6.0f, d->max_scroll_y, d->scroll_y);
    float radii[4] = {r, r, r, r};
    hob_draw_rect(p.ctx, {v.x + v.w - 3.0f - thick, t.start + t.offset, thick, t.length}, radii,
                  hob_color_alpha(base, d->bar_visibility * (wide ? 0.38f : 0.26f)));
  }
  if (d->max_scroll_x > 0) {
    bool wide = d->wide_bar == 2;
    float thick = wide ? 8.0f : 6.0f, r = wide ? 4.0f : 3.0f;
    float span = v.w - d->gutter;
    // Leaves 3 px at both ends and gives up the corner when there is a vertical bar, so the thumbs
    // cannot meet.
    float track = span - 6.0f - (d->max_scroll_y > 0 ? kBarSize : 0.0f);
    Thumb t = ThumbOf(span, v.x + d->gutter + 3.0f, track, d->max_scroll_x, d->scroll_x);
    float radii[4] = {r, r, r, r};
    hob_draw_rect(p.ctx, {t.start + t.offset, v.y + v.h - 3.0f - thick, t.length, thick}, radii,
                  hob_color_alpha(base, d->bar_visibility * (wide ? 0.38f : 0.26f)));
  }
}

}  // namespace
}  // namespace hob_editor_impl

void hob_editor_paint(hob_ctx* ctx, hob_node* node, void* data) {
  using namespace hob_editor_impl;
  const auto* d = static_cast<const hob_editor_paint_data*>(data);
  if (!d) return;
  // The visible columns were worked out from the text area's previous rectangle. When the area
  // has grown since (a panel's first layout, a resize), widen them to its size now, so that no
  // line is cut short in a frame that nothing redraws; the clip still bounds what is drawn.
  hob_editor_paint_data widened;
  if (d->char_width > 0) {
    const auto columns = static_cast<int32_t>(std::ceil(node->w / d->char_width)) + 2;
    if (d->last_column < d->first_column + columns) {
      // The record is copied, not altered. The copy is declared outside this block because d and
      // the Pen refer to it until the last layer is drawn.
      widened = *d;
      widened.last_column = d->first_column + columns;
      d = &widened;
    }
  }
  Pen p = {};
  p.ctx = ctx;
  p.d = d;
  p.view = {node->x, node->y, node->w, node->h};
  p.gutter_x = node->x + d->gutter;
  p.text_x = node->x + d->gutter + 8.0f - d->scroll_x;
  // A token covers at least one cell: the visible columns bound a line's visible tokens.
  int64_t span = static_cast<int64_t>(d->last_column) - d->first_column + 8;
  p.tokens = span < kLineTokens
                 ? kLineTokens
                 : (span > kMaxLineTokens ? kMaxLineTokens : static_cast<int32_t>(span));
  p.font_h =
      d->font_size * (hob_font_ascent(ctx, HOB_FONT_MONO) + hob_font_descent(ctx, HOB_FONT_MONO));
  // Written as a negated comparison so that NaN, like zero or a negative height, falls back to the
  // font size.
  if (!(p.font_h > 0)) p.font_h = d->font_size;
  RegisterScrollRegion(p, node);
  hob_push_clip(ctx, p.view);
  Band(p);
  CurrentLine(p);
  LineNumbers(p);
  Lines(p);
  // Preedit runs first, as its result is Caret's argument, so the caret lands on top of the
  // composition. Without a visible composition the shift is 0.
  Caret(p, Preedit(p));
  Scrollbars(p);
  hob_pop_clip(ctx);
}
