// Measuring: widest line and height, as drawn, and the offset under an x position.
#include <cstring>

#include "hob/core/text_internal.h"

namespace {

// A negative len means text runs to its null byte; null text counts as empty whatever len says.
int32_t Length(const char* text, int32_t len) {
  if (!text) return 0;
  return len < 0 ? static_cast<int32_t>(std::strlen(text)) : len;
}

// Each stretch between "\n" characters is laid out on its own and the widest one wins. Empty text
// still counts as one line and "ab\n" as two, giving a height of 2 * size * HOB_TEXT_LINE_HEIGHT.
hob_text_size MeasureLines(hob_ctx* ctx, int32_t font, float size, const char* text, int32_t len,
                           int32_t tabular) {
  len = Length(text, len);
  // The negated test turns away a NaN size as well.
  if (hob_font_resolve(ctx, font) < 0 || !(size > 0)) return {0, 0};
  float widest = 0;
  int32_t lines = 1;
  int32_t start = 0;
  // The extra pass at i == len closes the last line; text[len] itself is not read.
  for (int32_t i = 0; i <= len; ++i) {
    if (i < len && text[i] != '\n') continue;
    float w = hob_text_line_width(ctx, font, size, text + start, i - start, tabular);
    if (w > widest) widest = w;
    if (i < len) ++lines;
    start = i + 1;
  }
  return {widest, static_cast<float>(lines) * size * HOB_TEXT_LINE_HEIGHT};
}

}  // namespace

float hob_text_glyph_advance(hob_ctx* ctx, int32_t role, float size, uint32_t cp) {
  int32_t font = hob_font_resolve(ctx, role);
  hob_font* primary = hob_font_get(ctx, font);
  if (!primary || cp < 0x20 || cp == 0x7F) return 0.0f;
  // A zero glyph in the table sends the character on to the font pick below.
  if (cp < 128 && primary->ascii_glyph[cp])
    return primary->ascii_advance[cp] * size / static_cast<float>(primary->units_per_em);
  hob_text_impl* t = hob_text_of(ctx);
  // The top 8 bits give a slot from 0 to 255. Keys can collide, so the whole key is compared and a
  // mismatch refills the slot.
  auto& slot = t->advance_cache[(cp * 2654435761u + static_cast<uint32_t>(font)) >> 24];
  // The two font counts are part of the key because a font added later can change which one
  // hob_font_pick chooses.
  if (slot.cp != cp || slot.font != font || slot.font_count != t->font_count ||
      slot.fallback_count != primary->fallback_count || slot.em_advance < 0.0f) {
    uint32_t glyph = 0;
    int32_t f = hob_font_pick(ctx, font, cp, &glyph);
    hob_font* fr = hob_font_get(ctx, f);
    slot.cp = cp;
    slot.font = font;
    slot.font_count = t->font_count;
    slot.fallback_count = primary->fallback_count;
    // Stored per em, so one slot serves every size: 1200 units of 2000 per em is kept as 0.6 and
    // gives 12 at size 20.
    slot.em_advance =
        fr ? hob_font_advance(ctx, f, glyph) / static_cast<float>(fr->units_per_em) : 0.0f;
  }
  return slot.em_advance * size;
}

hob_text_size hob_text_measure(hob_ctx* ctx, int32_t role, float size, const char* text,
                               int32_t len) {
  return MeasureLines(ctx, role, size, text, len, 0);
}

hob_text_size hob_text_draw_raw(hob_ctx* ctx, int32_t font, float size, const char* text,
                                int32_t len, int32_t tabular) {
  return MeasureLines(ctx, font, size, text, len, tabular);
}

hob_text_size hob_text_measure_raw(hob_ctx* ctx, int32_t font, float size, const char* text,
                                   int32_t len, int32_t tabular) {
  return MeasureLines(ctx, font, size, text, len, tabular);
}

void hob_text_measure_multiline(hob_text_size* out, hob_ctx* ctx, int32_t font, float size,
                                const char* text, int32_t len) {
  if (out) *out = MeasureLines(ctx, font, size, text, len, 0);
}

// Returns the first cluster, from the left, whose midpoint lies beyond x. With two glyphs 10 wide,
// x = 4 gives the first, x = 5 the second and x = 15 gives len.
int32_t hob_text_index_at_x(hob_ctx* ctx, int32_t role, float size, const char* text, int32_t len,
                            float x) {
  len = Length(text, len);
  if (!(x > 0) || len == 0 || hob_font_resolve(ctx, role) < 0) return 0;
  const hob_glyph_run* run = hob_text_layout_line(ctx, role, size, text, len, 0, HOB_TEXT_DIR_AUTO);
  // Glyphs are in visual order; a cluster of several glyphs spans from its first to its last.
  for (int32_t i = 0; i < run->count;) {
    const hob_glyph_pos& g = run->glyphs[i];
    float left = g.x, right = g.x + g.advance;
    int32_t j = i + 1;
    while (j < run->count && run->glyphs[j].byte == g.byte) {
      right = run->glyphs[j].x + run->glyphs[j].advance;
      ++j;
    }
    if ((left + right) * 0.5f > x) return g.byte;
    i = j;
  }
  return len;
}

// Returns the previous setting so a caller can restore it.
int32_t hob_set_plain_text(hob_ctx* ctx, int32_t plain) {
  int32_t old = ctx->text.plain_text;
  ctx->text.plain_text = plain ? 1 : 0;
  return old;
}
