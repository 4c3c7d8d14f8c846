// Headless screenshots, dark and light, of a page with alerts, cards, a segmented control and
// progress bars under a dialog with an open menu and a stack of toasts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "hob/host/hob_app.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_widgets.h"
#include "shot_pixels.h"
#include "test_env.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic pop

namespace {

// Builds one UI for several headless frames, saves it as a PNG and compares a few pixels, once per
// theme. Take creates the application, drives the frame loop and returns the saved picture; Build
// draws Page first and Dialog after it. Scene lives for one Take and carries the widget values
// plus a build counter, which times the one-off events: toasts on build 1, the menu on build 2.
// The test itself reads only the two loaded pictures.
struct Scene {
  uint8_t dialog = 1;
  int32_t view = 1;
  // Build increments this before anything is drawn, so the first build sees 1, not 0.
  uint64_t frames = 0;
};

void Page(hob_ctx* ctx, Scene* s) {
  hob_box_desc page{};
  page.width = {HOB_SIZE_GROW, 1};
  page.height = {HOB_SIZE_GROW, 1};
  page.padding = 24;
  page.gap = 16;
  page.background = HOB_TOKEN(HOB_COL_BACKGROUND);
  hob_column_begin(ctx, &page);
  static const char* const views[] = {"Table", "JSON", "Chart"};
  hob_segmented(ctx, "view", views, 3, &s->view, nullptr);
  hob_alert_opts info{};
  info.kind = 1;
  info.body = "The server closed the connection; reconnecting.";
  info.dismissible = 1;
  hob_alert(ctx, "Connection lost", &info);
  hob_alert_opts warn{};
  warn.kind = 3;
  warn.body = "This query has no WHERE clause.";
  hob_alert(ctx, "Unfiltered update", &warn);
  hob_box_desc row{};
  row.gap = 16;
  row.width = {HOB_SIZE_GROW, 1};
  hob_row_begin(ctx, &row);
  static const float series[] = {3, 5, 4, 7, 6, 9, 8, 11};
  hob_stat_card_opts a{};
  a.change = 12.5f;
  a.series = series;
  a.series_count = 8;
  hob_stat_card(ctx, "Rows read", "1,204", &a);
  hob_stat_card_opts b{};
  b.change = -3.2f;
  b.series = series;
  b.series_count = 8;
  b.lower_is_better = 1;
  hob_stat_card(ctx, "Latency", "38 ms", &b);
  // Closes the row of cards; the second hob_close, after the progress bar, closes the page column.
  // Each begin needs its own close.
  hob_close(ctx);
  hob_progress_opts p{};
  p.label = "Importing orders.csv";
  p.show_percent = 1;
  hob_progress(ctx, 0.62f, &p);
  hob_close(ctx);
}

void Dialog(hob_ctx* ctx, Scene* s) {
  hob_modal_opts o{};
  o.description = "Choose how the result set is written.";
  // A zero return means there is no dialog body to build, so hob_modal_end is skipped as well.
  if (!hob_modal(ctx, "Export results", &s->dialog, &o)) return;
  hob_label(ctx, "Format and destination");
  // Opens the menu without a click. The id is computed inside the dialog because the dialog has
  // its own id scope; the same label hashed outside would give another key.
  if (s->frames == 2) hob_popup_set_open(ctx, hob_id(ctx, "Format") ^ HOB_MENU_BUTTON_SALT, 1);
  if (hob_menu_button(ctx, "Format", nullptr)) {
    hob_menu_label(ctx, "Text");
    hob_group_item_opts c{};
    c.checked = 1;
    c.hint = "Ctrl Shift C";
    hob_group_item(ctx, "CSV", &c);
    hob_group_item(ctx, "JSON lines", nullptr);
    hob_menu_separator(ctx);
    hob_group_item_opts d{};
    d.danger = 1;
    hob_group_item(ctx, "Clear destination", &d);
    hob_menu_end(ctx);
  }
  hob_modal_footer(ctx);
  hob_button(ctx, "Cancel", nullptr);
  hob_button_opts primary{};
  primary.variant = HOB_BUTTON_PRIMARY;
  hob_button(ctx, "Export", &primary);
  hob_modal_footer_end(ctx);
  hob_modal_end(ctx);
}

void Build(hob_ctx* ctx, Scene* s) {
  s->frames++;
  // Build runs once per frame, so without this guard every frame would raise the three toasts
  // again.
  if (s->frames == 1) {
    hob_toast(ctx, "Column name copied", nullptr);
    hob_toast_opts warn{};
    warn.kind = 3;
    warn.detail = "Close a draft to create another.";
    hob_toast(ctx, "All 32 drafts are open.", &warn);
    hob_toast_opts ok{};
    ok.kind = 2;
    ok.countdown = 1;
    hob_toast(ctx, "Export finished", &ok);
  }
  Page(ctx, s);
  Dialog(ctx, s);
}

using vantel::testing::LoadShot;
using vantel::testing::Shot;

Shot Take(int32_t dark, const std::filesystem::path& path) {
  // Both variables must be set before hob_app_create and are removed right after it, so that they
  // don't reach an application created later in the process.
  setenv("HOB_SCREENSHOT", path.c_str(), 1);
  setenv("HOB_SCREENSHOT_FRAMES", "6", 1);
  hob_app_config c{};
  c.headless = 1;
  c.width = 1000;
  c.height = 700;
  c.dark = dark;
  hob_app* app = hob_app_create(&c);
  unsetenv("HOB_SCREENSHOT");
  unsetenv("HOB_SCREENSHOT_FRAMES");
  Shot shot;
  if (!app) return shot;
  // The theme leaves the backdrop colour opaque; the app gives it its dimming alpha.
  hob_set_theme_callback(
      app, [](hob_theme* t, int32_t, void*) { t->colors[HOB_COL_SHADOW] = 0x73000000u; }, nullptr);
  // The callback is registered before this refresh so that the rebuilt theme gets its backdrop
  // alpha: 0x73 is 115 of 255, about 45 percent.
  hob_set_dark_mode(app, static_cast<uint8_t>(dark));
  hob_theme_refresh(app);
  Scene scene;
  testing::internal::CaptureStderr();
  // Ends when hob_app_frame returns zero or after 20 builds, so a run that never finishes fails
  // the status check below instead of hanging.
  for (int turns = 0; hob_app_frame(app) && turns < 20; turns++) Build(hob_app_ui(app), &scene);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(hob_app_screenshot_status(app), HOB_SCREENSHOT_SAVED);
  hob_app_destroy(app);
  return LoadShot(path);
}

TEST(FloatingScreenshot, DarkAndLight) {
  vantel::testing::TempDir dir;
  Shot dark = Take(1, dir / "floating-dark.png");
  Shot light = Take(0, dir / "floating-light.png");
  // The sizes are asserted first because the pixel positions below assume a picture 1000 wide.
  ASSERT_EQ(dark.w, 1000);
  ASSERT_EQ(light.w, 1000);
  // The backdrop dims the page in both themes, so a corner is darker than the light page.
  EXPECT_NE(dark.At(4, 4), light.At(4, 4));
  // The toast stack sits at the bottom right: its cards differ from the dimmed corner.
  EXPECT_NE(dark.At(1000 - 200, 700 - 40), dark.At(4, 4));
  EXPECT_NE(light.At(1000 - 200, 700 - 40), light.At(4, 4));
  // The dialog panel at the centre is not the backdrop.
  EXPECT_NE(dark.At(500, 350), dark.At(4, 4));
}

}  // namespace
