// stb_truetype's implementation, allocating through the context that owns each font (the
// font's userdata is its hob_ctx), and a font set-up that bounds the CFF table by its real length.
#include "hob/core/hob_internal.h"

#define STBTT_malloc(size, user) hob_mem_alloc(static_cast<hob_ctx*>(user), size)
#define STBTT_free(ptr, user) hob_mem_free(static_cast<hob_ctx*>(user), ptr)
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace {

uint32_t TableLength(unsigned char* data, stbtt_uint32 dir, const char* tag) {
  uint32_t count = ttUSHORT(data + dir + 4);
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char* rec = data + dir + 12 + 16 * i;
    if (stbtt_tag(rec, tag)) return ttULONG(rec + 12);
  }
  return 0;
}

// The CFF part of stbtt_InitFont, whose buffer over the table is sized 512 MiB there, so that a
// damaged INDEX reads past the font; here the buffer has the table's length. The caller checked
// the table directory (every table inside the data).
int InitCff(stbtt_fontinfo* info, unsigned char* data, stbtt_uint32 dir) {
  stbtt__buf b, topdict, topdictidx;
  stbtt_uint32 cstype = 2, charstrings = 0, fdarrayoff = 0, fdselectoff = 0;
  stbtt_uint32 cff = stbtt__find_table(data, dir, "CFF ");
  if (!cff) return 0;
  info->fontdicts = stbtt__new_buf(NULL, 0);
  info->fdselect = stbtt__new_buf(NULL, 0);
  info->cff = stbtt__new_buf(data + cff, TableLength(data, dir, "CFF "));
  b = info->cff;
  stbtt__buf_skip(&b, 2);
  stbtt__buf_seek(&b, stbtt__buf_get8(&b));
  stbtt__cff_get_index(&b);  // name INDEX
  topdictidx = stbtt__cff_get_index(&b);
  topdict = stbtt__cff_index_get(topdictidx, 0);
  stbtt__cff_get_index(&b);  // string INDEX
  info->gsubrs = stbtt__cff_get_index(&b);
  stbtt__dict_get_ints(&topdict, 17, 1, &charstrings);
  stbtt__dict_get_ints(&topdict, 0x100 | 6, 1, &cstype);
  stbtt__dict_get_ints(&topdict, 0x100 | 36, 1, &fdarrayoff);
  stbtt__dict_get_ints(&topdict, 0x100 | 37, 1, &fdselectoff);
  info->subrs = stbtt__get_subrs(b, topdict);
  if (cstype != 2 || charstrings == 0) return 0;
  if (fdarrayoff) {
    if (!fdselectoff) return 0;
    stbtt__buf_seek(&b, static_cast<int>(fdarrayoff));
    info->fontdicts = stbtt__cff_get_index(&b);
    info->fdselect =
        stbtt__buf_range(&b, static_cast<int>(fdselectoff), b.size - static_cast<int>(fdselectoff));
  }
  stbtt__buf_seek(&b, static_cast<int>(charstrings));
  info->charstrings = stbtt__cff_get_index(&b);
  return 1;
}

// The cmap subtable stb_truetype understands (Unicode platform, or Microsoft BMP / full).
stbtt_uint32 PickCmap(unsigned char* data, stbtt_uint32 cmap) {
  stbtt_uint32 found = 0;
  int32_t n = ttUSHORT(data + cmap + 2);
  for (int32_t i = 0; i < n; ++i) {
    stbtt_uint32 rec = cmap + 4 + 8 * static_cast<stbtt_uint32>(i);
    stbtt_uint16 platform = ttUSHORT(data + rec), encoding = ttUSHORT(data + rec + 2);
    bool ms = platform == STBTT_PLATFORM_ID_MICROSOFT &&
              (encoding == STBTT_MS_EID_UNICODE_BMP || encoding == STBTT_MS_EID_UNICODE_FULL);
    if (ms || platform == STBTT_PLATFORM_ID_UNICODE) found = cmap + ttULONG(data + rec + 4);
  }
  return found;
}

}  // namespace

// stbtt_InitFont for a face whose table directory (at `dir`, 0 but in a collection)
// hob_font_check_at accepted, with the CFF buffer bounded by the table's length. Same results as
// stbtt_InitFont otherwise.
int hob_stbtt_init(stbtt_fontinfo* info, unsigned char* data, unsigned dir) {
  info->data = data;
  info->fontstart = static_cast<int>(dir);
  info->cff = stbtt__new_buf(NULL, 0);
  stbtt_uint32 cmap = stbtt__find_table(data, dir, "cmap");
  info->loca = static_cast<int>(stbtt__find_table(data, dir, "loca"));
  info->head = static_cast<int>(stbtt__find_table(data, dir, "head"));
  info->glyf = static_cast<int>(stbtt__find_table(data, dir, "glyf"));
  info->hhea = static_cast<int>(stbtt__find_table(data, dir, "hhea"));
  info->hmtx = static_cast<int>(stbtt__find_table(data, dir, "hmtx"));
  info->kern = static_cast<int>(stbtt__find_table(data, dir, "kern"));
  info->gpos = static_cast<int>(stbtt__find_table(data, dir, "GPOS"));
  if (!cmap || !info->head || !info->hhea || !info->hmtx) return 0;
  if (info->glyf) {
    if (!info->loca) return 0;
  } else if (!InitCff(info, data, dir)) {
    return 0;
  }
  stbtt_uint32 maxp = stbtt__find_table(data, dir, "maxp");
  info->numGlyphs = maxp ? ttUSHORT(data + maxp + 4) : 0xffff;
  info->svg = -1;
  info->index_map = static_cast<int>(PickCmap(data, cmap));
  if (info->index_map == 0) return 0;
  info->indexToLocFormat = ttUSHORT(data + info->head + 50);
  return 1;
}
