// PNG screenshots of the current frame: encoded in memory, written to a temporary file beside
// the target and renamed over it, so a failed write never leaves a partial PNG.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hob/core/hob_internal.h"
#include "hob/host/host_internal.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wconversion"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// Reads the current frame back into a heap buffer, lets stb_image_write encode it through Append
// into a Png's string, and touches the disk only once the whole image is in memory.
// hob_app_take_screenshot stops at the first step that fails and reports the outcome on stderr and
// in screenshot_status.
struct Png {
  std::string bytes;
  bool failed = false;
};

// Runs inside stb's encoder: an exception leaving it would skip Encode's free of the pixels, so a
// failed append only sets the flag that Encode tests afterwards.
void Append(void* context, void* data, int size) {
  auto* png = static_cast<Png*>(context);
  try {
    png->bytes.append(static_cast<const char*>(data), static_cast<size_t>(size));
  } catch (...) {
    png->failed = true;
  }
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::string tmp = path + ".tmp" + std::to_string(getpid());
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fflush(f) == 0 && ok;
  // fclose stands left of && so that the file is closed even when a write failed.
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

bool Encode(hob_app* app, Png* png) {
  int32_t w = app->ctx->draw_list.width, h = app->ctx->draw_list.height;
  if (w < 1 || h < 1) return false;
  // Widened before multiplying: 30000 x 20000 x 4 is 2.4 billion bytes, more than an int32_t
  // holds.
  auto* pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
  if (!pixels) return false;
  bool ok = hob_app_read_pixels(app, pixels, w, h) &&
            stbi_write_png_to_func(Append, png, w, h, 4, pixels, w * 4) && !png->failed;
  std::free(pixels);
  return ok;
}

}  // namespace

uint8_t hob_app_take_screenshot(hob_app* app) {
  Png png;
  bool ok = Encode(app, &png) && WriteFile(app->screenshot_path, png.bytes);
  std::fprintf(stderr, "hob: %s %s\n", ok ? "saved" : "could not save", app->screenshot_path);
  app->screenshot_status = ok ? HOB_SCREENSHOT_SAVED : HOB_SCREENSHOT_FAILED;
  return ok ? 1 : 0;
}
