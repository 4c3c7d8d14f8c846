// The loader of the embedded fonts: inflate each slot, add it, then roles, icon flag, fallbacks.
#include "hob/core/embedded_fonts.h"
#include "hob/core/text_internal.h"

namespace {

enum { kInterRegular = 0, kInterMedium = 1, kGeistMedium = 2, kGeistMono = 3, kIcons = 4 };

int32_t LoadOne(hob_ctx* ctx, const hob_packed_font& e) {
  if (!e.data || e.inflated_size == 0 || e.inflated_size > 0x7FFFFFFFu) return -1;
  void* buf = hob_mem_alloc(ctx, e.inflated_size);
  int64_t n = hob_inflate(e.data, e.compressed_size, buf, e.inflated_size);
  int32_t font = -1;
  if (n == static_cast<int64_t>(e.inflated_size)) {
    font = hob_font_add_owned(ctx, buf, static_cast<int32_t>(e.inflated_size));
  }
  if (font < 0) hob_mem_free(ctx, buf);
  return font;
}

}  // namespace

// Loads a table of embedded fonts (the compiled-in one, or a test's) into the slots.
void hob_load_fonts_from(hob_ctx* ctx, const hob_packed_font* table, int32_t count) {
  int32_t* slot = ctx->text.embedded;
  for (int32_t i = 0; i < HOB_FONTS_EMBEDDED; ++i) {
    slot[i] = i < count ? LoadOne(ctx, table[i]) : -1;
    if (slot[i] >= 0) hob_font_set_role(ctx, i, slot[i]);
  }
  if (slot[kIcons] >= 0) hob_font_set_icon(ctx, slot[kIcons], 1);
  if (slot[kGeistMedium] >= 0 && slot[kInterMedium] >= 0) {
    hob_font_add_fallback(ctx, slot[kGeistMedium], slot[kInterMedium]);
  }
  if (slot[kGeistMono] >= 0 && slot[kInterRegular] >= 0) {
    hob_font_add_fallback(ctx, slot[kGeistMono], slot[kInterRegular]);
  }
}

void hob_load_embedded_fonts(hob_ctx* ctx) {
  hob_load_fonts_from(ctx, hob_packed_fonts, hob_packed_font_count);
}

int32_t hob_embedded_font(hob_ctx* ctx, int32_t slot) {
  if (slot < 0 || slot >= HOB_FONTS_EMBEDDED) return -1;
  return ctx->text.embedded[slot];
}
