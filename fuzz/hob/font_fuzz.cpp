// Fuzzes hob_font_add and what follows a font that it accepts (measuring, shaping, rasterising).
// First byte even: the rest of the input is the font. Odd: the rest are (offset, value) patches
// applied to one of the embedded fonts, which reaches deep into real table structures without
// keeping any font file in the repository.
#include <cstdint>
#include <cstring>
#include <vector>

#include "hob/core/embedded_fonts.h"
#include "hob/core/text_internal.h"

namespace {

const std::vector<uint8_t>& Embedded(int slot) {
  static std::vector<uint8_t> fonts[5];
  std::vector<uint8_t>& f = fonts[slot];
  if (f.empty()) {
    const hob_packed_font& p = hob_packed_fonts[slot];
    f.resize(p.inflated_size);
    if (hob_inflate(p.data, p.compressed_size, f.data(), f.size()) !=
        static_cast<int64_t>(f.size())) {
      f.assign(1, 0);
    }
  }
  return f;
}

std::vector<uint8_t> Patched(const uint8_t* data, size_t size) {
  static const int kSlots[] = {0, 2, 3};  // the smaller fonts, CFF and glyf outlines
  std::vector<uint8_t> font = Embedded(kSlots[data[0] % 3]);
  for (size_t i = 1; i + 4 <= size; i += 4) {
    uint32_t off = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    font[off % font.size()] = data[i + 3];
  }
  return font;
}

void Exercise(hob_ctx* ctx, int32_t font) {
  static const char* texts[] = {"AV Wa 0123 fi", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc",
                                "e\xCC\x81 \xE2\x80\xA6 \xEE\x84\xBD"};
  for (const char* t : texts) {
    (void)hob_text_measure(ctx, font, 13, t, -1);
    (void)hob_text_wrap(ctx, font, 13, t, -1, 20, nullptr, 0);
  }
  hob_font* f = hob_font_get(ctx, font);
  for (int32_t g = 0; g < f->num_glyphs && g < 64; ++g) {
    (void)hob_glyph_get(ctx, font, static_cast<uint32_t>(g), 13.0f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  std::vector<uint8_t> font =
      (data[0] & 1) ? Patched(data + 1, size - 1) : std::vector<uint8_t>(data + 1, data + size);
  hob_ctx* ctx = hob_ctx_create(0, 0);
  int32_t n = hob_font_add(ctx, font.data(), static_cast<int32_t>(font.size()), 0);
  if (n >= 0) Exercise(ctx, n);
  hob_ctx_destroy(ctx);
  return 0;
}
