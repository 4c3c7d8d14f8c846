// The editor's paint record: visible lines copied to the frame arena, the comment state above
// them, the statement band, bracket pair, find query, visible marks, colours and the scrollbar
// fade. Rebuilt every frame and attached to the text area node.
#include <cmath>
#include <cstring>

#include "hob/editor/editor_internal.h"
#include "hob/widgets/widgets_internal.h"

namespace hob_editor_impl {
namespace {

// Gathers what hob_editor_paint needs into one record in the frame arena, so that painting works
// from copies of the visible text and its line starts. PaintSetup creates the node, fills the
// record through the helpers and attaches both callback and record at the end. The order matters:
// VisibleLines sets the range that the comment state and Marks read, and the focus flag has to be
// set before Brackets and Colors. Some helpers also write back: Statement clears the pending
// change range, Brackets stores the pair in the Frame, and ScrollbarFade advances the fade kept in
// the editor's state.
uint32_t Alpha(uint32_t color, float factor) { return hob_color_alpha(color, factor); }

void Colors(const Frame& f, hob_editor_paint_data* d) {
  hob_ctx* ctx = f.ctx;
  const hob_theme& th = ctx->theme;
  bool dark = th.dark != 0;
  auto tok = [&](int32_t t) { return hob_theme_color(ctx, t); };
  uint32_t* c = d->colors;
  c[HOB_TOK_PLAIN] = tok(HOB_COL_TEXT);
  for (int32_t k = 1; k <= 4; k++) c[k] = th.syntax[k];
  c[HOB_TOK_COMMENT] = tok(HOB_COL_TEXT_MUTED);
  c[HOB_TOK_FUNCTION] = th.syntax[5];
  c[HOB_TOK_PREPROCESSOR] = th.syntax[6];
  c[HOB_TOK_PUNCT] = tok(HOB_COL_TEXT_SECONDARY);
  c[HOB_TOK_LITERAL] = th.syntax[7];
  uint32_t accent = th.has_accent ? tok(HOB_COL_ACCENT) : hob_oklch(0.6f, 0.13f, 250.0f);
  c[HOB_EDITOR_COL_LINE_NUMBER] = Alpha(tok(HOB_COL_TEXT_MUTED), 0.7f);
  c[HOB_EDITOR_COL_LINE_NUMBER_CARET] = tok(HOB_COL_TEXT_SECONDARY);
  c[HOB_EDITOR_COL_CURRENT_LINE] = Alpha(tok(HOB_COL_TEXT), dark ? 0.05f : 0.04f);
  uint32_t match = tok(HOB_COL_SEARCH_MATCH);
  // Depends on d->focused. An unfocused editor keeps its selection visible, but in a faint text
  // tint instead of the match colour.
  c[HOB_EDITOR_COL_SELECTION] = d->focused ? Alpha(match, th.has_accent ? 0.26f : 0.28f)
                                           : Alpha(tok(HOB_COL_TEXT), dark ? 0.12f : 0.08f);
  c[HOB_EDITOR_COL_FIND_FILL] = Alpha(match, 0.12f);
  c[HOB_EDITOR_COL_FIND_OUTLINE] = Alpha(match, dark ? 0.55f : 0.45f);
  c[HOB_EDITOR_COL_BRACKET_FILL] = Alpha(tok(HOB_COL_TEXT), dark ? 0.10f : 0.06f);
  c[HOB_EDITOR_COL_BRACKET_OUTLINE] = Alpha(tok(HOB_COL_TEXT_MUTED), 0.55f);
  c[HOB_EDITOR_COL_BAND_FILL] = Alpha(match, dark ? 0.07f : 0.05f);
  c[HOB_EDITOR_COL_BAND_BAR] = Alpha(match, dark ? 0.75f : 0.60f);
  c[HOB_EDITOR_COL_CARET] = th.has_accent ? tok(HOB_COL_ACCENT) : tok(HOB_COL_TEXT);
  c[HOB_EDITOR_COL_PLACEHOLDER] = tok(HOB_COL_TEXT_MUTED);
  c[HOB_EDITOR_COL_SEPARATOR] = tok(HOB_COL_BORDER);
  // Copies the caret's entry, so it has to come after that assignment.
  c[HOB_EDITOR_COL_SCROLLBAR] = c[HOB_EDITOR_COL_CARET];
  c[HOB_EDITOR_COL_BACKGROUND] = BoxBackground(ctx);
  float mark = dark ? 0.34f : 0.26f;
  c[HOB_EDITOR_COL_MARK0] = Alpha(accent, mark);
  // Eight mark colours in a row: 0 the accent, 1 to 6 the chart colours, 7 danger. Marks clamps
  // each mark's colour to 0..7, which keeps the painter's index inside this block.
  for (int32_t i = 1; i <= 6; i++)
    c[HOB_EDITOR_COL_MARK0 + i] = Alpha(tok(HOB_COL_CHART_1 + i - 1), mark);
  c[HOB_EDITOR_COL_MARK0 + 7] = Alpha(tok(HOB_COL_DANGER), mark);
}

void VisibleLines(const Frame& f, hob_editor_paint_data* d) {
  const hob_editor_ctx& e = f.e;
  double scroll = e.state->scroll_y, h = f.m.line_height;
  int32_t first = static_cast<int32_t>(std::floor((scroll - 6.0) / h));
  if (first < 0) first = 0;
  if (first > e.line_count - 1) first = e.line_count - 1;
  int32_t last = static_cast<int32_t>(std::ceil((scroll + f.visible_height + 12.0) / h)) + 1;
  if (last > e.line_count) last = e.line_count;
  // Keeps at least one line in the record, even when the scroll offset lies past the end, so the
  // painter has a valid first line.
  if (last <= first) last = first + 1;
  d->first_line = first;
  d->line_span = last - first;
  d->line_count = e.line_count;
  d->first_byte = hob_editor_line_start(&e, first);
  int32_t end_byte = last < e.line_count ? hob_editor_line_start(&e, last) : e.length;
  char* text =
      static_cast<char*>(hob_arena_alloc(f.ctx, static_cast<size_t>(end_byte - d->first_byte + 1)));
  std::memcpy(text, e.text + d->first_byte, static_cast<size_t>(end_byte - d->first_byte));
  d->text = text;
  auto* starts =
      static_cast<int32_t*>(hob_arena_alloc(f.ctx, sizeof(int32_t) * (d->line_span + 1)));
  // One entry more than there are lines: the painter gets a line's length from the start of the
  // following one.
  for (int32_t i = 0; i <= d->line_span; i++) starts[i] = hob_editor_line_start(&e, first + i);
  d->line_starts = starts;
  float w = f.m.char_width;
  if (w > 0) {
    // One spare column on either side. With 8 px characters, scroll 80 and a 400 px text width,
    // the range is 9 to 62; the 8 px added is the padding before column 0.
    d->first_column = static_cast<int32_t>(std::floor(e.state->scroll_x / w)) - 1;
    d->last_column =
        static_cast<int32_t>(std::ceil((e.state->scroll_x + f.text_width + 8.0f) / w)) + 1;
  } else {
    d->first_column = 0;
    // Without a character width no column can be ruled out, so the range is made practically
    // unbounded.
    d->last_column = INT32_MAX / 2;
  }
}

void Statement(Frame& f, hob_editor_paint_data* d) {
  hob_editor_state* st = f.e.state;
  d->band_first = d->band_last = -1;
  if (!f.o.statement) return;
  int32_t s = -1, t = -1;
  f.o.statement(f.o.statement_user, f.e.text, f.e.length, st->core.caret, st->core.anchor,
                st->changed_start, st->changed_tail, &s, &t);
  // The changed range has now been handed to the callback. Clearing it means each change is
  // reported once; when no callback is set, the early return leaves it in place.
  st->changed_start = -1;
  st->changed_tail = -1;
  if (s < 0 || s >= t || t > f.e.length) return;
  d->band_first = hob_editor_line_of(&f.e, s);
  // t is exclusive, so the last covered byte decides. If a statement ends with a line break at 19
  // and t is 20, line_of(20) would pull the next line into the band.
  d->band_last = hob_editor_line_of(&f.e, t - 1);
}

void Brackets(Frame& f, hob_editor_paint_data* d) {
  d->bracket_line[0] = d->bracket_line[1] = -1;
  int32_t open_at, close_at;
  if (!d->focused || !hob_editor_match_bracket(&f.e, &open_at, &close_at)) return;
  int32_t caret = f.e.state->core.caret;
  // Tells which bracket of the pair the caret touches, preferring the one before it as the matcher
  // does. With the caret at 5 between "(" at 4 and ")" at 5 it is the opener; with the opener at 2
  // and the closer at 5 it is the closer.
  bool at_closer = close_at == caret - 1 || (close_at == caret && open_at != caret - 1);
  f.bracket = at_closer ? close_at : open_at;
  f.partner = at_closer ? open_at : close_at;
  int32_t at[2] = {open_at, close_at};
  for (int32_t i = 0; i < 2; i++) {
    d->bracket_line[i] = hob_editor_line_of(&f.e, at[i]);
    d->bracket_column[i] = hob_editor_x_column(&f.e, at[i]);
  }
}

void Marks(const Frame& f, hob_editor_paint_data* d) {
  const hob_editor_mark* marks = f.o.marks;
  int32_t count = f.o.mark_count;
  if (!marks || count <= 0) return;
  // Starts the search 4096 bytes early so that marks begun above the view and reaching into it are
  // found. The binary search and the early stop of the loop below rely on marks being sorted by
  // start.
  int32_t from = d->first_byte - 4096;
  int32_t lo = 0, hi = count;
  while (lo < hi) {
    int32_t mid = (lo + hi) / 2;
    if (marks[mid].start < from)
      lo = mid + 1;
    else
      hi = mid;
  }
  int32_t last_line = d->first_line + d->line_span;
  int32_t end_byte = d->line_starts[d->line_span] - 1;
  // After the last line there is no line break to stop at, so the text's length is the bound, and
  // a mark placed at the very end is kept.
  if (last_line >= d->line_count) end_byte = f.e.length;
  auto* kept = static_cast<hob_editor_mark*>(
      hob_arena_alloc(f.ctx, sizeof(hob_editor_mark) * static_cast<size_t>(count - lo)));
  int32_t n = 0;
  for (int32_t i = lo; i < count && marks[i].start <= end_byte; i++) {
    if (marks[i].end < d->first_byte) continue;
    kept[n] = marks[i];
    kept[n].color = kept[n].color < 0 ? 0 : (kept[n].color > 7 ? 7 : kept[n].color);
    n++;
  }
  d->marks = kept;
  d->mark_count = n;
}

// Fades the scrollbars in while they are in use and out about 0.9 s after the last scroll.
void ScrollbarFade(Frame& f, hob_editor_paint_data* d) {
  hob_ctx* ctx = f.ctx;
  hob_editor_state* st = f.e.state;
  const hob_rect& v = f.view;
  float x = ctx->mouse_x, y = ctx->mouse_y;
  bool inside = ctx->mouse_known && x >= v.x && y >= v.y && x < v.x + v.w && y < v.y + v.h;
  // The vertical bar wins in the corner: over_h requires that over_v is false, so only one bar is
  // widened.
  bool over_v = inside && f.max_scroll_y > 0 && x >= v.x + v.w - kBarSize;
  bool over_h =
      inside && !over_v && f.max_scroll_x > 0 && y >= v.y + v.h - kBarSize && x >= v.x + f.m.gutter;
  double since = ctx->time - st->last_scroll_time;
  bool scrollable = f.max_scroll_y > 0 || f.max_scroll_x > 0;
  bool aim = over_v || over_h || st->bar_drag != 0 || since < 0.9 || (inside && scrollable);
  float target = aim ? 1.0f : 0.0f;
  st->bar_visibility = hob_widgets::Approach(ctx, st->bar_visibility, target,
                                             target > st->bar_visibility ? 0.12f : 0.3f);
  // The bars may start fading only after 0.9 s without scrolling, so a frame is requested just
  // past that moment: 0.4 s after a scroll the wakeup is 0.51 s away. The extra 0.01 makes sure
  // the test above has turned false by then.
  if (since < 0.9) hob_request_wakeup(ctx, static_cast<float>(0.9 - since + 0.01));
  d->bar_visibility = st->bar_visibility;
  // 1 is the vertical bar, 2 the horizontal, 0 neither. A drag outranks hovering, so the dragged
  // bar stays wide when the pointer leaves it.
  d->wide_bar = st->bar_drag ? st->bar_drag : (over_v ? 1 : (over_h ? 2 : 0));
}

}  // namespace

void PaintSetup(Frame& f) {
  hob_ctx* ctx = f.ctx;
  hob_editor_state* st = f.e.state;
  int32_t node = hob_node_new_id(ctx, f.area_id);
  hob_node* n = hob_node_at(ctx, node);
  n->width = {HOB_SIZE_GROW, 1.0f};
  n->height = {HOB_SIZE_GROW, 1.0f};
  n->align_self = HOB_ALIGN_STRETCH;
  n->flags |= HOB_NODE_HIT_REGION;
  auto* d =
      static_cast<hob_editor_paint_data*>(hob_arena_alloc(ctx, sizeof(hob_editor_paint_data)));
  d->scroll_id = f.scroll_id;
  d->lang = f.lang;
  d->json = f.json;
  d->focused = Focused(f);
  d->caret_shown = ctx->focused_id == f.area_id;
  d->read_only = f.e.read_only;
  d->tab_width = f.e.tab_width;
  VisibleLines(f, d);
  d->comment_state = hob_editor_comment_state_at(&f.e, &f.lang, d->first_line);
  Statement(f, d);
  Brackets(f, d);
  // Matches are outlined only in this bar mode and for a non-empty query.
  if (st->bar_mode == 1 && st->query[0]) {
    d->query = hob_arena_strdup(ctx, st->query);
    d->query_length = static_cast<int32_t>(std::strlen(d->query));
  }
  Marks(f, d);
  d->empty = f.e.length == 0;
  d->placeholder = f.o.placeholder ? hob_arena_strdup(ctx, f.o.placeholder) : nullptr;
  d->caret = st->core.caret;
  d->anchor = st->core.anchor;
  d->caret_line = hob_editor_line_of(&f.e, st->core.caret);
  d->caret_column = hob_editor_x_column(&f.e, st->core.caret);
  if (d->caret_shown && ctx->preedit[0]) {
    d->preedit = hob_arena_strdup(ctx, ctx->preedit);
    d->preedit_length = static_cast<int32_t>(std::strlen(d->preedit));
    d->preedit_cursor = ctx->preedit_cursor;
  }
  d->font_size = f.m.font_size;
  d->line_height = f.m.line_height;
  d->char_width = f.m.char_width;
  d->gutter = f.m.gutter;
  // Height 0 stands for a view not measured yet; the painter sees a taller node and requests
  // another frame.
  d->laid_out_height = st->view_known ? f.view.h : 0.0f;
  d->scroll_y = st->scroll_y;
  d->max_scroll_y = f.max_scroll_y;
  d->scroll_x = st->scroll_x;
  d->max_scroll_x = f.max_scroll_x;
  d->caret_age = ctx->time - st->caret_time;
  ScrollbarFade(f, d);
  Colors(f, d);
  d->line_numbers = !f.o.no_line_numbers;
  // Looked up again by id, so the record reaches the right node even if node storage moved during
  // the calls above.
  n = hob_node_at(ctx, node);
  n->render_fn = hob_editor_paint;
  n->render_data = d;
}

}  // namespace hob_editor_impl
