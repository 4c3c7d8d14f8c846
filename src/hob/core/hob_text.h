// hob text: fonts, DEFLATE, measuring, wrapping and drawing text.
//
// Flat C-style API on the context of hob.h. Text is UTF-8; positions are byte offsets. Sizes are
// font sizes in UI units (the em size); widths and heights are UI units.
//
// Fonts are numbered from 16 (font number - 16 = index in the context's font array). A font role
// 0..4 (HOB_FONT_*) names one of the loaded fonts through the context's role table; a value from
// 16 names that font directly. An invalid role or font measures and draws as role 0; with no
// fonts loaded everything measures 0 and nothing is drawn.
//
// Shaping: runs of simple text (Latin, Greek, Cyrillic, symbols, icons) are laid out with
// stb_truetype advances and kerning; combining marks, complex and right-to-left scripts are
// shaped by HarfBuzz on the same font bytes and ordered by FriBidi. While the context's plain-text
// flag is set text is laid out one glyph per code point in logical order, so bytes and glyph
// positions correspond (editable text).
//
// Index of this file:
// [SECTION] DEFLATE and fonts
// [SECTION] Measuring and wrapping
// [SECTION] Drawing
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "hob/core/hob.h"

//-----------------------------------------------------------------------------------------------
// [SECTION] DEFLATE and fonts
//-----------------------------------------------------------------------------------------------

// Fallbacks per font: room for every face of the system's fallback fonts, so that no script a
// later one covers is left out.
#define HOB_FONT_FALLBACKS_MAX 32
#define HOB_FONT_NUMBER_BASE 16  // first font number
#define HOB_FONT_FACES_MAX 64    // faces read from one font collection

// Decodes a raw DEFLATE stream (no zlib header) into out. Returns the bytes written when the
// stream ended inside the buffer, -1 when it is corrupt or would not fit; any result other than
// the expected size is a failure.
HOB_NODISCARD int64_t hob_inflate(const void* src, size_t src_len, void* out, size_t out_size);

// Checks the font's table directory (offsets and lengths inside the data; cmap, head, hhea, hmtx,
// maxp and glyf/loca or CFF present) and adds it. copy = 0: the data is used in place and must
// outlive the context; copy = 1: the context copies it. Returns the font number, -1 on failure.
HOB_NODISCARD int32_t hob_font_add(hob_ctx* ctx, const void* data, int32_t size, int32_t copy);
// As hob_font_add with copy 0, and the context frees data with its allocator when destroyed
// (data must come from hob_get_allocator(ctx)). On failure data is not freed.
HOB_NODISCARD int32_t hob_font_add_owned(hob_ctx* ctx, void* data, int32_t size);
// The faces of a font file: 1 for a plain font, the number a collection ('ttcf') lists (at most
// HOB_FONT_FACES_MAX), 0 when the data is neither.
HOB_NODISCARD int32_t hob_font_face_count(const void* data, int32_t size);
// As hob_font_add with copy 0 for face `face` (0-based) of a plain font or a collection; the
// faces of one collection share its data, which must outlive the context. -1 on failure.
HOB_NODISCARD int32_t hob_font_add_face(hob_ctx* ctx, const void* data, int32_t size, int32_t face);
// Adds fallback to font's fallback list (consulted in order for code points the font lacks).
// Returns 1 when added, 0 when the list is full (HOB_FONT_FALLBACKS_MAX), either font is invalid
// or it is already there.
int32_t hob_font_add_fallback(hob_ctx* ctx, int32_t font, int32_t fallback);
void hob_font_set_icon(hob_ctx* ctx, int32_t font, int32_t is_icon);  // marks the icon font
int32_t hob_font_is_icon(hob_ctx* ctx, int32_t font);
int32_t hob_font_count(hob_ctx* ctx);
// Role table: role 0..31 names a font number (-1 clears). Returns 0 for a bad role or font.
int32_t hob_font_set_role(hob_ctx* ctx, int32_t role, int32_t font);
// The font a role or font number resolves to: invalid roles fall back to role 0; -1 without fonts.
int32_t hob_font_resolve(hob_ctx* ctx, int32_t role_or_font);
// Ascent and descent (positive, below the baseline) of a font as fractions of the size.
float hob_font_ascent(hob_ctx* ctx, int32_t role_or_font);
float hob_font_descent(hob_ctx* ctx, int32_t role_or_font);

// The embedded fonts: slots 0 Inter Regular, 1 Inter Medium, 2 Geist Medium, 3 Geist Mono
// Regular, 4 the icon font. Each is inflated through the context's allocator and added when
// exactly its recorded length came out; a slot that fails stays -1 silently. Sets roles 0..4 to
// the slots, marks slot 4 as the icon font, adds the fallbacks Geist Medium -> Inter Medium and
// Geist Mono -> Inter Regular.
void hob_load_embedded_fonts(hob_ctx* ctx);
int32_t hob_embedded_font(hob_ctx* ctx, int32_t slot);  // font number of a slot, -1 not loaded

//-----------------------------------------------------------------------------------------------
// [SECTION] Measuring and wrapping
//-----------------------------------------------------------------------------------------------

#define HOB_TEXT_LINE_HEIGHT 1.45f  // line box of measured and drawn text, times the size

typedef struct hob_text_size {
  float w, h;
} hob_text_size;

// Decodes one code point. Returns the bytes consumed (1..4), 0 at the end (len <= 0); a bad
// sequence (overlong, surrogate, above U+10FFFF, truncated) gives U+FFFD and 1.
int32_t hob_utf8_decode(const char* text, int32_t len, uint32_t* out_cp);

// Advance of the glyph that draws cp at size: from the role's (or font's) font, else from the
// first fallback that has it, as a drawn line places it; 0 for control characters.
float hob_text_glyph_advance(hob_ctx* ctx, int32_t role, float size, uint32_t cp);

// Widest line and total height (lines x size x HOB_TEXT_LINE_HEIGHT); len < 0 up to the NUL.
hob_text_size hob_text_measure(hob_ctx* ctx, int32_t role, float size, const char* text,
                               int32_t len);
// As drawn: tabular = ASCII digits take the font's tabular advance and are not kerned.
hob_text_size hob_text_draw_raw(hob_ctx* ctx, int32_t font, float size, const char* text,
                                int32_t len, int32_t tabular);
hob_text_size hob_text_measure_raw(hob_ctx* ctx, int32_t font, float size, const char* text,
                                   int32_t len, int32_t tabular);  // = hob_text_draw_raw
void hob_text_measure_multiline(hob_text_size* out, hob_ctx* ctx, int32_t font, float size,
                                const char* text, int32_t len);
// 0 when x <= 0, else the offset of the first character whose middle lies right of x, or len.
int32_t hob_text_index_at_x(hob_ctx* ctx, int32_t role, float size, const char* text, int32_t len,
                            float x);
// Breaks text into lines no wider than width: after spaces and at "\n"; a word wider than the
// line is split at character boundaries; trailing spaces do not count toward a line's width.
// Writes up to capacity spans (null only counts) and returns the line count. Cached.
int32_t hob_text_wrap(hob_ctx* ctx, int32_t role, float size, const char* text, int32_t len,
                      float width, hob_text_span* spans, int32_t capacity);

// The plain-text flag: while set no shaping or bidi (one glyph per code point, logical order).
// Returns the previous value.
int32_t hob_set_plain_text(hob_ctx* ctx, int32_t plain);

//-----------------------------------------------------------------------------------------------
// [SECTION] Drawing
//-----------------------------------------------------------------------------------------------
// Glyph quads go to the context's glyph sink (the draw list); drawing needs a frame in progress.

// Draws text with its top-left corner at (x, y); nothing for a transparent colour, an invalid
// reference or empty text. Lines break at "\n".
void hob_text_draw(hob_ctx* ctx, int32_t role, float size, float x, float y, uint32_t color,
                   const char* text, int32_t len, int32_t tabular);
// As hob_text_draw, cut at a character boundary and ended with "..." (U+2026; three periods when
// no font has it) so that it fits width; the whole text when it fits.
void hob_text_draw_ellipsis(hob_ctx* ctx, int32_t role, float size, float x, float y, float width,
                            uint32_t color, const char* text, int32_t len);
// NUL-terminated text at pos, wrapped to wrap_width when it is above 0.
void hob_text_draw_cstr(hob_ctx* ctx, int32_t font, float size, hob_vec2 pos, uint32_t color,
                        const char* text, float wrap_width);

// Everything of one text draw; zero fields are defaults.
typedef struct hob_text_draw_desc {
  int32_t role;
  float size;
  float x, y;  // top-left
  uint32_t color;
  const char* text;
  int32_t len;  // < 0 up to the NUL
  int32_t tabular;
  int32_t direction;               // HOB_TEXT_DIR_*: 0 and 3 take the first strong character
  float line_height;               // factor of size, 0 = HOB_TEXT_LINE_HEIGHT
  hob_glyph_color_fn glyph_color;  // per glyph: byte index, colour -> colour
  void* glyph_color_data;
} hob_text_draw_desc;
void hob_text_draw_ex(hob_ctx* ctx, const hob_text_draw_desc* desc);

// Renderer texture operations (copied; null removes them). The old atlas texture is destroyed
// through the old operations, the handle becomes 0 and the whole atlas is marked dirty, so the
// next hob_end_frame creates a texture; the renderer-event hook gets code 1.
void hob_set_texture_ops(hob_ctx* ctx, const hob_texture_ops* ops);
void hob_set_renderer_event(hob_ctx* ctx, hob_renderer_event_fn fn);  // null clears

// The text tap: called for every text drawn (not for empty or invisible texts).
void hob_set_text_tap(hob_ctx* ctx, hob_text_tap_fn fn, void* user);  // null clears
