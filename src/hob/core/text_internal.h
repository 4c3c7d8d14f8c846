// Text internals shared by the toolkit's text files: font records, glyph cache, atlas packer,
// wrap cache, glyph layout and the glyph sink through which drawn glyphs reach the draw list.
// No compatibility promise.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "hob/core/hob_internal.h"
#include "hob/core/hob_text.h"

struct stbtt_fontinfo;
struct hb_font_t;
struct hb_buffer_t;

#define HOB_GLYPH_BUCKETS 4096       // glyph cache hash buckets
#define HOB_ATLAS_MAX 4096           // largest atlas side
#define HOB_ATLAS_SHRINK_EVERY 3600  // frames between shrink passes
#define HOB_WRAP_CACHE_SIZE 256      // wrap cache entries
#define HOB_WRAP_CACHE_CLEAR 600     // frames between wrap cache clears

// One kerning pair learnt from HarfBuzz (fonts whose kerning stb_truetype cannot read).
typedef struct hob_kern_pair {
  uint32_t key;  // glyph1 << 16 | glyph2, 0 = empty slot
  float kern;    // font units
} hob_kern_pair;

typedef struct hob_font {
  const uint8_t* data;
  int32_t size;
  uint32_t face_dir;    // offset of the face's table directory (a face of a collection)
  int32_t face_index;   // the face's number in its collection, 0 for a plain font
  uint8_t owned;        // data freed with the context
  uint8_t is_icon;      // the icon font
  uint8_t stb_kerning;  // stb_truetype reads this font's kerning
  stbtt_fontinfo* info;
  int32_t num_glyphs;
  uint32_t glyf_offset, glyf_length, loca_offset;  // glyf outlines; 0 for CFF
  uint8_t loca_long;
  hb_font_t* hb;  // created on first use
  int32_t units_per_em;
  float ascent, descent;  // fractions of the size (descent positive)
  int32_t fallbacks[HOB_FONT_FALLBACKS_MAX];
  int32_t fallback_count;
  float tabular_advance;      // font units: widest ASCII digit
  uint16_t ascii_glyph[128];  // glyph of each ASCII code point, 0 = missing
  float ascii_advance[128];   // its advance, font units
  hob_kern_pair* kern_pairs;  // open addressing, power-of-two capacity
  uint32_t kern_capacity, kern_count;
} hob_font;

// One cached glyph: where it lies in the atlas and how it sits on the pen position.
typedef struct hob_glyph_entry {
  int32_t font;
  uint32_t glyph;
  uint32_t size_q;       // pixel size in quarter pixels
  int32_t next;          // next entry of the bucket, -1 end
  int16_t x, y, w, h;    // atlas rectangle (w or h 0: nothing to draw)
  int16_t off_x, off_y;  // bitmap top-left relative to the pen on the baseline, device px
  uint64_t last_used;    // frame
} hob_glyph_entry;

typedef struct hob_atlas_shelf {
  int32_t y, height, x;
} hob_atlas_shelf;

// A glyph quad drawn this frame, remembered so that a growing or refilled atlas can rewrite its
// texture coordinates.
typedef struct hob_glyph_fixup {
  int32_t vertex;  // first of its four vertices
  int32_t entry;   // glyph cache entry
} hob_glyph_fixup;

// Where glyph quads go: the draw list installs a sink; without one nothing is drawn (the text
// tap and the glyph-colour hook still see the text).
typedef struct hob_glyph_sink {
  // Reserves quad_count quads (4 vertices and 6 indices each, texture 0 = the atlas) in the
  // current draw command and returns their vertices to fill; *first_vertex gets the index of the
  // first one. Null means nothing is drawn.
  hob_vertex* (*reserve)(hob_ctx* ctx, int32_t quad_count, int32_t* first_vertex, void* user);
  // The vertex at an index reserved this frame.
  hob_vertex* (*vertex)(hob_ctx* ctx, int32_t index, void* user);
  void* user;
} hob_glyph_sink;
void hob_text_set_glyph_sink(hob_ctx* ctx, const hob_glyph_sink* sink);  // null clears

// One laid-out glyph of a line, in visual order.
typedef struct hob_glyph_pos {
  int32_t font;
  uint32_t glyph;
  float x, y;        // pen position relative to the line start, UI units (y down)
  float advance;     // UI units
  int32_t byte;      // byte offset where its cluster starts
  int32_t byte_end;  // byte offset where its cluster ends
} hob_glyph_pos;

typedef struct hob_glyph_run {
  hob_glyph_pos* glyphs;
  int32_t count, capacity;
  float width;
} hob_glyph_run;

typedef struct hob_wrap_entry {
  int32_t font;
  float size;
  float width_half;  // width rounded to 0.5
  uint32_t hash;
  int32_t len;
  char* text;  // copy of the bytes (hits compare them)
  int32_t text_capacity;
  hob_text_span* spans;
  int32_t span_count, span_capacity;
  uint64_t used;  // use stamp for replacement
  uint8_t plain;  // laid out under the plain-text flag
  uint8_t valid;
} hob_wrap_entry;

typedef struct hob_text_impl {
  hob_font* fonts;
  int32_t font_count, font_capacity;
  // Glyph cache.
  int32_t buckets[HOB_GLYPH_BUCKETS];
  hob_glyph_entry* entries;
  int32_t entry_count, entry_capacity;
  // Atlas packer.
  hob_atlas_shelf* shelves;
  int32_t shelf_count, shelf_capacity;
  int32_t used_area;  // pixels held by glyphs
  uint64_t last_shrink_check;
  uint64_t low_use_since;  // frame since which at most half of the atlas was used; 0 = not
  // Glyphs drawn this frame.
  hob_glyph_fixup* fixups;
  int32_t fixup_count, fixup_capacity;
  uint64_t fixup_frame;
  hob_glyph_sink sink;
  // Shaping buffers.
  hb_buffer_t* hb_buffer;
  hob_glyph_run run;
  uint32_t* cps;
  int32_t* cp_bytes;
  int32_t cp_capacity;
  uint8_t* scratch;  // bidi and shaping temporaries
  size_t scratch_capacity;
  // Advances of code points outside the fonts' ASCII tables, per primary font: the font that
  // drew it and its advance in ems; valid while the font and fallback counts stay.
  struct {
    uint32_t cp;
    int32_t font, font_count, fallback_count;
    float em_advance;
  } advance_cache[256];
  // Wrap cache.
  hob_wrap_entry wrap[HOB_WRAP_CACHE_SIZE];
  uint64_t wrap_stamp;
  uint64_t wrap_cleared_frame;
  uint8_t* wrap_scratch;  // cluster widths and marks of the text being wrapped
  size_t wrap_scratch_capacity;
  int64_t wrap_hits, wrap_misses;  // for tests and benchmarks
  int64_t glyphs_rasterised;
  int64_t atlas_refills;  // times a full 4096 atlas was cleared and refilled
} hob_text_impl;

// Lifetime (installed into the context by hob_text_init).
void hob_text_init(hob_ctx* ctx);
hob_text_impl* hob_text_of(hob_ctx* ctx);
hob_font* hob_font_get(hob_ctx* ctx, int32_t font);  // null when not a font number

// Font table check run before stb_truetype sees the bytes; 1 = usable. The _at form checks the
// face whose table directory starts at `dir` (a face of a collection; 0 for a plain font).
int32_t hob_font_check(const uint8_t* data, size_t size);
int32_t hob_font_check_at(const uint8_t* data, size_t size, uint32_t dir);
// The offset of face `face`'s table directory: 0 for face 0 of a plain font, the collection
// header's entry for a collection. 1 = the face exists and its offset lies inside the data.
int32_t hob_font_face_dir(const uint8_t* data, size_t size, int32_t face, uint32_t* dir);
// Records where a checked font's glyf outlines are (nothing for CFF fonts).
void hob_font_outline_tables(const uint8_t* data, size_t size, hob_font* f);
// Whether stb_truetype may read the glyph's outline: its points, flags and components inside its
// bytes, composites at most 8 deep. 1 = fine.
int32_t hob_font_glyph_ok(const hob_font* f, uint32_t glyph);

// Glyph lookup with fallbacks: the font (or fallback) that has cp and its glyph index; the
// font itself with glyph 0 when none has it.
int32_t hob_font_pick(hob_ctx* ctx, int32_t font, uint32_t cp, uint32_t* out_glyph);
// Kerning of a glyph pair of one font, font units.
float hob_font_kern(hob_ctx* ctx, int32_t font, uint32_t cp1, uint32_t g1, uint32_t cp2,
                    uint32_t g2);
float hob_font_advance(hob_ctx* ctx, int32_t font, uint32_t glyph);  // font units
hb_font_t* hob_font_hb(hob_ctx* ctx, int32_t font);

// Lays out one line (no "\n" inside) into the context's run; returns the run (valid until the
// next layout). direction: HOB_TEXT_DIR_*.
const hob_glyph_run* hob_text_layout_line(hob_ctx* ctx, int32_t font, float size, const char* text,
                                          int32_t len, int32_t tabular, int32_t direction);
// Width of one line as laid out.
float hob_text_line_width(hob_ctx* ctx, int32_t font, float size, const char* text, int32_t len,
                          int32_t tabular);
int32_t hob_text_needs_shaping(const uint32_t* cps, int32_t count);
// Complex path: bidi runs shaped by HarfBuzz, in visual order, appended to run.
void hob_text_shape_complex(hob_ctx* ctx, int32_t font, float size, const char* text,
                            const uint32_t* cps, const int32_t* cp_bytes, int32_t count,
                            int32_t direction, hob_glyph_run* run);
void hob_glyph_run_push(hob_ctx* ctx, hob_glyph_run* run, const hob_glyph_pos* g);

// Glyph cache and atlas: the entry for a glyph at a device pixel size, rasterised into the atlas
// when new. Returns the entry index.
int32_t hob_glyph_get(hob_ctx* ctx, int32_t font, uint32_t glyph, float pixel_size);
void hob_glyph_note_drawn(hob_ctx* ctx, int32_t vertex, int32_t entry);
void hob_glyph_write_uv(hob_ctx* ctx, hob_vertex* quad, const hob_glyph_entry* e);
void hob_atlas_upload(hob_ctx* ctx);  // hob_end_frame step 5
void hob_atlas_release(hob_ctx* ctx);
void hob_wrap_cache_release(hob_ctx* ctx);

struct hob_packed_font;
void hob_load_fonts_from(hob_ctx* ctx, const struct hob_packed_font* table, int32_t count);
int64_t hob_glyphs_rasterised(hob_ctx* ctx);  // counter, for tests and benchmarks
void hob_wrap_cache_stats(hob_ctx* ctx, int64_t* hits, int64_t* misses);
