// Line layout: UTF-8 decoding, the choice between the simple path (stb_truetype advances and
// kerning, one glyph per code point, logical order) and the shaped path (text_bidi.cpp), and the
// simple path itself.
#include <fribidi.h>
#include <hb.h>

#include <cstring>

#include "hob/core/text_internal.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Continuation bytes have the form 10xxxxxx.
bool Cont(uint8_t b) { return (b & 0xC0) == 0x80; }

// Capacity doubles from 256, so a need of 300 gives 512. Both arrays may move, so pointers into
// them don't outlive a call.
void GrowCodePoints(hob_ctx* ctx, hob_text_impl* t, int32_t need) {
  if (need <= t->cp_capacity) return;
  int32_t cap = t->cp_capacity ? t->cp_capacity : 256;
  while (cap < need) cap *= 2;
  size_t old = static_cast<size_t>(t->cp_capacity);
  t->cps = static_cast<uint32_t*>(hob_mem_realloc(ctx, t->cps, old * sizeof(uint32_t),
                                                  static_cast<size_t>(cap) * sizeof(uint32_t)));
  // One entry more than cps, for the closing offset that Decode writes after the last code point.
  t->cp_bytes = static_cast<int32_t*>(hob_mem_realloc(
      ctx, t->cp_bytes, old * sizeof(int32_t), static_cast<size_t>(cap + 1) * sizeof(int32_t)));
  t->cp_capacity = cap;
}

// Decodes text into the context's code point buffer; cp_bytes[i] is where code point i starts
// and cp_bytes[count] == len.
int32_t Decode(hob_ctx* ctx, const char* text, int32_t len) {
  hob_text_impl* t = hob_text_of(ctx);
  // Each code point takes at least one byte, so len + 1 entries always suffice.
  GrowCodePoints(ctx, t, len + 1);
  int32_t n = 0;
  for (int32_t i = 0; i < len;) {
    uint32_t cp = 0;
    // k is at least 1 here because len - i is positive, so the loop always moves forward, even
    // over malformed bytes.
    int32_t k = hob_utf8_decode(text + i, len - i, &cp);
    t->cps[n] = cp;
    t->cp_bytes[n] = i;
    ++n;
    i += k;
  }
  // Lets LayoutSimple read cp_bytes[i + 1] as the end of the last code point too.
  t->cp_bytes[n] = len;
  return n;
}

bool IsAsciiDigit(uint32_t cp) { return cp >= '0' && cp <= '9'; }

// Reads the code points that Decode left in the context, so Decode must have run on the same text
// just before. The pen moves from left to right in the units of size.
void LayoutSimple(hob_ctx* ctx, int32_t font, float size, int32_t count, int32_t tabular,
                  hob_glyph_run* run) {
  hob_text_impl* t = hob_text_of(ctx);
  hob_font* primary = hob_font_get(ctx, font);
  float primary_scale = size / static_cast<float>(primary->units_per_em);
  float pen = 0;
  int32_t prev_font = -1;
  uint32_t prev_glyph = 0, prev_cp = 0;
  bool prev_tab = false;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t cp = t->cps[i];
    hob_glyph_pos g{};
    g.byte = t->cp_bytes[i];
    g.byte_end = t->cp_bytes[i + 1];
    if (cp < 0x20 || cp == 0x7F) {  // control characters take no room and draw nothing
      g.font = -1;
      g.x = pen;
      hob_glyph_run_push(ctx, run, &g);
      // No kerning is applied across a control character.
      prev_font = -1;
      continue;
    }
    uint32_t glyph = 0;
    int32_t f = font;
    hob_font* fr = primary;
    float adv = 0;
    if (cp < 128 && primary->ascii_glyph[cp]) {  // the common case, from the font's table
      glyph = primary->ascii_glyph[cp];
      adv = primary->ascii_advance[cp] * primary_scale;
    } else {
      // The pick may return another font with its own units_per_em, so the scale is taken from fr
      // and not from primary.
      f = hob_font_pick(ctx, font, cp, &glyph);
      fr = hob_font_get(ctx, f);
      adv = hob_font_advance(ctx, f, glyph) * (size / static_cast<float>(fr->units_per_em));
    }
    float scale = size / static_cast<float>(fr->units_per_em);
    bool tab = tabular && IsAsciiDigit(cp);
    float offset = 0;
    // A digit 8 wide in a cell of 12 is shifted by 2 and advances 12. Kerning is skipped both into
    // and out of a cell, otherwise columns of digits would not line up.
    if (tab) {
      float tab_adv = fr->tabular_advance * scale;
      offset = (tab_adv - adv) * 0.5f;  // centred in the tabular cell
      // Kerning pairs exist only within one font. The pen moves before g.x is set, so the kerning
      // shows up as a changed gap in front of this glyph.
      adv = tab_adv;
    } else if (f == prev_font && !prev_tab) {
      pen += hob_font_kern(ctx, f, prev_cp, prev_glyph, cp, glyph) * scale;
    }
    g.font = f;
    g.glyph = glyph;
    g.x = pen + offset;
    g.advance = adv;
    hob_glyph_run_push(ctx, run, &g);
    pen += adv;
    prev_font = f;
    prev_glyph = glyph;
    prev_cp = cp;
    prev_tab = tab;
  }
  // Includes the advances of trailing spaces.
  run->width = pen;
}

// Scripts that one glyph per code point can serve. Han is among them, but Hiragana or Hangul is
// not and goes to the shaped path.
bool SimpleScript(hb_script_t s) {
  return s == HB_SCRIPT_COMMON || s == HB_SCRIPT_LATIN || s == HB_SCRIPT_GREEK ||
         s == HB_SCRIPT_CYRILLIC || s == HB_SCRIPT_UNKNOWN || s == HB_SCRIPT_HAN;
}

}  // namespace

// Returns the number of bytes consumed, which is 0 only for null or empty input. Malformed input
// yields U+FFFD and consumes a single byte, so decoding resumes at the very next one. For example,
// C3 A9 starts with cp = 3, then (3 << 6) | 0x29 gives U+00E9.
int32_t hob_utf8_decode(const char* text, int32_t len, uint32_t* out_cp) {
  uint32_t dummy = 0;
  if (!out_cp) out_cp = &dummy;
  if (!text || len <= 0) {
    *out_cp = 0;
    return 0;
  }
  const auto* s = reinterpret_cast<const uint8_t*>(text);
  uint8_t b = s[0];
  if (b < 0x80) {
    *out_cp = b;
    return 1;
  }
  int32_t need = 0;
  uint32_t cp = 0, min = 0;
  // min is the smallest value that needs this many bytes; the check at the end uses it to reject
  // overlong forms such as C0 80.
  if ((b & 0xE0) == 0xC0) {
    need = 2, cp = b & 0x1Fu, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    need = 3, cp = b & 0x0Fu, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    need = 4, cp = b & 0x07u, min = 0x10000;
  } else {
    *out_cp = kReplacement;
    return 1;
  }
  // A sequence cut off by len is rejected before its missing bytes would be read.
  if (len < need) {
    *out_cp = kReplacement;
    return 1;
  }
  for (int32_t i = 1; i < need; ++i) {
    if (!Cont(s[i])) {
      *out_cp = kReplacement;
      return 1;
    }
    cp = (cp << 6) | (s[i] & 0x3Fu);
  }
  // Surrogates and values above U+10FFFF are not characters, even when the bytes are well formed.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    *out_cp = kReplacement;
    return 1;
  }
  *out_cp = cp;
  return need;
}

// Copies *g into the run. Growing may move run->glyphs, so references to earlier glyphs must not
// be kept across a push.
void hob_glyph_run_push(hob_ctx* ctx, hob_glyph_run* run, const hob_glyph_pos* g) {
  if (run->count == run->capacity) {
    int32_t cap = run->capacity ? run->capacity * 2 : 256;
    run->glyphs = static_cast<hob_glyph_pos*>(hob_mem_realloc(
        ctx, run->glyphs, sizeof(hob_glyph_pos) * static_cast<size_t>(run->capacity),
        sizeof(hob_glyph_pos) * static_cast<size_t>(cap)));
    run->capacity = cap;
  }
  run->glyphs[run->count++] = *g;
}

// One code point is enough to send the whole line to the shaped path, so the scan stops at the
// first. U+00E9 stays simple, while "e" followed by U+0301 does not.
int32_t hob_text_needs_shaping(const uint32_t* cps, int32_t count) {
  hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
  for (int32_t i = 0; i < count; ++i) {
    uint32_t cp = cps[i];
    // Combining marks start at U+0300, so accented Latin letters skip the Unicode lookups.
    if (cp < 0x300) continue;
    hb_unicode_general_category_t gc = hb_unicode_general_category(uf, cp);
    if (gc == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
        gc == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
        gc == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK) {
      return 1;
    }
    FriBidiCharType bt = fribidi_get_bidi_type(cp);
    // These types can make the visual order differ from the logical order, which the simple path
    // cannot express.
    if (FRIBIDI_IS_RTL(bt) || FRIBIDI_IS_EXPLICIT(bt) || FRIBIDI_IS_ISOLATE(bt) ||
        bt == FRIBIDI_TYPE_AN) {
      return 1;
    }
    if (!SimpleScript(hb_unicode_script(uf, cp))) return 1;
  }
  return 0;
}

// The result is the context's single run, overwritten by the next layout or width call, so read it
// before measuring anything else. It is never null; unusable input gives an empty run of width 0.
const hob_glyph_run* hob_text_layout_line(hob_ctx* ctx, int32_t font, float size, const char* text,
                                          int32_t len, int32_t tabular, int32_t direction) {
  hob_text_impl* t = hob_text_of(ctx);
  hob_glyph_run* run = &t->run;
  // Only the count is reset; the glyph buffer is kept for reuse.
  run->count = 0;
  run->width = 0;
  font = hob_font_resolve(ctx, font);
  if (font < 0 || !text || len <= 0 || !(size > 0)) return run;
  int32_t count = Decode(ctx, text, len);
  bool ascii = true;
  for (int32_t i = 0; i < len && ascii; ++i) ascii = static_cast<uint8_t>(text[i]) < 0x80;
  // Pure ASCII skips the script scan, and plain_text forces the simple path. The shaped path gets
  // direction but not tabular, the simple path the reverse.
  if (!ascii && !ctx->text.plain_text && hob_text_needs_shaping(t->cps, count)) {
    hob_text_shape_complex(ctx, font, size, text, t->cps, t->cp_bytes, count, direction, run);
  } else {
    LayoutSimple(ctx, font, size, count, tabular, run);
  }
  return run;
}

float hob_text_line_width(hob_ctx* ctx, int32_t font, float size, const char* text, int32_t len,
                          int32_t tabular) {
  return hob_text_layout_line(ctx, font, size, text, len, tabular, HOB_TEXT_DIR_AUTO)->width;
}
