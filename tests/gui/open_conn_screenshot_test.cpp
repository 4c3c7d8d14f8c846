// A headless screenshot of the open-connection dialog: the primary button is filled with the
// theme's accent colour and the TLS warning is drawn in the warning colour.
#include <string>
#include <vector>

#include "connect_fixture.h"
#include "support/shot_pixels.h"
#include "support/test_env.h"

namespace vantel::testing {
namespace {

using OpenConnScreenshot = ConnUi;

struct Rgb {
  int r, g, b;
};

Rgb At(const Shot& shot, float x, float y) {
  const uint32_t c = shot.At(static_cast<int>(x), static_cast<int>(y));
  return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
          static_cast<int>(c & 0xFF)};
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
  Shot shot = LoadShot(path);
  ASSERT_FALSE(shot.rgba.empty());
  // Just left of the label, inside the button: the accent fill of the theme in force.
  Rgb button = At(shot, open.x - 4, open.y + open.h / 2);
  uint32_t accent = hob_get_theme(ctx_)->colors[HOB_COL_ACCENT];
  EXPECT_NEAR(button.r, static_cast<int>((accent >> 16) & 0xFF), 8);
  EXPECT_NEAR(button.g, static_cast<int>((accent >> 8) & 0xFF), 8);
  EXPECT_NEAR(button.b, static_cast<int>(accent & 0xFF), 8);
  // Some pixel of the warning text is amber: red well above blue.
  bool amber = false;
  for (float x = warning.x; x < warning.x + warning.w && !amber; x += 1)
    for (float y = warning.y; y < warning.y + warning.h && !amber; y += 1) {
      Rgb p = At(shot, x, y);
      amber = p.r > p.b + 80;
    }
  EXPECT_TRUE(amber);
}

}  // namespace
}  // namespace vantel::testing
