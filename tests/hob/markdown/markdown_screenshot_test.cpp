// Headless screenshots, dark and light, of a sample answer: headings, nested and task lists, a
// quote, a table, a SQL code block, links and inline code.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hob/host/hob_app.h"
#include "hob/markdown/hob_markdown.h"
#include "hob/widgets/hob_widgets.h"
#include "shot_pixels.h"
#include "test_env.h"


namespace {

// A fixed Markdown answer is rendered by a headless app in each theme, saved as a PNG and loaded
// back for pixel checks. The page is rebuilt on every frame until the app stops or the turn limit
// is reached, and the app is destroyed before its image is read. The checks look for theme and
// text differences, not for an exact picture.
const char* const kAnswer =
    "# Why the report is slow\n"
    "The query scans **all of `orders`** because the filter on *created_at* cannot use an "
    "index. See [the planner notes](https://example.org/planner) or https://example.org/faq.\n"
    "\n"
    "## What to change\n"
    "1. Add an index:\n"
    "   - on `orders(created_at)`\n"
    "   - then run ~~VACUUM~~ `ANALYZE`\n"
    "2. Rewrite the filter\n"
    "\n"
    "- [x] Statistics checked\n"
    "- [ ] Index created\n"
    "\n"
    "> Estimates were off by a factor of **40**.\n"
    "\n"
    "| Step | Rows | Cost |\n"
    "|:-----|-----:|:----:|\n"
    "| Seq Scan | 1,204,332 | 18,410 |\n"
    "| Sort | 12 | 3.5 |\n"
    "\n"
    "```sql\n"
    "CREATE INDEX orders_created_at ON orders (created_at);\n"
    "SELECT id, total FROM orders WHERE created_at > now() - interval '7 days';\n"
    "```\n";

void Page(hob_ctx* ctx) {
  hob_box_desc page{};
  page.width = {HOB_SIZE_GROW, 1};
  page.height = {HOB_SIZE_GROW, 1};
  // The padding keeps content out of the outer 24 units, which the pixel checks rely on for plain
  // background.
  page.padding = 24;
  page.background = HOB_TOKEN(HOB_COL_BACKGROUND);
  hob_column_begin(ctx, &page);
  hob_markdown_opts o{};
  o.compact = 1;
  o.size = 13;
  hob_markdown(ctx, "answer", kAnswer, &o);
  hob_close(ctx);
}

using vantel::testing::LoadShot;
using vantel::testing::Shot;

Shot Take(int32_t dark, const std::filesystem::path& path) {
  // The variables are set before the app is created and removed straight after, so they do not
  // carry over to the next app in this process.
  setenv("HOB_SCREENSHOT", path.c_str(), 1);
  setenv("HOB_SCREENSHOT_FRAMES", "6", 1);
  hob_app_config c{};
  c.headless = 1;
  c.width = 760;
  c.height = 900;
  c.dark = dark;
  hob_app* app = hob_app_create(&c);
  unsetenv("HOB_SCREENSHOT");
  unsetenv("HOB_SCREENSHOT_FRAMES");
  Shot shot;
  // An empty Shot fails the width assertion in the test, which runs before pixels are compared.
  if (!app) return shot;
  hob_set_dark_mode(app, static_cast<uint8_t>(dark));
  hob_theme_refresh(app);
  testing::internal::CaptureStderr();
  for (int turns = 0; hob_app_frame(app) && turns < 20; turns++) Page(hob_app_ui(app));
  testing::internal::GetCapturedStderr();
  // The status belongs to the app, so it is read before the app is destroyed.
  EXPECT_EQ(hob_app_screenshot_status(app), HOB_SCREENSHOT_SAVED);
  hob_app_destroy(app);
  return LoadShot(path);
}

TEST(MarkdownScreenshot, DarkAndLight) {
  vantel::testing::TempDir dir;
  Shot dark = Take(1, dir / "markdown-dark.png");
  Shot light = Take(0, dir / "markdown-light.png");
  ASSERT_EQ(dark.w, 760);
  ASSERT_EQ(light.w, 760);
  // Pixel (4, 4) lies in the padding, so it compares the two background colours. Row 40 is past
  // the padding, and h - 4 is back inside it.
  EXPECT_NE(dark.At(4, 4), light.At(4, 4));
  // The heading's row holds text; the empty bottom right corner is plain background.
  EXPECT_GT(dark.Colours(40), 3);
  EXPECT_GT(light.Colours(40), 3);
  EXPECT_EQ(dark.Colours(dark.h - 4), 1);
}

}  // namespace
