// Font, line and gutter metrics of an editor frame.
#include <math.h>

#include "hob/core/hob_text.h"
#include "hob/editor/hob_editor.h"

// Steps through text one character at a time in cell units, and derives the sizes of the line grid
// and gutter. Stepping moves *i past one character and returns the column after it, which may be
// fractional for glyphs beyond ASCII; a tab goes to the next multiple of tab, so 5.5 becomes 8 at
// width 4.
float hob_editor_cells_step(hob_ctx* ctx, float font_size, float cell, int32_t tab,
                            const char* text, int32_t end, int32_t* i, float col) {
  auto c = static_cast<uint8_t>(text[*i]);
  if (c < 0x80) {
    ++*i;
    return c == '\t' ? (floorf(col / static_cast<float>(tab)) + 1.0f) * static_cast<float>(tab)
                     : col + 1.0f;
  }
  uint32_t cp = 0;
  // Bytes that do not decode still advance by one, so callers' loops always end.
  int32_t n = hob_utf8_decode(text + *i, end - *i, &cp);
  *i += n > 0 ? n : 1;
  if (!(cell > 0.0f)) return col + 1.0f;
  return col + hob_text_glyph_advance(ctx, HOB_FONT_MONO, font_size, cp) / cell;
}

hob_editor_metrics hob_editor_measure(hob_ctx* ctx, float option_font_size, int32_t line_count,
                                      int32_t line_numbers) {
  hob_editor_metrics m{};
  float scale = hob_get_theme(ctx)->text_scale;
  m.font_size = (option_font_size > 0 ? option_font_size : 13.0f) * (scale > 0 ? scale : 1.0f);
  m.line_height = roundf(m.font_size * 1.6f);
  if (hob_font_resolve(ctx, HOB_FONT_MONO) >= 0) {
    m.char_width =
        hob_text_measure(ctx, HOB_FONT_MONO, m.font_size, "0000000000000000", 16).w / 16.0f;
  }
  m.digits = 1;
  // Counts decimal digits: 1234 lines give 4. The minimum of two keeps the gutter width steady
  // from 1 to 99 lines.
  for (int32_t n = line_count; n >= 10; n /= 10) ++m.digits;
  if (m.digits < 2) m.digits = 2;
  m.gutter = line_numbers ? static_cast<float>(m.digits) * m.char_width + 26.0f : 8.0f;
  return m;
}
