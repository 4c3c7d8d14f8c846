// The table directory check that runs before stb_truetype reads a font: stb_truetype trusts the
// offsets it finds, so every table it will follow must lie inside the data.
#include <cstring>

#include "hob/core/text_internal.h"

namespace {

uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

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

int32_t hob_font_check(const uint8_t* data, size_t size) {
  if (!data || size < 12 || size > 0x7FFFFFFF) return 0;
  uint32_t tag = Be32(data);
  if (tag != 0x00010000u && tag != 0x4F54544Fu /* OTTO */ && tag != 0x74727565u /* true */) {
    return 0;
  }
  uint32_t count = Be16(data + 4);
  if (count == 0 || 12 + uint64_t{count} * 16 > size) return 0;
  Table cmap, head, hhea, hmtx, maxp, loca, glyf, cff, kern;
  const struct {
    const char* tag;
    Table* table;
  } wanted[] = {{"cmap", &cmap}, {"head", &head}, {"hhea", &hhea}, {"hmtx", &hmtx},
                {"maxp", &maxp}, {"loca", &loca}, {"glyf", &glyf}, {"CFF ", &cff}, {"kern", &kern}};
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* rec = data + 12 + i * 16;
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
