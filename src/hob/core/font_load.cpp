// Font records: adding fonts after the table check, fallbacks, roles, metrics, glyph look-up and
// kerning; the text state's lifetime.
#include <hb-ot.h>
#include <hb.h>
#include <stb_truetype.h>

#include <cstring>

#include "hob/core/text_internal.h"

// Fonts live in one growable array per context and are known by number: HOB_FONT_NUMBER_BASE plus
// the index. Smaller numbers are roles, which hob_font_resolve turns into a font. The add calls
// meet in AddFont, which checks the tables, lets stb_truetype parse them and has ProbeFont cache
// metrics. Kerning comes from a 'kern' table or, failing that, from HarfBuzz through a cache of
// pairs. hob_text_init must run before fonts are added. Adding a font can move the array, so keep
// numbers across such calls, not hob_font pointers.
int hob_stbtt_init(stbtt_fontinfo* info, unsigned char* data, unsigned dir);  // truetype.cpp

namespace {

void DestroyText(hob_ctx* ctx);

// Null again once DestroyText has run, which hob_font_get and hob_font_count allow for.
hob_text_impl* Impl(hob_ctx* ctx) { return ctx->text.impl; }

int32_t NumGlyphs(const hob_font* f) { return f->info->numGlyphs; }

// Kerning is read by stb_truetype only from a 'kern' table the check has bounded; GPOS kerning
// (often in extension lookups stb_truetype cannot follow, and read without bounds checks) comes
// from HarfBuzz, which validates the tables itself.
void ProbeFont(hob_font* f) {
  stbtt_fontinfo* info = f->info;
  info->gpos = 0;
  // The choice holds for the whole font: with a 'kern' table present, HarfBuzz is not asked for
  // pairs.
  f->stb_kerning = info->kern != 0;
  const uint8_t* head = info->data + info->head;
  // A big-endian 16-bit value: bytes 0x08 0x00 give 2048.
  f->units_per_em = (head[18] << 8) | head[19];  // the check made sure head is inside the data
  if (f->units_per_em <= 0) f->units_per_em = 1000;
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(info, &asc, &desc, &gap);
  f->ascent = static_cast<float>(asc) / static_cast<float>(f->units_per_em);
  // stb_truetype reports the descent as negative below the baseline, and it is stored as positive:
  // -500 at 2000 units per em becomes 0.25. Ascent and descent are fractions of an em, while the
  // advances below stay in font units.
  f->descent = static_cast<float>(-desc) / static_cast<float>(f->units_per_em);
  for (int cp = 0; cp < 128; ++cp) {
    int g = cp >= 0x20 ? stbtt_FindGlyphIndex(info, cp) : 0;
    // A character map can name a glyph the font does not have; that counts as missing. Zero in
    // ascii_glyph makes hob_font_pick do the full look-up.
    if (g <= 0 || g >= info->numGlyphs) g = 0;
    int adv = 0, lsb = 0;
    if (g) stbtt_GetGlyphHMetrics(info, g, &adv, &lsb);
    f->ascii_glyph[cp] = static_cast<uint16_t>(g);
    f->ascii_advance[cp] = static_cast<float>(adv);
  }
  // Tabular digits take the widest ASCII digit's advance.
  float widest = 0;
  // A font without ASCII digits ends with a tabular advance of 0.
  for (int d = '0'; d <= '9'; ++d) {
    int g = stbtt_FindGlyphIndex(info, d);
    if (g <= 0 || g >= info->numGlyphs) continue;
    int adv = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(info, g, &adv, &lsb);
    if (static_cast<float>(adv) > widest) widest = static_cast<float>(adv);
  }
  f->tabular_advance = widest;
}

// Returns the new font's number, or -1. On failure the data is not freed, even with owned set, so
// the caller still has to release its buffer.
int32_t AddFont(hob_ctx* ctx, const uint8_t* data, int32_t size, uint8_t owned, int32_t face = 0) {
  uint32_t dir = 0;
  // The order matters: the face's directory is found first, then the tables it lists are checked,
  // and only then may stb_truetype follow their offsets.
  if (!data || size <= 0 || !hob_font_face_dir(data, static_cast<size_t>(size), face, &dir) ||
      !hob_font_check_at(data, static_cast<size_t>(size), dir))
    return -1;
  auto* info = static_cast<stbtt_fontinfo*>(hob_mem_calloc(ctx, sizeof(stbtt_fontinfo)));
  info->userdata = ctx;
  if (!hob_stbtt_init(info, const_cast<uint8_t*>(data), dir) || info->numGlyphs <= 0) {
    hob_mem_free(ctx, info);
    return -1;
  }
  hob_text_impl* t = Impl(ctx);
  // Capacity goes 8, 16, 32 and so on. The records may move here, but each stbtt_fontinfo is a
  // separate allocation, so pointers to those stay valid.
  if (t->font_count == t->font_capacity) {
    int32_t cap = t->font_capacity ? t->font_capacity * 2 : 8;
    t->fonts = static_cast<hob_font*>(
        hob_mem_realloc(ctx, t->fonts, sizeof(hob_font) * static_cast<size_t>(t->font_capacity),
                        sizeof(hob_font) * static_cast<size_t>(cap)));
    t->font_capacity = cap;
  }
  hob_font* f = &t->fonts[t->font_count++];
  std::memset(f, 0, sizeof(*f));
  f->data = data;
  f->size = size;
  f->face_dir = dir;
  f->face_index = face;
  f->owned = owned;
  f->info = info;
  f->num_glyphs = info->numGlyphs;
  hob_font_outline_tables(data, static_cast<size_t>(size), f);
  ProbeFont(f);
  // The count has already been raised, so the first font gets exactly HOB_FONT_NUMBER_BASE.
  return HOB_FONT_NUMBER_BASE + t->font_count - 1;
}

void FreeFont(hob_ctx* ctx, hob_font* f) {
  // HarfBuzz reads the font bytes in place, so its font has to go before the data is freed below.
  if (f->hb) hb_font_destroy(f->hb);
  hob_mem_free(ctx, f->kern_pairs);
  hob_mem_free(ctx, f->info);
  if (f->owned) hob_mem_free(ctx, const_cast<uint8_t*>(f->data));
}

void DestroyText(hob_ctx* ctx) {
  hob_text_impl* t = Impl(ctx);
  if (!t) return;
  hob_atlas_release(ctx);
  hob_wrap_cache_release(ctx);
  for (int32_t i = 0; i < t->font_count; ++i) FreeFont(ctx, &t->fonts[i]);
  hob_mem_free(ctx, t->fonts);
  if (t->hb_buffer) hb_buffer_destroy(t->hb_buffer);
  hob_mem_free(ctx, t->run.glyphs);
  hob_mem_free(ctx, t->cps);
  hob_mem_free(ctx, t->cp_bytes);
  hob_mem_free(ctx, t->scratch);
  hob_mem_free(ctx, t);
  // Clearing the pointer makes a second call return early and later font look-ups find nothing.
  ctx->text.impl = nullptr;
}

// Kerning pairs learnt from HarfBuzz, cached per font.
float* FindPair(hob_ctx* ctx, hob_font* f, uint32_t key, bool* fresh) {
  // Grows when half full, before the probe, so an empty slot is left to end the search loops. The
  // first call allocates 256 slots, and a call that finds 128 pairs moves to 512. Sizes stay
  // powers of two, which the masks below rely on.
  if (f->kern_count * 2 >= f->kern_capacity) {
    uint32_t cap = f->kern_capacity ? f->kern_capacity * 2 : 256;
    auto* pairs = static_cast<hob_kern_pair*>(hob_mem_calloc(ctx, sizeof(hob_kern_pair) * cap));
    for (uint32_t i = 0; i < f->kern_capacity; ++i) {
      // Key 0 marks an empty slot.
      if (!f->kern_pairs[i].key) continue;
      // The mask has changed with the capacity, so each pair needs a new position and cannot
      // simply be copied across.
      uint32_t h = (f->kern_pairs[i].key * 2654435761u) & (cap - 1);
      while (pairs[h].key) h = (h + 1) & (cap - 1);
      pairs[h] = f->kern_pairs[i];
    }
    hob_mem_free(ctx, f->kern_pairs);
    f->kern_pairs = pairs;
    f->kern_capacity = cap;
  }
  uint32_t h = (key * 2654435761u) & (f->kern_capacity - 1);
  while (f->kern_pairs[h].key && f->kern_pairs[h].key != key) h = (h + 1) & (f->kern_capacity - 1);
  *fresh = f->kern_pairs[h].key == 0;
  // The key is entered before its value is known; the caller must fill in the kerning when fresh
  // is set. The returned pointer holds until the table next grows.
  if (*fresh) {
    f->kern_pairs[h].key = key;
    f->kern_count++;
  }
  return &f->kern_pairs[h].kern;
}

// Horizontal kerning of a pair by HarfBuzz's GPOS: shape the two code points with only kerning
// on and compare the first advance with its nominal one.
float HarfBuzzKern(hob_ctx* ctx, int32_t font, uint32_t cp1, uint32_t g1, uint32_t cp2,
                   uint32_t g2) {
  hb_font_t* hb = hob_font_hb(ctx, font);
  // Without GPOS data there is nothing to measure, and the pair counts as unkerned.
  if (!hb || !hb_ot_layout_has_positioning(hb_font_get_face(hb))) return 0;
  hob_text_impl* t = Impl(ctx);
  if (!t->hb_buffer) t->hb_buffer = hb_buffer_create();
  hb_buffer_t* buf = t->hb_buffer;
  // One buffer serves successive calls, so the previous pair has to be cleared out.
  hb_buffer_clear_contents(buf);
  uint32_t cps[2] = {cp1, cp2};
  hb_buffer_add_codepoints(buf, cps, 2, 0, 2);
  // Set before the guess, which fills in only properties that are still unset; otherwise a
  // right-to-left script would turn the pair around.
  hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(buf);
  // Ligatures and other substitutions are switched off so that two code points stay two glyphs.
  static const hb_feature_t kOnlyKerning[] = {
      {HB_TAG('k', 'e', 'r', 'n'), 1, 0, ~0u}, {HB_TAG('l', 'i', 'g', 'a'), 0, 0, ~0u},
      {HB_TAG('c', 'l', 'i', 'g'), 0, 0, ~0u}, {HB_TAG('c', 'a', 'l', 't'), 0, 0, ~0u},
      {HB_TAG('c', 'c', 'm', 'p'), 0, 0, ~0u}, {HB_TAG('d', 'l', 'i', 'g'), 0, 0, ~0u}};
  hb_shape(hb, buf, kOnlyKerning, sizeof(kOnlyKerning) / sizeof(kOnlyKerning[0]));
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  // If shaping still gave other glyphs, the advance could not be compared with that of g1, so the
  // result is 0.
  if (n != 2 || info[0].codepoint != g1 || info[1].codepoint != g2) return 0;
  // Both values are in font units because hob_font_hb sets that scale. A shaped advance of 560
  // against a nominal 600 gives a kerning of -40.
  return static_cast<float>(pos[0].x_advance) - hob_font_advance(ctx, font, g1);
}

}  // namespace

void hob_text_init(hob_ctx* ctx) {
  auto* t = static_cast<hob_text_impl*>(hob_mem_calloc(ctx, sizeof(hob_text_impl)));
  ctx->text.impl = t;
  for (int32_t& b : t->buckets) b = -1;
  ctx->hooks.upload_atlas = hob_atlas_upload;
  // DestroyText is local to this file, so the hook is how the context's teardown reaches it.
  ctx->hooks.destroy_text = DestroyText;
}

hob_text_impl* hob_text_of(hob_ctx* ctx) { return Impl(ctx); }

// Role numbers give a negative index and so null; pass them through hob_font_resolve first.
hob_font* hob_font_get(hob_ctx* ctx, int32_t font) {
  hob_text_impl* t = Impl(ctx);
  int32_t i = font - HOB_FONT_NUMBER_BASE;
  if (!t || i < 0 || i >= t->font_count) return nullptr;
  return &t->fonts[i];
}

int32_t hob_font_add(hob_ctx* ctx, const void* data, int32_t size, int32_t copy) {
  if (!ctx || !data || size <= 0) return -1;
  // Without a copy the record points at the caller's bytes, which must stay valid and unchanged as
  // long as the font is in use.
  if (!copy) return AddFont(ctx, static_cast<const uint8_t*>(data), size, 0);
  auto* own = static_cast<uint8_t*>(hob_mem_alloc(ctx, static_cast<size_t>(size)));
  std::memcpy(own, data, static_cast<size_t>(size));
  int32_t font = AddFont(ctx, own, size, 1);
  // A refused font leaves the copy with this function, so it is freed here.
  if (font < 0) hob_mem_free(ctx, own);
  return font;
}

int32_t hob_font_face_count(const void* data, int32_t size) {
  if (!data || size < 12) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  int32_t faces = 0;
  uint32_t dir = 0;
  // Asks for faces 0, 1, 2 and so on until one is refused; a plain font file accepts only face 0
  // and so gives 1. The tables are not checked, so adding a counted face can still fail.
  while (faces < HOB_FONT_FACES_MAX &&
         hob_font_face_dir(bytes, static_cast<size_t>(size), faces, &dir))
    ++faces;
  return faces;
}

int32_t hob_font_add_face(hob_ctx* ctx, const void* data, int32_t size, int32_t face) {
  if (!ctx || !data || size <= 0) return -1;
  return AddFont(ctx, static_cast<const uint8_t*>(data), size, 0, face);
}

// On success the font takes over the buffer and later releases it with hob_mem_free, so it must
// come from the same allocator. On -1 it still belongs to the caller.
int32_t hob_font_add_owned(hob_ctx* ctx, void* data, int32_t size) {
  if (!ctx || !data || size <= 0) return -1;
  return AddFont(ctx, static_cast<const uint8_t*>(data), size, 1);
}

int32_t hob_font_add_fallback(hob_ctx* ctx, int32_t font, int32_t fallback) {
  hob_font* f = hob_font_get(ctx, font);
  // Both arguments must be font numbers, not roles, and a font cannot be its own fallback.
  if (!f || !hob_font_get(ctx, fallback) || font == fallback) return 0;
  if (f->fallback_count >= HOB_FONT_FALLBACKS_MAX) return 0;
  for (int32_t i = 0; i < f->fallback_count; ++i) {
    if (f->fallbacks[i] == fallback) return 0;
  }
  f->fallbacks[f->fallback_count++] = fallback;
  return 1;
}

void hob_font_set_icon(hob_ctx* ctx, int32_t font, int32_t is_icon) {
  if (hob_font* f = hob_font_get(ctx, font)) f->is_icon = is_icon ? 1 : 0;
}

int32_t hob_font_is_icon(hob_ctx* ctx, int32_t font) {
  hob_font* f = hob_font_get(ctx, font);
  return f && f->is_icon;
}

int32_t hob_font_count(hob_ctx* ctx) { return Impl(ctx) ? Impl(ctx)->font_count : 0; }

int32_t hob_font_set_role(hob_ctx* ctx, int32_t role, int32_t font) {
  if (role < 0 || role >= HOB_FONT_NUMBER_BASE) return 0;
  // Font -1 is let through to clear a role; hob_font_resolve then moves on to its later choices.
  if (font != -1 && !hob_font_get(ctx, font)) return 0;
  ctx->text.roles[role] = font;
  return 1;
}

// Tries a valid font number, then the font of that role, then the font of role 0, then the first
// font added. The result is -1 only when there are no fonts.
int32_t hob_font_resolve(hob_ctx* ctx, int32_t v) {
  if (v >= HOB_FONT_NUMBER_BASE && hob_font_get(ctx, v)) return v;
  if (v >= 0 && v < HOB_FONT_NUMBER_BASE && hob_font_get(ctx, ctx->text.roles[v])) {
    return ctx->text.roles[v];
  }
  if (hob_font_get(ctx, ctx->text.roles[0])) return ctx->text.roles[0];
  return hob_font_count(ctx) > 0 ? HOB_FONT_NUMBER_BASE : -1;
}

float hob_font_ascent(hob_ctx* ctx, int32_t v) {
  hob_font* f = hob_font_get(ctx, hob_font_resolve(ctx, v));
  return f ? f->ascent : 0.0f;
}

float hob_font_descent(hob_ctx* ctx, int32_t v) {
  hob_font* f = hob_font_get(ctx, hob_font_resolve(ctx, v));
  return f ? f->descent : 0.0f;
}

int32_t hob_font_pick(hob_ctx* ctx, int32_t font, uint32_t cp, uint32_t* out_glyph) {
  hob_font* f = hob_font_get(ctx, font);
  *out_glyph = 0;
  if (!f) return font;
  // Zero in the table means no cached glyph, so control characters and missing ones go on to the
  // full look-up.
  if (cp < 128 && f->ascii_glyph[cp]) {
    *out_glyph = f->ascii_glyph[cp];
    return font;
  }
  int g = stbtt_FindGlyphIndex(f->info, static_cast<int>(cp));
  if (g > 0 && g < NumGlyphs(f)) {
    *out_glyph = static_cast<uint32_t>(g);
    return font;
  }
  // Only the font's own fallbacks are searched, in the order they were added; their fallbacks are
  // not followed. The numbers were checked when added and single fonts are not removed, so fb is
  // not tested for null.
  for (int32_t i = 0; i < f->fallback_count; ++i) {
    hob_font* fb = hob_font_get(ctx, f->fallbacks[i]);
    int gb = stbtt_FindGlyphIndex(fb->info, static_cast<int>(cp));
    if (gb > 0 && gb < NumGlyphs(fb)) {
      *out_glyph = static_cast<uint32_t>(gb);
      return f->fallbacks[i];
    }
  }
  // Nothing has the character: the caller gets the original font with glyph 0, the missing-glyph
  // shape.
  return font;
}

float hob_font_advance(hob_ctx* ctx, int32_t font, uint32_t glyph) {
  hob_font* f = hob_font_get(ctx, font);
  if (!f || glyph >= static_cast<uint32_t>(NumGlyphs(f))) return 0;
  int adv = 0, lsb = 0;
  stbtt_GetGlyphHMetrics(f->info, static_cast<int>(glyph), &adv, &lsb);
  return static_cast<float>(adv);
}

float hob_font_kern(hob_ctx* ctx, int32_t font, uint32_t cp1, uint32_t g1, uint32_t cp2,
                    uint32_t g2) {
  hob_font* f = hob_font_get(ctx, font);
  if (!f) return 0;
  uint32_t n = static_cast<uint32_t>(NumGlyphs(f));
  // Both glyph numbers must fit in 16 bits to be packed into one key below.
  if (g1 >= n || g2 >= n || g1 > 0xFFFF || g2 > 0xFFFF) return 0;
  if (f->stb_kerning) {
    return static_cast<float>(
        stbtt_GetGlyphKernAdvance(f->info, static_cast<int>(g1), static_cast<int>(g2)));
  }
  bool fresh = false;
  // Adding 1 keeps the pair 0, 0 apart from the empty key. Glyphs 3 and 5 give 0x00030006. A font
  // has at most 65535 glyphs, so the highest number is 65534 and the sum cannot wrap to 0.
  float* slot = FindPair(ctx, f, (g1 << 16 | g2) + 1u, &fresh);
  // The slot stays valid during this call because HarfBuzzKern adds no pairs. A result of 0 is
  // cached as well, so unkerned pairs are shaped only once.
  if (fresh) *slot = HarfBuzzKern(ctx, font, cp1, g1, cp2, g2);
  return *slot;
}

hb_font_t* hob_font_hb(hob_ctx* ctx, int32_t font) {
  hob_font* f = hob_font_get(ctx, font);
  if (!f) return nullptr;
  // Made on first use and kept in the record until FreeFont, so fonts that never need HarfBuzz do
  // not pay for it.
  if (!f->hb) {
    hb_blob_t* blob =
        hb_blob_create(reinterpret_cast<const char*>(f->data), static_cast<unsigned>(f->size),
                       HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(f->face_index));
    f->hb = hb_font_create(face);
    // One HarfBuzz unit then equals one font unit, matching the advances from stb_truetype.
    hb_font_set_scale(f->hb, f->units_per_em, f->units_per_em);
    // The font holds its own reference to the face, and the face to the blob, so these local
    // references can be dropped; destroying the font later releases both.
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
  return f->hb;
}
