// Font, line and gutter metrics of an editor frame.
#include <math.h>

#include "hob/core/hob_text.h"
#include "hob/editor/hob_editor.h"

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
  for (int32_t n = line_count; n >= 10; n /= 10) ++m.digits;
  if (m.digits < 2) m.digits = 2;
  m.gutter = line_numbers ? static_cast<float>(m.digits) * m.char_width + 26.0f : 8.0f;
  return m;
}
