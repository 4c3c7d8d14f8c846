// Feeds arbitrary bytes to the markdown view, with and without streaming, and to the inline
// parser alone: markdown arrives from model providers, so no input may crash or trip a
// sanitizer. The first byte chooses the options.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "hob/core/hob.h"
#include "hob/core/hob_text.h"
#include "hob/markdown/hob_markdown.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static hob_ctx* ctx = [] {
    hob_ctx* c = hob_ctx_create(1, HOB_ACCENT_BLUE);
    hob_load_embedded_fonts(c);
    hob_set_display(c, 800, 600, 1.0f);
    return c;
  }();
  if (size == 0) return 0;
  uint8_t mode = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  hob_markdown_opts o{};
  o.length = static_cast<int32_t>(text.size());
  o.streaming = mode & 1;
  o.compact = (mode >> 1) & 1;
  o.fit = (mode >> 2) & 1;
  if (mode & 8) o.width = {HOB_SIZE_FIXED, static_cast<float>(mode >> 4) * 16.0f};
  for (int streaming = 0; streaming < 2; streaming++) {
    hob_begin_frame(ctx, 1.0f / 60.0f);
    (void)hob_markdown_inline(ctx, text.data(), static_cast<int32_t>(text.size()), streaming);
    o.streaming = static_cast<uint8_t>(streaming ^ (mode & 1));
    (void)hob_markdown(ctx, "answer", text.c_str(), &o);
    hob_end_frame(ctx);
  }
  return 0;
}
