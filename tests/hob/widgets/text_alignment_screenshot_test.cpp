// Text centred in its control, measured on a headless screenshot: for each kind of control the
// gap between the ink of its caption (and icons) and the control's box is the same above and
// below, within one pixel. Controls inside a taller row are measured against the row.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "hob/host/hob_app.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_widgets.h"
#include "shot_pixels.h"
#include "test_env.h"

namespace {

using vantel::testing::Distance;
using vantel::testing::LoadShot;
using vantel::testing::Shot;

// One control of the scene; `draw` makes it and returns the id its box is recorded under.
struct Control {
  const char* name;
  uint32_t (*draw)(hob_ctx* ctx);
};

uint32_t Button(hob_ctx* ctx, const char* label, uint32_t variant, int32_t size, const char* icon) {
  hob_button_opts o{};
  o.variant = variant;
  o.size = size;
  o.leading_icon = icon;
  (void)hob_button(ctx, label, &o);
  return hob_last_id(ctx);
}

// A row taller than what it holds, its children centred on its centre line.
uint32_t RowBegin(hob_ctx* ctx, const char* name) {
  hob_box_desc d{};
  d.name = name;
  d.height = {HOB_SIZE_FIXED, 44};
  d.cross_align = HOB_ALIGN_CENTER;
  d.gap = 8;
  return hob_row_begin(ctx, &d);
}

const Control kControls[] = {
    {"button", [](hob_ctx* ctx) { return Button(ctx, "Browse\xE2\x80\xA6", 0, 0, nullptr); }},
    {"small outline button",
     [](hob_ctx* ctx) {
       return Button(ctx, "Run all", HOB_BUTTON_OUTLINE, HOB_BUTTON_SMALL, nullptr);
     }},
    {"small ghost button with icon",
     [](hob_ctx* ctx) {
       return Button(ctx, "Explain", HOB_BUTTON_GHOST, HOB_BUTTON_SMALL, "\xee\x83\xa2");
     }},
    {"menu button",
     [](hob_ctx* ctx) {
       hob_menu_button_opts mo{};
       mo.variant = HOB_BUTTON_GHOST;
       if (hob_menu_button(ctx, "Draft", &mo)) hob_menu_end(ctx);
       return hob_last_id(ctx);
     }},
    {"key caps in a row",
     [](hob_ctx* ctx) {
       uint32_t id = RowBegin(ctx, "caps-row");
       hob_kbd(ctx, "Ctrl Shift K");
       hob_close(ctx);
       return id;
     }},
    {"text button in a row",
     [](hob_ctx* ctx) {
       uint32_t id = RowBegin(ctx, "button-row");
       (void)Button(ctx, "Browse\xE2\x80\xA6", HOB_BUTTON_OUTLINE, HOB_BUTTON_SMALL, nullptr);
       hob_close(ctx);
       return id;
     }},
};
constexpr int kCount = sizeof(kControls) / sizeof(kControls[0]);

struct Scene {
  uint32_t ids[kCount] = {};
};

void Build(hob_ctx* ctx, Scene* s) {
  hob_box_desc page{};
  page.width = {HOB_SIZE_GROW, 1};
  page.height = {HOB_SIZE_GROW, 1};
  page.padding = 24;
  page.gap = 24;
  page.background = HOB_TOKEN(HOB_COL_BACKGROUND);
  hob_column_begin(ctx, &page);
  for (int i = 0; i < kCount; ++i) s->ids[i] = kControls[i].draw(ctx);
  hob_close(ctx);
}

TEST(TextAlignmentScreenshot, CaptionsSitAtTheVerticalCentreOfTheirControls) {
  vantel::testing::TempDir dir;
  const std::filesystem::path path = dir / "alignment.png";
  setenv("HOB_SCREENSHOT", path.c_str(), 1);
  setenv("HOB_SCREENSHOT_FRAMES", "6", 1);
  hob_app_config c{};
  c.headless = 1;
  c.width = 400;
  c.height = 520;
  hob_app* app = hob_app_create(&c);
  unsetenv("HOB_SCREENSHOT");
  unsetenv("HOB_SCREENSHOT_FRAMES");
  ASSERT_NE(app, nullptr);
  Scene scene;
  testing::internal::CaptureStderr();
  for (int turns = 0; hob_app_frame(app) && turns < 20; turns++) Build(hob_app_ui(app), &scene);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(hob_app_screenshot_status(app), HOB_SCREENSHOT_SAVED);
  hob_rect boxes[kCount];
  for (int i = 0; i < kCount; ++i) {
    hob_prev_rect r = hob_rect_of(hob_app_ui(app), scene.ids[i]);
    ASSERT_TRUE(r.known) << kControls[i].name;
    boxes[i] = r.rect;
  }
  hob_app_destroy(app);
  Shot shot = LoadShot(path);
  ASSERT_EQ(shot.w, 400);

  for (int i = 0; i < kCount; ++i) {
    const hob_rect& b = boxes[i];
    // Inside the box, two pixels in from the border and the rounded corners; the fill is the
    // colour at the inner left edge.
    int x0 = static_cast<int>(b.x) + 4, x1 = static_cast<int>(b.x + b.w) - 4;
    int y0 = static_cast<int>(b.y) + 2, y1 = static_cast<int>(b.y + b.h) - 2;
    std::uint32_t fill = shot.At(x0, (y0 + y1) / 2);
    int top = y1, bottom = y0 - 1;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (Distance(shot.At(x, y), fill) > 96) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    ASSERT_LT(top, bottom) << kControls[i].name << ": no ink";
    float above = static_cast<float>(top) - b.y;
    float below = b.y + b.h - static_cast<float>(bottom + 1);
    EXPECT_NEAR(above, below, 1.0f) << kControls[i].name << ": box y " << b.y << " h " << b.h
                                    << ", ink rows " << top << ".." << bottom;
  }
}

}  // namespace
