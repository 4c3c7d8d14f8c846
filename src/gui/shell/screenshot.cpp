// gui_save_screenshot: the last rendered frame as a four-channel PNG.
#include <stdlib.h>
#include "gui/gui.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wsign-conversion"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wcast-qual"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// Saves the app's current frame by asking for its size, reading the pixels into a temporary buffer
// of four bytes each and encoding that as PNG. Returns 1 on success and 0 for a missing argument,
// an empty frame, or a failed allocation, read or write.
int gui_save_screenshot(hob_app* app, const char* path) {
  if (!app || !path || !*path) return 0;
  hob_app_diag d{};
  if (!hob_app_info(app, &d) || d.frame_width <= 0 || d.frame_height <= 0) return 0;
  int w = d.frame_width, h = d.frame_height;
  auto* pixels = static_cast<uint8_t*>(malloc(static_cast<size_t>(w) * static_cast<size_t>(h) * 4));
  if (!pixels) return 0;
  // A failed read skips the encoder, so no file is written from unfilled memory; the buffer is
  // freed either way.
  int ok =
      hob_app_read_pixels(app, pixels, w, h) && stbi_write_png(path, w, h, 4, pixels, w * 4) != 0;
  free(pixels);
  return ok;
}
