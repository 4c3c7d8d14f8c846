// A headless screenshot of the open-connection dialog: the primary button is filled with the
// theme's accent colour and the TLS warning is drawn in the warning colour.
#include <string>
#include <vector>

#include "connect_fixture.h"
#include "support/test_env.h"

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace vantel::testing {
namespace {

using OpenConnScreenshot = ConnUi;

struct Rgb {
  int r, g, b;
};

Rgb At(const unsigned char* png, int w, float x, float y) {
  const unsigned char* p = png + (static_cast<int>(y) * w + static_cast<int>(x)) * 4;
  return {p[0], p[1], p[2]};
}

TEST_F(OpenConnScreenshot, PrimaryButtonAndTlsWarningAreColoured) {
  AddBuiltinEngines();
  gui_connection_form f{};
  f.structured = 1;
  f.engine = 1;
  f.tls = 1;
  gui_connection_set(&f);
  Frames(6);
  hob_tap_item open{}, warning{};
  ASSERT_TRUE(Find("Open read-only", &open));
  ASSERT_TRUE(
      Find("Not full server-identity verification; use verified TLS for production.", &warning));
  TempDir dir;
  std::string path = (dir / "dialog.png").string();
  Frame([&] { ASSERT_TRUE(gui_save_screenshot(app_, path.c_str())); });
  int w = 0, h = 0, n = 0;
  unsigned char* png = stbi_load(path.c_str(), &w, &h, &n, 4);
  ASSERT_NE(png, nullptr);
  // Just left of the label, inside the button: the accent fill of the theme in force.
  Rgb button = At(png, w, open.x - 4, open.y + open.h / 2);
  uint32_t accent = hob_get_theme(ctx_)->colors[HOB_COL_ACCENT];
  EXPECT_NEAR(button.r, static_cast<int>((accent >> 16) & 0xFF), 8);
  EXPECT_NEAR(button.g, static_cast<int>((accent >> 8) & 0xFF), 8);
  EXPECT_NEAR(button.b, static_cast<int>(accent & 0xFF), 8);
  // Some pixel of the warning text is amber: red well above blue.
  bool amber = false;
  for (float x = warning.x; x < warning.x + warning.w && !amber; x += 1)
    for (float y = warning.y; y < warning.y + warning.h && !amber; y += 1) {
      Rgb p = At(png, w, x, y);
      amber = p.r > p.b + 80;
    }
  EXPECT_TRUE(amber);
  stbi_image_free(png);
}

}  // namespace
}  // namespace vantel::testing
