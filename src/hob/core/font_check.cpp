// The table directory check that runs before stb_truetype reads a font: stb_truetype trusts the
// offsets it finds, so every table it will follow must lie inside the data.
#include <cstring>

#include "hob/core/text_internal.h"

namespace {

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

constexpr uint32_t kCollectionTag = 0x74746366u;  // 'ttcf'

struct Table {
  uint32_t offset = 0, length = 0;
  bool found = false;
};

// Minimum lengths of the fixed parts stb_truetype reads.
constexpr uint32_t kHeadMin = 54;
constexpr uint32_t kHheaMin = 36;
constexpr uint32_t kMaxpMin = 6;
constexpr uint32_t kCmapMin = 4;

bool Inside(const Table& t, size_t size, uint32_t min_len) {
  return t.found && t.length >= min_len && t.offset <= size && t.length <= size - t.offset;
}

// The arrays that stb_truetype's look-up walks must fit the subtable's own length.
bool CheckCmapSubtable(const uint8_t* st, uint16_t format, uint32_t len) {
  switch (format) {
    case 0:
      return len >= 6 + 256;
    case 4: {
      if (len < 14) return false;
      uint32_t segs2 = Be16(st + 6);
      return (segs2 & 1u) == 0 && 16 + uint64_t{segs2} * 4 <= len;
    }
    case 6: {
      if (len < 10) return false;
      return 10 + uint64_t{Be16(st + 8)} * 2 <= len;
    }
    case 12:
    case 13: {
      if (len < 16) return false;
      return 16 + uint64_t{Be32(st + 12)} * 12 <= len;
    }
    default:
      return true;  // formats stb_truetype does not read
  }
}

// cmap: every encoding record's subtable offset inside the table.
bool CheckCmap(const uint8_t* data, const Table& t) {
  const uint8_t* c = data + t.offset;
  uint32_t n = Be16(c + 2);
  if (4 + uint64_t{n} * 8 > t.length) return false;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t off = Be32(c + 4 + i * 8 + 4);
    if (off > t.length || t.length - off < 4) return false;
    uint16_t format = Be16(c + off);
    uint32_t len = format >= 8 ? (t.length - off >= 8 ? Be32(c + off + 4) : 0) : Be16(c + off + 2);
    if (len < 4 || len > t.length - off) return false;
    if (!CheckCmapSubtable(c + off, format, len)) return false;
  }
  return true;
}

// hmtx must hold the long metrics hhea announces; loca must hold numGlyphs + 1 offsets whose
// targets lie inside glyf.
bool CheckMetrics(const uint8_t* data, const Table& hhea, const Table& hmtx, const Table& maxp) {
  uint32_t long_metrics = Be16(data + hhea.offset + 34);
  uint32_t glyphs = Be16(data + maxp.offset + 4);
  if (glyphs == 0 || long_metrics == 0 || long_metrics > glyphs) return false;
  uint64_t need = uint64_t{long_metrics} * 4 + uint64_t{glyphs - long_metrics} * 2;
  return need <= hmtx.length;
}

bool CheckGlyf(const uint8_t* data, const Table& head, const Table& maxp, const Table& loca,
               const Table& glyf) {
  uint32_t glyphs = Be16(data + maxp.offset + 4);
  int16_t format = static_cast<int16_t>(Be16(data + head.offset + 50));
  if (format != 0 && format != 1) return false;
  uint32_t entry = format == 0 ? 2 : 4;
  if (uint64_t{glyphs + 1u} * entry > loca.length) return false;
  const uint8_t* l = data + loca.offset;
  for (uint32_t i = 0; i <= glyphs; ++i) {
    uint64_t off = format == 0 ? uint64_t{Be16(l + i * 2)} * 2 : Be32(l + i * 4);
    if (off > glyf.length) return false;
  }
  return true;
}

// kern: the first subtable's pairs, which stb_truetype searches, inside the table.
bool CheckKern(const uint8_t* data, const Table& t) {
  if (t.length < 4) return false;
  const uint8_t* k = data + t.offset;
  if (Be16(k + 2) == 0) return true;
  if (t.length < 18) return false;
  return 18 + uint64_t{Be16(k + 10)} * 6 <= t.length;
}

}  // namespace

int32_t hob_font_face_dir(const uint8_t* data, size_t size, int32_t face, uint32_t* dir) {
  *dir = 0;
  if (!data || size < 12 || face < 0) return 0;
  if (Be32(data) != kCollectionTag) return face == 0;
  uint32_t faces = Be32(data + 8);
  if (static_cast<uint32_t>(face) >= faces || 12 + uint64_t{faces} * 4 > size) return 0;
  *dir = Be32(data + 12 + static_cast<size_t>(face) * 4);
  return *dir <= size - 12;
}

int32_t hob_font_check(const uint8_t* data, size_t size) {
  return hob_font_check_at(data, size, 0);
}

int32_t hob_font_check_at(const uint8_t* whole, size_t size, uint32_t dir) {
  if (!whole || size < 12 || size > 0x7FFFFFFF || dir > size - 12) return 0;
  // Table offsets count from the start of the file, also in a collection.
  const uint8_t* data = whole;
  const uint8_t* d = whole + dir;
  uint32_t tag = Be32(d);
  if (tag != 0x00010000u && tag != 0x4F54544Fu /* OTTO */ && tag != 0x74727565u /* true */) {
    return 0;
  }
  uint32_t count = Be16(d + 4);
  if (count == 0 || uint64_t{dir} + 12 + uint64_t{count} * 16 > size) return 0;
  Table cmap, head, hhea, hmtx, maxp, loca, glyf, cff, kern;
  const struct {
    const char* tag;
    Table* table;
  } wanted[] = {{"cmap", &cmap}, {"head", &head}, {"hhea", &hhea}, {"hmtx", &hmtx}, {"maxp", &maxp},
                {"loca", &loca}, {"glyf", &glyf}, {"CFF ", &cff},  {"kern", &kern}};
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* rec = d + 12 + i * 16;
    uint32_t off = Be32(rec + 8), len = Be32(rec + 12);
    if (off > size || len > size - off) return 0;  // every table, used or not, inside the data
    for (const auto& w : wanted) {
      if (std::memcmp(rec, w.tag, 4) == 0 && !w.table->found) *w.table = {off, len, true};
    }
  }
  if (!Inside(cmap, size, kCmapMin) || !Inside(head, size, kHeadMin) ||
      !Inside(hhea, size, kHheaMin) || !Inside(maxp, size, kMaxpMin) || !hmtx.found) {
    return 0;
  }
  if (Be16(data + head.offset + 18) == 0) return 0;  // unitsPerEm
  if (!CheckCmap(data, cmap) || !CheckMetrics(data, hhea, hmtx, maxp)) return 0;
  if (kern.found && !CheckKern(data, kern)) return 0;
  bool has_glyf = glyf.found && loca.found;
  if (has_glyf) return CheckGlyf(data, head, maxp, loca, glyf) ? 1 : 0;
  return cff.found && cff.length >= 4 ? 1 : 0;
}

void hob_font_outline_tables(const uint8_t* data, size_t size, hob_font* f) {
  f->glyf_offset = f->glyf_length = f->loca_offset = 0;
  f->loca_long = 0;
  const uint8_t* d = data + f->face_dir;
  uint32_t count = Be16(d + 4);
  uint32_t head = 0;
  for (uint32_t i = 0; i < count && f->face_dir + 12 + (i + 1) * 16 <= size; ++i) {
    const uint8_t* rec = d + 12 + i * 16;
    if (std::memcmp(rec, "glyf", 4) == 0)
      f->glyf_offset = Be32(rec + 8), f->glyf_length = Be32(rec + 12);
    if (std::memcmp(rec, "loca", 4) == 0) f->loca_offset = Be32(rec + 8);
    if (std::memcmp(rec, "head", 4) == 0) head = Be32(rec + 8);
  }
  if (head) f->loca_long = Be16(data + head + 50) == 1;
}

namespace {

// The byte range of glyph g inside glyf: 1, 0 for an empty glyph, -1 when loca runs backwards
// (stb_truetype would read it with a negative length).
int GlyphRange(const uint8_t* data, const hob_font* f, uint32_t g, uint32_t* off, uint32_t* len) {
  const uint8_t* loca = data + f->loca_offset;
  uint32_t a = f->loca_long ? Be32(loca + g * 4) : Be16(loca + g * 2) * 2u;
  uint32_t b = f->loca_long ? Be32(loca + g * 4 + 4) : Be16(loca + g * 2 + 2) * 2u;
  if (b < a) return -1;
  if (b == a) return 0;  // the check bounded both inside glyf
  *off = f->glyf_offset + a;
  *len = b - a;
  return 1;
}

// Walks a simple glyph's flags and coordinates the way stb_truetype will and checks they stay
// inside the glyph's bytes.
bool SimpleGlyphOk(const uint8_t* g, uint32_t len, uint32_t contours) {
  uint64_t pos = 10 + uint64_t{contours} * 2;
  if (pos + 2 > len) return false;
  uint32_t last = 0;
  for (uint32_t c = 0; c < contours; ++c) {
    uint32_t end = Be16(g + 10 + c * 2);
    if (c > 0 && end < last) return false;  // contour ends must not go back
    last = end;
  }
  uint32_t points = last + 1;
  pos += 2 + Be16(g + pos);  // instructions
  uint64_t xbytes = 0, ybytes = 0;
  for (uint32_t p = 0; p < points;) {
    if (pos >= len) return false;
    uint8_t flag = g[pos++];
    uint32_t repeat = 1;
    if (flag & 8) {
      if (pos >= len) return false;
      repeat += g[pos++];
    }
    uint32_t n = repeat < points - p ? repeat : points - p;
    xbytes += uint64_t{n} * ((flag & 2) ? 1 : ((flag & 16) ? 0 : 2));
    ybytes += uint64_t{n} * ((flag & 4) ? 1 : ((flag & 32) ? 0 : 2));
    p += repeat;
  }
  return pos + xbytes + ybytes <= len;
}

bool GlyphOk(const uint8_t* data, const hob_font* f, uint32_t glyph, int depth) {
  if (glyph >= static_cast<uint32_t>(f->num_glyphs)) return false;
  uint32_t off = 0, len = 0;
  int range = GlyphRange(data, f, glyph, &off, &len);
  if (range <= 0) return range == 0;  // empty: nothing to read
  if (len < 10) return false;
  const uint8_t* g = data + off;
  int16_t contours = static_cast<int16_t>(Be16(g));
  if (contours > 0) return SimpleGlyphOk(g, len, static_cast<uint32_t>(contours));
  if (contours == 0) return true;
  if (depth >= 8) return false;  // composites nest only a few levels; also stops cycles
  for (uint64_t pos = 10;;) {
    if (pos + 4 > len) return false;
    uint16_t flags = Be16(g + pos);
    uint16_t component = Be16(g + pos + 2);
    pos += 4 + ((flags & 1) ? 4 : 2);
    if (flags & 8)
      pos += 2;
    else if (flags & 64)
      pos += 4;
    else if (flags & 128)
      pos += 8;
    if (pos > len || !GlyphOk(data, f, component, depth + 1)) return false;
    if (!(flags & 32)) return true;
  }
}

}  // namespace

int32_t hob_font_glyph_ok(const hob_font* f, uint32_t glyph) {
  if (glyph >= static_cast<uint32_t>(f->num_glyphs)) return 0;
  if (!f->glyf_offset) return 1;  // CFF outlines: stb_truetype reads them through bounded buffers
  return GlyphOk(f->data, f, glyph, 0) ? 1 : 0;
}
