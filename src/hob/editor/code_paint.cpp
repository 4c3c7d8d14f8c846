// hob_code_paint: draws highlighted, read-only code into a node's rectangle.
#include <stdio.h>
#include <string.h>

#include "hob/core/hob_text.h"
#include "hob/editor/hob_code.h"

namespace {

constexpr int32_t kLineTokens = 256;

struct LinePen {
  hob_ctx* ctx;
  const hob_code_paint_data* d;
  float space4;  // width of four spaces
  float text_y;
};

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

}  // namespace

void hob_code_paint(hob_ctx* ctx, hob_node* node, void* data) {
  const auto* d = static_cast<const hob_code_paint_data*>(data);
  if (d == nullptr || d->text == nullptr) return;
  // The text drawer centres the glyphs in its own line box, so centring that box in the line
  // centres the glyphs (the font's descent is a positive distance below the baseline).
  float h = d->font_size * HOB_TEXT_LINE_HEIGHT;
  float code_x = node->x + d->padding + d->gutter_width;
  LinePen pen{ctx, d, hob_text_measure(ctx, HOB_FONT_MONO, d->font_size, "    ", 4).w, 0};
  hob_token tokens[kLineTokens];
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
    const char* text = d->text + start;
    int32_t len = end - start;
    int32_t count = 0;
    if (d->language.plain) {
      if (len > 0) tokens[count++] = hob_token{0, len, HOB_TOK_PLAIN};
    } else {
      count = hob_highlight(&d->language, d->json, text, len, &state, tokens, kLineTokens);
    }
    DrawTokens(pen, code_x, text, tokens, count);
    start = end + 1;
  }
}
