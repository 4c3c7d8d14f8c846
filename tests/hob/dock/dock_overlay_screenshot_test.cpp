// Headless screenshots, dark and light, of a dock in the middle of a panel drag: the dock's edge
// buttons, the hovered group's compass with its highlighted button, the preview of where the
// panel would go and the ghost under the mouse.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "hob/dock/hob_dock.h"
#include "hob/dock/hob_tab_bar.h"
#include "hob/host/hob_app.h"
#include "hob/widgets/hob_widgets.h"
#include "test_env.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

constexpr int32_t kW = 1000, kH = 640;
constexpr const char* kLayout =
    "dock1 h0.3([*Explorer],v0.6([*SQL scratchpad,Results],[*Inspector]))";

struct Scene {
  const char* names[4] = {"Explorer", "SQL scratchpad", "Results", "Inspector"};
  uint8_t open[4] = {1, 1, 1, 1};
  hob_dock_overlay overlay{};

  static void Build(hob_ctx* ctx, void* user) {
    auto* s = static_cast<Scene*>(user);
    hob_dock_opts o{};
    o.default_layout = kLayout;
    o.min_width = 180;
    o.min_height = 160;
    hob_dock_cell* cell = hob_dock_space(ctx, "workspace", &o);
    s->overlay = *cell->view->overlay;
    for (int i = 0; i < 4; ++i) {
      if (hob_dock_panel(ctx, s->names[i], &s->open[i], nullptr)) {
        hob_box_desc d{};
        d.padding = 12;
        d.gap = 6;
        hob_column_begin(ctx, &d);
        hob_label(ctx, s->names[i]);
        hob_label(ctx, "select id, name from customers order by name;");
        hob_close(ctx);
        hob_dock_current(ctx);
      }
    }
    hob_dock_panel_end(ctx);
  }
};

struct Pixels {
  std::vector<uint8_t> rgba = std::vector<uint8_t>(static_cast<size_t>(kW) * kH * 4);
  uint32_t At(float x, float y) const {
    size_t i = (static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 4;
    return (uint32_t{rgba[i]} << 16) | (uint32_t{rgba[i + 1]} << 8) | rgba[i + 2];
  }
};

int32_t Distance(uint32_t a, uint32_t b) {
  int32_t d = 0;
  for (int32_t s = 0; s < 24; s += 8) {
    d = std::max(
        d, std::abs(static_cast<int32_t>((a >> s) & 0xFF) - static_cast<int32_t>((b >> s) & 0xFF)));
  }
  return d;
}

hob_rect TabOf(hob_ctx* ctx, const char* title) {
  hob_dock* d = hob_dock_get(ctx, "workspace");
  int32_t slot = hob_dock_find_slot(d, title);
  std::string bar = "t" + std::to_string(d->nodes[d->slots[slot].group].serial);
  hob_push_id(ctx, "workspace");
  uint32_t id = hob_tab_id(ctx, bar.c_str(), title, 0);
  hob_pop_id(ctx);
  return hob_rect_of(ctx, id).rect;
}

class DockOverlayScreenshot : public ::testing::TestWithParam<int32_t> {};

TEST_P(DockOverlayScreenshot, MidDrag) {
  int32_t dark = GetParam();
  hob_app_config c{};
  c.headless = 1;
  c.width = kW;
  c.height = kH;
  c.dark = dark;
  c.accent = HOB_ACCENT_BLUE;
  hob_app* app = hob_app_create(&c);
  ASSERT_NE(app, nullptr);
  hob_ctx* ctx = hob_app_ui(app);
  hob_get_theme(ctx)->motion = 0;  // every fade and slide finishes at once
  Scene scene;
  hob_app_set_frame_callback(app, Scene::Build, &scene);
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) hob_app_live_frame(app);
  };
  frames(4);
  // Pull "Results" out of its strip and over the right half of the Inspector group.
  hob_rect tab = TabOf(ctx, "Results");
  hob_input_mouse_move(ctx, tab.x + tab.w / 2, tab.y + tab.h / 2);
  frames(1);
  hob_input_mouse_button(ctx, HOB_MOUSE_LEFT, 1);
  frames(1);
  hob_input_mouse_move(ctx, 700, 520);
  frames(2);
  hob_dock* d = hob_dock_get(ctx, "workspace");
  ASSERT_EQ(d->drag_state, 2);
  ASSERT_EQ(scene.overlay.count, 9);  // four edge buttons and a full compass
  hob_rect right{};
  for (int32_t i = 0; i < scene.overlay.count; ++i) {
    if (scene.overlay.kinds[i] == 3 && !scene.overlay.edge[i]) right = scene.overlay.buttons[i];
  }
  hob_input_mouse_move(ctx, right.x + right.w / 2, right.y + right.h / 2);
  frames(3);
  ASSERT_EQ(d->drop_zone, 3);
  Pixels px;
  ASSERT_EQ(hob_app_read_pixels(app, px.rgba.data(), kW, kH), 1);

  vantel::testing::TempDir tmp;
  const char* keep = getenv("VANTEL_SCREENSHOT_DIR");
  std::string path = (keep ? std::string(keep) : tmp.path().string()) +
                     (dark ? "/dock_drag_dark.png" : "/dock_drag_light.png");
  EXPECT_NE(stbi_write_png(path.c_str(), kW, kH, 4, px.rgba.data(), kW * 4), 0) << path;

  // The preview covers the right half of the Inspector group: tinted against its left half.
  hob_rect p = d->preview_rect;
  float below = p.y + p.h - 20;
  EXPECT_GT(Distance(px.At(p.x + p.w / 2, below), px.At(p.x - 40, below)), 6);
  // The right button is the highlighted one (the ghost covers it); the top one's box and the
  // dock's left edge button stand out from the panel behind them.
  EXPECT_EQ(scene.overlay.kinds[scene.overlay.highlighted], 3);
  EXPECT_EQ(scene.overlay.edge[scene.overlay.highlighted], 0);
  for (int32_t i : {0, 7}) {  // the dock's left edge button, the compass's top button
    hob_rect b = scene.overlay.buttons[i];
    EXPECT_GT(Distance(px.At(b.x + 3, b.y + 3), px.At(b.x - 8, b.y + 3)), 4) << i;
  }
  // The ghost hangs beside the mouse with the panel's title.
  hob_rect ghost = hob_rect_of(ctx, hob_id(ctx, "workspace") ^ 0x6057u).rect;
  EXPECT_GT(ghost.w, 40);
  EXPECT_EQ(ghost.h, 32);

  hob_input_mouse_button(ctx, HOB_MOUSE_LEFT, 0);
  frames(2);
  char saved[256];
  hob_dock_save(ctx, "workspace", saved, sizeof saved);
  EXPECT_STREQ(saved,
               "dock1 h0.3([*Explorer],v0.6([*SQL scratchpad],h0.5([*Inspector],[*Results])))");
  hob_app_destroy(app);
}

INSTANTIATE_TEST_SUITE_P(Themes, DockOverlayScreenshot, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
