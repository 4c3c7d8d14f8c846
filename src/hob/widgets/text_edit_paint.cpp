// Measuring, hit-testing, wrapping and painting editable text. Editable text is laid out one
// glyph per code point (the plain-text flag), through the same text seam as the layout.
#include <cmath>
#include <cstring>

#include "hob/core/hob_text.h"
#include "hob/widgets/text_edit_internal.h"

namespace {

constexpr char kBullet[] = "\xe2\x80\xa2";  // U+2022
constexpr int32_t kBulletLen = 3;

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx), so "a" followed by a
// two-byte letter is 3 bytes but counts 2.
int32_t CountChars(const char* text, int32_t n) {
  int32_t c = 0;
  for (int32_t i = 0; i < n; i++) c += (static_cast<uint8_t>(text[i]) & 0xC0) != 0x80;
  return c;
}

// n bullets in the frame arena.
const char* Bullets(hob_ctx* ctx, int32_t n) {
  char* s = static_cast<char*>(hob_arena_alloc(ctx, static_cast<size_t>(n) * kBulletLen + 1));
  for (int32_t i = 0; i < n; i++) std::memcpy(s + i * kBulletLen, kBullet, kBulletLen);
  return s;
}

// n is a byte length of the real text even when masked. The masked width depends on the number of
// code points alone, as each one is measured as a bullet.
float MeasureShown(hob_ctx* ctx, int32_t font, float size, bool masked, const char* text,
                   int32_t n) {
  if (n <= 0) return 0.0f;
  if (!masked) return hob_seam_measure(ctx, font, size, text, n).x;
  int32_t chars = CountChars(text, n);
  return hob_seam_measure(ctx, font, size, Bullets(ctx, chars), chars * kBulletLen).x;
}

// Falls back to the font size when the metrics add up to zero or less, so callers that centre on
// this height get a usable value.
float GlyphHeight(hob_ctx* ctx, int32_t font, float size) {
  float f = (hob_font_ascent(ctx, font) + hob_font_descent(ctx, font)) * size;
  return f > 0.0f ? f : size;
}

// Takes untransformed coordinates. Scale, offset and opacity are applied here, before the line
// reaches the seam, so callers must not apply them first.
void DrawRun(hob_ctx* ctx, int32_t font, float size, float x, float y, uint32_t color,
             const char* text, int32_t len) {
  if (len <= 0) return;
  hob_render_transform_info t = hob_current_transform(ctx);
  hob_seam_line line = {};
  line.role = font;
  line.size = size * t.scale;
  line.x = x * t.scale + t.offset_x;
  line.y = y * t.scale + t.offset_y;
  line.color = hob_color_with_opacity(ctx, color);
  line.text = text;
  line.len = len;
  line.line_height = HOB_TEXT_LINE_HEIGHT;
  line.direction = HOB_TEXT_DIR_LTR;
  hob_seam_draw(ctx, &line);
}

// Rounds to the grid of total_scale, then moves half a unit left. At scale 2, x = 10.3 becomes
// 20.6, rounds to 21, and yields 10.5 - 0.5 = 10. A scale of zero or less counts as 1, which
// avoids the division by zero.
float SnapX(hob_ctx* ctx, float x) {
  float s = ctx->total_scale > 0.0f ? ctx->total_scale : 1.0f;
  return std::round(x * s) / s - 0.5f;
}

bool CaretVisible(double t) {
  return t < 0.5 || 0.5 + 0.5 * std::sin(2.0 * 3.14159265358979 * t / 1.06) > 0.35;
}

}  // namespace

namespace hob_text_edit {

// Steps back over continuation bytes to the start of the previous code point, and stays at 0 when
// already there.
int32_t PrevChar(const char* text, int32_t i) {
  if (i <= 0) return 0;
  i--;
  while (i > 0 && (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80) i--;
  return i;
}

// Counterpart of PrevChar: lands on the next lead byte or on len, and never goes past len.
int32_t NextChar(const char* text, int32_t len, int32_t i) {
  if (i >= len) return len;
  i++;
  while (i < len && (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80) i++;
  return i;
}

float Width(const Field& f, const char* text, int32_t n) {
  return MeasureShown(f.ctx, f.font, f.size, f.masked, text, n);
}

// The character boundary whose shown width is nearest to x (the earlier one on a tie). Widths
// grow with the prefix, so a bisection over boundaries finds it.
int32_t HitIndex(const Field& f, const char* text, int32_t n, float x) {
  // Written as a negated comparison so that a NaN x also ends here instead of entering the search.
  if (!(x > 0.0f) || n <= 0) return 0;
  if (Width(f, text, n) <= x) return n;
  int32_t lo = 0, hi = n;  // Width(lo) < x <= Width(hi)
  // The loop ends once lo and hi are neighbouring boundaries, which leaves just those two to
  // compare.
  while (NextChar(text, n, lo) < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    while (mid > lo && (static_cast<uint8_t>(text[mid]) & 0xC0) == 0x80) mid--;
    // Backing up to a lead byte can land on lo, which would stall the search. The loop condition
    // puts the next boundary below hi, so the range still shrinks. With a three-byte character and
    // then a one-byte one, lo 0 and hi 4 give mid 2, back to 0, then 3.
    if (mid <= lo) mid = NextChar(text, n, lo);
    if (Width(f, text, mid) >= x) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return x - Width(f, text, lo) <= Width(f, text, hi) - x ? lo : hi;
}

// Wraps to the width the text node had in its last known layout, since this frame's layout is not
// settled yet. Until a positive width is known it assumes 200.
void Rewrap(Field& f) {
  hob_prev_rect r = hob_rect_of(f.ctx, f.id ^ HOB_TEXT_NODE_SALT);
  float w = r.known && r.rect.w > 0.0f ? r.rect.w : 200.0f;
  f.line_count = hob_text_field_lines(f.ctx, f.font, f.size, f.buf, f.len, w, &f.lines);
}

int32_t LinePosition(const Field& f, int32_t line, float x) {
  const hob_text_span& l = f.lines[line];
  int32_t pos = l.start + HitIndex(f, f.buf + l.start, l.end - l.start, x);
  bool last = line + 1 >= f.line_count;
  if (pos >= l.end && !last && f.lines[line + 1].start == l.end && l.end > l.start) {
    pos = PrevChar(f.buf, pos);
  }
  return pos;
}

}  // namespace hob_text_edit

hob_vec2 hob_text_field_measure(hob_ctx* ctx, const hob_text_paint_data* pd, const char* text,
                                int32_t length) {
  if (length <= 0) return {0.0f, 0.0f};
  int32_t font = hob_font_resolve(ctx, pd->font) < 0 ? 0 : pd->font;
  if (!pd->masked) return hob_seam_measure(ctx, font, pd->size, text, length);
  int32_t chars = CountChars(text, length);
  return hob_seam_measure(ctx, font, pd->size, Bullets(ctx, chars), chars * kBulletLen);
}

// Wraps in two passes, one to count and one to fill, then adjusts the spans so that a caret can be
// placed at any offset. The result has at least one span, even for empty text, and the array lives
// in the arena.
int32_t hob_text_field_lines(hob_ctx* ctx, int32_t font, float size, const char* text,
                             int32_t length, float wrap_width, hob_text_span** out_spans) {
  if (wrap_width <= 0.0f) wrap_width = 1.0f;
  int32_t count = hob_seam_wrap(ctx, font, size, text, length, wrap_width, nullptr, 0);
  if (count < 1) count = 1;
  // The spare entries leave room for the empty line that a trailing newline adds below.
  auto* spans =
      static_cast<hob_text_span*>(hob_arena_alloc(ctx, sizeof(hob_text_span) * (count + 2)));
  int32_t got =
      length > 0 ? hob_seam_wrap(ctx, font, size, text, length, wrap_width, spans, count) : 0;
  if (got < 1) {
    spans[0] = {0, 0, 0.0f};
    got = 1;
  }
  if (got > count) got = count;
  // The blanks at a soft wrap belong to the line before it.
  for (int32_t i = 0; i + 1 < got; i++) {
    // For "hello world" wrapped as 0-5 and 6-11, the first span becomes 0-6. A newline keeps its
    // gap, and that gap is how LinePosition and hob_text_line_of tell a hard break from a soft
    // one.
    if (spans[i].end < spans[i + 1].start && text[spans[i].end] != '\n') {
      spans[i].end = spans[i + 1].start;
    }
  }
  // Text ending in a newline needs an empty last line for the caret: "ab\n" gains the span 3-3.
  // The start test avoids adding it twice if the wrap already reported it.
  if (length > 0 && text[length - 1] == '\n' && spans[got - 1].start < length) {
    spans[got++] = {length, length, 0.0f};
  }
  // Stretches the last line over trailing blanks, so a caret at the end of the text falls inside a
  // span.
  spans[got - 1].end = length;
  *out_spans = spans;
  return got;
}

int32_t hob_text_line_of(const hob_text_span* lines, int32_t count, int32_t position) {
  for (int32_t i = 0; i < count; i++) {
    bool last = i + 1 >= count;
    if (position < lines[i].end) return i;
    if (position == lines[i].end && (last || position < lines[i + 1].start)) return i;
  }
  return count > 0 ? count - 1 : 0;
}

namespace {

struct PaintCtx {
  hob_ctx* ctx;
  const hob_text_paint_data* pd;
  hob_rect r;
  float f;  // glyph height
};

// Ignores pd->masked, because MakePaintData already hands over bullets and bullet offsets.
float PdWidth(const PaintCtx& p, const char* text, int32_t n) {
  return n > 0 ? hob_seam_measure(p.ctx, p.pd->font, p.pd->size, text, n).x : 0.0f;
}

void DrawCaret(const PaintCtx& p, float x, float y) {
  hob_ctx* ctx = p.ctx;
  const hob_text_paint_data* pd = p.pd;
  if (!CaretVisible(pd->caret_age)) return;
  float radii[4] = {0.75f, 0.75f, 0.75f, 0.75f};
  hob_rect caret = {SnapX(ctx, x), y - 0.25f * p.f, 1.5f, 1.5f * p.f};
  // At offset 0 the caret sits slightly left of the text rectangle and would be cut off, so the
  // clip is lifted for this one draw. It has to be pushed again, since hob_text_field_paint pops
  // it at the end.
  bool outside = x < p.r.x;
  if (outside) hob_pop_clip(ctx);
  hob_draw_rect(ctx, caret, radii, pd->caret_color);
  if (outside) hob_push_clip(ctx, p.r);
}

void PaintSingle(const PaintCtx& p) {
  const hob_text_paint_data* pd = p.pd;
  float x = p.r.x - pd->scroll_x;
  float y = p.r.y + (p.r.h - p.f) * 0.5f;
  int32_t lo = pd->caret < pd->anchor ? pd->caret : pd->anchor;
  int32_t hi = pd->caret < pd->anchor ? pd->anchor : pd->caret;
  if (pd->focused && lo != hi) {
    float a = PdWidth(p, pd->text, lo), b = PdWidth(p, pd->text, hi);
    float radii[4] = {3, 3, 3, 3};
    hob_draw_rect(p.ctx, {x + a, y - 1.0f, b - a, p.f + 2.0f}, radii, pd->selection_color);
  }
  // The run's line box is taller or shorter than the glyphs, so half the difference is taken off
  // y. With a line box of 20 and glyphs of 16, the run starts 2 above y and the glyphs stay
  // centred.
  DrawRun(p.ctx, pd->font, pd->size, x, y - (pd->size * HOB_TEXT_LINE_HEIGHT - p.f) * 0.5f,
          pd->text_color, pd->text, pd->length);
  if (pd->focused && lo == hi) {
    float cx = x + PdWidth(p, pd->text, pd->caret) - (pd->caret == 0 ? 1.0f : 0.0f);
    DrawCaret(p, cx, y);
  }
}

void PaintArea(const PaintCtx& p) {
  const hob_text_paint_data* pd = p.pd;
  int32_t lo = pd->caret < pd->anchor ? pd->caret : pd->anchor;
  int32_t hi = pd->caret < pd->anchor ? pd->anchor : pd->caret;
  int32_t caret_line = hob_text_line_of(pd->lines, pd->line_count, pd->caret);
  for (int32_t i = 0; i < pd->line_count; i++) {
    float top = p.r.y + static_cast<float>(i) * pd->line_height - pd->scroll_y;
    // Skips lines wholly above or below the box; partly visible ones are still drawn and left to
    // the clip.
    if (top + pd->line_height < p.r.y || top > p.r.y + p.r.h) continue;
    const hob_text_span& l = pd->lines[i];
    const char* s = pd->text + l.start;
    if (pd->focused && lo != hi && lo <= l.end && hi > l.start) {
      int32_t a = lo > l.start ? lo : l.start;
      int32_t b = hi < l.end ? hi : l.end;
      float xa = PdWidth(p, s, a - l.start), xb = PdWidth(p, s, b - l.start);
      // A selection that runs on past this line gets a small tail. It also makes a selected empty
      // line visible, whose width would otherwise be zero.
      if (hi > l.end && i + 1 < pd->line_count) xb += 4.0f;
      float radii[4] = {2, 2, 2, 2};
      hob_draw_rect(p.ctx, {p.r.x + xa, top, xb - xa, pd->line_height}, radii, pd->selection_color);
    }
    float ty = top + (pd->line_height - pd->size * HOB_TEXT_LINE_HEIGHT) * 0.5f;
    DrawRun(p.ctx, pd->font, pd->size, p.r.x, ty, pd->text_color, s, l.end - l.start);
    if (pd->focused && lo == hi && i == caret_line) {
      float cx = p.r.x + PdWidth(p, s, pd->caret - l.start);
      DrawCaret(p, cx, top + (pd->line_height - p.f) * 0.5f);
    }
  }
}

// Draws with the plain-text setting that was in force before painting began, then turns the flag
// back on because the caller goes on to paint the editable text.
void PaintPlaceholder(const PaintCtx& p, int32_t saved_plain) {
  const hob_text_paint_data* pd = p.pd;
  hob_set_plain_text(p.ctx, saved_plain);
  float y = pd->multi_line ? p.r.y + (pd->line_height - pd->size * HOB_TEXT_LINE_HEIGHT) * 0.5f
                           : p.r.y + (p.r.h - pd->size * HOB_TEXT_LINE_HEIGHT) * 0.5f;
  // With a replaced text seam the placeholder is drawn whole, without the ellipsis path.
  if (p.ctx->layout.text_seam.replaced) {
    DrawRun(p.ctx, pd->font, pd->size, p.r.x, y, pd->placeholder_color, pd->placeholder,
            static_cast<int32_t>(std::strlen(pd->placeholder)));
  } else {
    hob_text_draw_ellipsis(p.ctx, pd->font, pd->size, p.r.x, y, p.r.w, pd->placeholder_color,
                           pd->placeholder, -1);
  }
  hob_set_plain_text(p.ctx, 1);
}

}  // namespace

void hob_text_field_paint(hob_ctx* ctx, hob_node* node, void* data) {
  const auto* pd = static_cast<const hob_text_paint_data*>(data);
  if (!pd) return;
  PaintCtx p = {
      ctx, pd, {node->x, node->y, node->w, node->h}, GlyphHeight(ctx, pd->font, pd->size)};
  hob_push_clip(ctx, p.r);
  int32_t plain = hob_set_plain_text(ctx, 1);
  // Painted first, and the normal painter still runs on the empty text, so a focused empty field
  // shows its caret over the placeholder.
  if (pd->length == 0 && pd->placeholder && pd->placeholder[0]) PaintPlaceholder(p, plain);
  if (pd->multi_line) {
    PaintArea(p);
  } else {
    PaintSingle(p);
  }
  hob_set_plain_text(ctx, plain);
  hob_pop_clip(ctx);
}

// Adds a scroll hit region on top of the normal painting when there is content to scroll to, with
// half a unit of tolerance for rounding. Ten lines of 20 in a height of 96 at scroll 0 leave 104
// below, so just the down flag is set.
void hob_text_area_paint(hob_ctx* ctx, hob_node* node, void* data) {
  hob_text_field_paint(ctx, node, data);
  const auto* pd = static_cast<const hob_text_paint_data*>(data);
  if (!pd) return;
  uint32_t flags = 0;
  if (pd->scroll_y > 0.5f) flags |= HOB_HIT_CAN_SCROLL_UP;
  float content = static_cast<float>(pd->line_count) * pd->line_height;
  if (content - node->h - pd->scroll_y > 0.5f) flags |= HOB_HIT_CAN_SCROLL_DOWN;
  if (!flags) return;
  hob_hit_region_add(ctx, node->id, {node->x, node->y, node->w, node->h}, flags);
}
