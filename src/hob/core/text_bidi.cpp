// The shaped path: FriBidi embedding levels, runs of one level and one font shaped by HarfBuzz,
// runs placed in visual order (rule L2: reverse every sequence at or above each odd level).
#include <fribidi.h>
#include <hb.h>

#include <cstring>

#include "hob/core/text_internal.h"

namespace {

struct Run {
  // Half-open: end is one past the last code point.
  int32_t start, end;  // code point indices
  int32_t font;
  FriBidiLevel level;
};

// Rounds the cursor up to T's alignment, then moves it past count items. At alignment 4, address
// 13 becomes (13 + 3) & ~3 = 16. The memory is not initialised and no bound is checked, so the
// size given to Scratch must cover the padding too.
template <typename T>
T* Carve(uint8_t** cursor, int32_t count) {
  auto addr = reinterpret_cast<uintptr_t>(*cursor);
  addr = (addr + alignof(T) - 1) & ~(uintptr_t{alignof(T)} - 1);
  T* p = reinterpret_cast<T*>(addr);
  *cursor = reinterpret_cast<uint8_t*>(p + count);
  return p;
}

// Growth frees the old block without copying it, so contents and pointers from an earlier call are
// lost. Capacity doubles: a first request for 10000 bytes goes from 4096 through 8192 to 16384.
uint8_t* Scratch(hob_ctx* ctx, size_t need) {
  hob_text_impl* t = hob_text_of(ctx);
  if (need > t->scratch_capacity) {
    size_t cap = t->scratch_capacity ? t->scratch_capacity : 4096;
    while (cap < need) cap *= 2;
    hob_mem_free(ctx, t->scratch);
    t->scratch = static_cast<uint8_t*>(hob_mem_alloc(ctx, cap));
    t->scratch_capacity = cap;
  }
  return t->scratch;
}

bool IsMark(uint32_t cp) {
  hb_unicode_general_category_t gc =
      hb_unicode_general_category(hb_unicode_funcs_get_default(), cp);
  return gc == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
         gc == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK ||
         gc == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK;
}

FriBidiParType BaseDirection(int32_t direction) {
  if (direction == HOB_TEXT_DIR_LTR) return FRIBIDI_PAR_LTR;
  if (direction == HOB_TEXT_DIR_RTL) return FRIBIDI_PAR_RTL;
  return FRIBIDI_PAR_ON;  // the first strong character decides; left to right without one
}

// Splits the line into runs of one embedding level and one font (marks stay with their base's
// font when it has them).
int32_t SplitRuns(hob_ctx* ctx, int32_t font, const uint32_t* cps, int32_t count,
                  const FriBidiLevel* levels, Run* runs) {
  // Each code point opens at most one run, so room for count runs is enough.
  int32_t n = 0;
  int32_t prev_font = -1;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t glyph = 0;
    int32_t f = hob_font_pick(ctx, font, cps[i], &glyph);
    // If a base came from fallback font 2 but its accent is first found in font 0, the pick is
    // repeated starting from font 2. When that font has the accent both share a run, so HarfBuzz
    // can place the mark on its base.
    if (i > 0 && prev_font >= 0 && f != prev_font && IsMark(cps[i])) {
      uint32_t g2 = 0;
      if (hob_font_pick(ctx, prev_font, cps[i], &g2) == prev_font && g2) f = prev_font;
    }
    if (n > 0 && runs[n - 1].level == levels[i] && runs[n - 1].font == f) {
      runs[n - 1].end = i + 1;
    } else {
      runs[n++] = Run{i, i + 1, f, levels[i]};
    }
    // Holds the font finally chosen, so a series of marks keeps following the base's font.
    prev_font = f;
  }
  return n;
}

// Visual order of the runs (L2).
void ReorderRuns(Run* runs, int32_t n) {
  // Without an odd level min_odd stays 127, above any real level, and the order is left alone.
  FriBidiLevel max = 0, min_odd = 127;
  for (int32_t i = 0; i < n; ++i) {
    if (runs[i].level > max) max = runs[i].level;
    if ((runs[i].level & 1) && runs[i].level < min_odd) min_odd = runs[i].level;
  }
  // Levels 0, 1, 2, 1 for runs A B C D: level 2 reverses C alone, then level 1 reverses B C D,
  // giving A D C B. Only whole runs move; the glyphs inside a right-to-left run already come from
  // HarfBuzz in visual order.
  for (int32_t level = max; level >= min_odd && level > 0; --level) {
    for (int32_t i = 0; i < n;) {
      if (runs[i].level < level) {
        ++i;
        continue;
      }
      int32_t j = i;
      while (j < n && runs[j].level >= level) ++j;
      for (int32_t a = i, b = j - 1; a < b; ++a, --b) {
        Run tmp = runs[a];
        runs[a] = runs[b];
        runs[b] = tmp;
      }
      i = j;
    }
  }
}

// Shapes one run and appends its glyphs at the pen; cluster values are code point indices.
float ShapeRun(hob_ctx* ctx, const Run& r, const uint32_t* cps, const int32_t* cp_bytes,
               int32_t count, float size, float pen, uint8_t* cluster_start, hob_glyph_run* out) {
  hob_text_impl* t = hob_text_of(ctx);
  hb_font_t* hb = hob_font_hb(ctx, r.font);
  hob_font* f = hob_font_get(ctx, r.font);
  if (!t->hb_buffer) t->hb_buffer = hb_buffer_create();
  hb_buffer_t* buf = t->hb_buffer;
  hb_buffer_clear_contents(buf);
  // The whole line is passed with the run as a range in it, so HarfBuzz sees the neighbouring
  // characters as context and its cluster values index cps directly, not relative to r.start.
  hb_buffer_add_codepoints(buf, cps, count, static_cast<unsigned>(r.start), r.end - r.start);
  hb_buffer_set_direction(buf, (r.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  // Fills in only what is still unset, here script and language; the direction from the bidi level
  // stays.
  hb_buffer_guess_segment_properties(buf);
  hb_shape(hb, buf, nullptr, 0);
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  // Turns font units into UI units: at size 16 with 2048 units per em, an advance of 1024 becomes
  // 8.
  float scale = size / static_cast<float>(f->units_per_em);
  // Only this run's part of the shared array is cleared. Marking all cluster starts before the
  // glyph loop is needed because clusters descend in right-to-left runs, so the next glyph does
  // not tell where a cluster ends.
  for (int32_t i = r.start; i < r.end; ++i) cluster_start[i] = 0;
  for (unsigned i = 0; i < n; ++i) cluster_start[info[i].cluster] = 1;
  for (unsigned i = 0; i < n; ++i) {
    int32_t c = static_cast<int32_t>(info[i].cluster);
    // In a run of code points 4 to 7 with clusters 6, 4, 4, the glyph of cluster 6 covers 6 and 7
    // and both glyphs of cluster 4 cover 4 and 5. Here e can reach count, so cp_bytes needs count
    // + 1 entries.
    int32_t e = c + 1;
    while (e < r.end && !cluster_start[e]) ++e;
    hob_glyph_pos g{};
    g.font = r.font;
    // An index outside the font's glyph range falls back to glyph 0.
    g.glyph = info[i].codepoint < static_cast<uint32_t>(f->num_glyphs) ? info[i].codepoint : 0;
    g.x = pen + static_cast<float>(pos[i].x_offset) * scale;
    // HarfBuzz offsets point up while run positions point down, hence the sign. Offsets shift only
    // this glyph; the pen moves by the advance alone.
    g.y = -static_cast<float>(pos[i].y_offset) * scale;
    g.advance = static_cast<float>(pos[i].x_advance) * scale;
    g.byte = cp_bytes[c];
    g.byte_end = cp_bytes[e];
    // The glyph is still pushed and its advance still counts; DrawLine skips a negative font.
    if (cps[c] < 0x20) g.font = -1;  // control characters draw nothing
    hob_glyph_run_push(ctx, out, &g);
    pen += g.advance;
  }
  return pen;
}

}  // namespace

void hob_text_shape_complex(hob_ctx* ctx, int32_t font, float size, const char* /*text*/,
                            const uint32_t* cps, const int32_t* cp_bytes, int32_t count,
                            int32_t direction, hob_glyph_run* run) {
  // One array of each kind for count code points, with a byte each for cluster_start. The extra 64
  // bytes cover the alignment padding that Carve may insert.
  size_t need = static_cast<size_t>(count) * (sizeof(FriBidiCharType) + sizeof(FriBidiBracketType) +
                                              sizeof(FriBidiLevel) + sizeof(Run) + 1) +
                64;
  uint8_t* cursor = Scratch(ctx, need);
  auto* types = Carve<FriBidiCharType>(&cursor, count);
  auto* brackets = Carve<FriBidiBracketType>(&cursor, count);
  auto* runs = Carve<Run>(&cursor, count);
  auto* levels = Carve<FriBidiLevel>(&cursor, count);
  auto* cluster_start = Carve<uint8_t>(&cursor, count);
  fribidi_get_bidi_types(cps, count, types);
  fribidi_get_bracket_types(cps, count, types, brackets);
  FriBidiParType base = BaseDirection(direction);
  // A zero result means FriBidi failed; the line is then treated as level 0 throughout, plain left
  // to right. The memset length works because FriBidiLevel is one byte wide.
  if (!fribidi_get_par_embedding_levels_ex(types, brackets, count, &base, levels)) {
    std::memset(levels, 0, static_cast<size_t>(count));
  }
  int32_t n = SplitRuns(ctx, font, cps, count, levels, runs);
  ReorderRuns(runs, n);
  float pen = 0;
  for (int32_t i = 0; i < n; ++i) {
    // Each run starts at the pen where the one before it on screen ended, so this must follow
    // ReorderRuns. The final pen is the line's width.
    pen = ShapeRun(ctx, runs[i], cps, cp_bytes, count, size, pen, cluster_start, run);
  }
  run->width = pen;
}
