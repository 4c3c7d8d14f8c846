// Embedded fonts: inflation to the recorded lengths, loading, a corrupt slot, the icon glyphs,
// fallbacks and the table check.
#include <hb-ot.h>
#include <hb.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "hob/core/embedded_fonts.h"
#include "text_fixture.h"

namespace hob_test {
namespace {

// Takes the five embedded fonts through inflation, loading and the font check, both intact and
// deliberately damaged. Inflated turns a packed slot into plain font bytes, which serve as a good
// font, as the base for broken copies and as input for HarfBuzz. The tests rely on the slot order:
// 0 and 1 are the Inter faces, 2 and 3 the Geist ones, and 4 holds the icons. Tests on the
// TextTest fixture share its loaded context, while the damage tests create their own, so that they
// control which fonts are in it.
std::vector<uint8_t> Inflated(int slot) {
  const hob_packed_font& f = hob_packed_fonts[slot];
  std::vector<uint8_t> out(f.inflated_size);
  int64_t n = hob_inflate(f.data, f.compressed_size, out.data(), out.size());
  // EXPECT rather than ASSERT, because a fatal GoogleTest assertion cannot be used in a function
  // that returns a value.
  EXPECT_EQ(n, static_cast<int64_t>(f.inflated_size));
  return out;
}

// A file that cannot be opened gives an empty vector, so the caller has to check for that before
// using the bytes.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(TextTest, EmbeddedFontsInflateToTheirLengthsAndLoad) {
  // Fatal, because the loop below indexes both names and the packed table up to slot 4.
  ASSERT_EQ(hob_packed_font_count, 5);
  const char* names[] = {"Inter-Regular", "Inter-Medium", "Geist-Medium", "GeistMono-Regular",
                         "Lucide"};
  for (int slot = 0; slot < 5; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_STREQ(hob_packed_fonts[slot].name, names[slot]);
    EXPECT_LT(hob_packed_fonts[slot].compressed_size, hob_packed_fonts[slot].inflated_size);
    EXPECT_GE(hob_embedded_font(ctx, slot), HOB_FONT_NUMBER_BASE);
    // A slot number also works as a role: resolving it must give the number of the font loaded
    // from that slot.
    EXPECT_EQ(hob_font_resolve(ctx, slot), hob_embedded_font(ctx, slot));
  }
  EXPECT_TRUE(hob_font_is_icon(ctx, hob_embedded_font(ctx, 4)));
  EXPECT_FALSE(hob_font_is_icon(ctx, hob_embedded_font(ctx, 0)));
  // Fallbacks: Geist Medium -> Inter Medium, Geist Mono -> Inter Regular.
  hob_font* geist = hob_font_get(ctx, hob_embedded_font(ctx, 2));
  hob_font* mono = hob_font_get(ctx, hob_embedded_font(ctx, 3));
  ASSERT_EQ(geist->fallback_count, 1);
  EXPECT_EQ(geist->fallbacks[0], hob_embedded_font(ctx, 1));
  ASSERT_EQ(mono->fallback_count, 1);
  EXPECT_EQ(mono->fallbacks[0], hob_embedded_font(ctx, 0));
}

TEST(InflateTest, OnlyTheExactSizeSucceeds) {
  const hob_packed_font& f = hob_packed_fonts[3];
  // One spare byte, so that the call asking for a byte too many still has room to write.
  std::vector<uint8_t> out(f.inflated_size + 1);
  EXPECT_EQ(hob_inflate(f.data, f.compressed_size, out.data(), f.inflated_size),
            static_cast<int64_t>(f.inflated_size));
  EXPECT_EQ(hob_inflate(f.data, f.compressed_size, out.data(), f.inflated_size - 1), -1);
  // Asking for more than the stream holds must not report the size asked for; which other value
  // comes back is left open.
  EXPECT_NE(hob_inflate(f.data, f.compressed_size, out.data(), f.inflated_size + 1),
            static_cast<int64_t>(f.inflated_size + 1));
  EXPECT_EQ(hob_inflate(f.data, f.compressed_size - 1, out.data(), f.inflated_size), -1);
  EXPECT_EQ(hob_inflate(nullptr, 0, out.data(), 1), -1);
}

TEST(EmbeddedLoadTest, AFlippedByteLeavesOnlyThatSlotEmpty) {
  for (int bad = 0; bad < 5; ++bad) {
    SCOPED_TRACE(bad);
    // The damage goes into a copy, and only the bad entry of the local table points to it, so the
    // shared embedded data stays intact for the other slots and tests. The copy outlives the
    // context, which is destroyed at the end of each round.
    std::vector<uint8_t> copy(hob_packed_fonts[bad].data,
                              hob_packed_fonts[bad].data + hob_packed_fonts[bad].compressed_size);
    copy[0] ^= 0xFF;  // the first block header: the stream no longer decodes to the length
    hob_packed_font table[5];
    std::memcpy(table, hob_packed_fonts, sizeof(table));
    table[bad].data = copy.data();
    hob_ctx* ctx = hob_ctx_create(0, 0);
    hob_load_fonts_from(ctx, table, 5);
    for (int slot = 0; slot < 5; ++slot) {
      if (slot == bad) {
        EXPECT_EQ(hob_embedded_font(ctx, slot), -1);
      } else {
        EXPECT_GE(hob_embedded_font(ctx, slot), HOB_FONT_NUMBER_BASE);
      }
    }
    // Without a fallback partner no fallback is added; a missing role measures as role 0.
    if (bad == 2) {
      // The answer is slot 0, not slot 1, although slot 1 is the fallback of slot 2 when both
      // load.
      EXPECT_EQ(hob_font_resolve(ctx, 2), hob_embedded_font(ctx, 0));
    }
    hob_ctx_destroy(ctx);
  }
}

// The icon code points the UI uses, against the pinned package's own name map and the font's
// glyph names.
TEST_F(TextTest, IconCodePointsDrawTheNamedGlyphs) {
  std::stringstream json;
  json << std::ifstream(SourcePath("node_modules/lucide-static/font/codepoints.json")).rdbuf();
  std::string map = json.str();
  // A missing file inserts nothing into the stream, so an empty map means the package is not
  // installed.
  ASSERT_FALSE(map.empty()) << "run scripts/setup";
  struct Icon {
    uint32_t cp;
    const char* name;
  };
  const Icon icons[] = {{0xE13D, "plus"}, {0xE1B2, "x"}, {0xE06C, "check"}, {0xE09E, "copy"}};
  // HarfBuzz reads these bytes in place, without a copy, so the vector must live until the blob is
  // destroyed.
  std::vector<uint8_t> font = Inflated(4);
  hb_blob_t* blob =
      hb_blob_create(reinterpret_cast<const char*>(font.data()), static_cast<unsigned>(font.size()),
                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  hb_font_t* hb = hb_font_create(face);
  int32_t icons_font = hob_embedded_font(ctx, 4);
  for (const Icon& icon : icons) {
    SCOPED_TRACE(icon.name);
    // The map stores code points in decimal: 0xE13D becomes "plus": 57661. The opening quote keeps
    // longer names that end in plus from matching.
    std::string entry = std::string("\"") + icon.name + "\": " + std::to_string(icon.cp);
    EXPECT_NE(map.find(entry), std::string::npos) << entry;
    uint32_t glyph = 0;
    // Getting icons_font back shows that the glyph comes from the icon font itself and not from a
    // fallback.
    EXPECT_EQ(hob_font_pick(ctx, icons_font, icon.cp, &glyph), icons_font);
    // Glyph 0 is the font's missing-glyph shape, so it would mean that the code point is not
    // mapped.
    ASSERT_NE(glyph, 0u);
    char name[64] = {};
    ASSERT_TRUE(hb_font_get_glyph_name(hb, glyph, name, sizeof(name)));
    EXPECT_STREQ(name, icon.name);
    // It draws: the glyph has ink at 16 px.
    int32_t e = hob_glyph_get(ctx, icons_font, glyph, 16.0f);
    EXPECT_GT(hob_text_of(ctx)->entries[e].w, 4);
    EXPECT_GT(hob_text_of(ctx)->entries[e].h, 4);
  }
  hb_font_destroy(hb);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
}

// The list holds HOB_FONT_FALLBACKS_MAX fonts: room for every face a system's fallback fonts
// bring, so that a later font's script is never left out.
TEST_F(TextTest, FallbacksAreCappedAtTheLimit) {
  std::vector<uint8_t> dejavu = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ASSERT_FALSE(dejavu.empty());
  const auto size = static_cast<int32_t>(dejavu.size());
  int32_t base = hob_font_add(ctx, dejavu.data(), size, 0);
  ASSERT_GE(base, HOB_FONT_NUMBER_BASE);
  static_assert(HOB_FONT_FALLBACKS_MAX >= 8);
  for (int slot = 0; slot < HOB_FONT_FALLBACKS_MAX; ++slot) {
    // The four embedded text fonts come first, then DejaVu is added again for each remaining
    // place, so the list fills whatever the limit is.
    int32_t other =
        slot < 4 ? hob_embedded_font(ctx, slot) : hob_font_add(ctx, dejavu.data(), size, 0);
    EXPECT_EQ(hob_font_add_fallback(ctx, base, other), 1) << slot;
  }
  // The list is full now, so one more font is refused with 0.
  EXPECT_EQ(hob_font_add_fallback(ctx, base, hob_embedded_font(ctx, 4)), 0);
  EXPECT_EQ(hob_font_add_fallback(ctx, base, base), 0);
  EXPECT_EQ(hob_font_add_fallback(ctx, 999, base), 0);
}

// Truncated, mis-offset and random data is refused before stb_truetype reads it.
TEST(FontCheckTest, BrokenFontsAreRefused) {
  std::vector<uint8_t> good = Inflated(0);
  std::vector<uint8_t> ttf = Inflated(2);
  hob_ctx* ctx = hob_ctx_create(0, 0);
  // Both whole fonts must be accepted first; otherwise the refusals below would prove nothing.
  EXPECT_GE(hob_font_add(ctx, good.data(), static_cast<int32_t>(good.size()), 1), 0);
  EXPECT_GE(hob_font_add(ctx, ttf.data(), static_cast<int32_t>(ttf.size()), 1), 0);
  // 4 bytes hold only the version tag, 12 the header without a table record, and 100 end in the
  // middle of the sixth 16-byte record.
  for (size_t cut : {size_t{4}, size_t{12}, size_t{100}, good.size() / 2, good.size() - 1000}) {
    SCOPED_TRACE(cut);
    EXPECT_LT(hob_font_add(ctx, good.data(), static_cast<int32_t>(cut), 1), 0);
  }
  // A table record pointing past the end, then one whose length runs past it.
  uint16_t tables = static_cast<uint16_t>((ttf[4] << 8) | ttf[5]);
  for (uint16_t t = 0; t < tables; ++t) {
    for (int field : {8, 12}) {
      std::vector<uint8_t> bad = ttf;
      // Records start at byte 12, with the offset at 8 and the length at 12 inside each: the
      // offset field of record 2 is at 12 + 32 + 8 = 52.
      uint8_t* rec = bad.data() + 12 + t * 16 + field;
      // Big-endian 0x7FFFFF00 is still positive as a signed 32-bit number, but adding 256 or more
      // to it would overflow one.
      rec[0] = 0x7F, rec[1] = 0xFF, rec[2] = 0xFF, rec[3] = 0x00;
      EXPECT_LT(hob_font_add(ctx, bad.data(), static_cast<int32_t>(bad.size()), 1), 0);
    }
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    std::vector<uint8_t> noise(64 + rng() % 4096);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng());
    // Half of the rounds carry the TrueType version tag, so a check of the first four bytes alone
    // cannot refuse them.
    if (i % 2) noise[0] = 0, noise[1] = 1, noise[2] = 0, noise[3] = 0;  // a plausible header
    EXPECT_LT(hob_font_add(ctx, noise.data(), static_cast<int32_t>(noise.size()), 1), 0);
  }
  // Only the two whole fonts count: a refused one must leave no entry behind.
  EXPECT_EQ(hob_font_count(ctx), 2);
  hob_ctx_destroy(ctx);
}

}  // namespace
}  // namespace hob_test
