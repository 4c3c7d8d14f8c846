// hob_code_paint: draws highlighted, read-only code into a node's rectangle.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "hob/core/hob_internal.h"
#include "hob/core/hob_text.h"
#include "hob/editor/hob_code.h"

namespace {

struct LinePen {
  hob_ctx* ctx;
  const hob_code_paint_data* d;
  float space4;  // width of four spaces
  float text_y;
  float left, right;  // the clip's edges in UI units: what a scroll shows of a line
};

// The bytes of a line the clip shows: from the first character that ends right of its left edge
// to the end of the last one that starts left of its right edge, and x where `from` starts. A
// line scrolled far right has many characters before them; none of those is tokenised.
struct Span {
  int32_t from = 0, scan = 0;
  float from_x = 0;
};

float Advance(const LinePen& pen, const char* s, int32_t len, int32_t* size) {
  uint32_t cp = 0;
  *size = hob_utf8_decode(s, len, &cp);
  if (cp == '\t') return pen.space4;
  return hob_text_glyph_advance(pen.ctx, HOB_FONT_MONO, pen.d->font_size, cp);
}

Span Visible(const LinePen& pen, float x, const char* line, int32_t len) {
  Span v;
  v.from_x = x;
  int32_t i = 0;
  while (i < len && x <= pen.right) {
    int32_t size = 1;
    float w = Advance(pen, line + i, len - i, &size);
    i += size > 0 ? size : 1;
    x += w;
    if (x < pen.left) {
      v.from = i;
      v.from_x = x;
    }
  }
  v.scan = i;
  return v;
}

// x of byte `at` of the line, walking from byte `from` at x.
float XAt(const LinePen& pen, float x, const char* line, int32_t from, int32_t at) {
  for (int32_t i = from; i < at;) {
    int32_t size = 1;
    x += Advance(pen, line + i, at - i, &size);
    i += size > 0 ? size : 1;
  }
  return x;
}

void DrawTokens(const LinePen& pen, float x, const char* line, const hob_token* tokens,
                int32_t count) {
  const hob_code_paint_data* d = pen.d;
  for (int32_t t = 0; t < count; ++t) {
    const hob_token& tok = tokens[t];
    const char* s = line + tok.start;
    if (tok.kind == HOB_TOK_PLAIN && (s[0] == '\t' || s[0] == ' ')) {
      x += s[0] == '\t' ? pen.space4 * static_cast<float>(tok.length)
                        : hob_text_measure(pen.ctx, HOB_FONT_MONO, d->font_size, s, tok.length).w;
      continue;
    }
    uint32_t color = d->colors[tok.kind < 10 ? tok.kind : 0];
    hob_text_draw(pen.ctx, HOB_FONT_MONO, d->font_size, x, pen.text_y, color, s, tok.length, 0);
    x += hob_text_measure(pen.ctx, HOB_FONT_MONO, d->font_size, s, tok.length).w;
  }
}

void DrawLineNumber(const LinePen& pen, float code_x, int32_t number) {
  char digits[16];
  int n = snprintf(digits, sizeof digits, "%d", number);
  float w = hob_text_measure(pen.ctx, HOB_FONT_MONO, pen.d->font_size, digits, n).w;
  hob_text_draw(pen.ctx, HOB_FONT_MONO, pen.d->font_size, code_x - 16.0f - w, pen.text_y,
                pen.d->colors[10], digits, n, 0);
}

// The clip's left and right edges in UI units; outside a render pass there is no clip and the
// whole line counts as shown.
void ClipEdges(hob_ctx* ctx, LinePen* pen) {
  hob_rect c = hob_current_clip(ctx);
  float s = ctx->total_scale > 0 ? ctx->total_scale : 1.0f;
  pen->left = c.w > 0 && c.h > 0 ? c.x / s : -1e30f;
  pen->right = c.w > 0 && c.h > 0 ? (c.x + c.w) / s : 1e30f;
}

// Highlights and draws the shown part of one line; returns the comment state for the next line.
uint8_t DrawLine(const LinePen& pen, float code_x, const char* text, int32_t len, uint8_t state,
                 std::vector<hob_token>* tokens) {
  const hob_code_paint_data* d = pen.d;
  Span v = Visible(pen, code_x, text, len);
  uint8_t start_state = state;
  int32_t count = 0;
  tokens->resize(static_cast<size_t>(v.scan - v.from) + 1);
  if (d->language.plain) {
    if (v.scan > v.from) (*tokens)[count++] = hob_token{v.from, v.scan - v.from, HOB_TOK_PLAIN};
  } else {
    count = hob_highlight_from(&d->language, d->json, text, v.scan, v.from, &state, tokens->data(),
                               static_cast<int32_t>(tokens->size()));
  }
  if (count > 0) {
    // A token that begins left of the shown part is drawn from the shown part's first
    // character: a token is one colour, so it may be cut between characters.
    hob_token& first = (*tokens)[0];
    if (first.start < v.from) {
      first.length -= v.from - first.start;
      first.start = v.from;
    }
    DrawTokens(pen, XAt(pen, v.from_x, text, v.from, first.start), text, tokens->data(), count);
  }
  if (v.scan < len && d->language.block_comments)
    state = hob_comment_carry(&d->language, text, 0, len, start_state);
  return state;
}

}  // namespace

void hob_code_paint(hob_ctx* ctx, hob_node* node, void* data) {
  const auto* d = static_cast<const hob_code_paint_data*>(data);
  if (d == nullptr || d->text == nullptr) return;
  // The text drawer centres the glyphs in its own line box, so centring that box in the line
  // centres the glyphs (the font's descent is a positive distance below the baseline).
  float h = d->font_size * HOB_TEXT_LINE_HEIGHT;
  float code_x = node->x + d->padding + d->gutter_width;
  LinePen pen{ctx, d, hob_text_measure(ctx, HOB_FONT_MONO, d->font_size, "    ", 4).w, 0, 0, 0};
  ClipEdges(ctx, &pen);
  std::vector<hob_token> tokens;
  uint8_t state = 0;
  int32_t start = 0;
  for (int32_t line = 1; start < d->length; ++line) {
    const void* nl = memchr(d->text + start, '\n', static_cast<size_t>(d->length - start));
    int32_t end = nl ? static_cast<int32_t>(static_cast<const char*>(nl) - d->text) : d->length;
    float top = node->y + d->padding + static_cast<float>(line - 1) * d->line_height;
    if (d->first_highlighted_line > 0 && line >= d->first_highlighted_line &&
        line <= d->last_highlighted_line) {
      hob_draw_rect(ctx, hob_rect{node->x, top - 1.0f, node->w, d->line_height}, nullptr,
                    d->colors[11]);
    }
    pen.text_y = top + (d->line_height - h) / 2.0f - 1.0f;
    if (d->line_numbers) DrawLineNumber(pen, code_x, line);
    state = DrawLine(pen, code_x, d->text + start, end - start, state, &tokens);
    start = end + 1;
  }
}
