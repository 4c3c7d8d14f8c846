/*
 * Decodes a screenshot file through stb_image, whose implementation is compiled into this source,
 * and hands the pixels on as a Shot.
 */
#include "shot_pixels.h"

#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace vantel::testing {

Shot LoadShot(const std::filesystem::path& path) {
  Shot shot;
  int n = 0;
  // The final 4 forces RGBA whatever channel count the file has, so a 10 by 5 image gives 200
  // bytes.
  unsigned char* png = stbi_load(path.c_str(), &shot.w, &shot.h, &n, 4);
  if (png) {
    shot.rgba.assign(png, png + static_cast<std::size_t>(shot.w) * shot.h * 4);
    stbi_image_free(png);
  }
  if (const char* keep = getenv("HOB_TEST_KEEP_SHOTS")) {
    std::filesystem::copy_file(path, std::filesystem::path(keep) / path.filename(),
                               std::filesystem::copy_options::overwrite_existing);
  }
  return shot;
}

}  // namespace vantel::testing
