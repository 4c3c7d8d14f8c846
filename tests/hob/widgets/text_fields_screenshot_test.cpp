// A form of text fields drawn headless with the embedded fonts in the dark and the light theme
// and saved as a screenshot: labels with helper and error lines, a password, a prefix and an
// open select.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "hob/core/hob_internal.h"
#include "hob/core/hob_text.h"
#include "hob/host/hob_app.h"
#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_select.h"
#include "hob/widgets/hob_text_edit.h"
#include "shot_pixels.h"
#include "test_env.h"

namespace {

// The fields edit these buffers in place, and the text tap writes to `drawn` through a pointer to
// the form, so the form has to outlive the frames built from it.
struct Form {
  char host[64] = "db.internal";
  char port[16] = "5432x";
  char password[32] = "hunter2";
  char url[96] = "db.internal:5432/app";
  char notes[256] = "Read-only replica.\nAsk before writing.";
  int32_t engine = 0;
  std::vector<std::string> drawn;
};

// Copies by the given length and does not rely on a terminator.
void Tap(void* user, const hob_text_tap_info* info) {
  static_cast<Form*>(user)->drawn.emplace_back(info->text, static_cast<size_t>(info->len));
}

// Builds the same form every frame. The error under the port is set unconditionally, not worked
// out from the "5432x" in its buffer, so the red border does not depend on any validation.
void Build(hob_ctx* ctx, Form* f) {
  int32_t root = hob_node_new(ctx);
  hob_node* n = hob_node_at(ctx, root);
  n->width = {HOB_SIZE_FIXED, 420};
  n->direction = HOB_DIR_COLUMN;
  n->pad_left = n->pad_top = n->pad_right = 20;
  n->gap = 14;
  n->background = hob_theme_color(ctx, HOB_COL_BACKGROUND);
  hob_push_parent(ctx, root);
  hob_text_field_opts o = {};
  o.label = "Host##h";
  o.helper = "Name or address of the server";
  hob_text_field(ctx, "host", f->host, sizeof(f->host), &o);
  // The options are reused, so each field starts from a cleared set; otherwise the helper or error
  // of one field would show up under the next.
  o = {};
  o.label = "Port";
  o.error = "Port must be a number";
  hob_text_field(ctx, "port", f->port, sizeof(f->port), &o);
  o = {};
  o.label = "Password";
  o.password = 1;
  hob_text_field(ctx, "password", f->password, sizeof(f->password), &o);
  o = {};
  o.label = "Connection URL";
  o.prefix = "postgres://";
  o.clearable = 1;
  hob_text_field(ctx, "url", f->url, sizeof(f->url), &o);
  o = {};
  o.label = "Notes";
  hob_text_area(ctx, "notes", f->notes, sizeof(f->notes), &o);
  static const char* const kEngines[] = {"PostgreSQL", "MySQL", "SQLite"};
  hob_select_opts so = {};
  so.label = "Engine";
  so.searchable = 1;
  hob_select(ctx, "engine", kEngines, 3, &f->engine, &so);
  hob_close(ctx);
}

using vantel::testing::Distance;
using vantel::testing::Pixel;

// One pass for each theme, with a new app and form. Three things are checked: the file was saved,
// the border colours are right in the pixels, and the drawn texts include the prefix and options
// but not the password.
TEST(FieldsScreenshot, AFormDrawsInBothThemesWithARedErrorBorderAndNoSecret) {
  vantel::testing::TempDir dir;
  for (int dark : {1, 0}) {
    // With the variable set the images go to that directory and stay there; otherwise they go with
    // the temporary one.
    const char* keep = getenv("VANTEL_SCREENSHOT_DIR");
    std::string path = (keep ? std::string(keep) : dir.path().string()) +
                       (dark ? "/fields_dark.png" : "/fields_light.png");
    // Set before the app is created and overwritten in each pass, so the light image does not
    // replace the dark one.
    setenv("HOB_SCREENSHOT", path.c_str(), 1);
    setenv("HOB_SCREENSHOT_FRAMES", "4", 1);
    hob_app_config c = {};
    c.headless = 1;
    c.width = 460;
    c.height = 780;
    c.dark = dark;
    c.accent = HOB_ACCENT_BLUE;
    hob_app* app = hob_app_create(&c);
    ASSERT_NE(app, nullptr);
    hob_ctx* ctx = hob_app_ui(app);
    Form form;
    hob_set_text_tap(ctx, Tap, &form);
    testing::internal::CaptureStderr();
    int turns = 0;
    // The popup's id is the select's id combined with a salt. It is opened before the first frame,
    // so no click is needed.
    hob_popup_set_open(ctx, hob_id(ctx, "engine") ^ HOB_SELECT_POPUP_SALT, 1);
    while (hob_app_frame(app) && turns < 10) {
      // Keeps only the texts of the latest frame. Without this, the options would be counted once
      // per frame and `listed` would exceed 2.
      form.drawn.clear();
      Build(ctx, &form);
      ++turns;
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(hob_app_screenshot_status(app), HOB_SCREENSHOT_SAVED) << path;
    EXPECT_TRUE(std::filesystem::exists(path));
    hob_app_diag d = {};
    ASSERT_EQ(hob_app_info(app, &d), 1);
    // Four bytes per pixel; the cast comes first so that the product is computed as size_t.
    std::vector<uint8_t> px(static_cast<size_t>(d.frame_width) * d.frame_height * 4);
    ASSERT_EQ(hob_app_read_pixels(app, px.data(), d.frame_width, d.frame_height), 1);
    // The error field's left border is drawn in the danger colour, the helper field's is not.
    hob_rect port = hob_rect_of(ctx, hob_id(ctx, "port")).rect;
    hob_rect host = hob_rect_of(ctx, hob_id(ctx, "host")).rect;
    uint32_t danger = hob_theme_color(ctx, HOB_COL_DANGER);
    int32_t py = static_cast<int32_t>(port.y + port.h / 2),
            hy = static_cast<int32_t>(host.y + host.h / 2);
    // Starts above any possible colour distance, so the first sample always replaces it.
    int best_port = 1 << 30, best_host = 1 << 30;
    // The box's x is cut to a whole pixel, so the border may be one column to either side; the
    // closest of the three samples counts. The row is the middle of the box, away from the
    // corners.
    for (int dx = -1; dx <= 1; dx++) {
      best_port = std::min(
          best_port,
          Distance(Pixel(px, d.frame_width, static_cast<int32_t>(port.x) + dx, py), danger));
      best_host = std::min(
          best_host,
          Distance(Pixel(px, d.frame_width, static_cast<int32_t>(host.x) + dx, hy), danger));
    }
    // The port has to be close to the danger colour in absolute terms, while the host only has to
    // be further from it than the port.
    EXPECT_LT(best_port, 120) << (dark ? "dark" : "light");
    EXPECT_GT(best_host, best_port);
    bool prefix = false, secret = false;
    for (const std::string& s : form.drawn) {
      prefix |= s == "postgres://";
      // Searches inside each text, so the password is also found as part of a longer string.
      secret |= s.find("hunter2") != std::string::npos;
    }
    EXPECT_TRUE(prefix);
    // The open select lists its options under the field.
    int listed = 0;
    for (const std::string& s : form.drawn) listed += s == "MySQL" || s == "SQLite";
    EXPECT_EQ(listed, 2);
    EXPECT_FALSE(secret);
    // Detached while the form still exists, since the context holds its address.
    hob_set_text_tap(ctx, nullptr, nullptr);
    hob_app_destroy(app);
  }
  unsetenv("HOB_SCREENSHOT");
  unsetenv("HOB_SCREENSHOT_FRAMES");
}

}  // namespace
