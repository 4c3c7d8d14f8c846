// Headless screenshots of a code block whose one line holds 800 characters (a generated SELECT
// of many columns), scrolled sideways to the line's end and to its middle: the visible columns
// of the line have ink in both, as they have unscrolled.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "hob/core/hob_internal.h"
#include "hob/host/hob_app.h"
#include "hob/markdown/hob_markdown.h"
#include "hob/widgets/hob_widgets.h"
#include "shot_pixels.h"
#include "test_env.h"

namespace {

using vantel::testing::Distance;
using vantel::testing::LoadShot;
using vantel::testing::Shot;

std::string LongSelect() {
  std::string line = "SELECT ";
  for (int i = 0; line.size() < 800; ++i)
    line += "t.col_" + std::to_string(i) + " AS c" + std::to_string(i) + ", ";
  line.resize(800);
  return line;
}

struct Scrolled {
  Shot shot;
  hob_rect view{};   // the block's scroll area, in UI units
  float x = 0;       // its horizontal offset when the shot was taken
  float widest = 0;  // how far it scrolls
};

void Block(hob_ctx* ctx, const std::string& text) {
  hob_box_desc page{};
  page.width = {HOB_SIZE_GROW, 1};
  page.height = {HOB_SIZE_GROW, 1};
  page.padding = 20;
  page.background = HOB_TOKEN(HOB_COL_BACKGROUND);
  hob_column_begin(ctx, &page);
  hob_code_block_opts o{};
  o.language = "sql";
  o.no_header = 1;
  hob_code_block(ctx, "blk", text.c_str(), &o);
  hob_close(ctx);
}

// The block drawn with its scroll at `share` of the way to the line's end (kept there every
// frame), saved as a PNG at the sixth frame.
Scrolled Take(float share, const std::filesystem::path& path) {
  setenv("HOB_SCREENSHOT", path.c_str(), 1);
  setenv("HOB_SCREENSHOT_FRAMES", "6", 1);
  hob_app_config c{};
  c.headless = 1;
  c.width = 600;
  c.height = 160;
  c.dark = 1;
  hob_app* app = hob_app_create(&c);
  unsetenv("HOB_SCREENSHOT");
  unsetenv("HOB_SCREENSHOT_FRAMES");
  Scrolled out;
  if (!app) return out;
  hob_ctx* ctx = hob_app_ui(app);
  const std::string text = LongSelect();
  testing::internal::CaptureStderr();
  for (int turns = 0; hob_app_frame(app) && turns < 20; turns++) {
    const uint32_t sid = hob_id(ctx, "blk") ^ HOB_CODE_BLOCK_SCROLL_SALT;
    auto* s = static_cast<hob_scroll_state*>(hob_state(ctx, sid, sizeof(hob_scroll_state)));
    if (s && s->content_w > s->view_w) {
      out.widest = s->content_w - s->view_w;
      s->x = s->target_x = share * out.widest;
      out.x = s->x;
    }
    Block(ctx, text);
    out.view = hob_rect_of(ctx, sid).rect;
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(hob_app_screenshot_status(app), HOB_SCREENSHOT_SAVED);
  hob_app_destroy(app);
  out.shot = LoadShot(path);
  return out;
}

// Share of the area's columns that hold ink (differ from the block's background beside the
// text), and whether both halves have some.
double Inked(const Scrolled& s, bool* both_halves) {
  const Shot& p = s.shot;
  const int x0 = static_cast<int>(s.view.x) + 20, x1 = static_cast<int>(s.view.x + s.view.w) - 20;
  const int top = static_cast<int>(s.view.y) + 10;
  const int bottom = static_cast<int>(s.view.y + s.view.h) - 12;  // above the scroll bar
  const uint32_t background = p.At(static_cast<int>(s.view.x) + 4, static_cast<int>(s.view.y) + 4);
  int inked = 0;
  bool left = false, right = false;
  for (int x = x0; x < x1; x++) {
    for (int y = top; y < bottom; y++) {
      if (Distance(p.At(x, y), background) > 90) {
        ++inked;
        (x < (x0 + x1) / 2 ? left : right) = true;
        break;
      }
    }
  }
  *both_halves = left && right;
  return x1 > x0 ? static_cast<double>(inked) / (x1 - x0) : 0;
}

TEST(CodeBlockLongLine, ItsEndAndItsMiddleAreDrawnWhenScrolled) {
  vantel::testing::TempDir dir;
  for (float share : {1.0f, 0.5f, 0.0f}) {
    SCOPED_TRACE(share);
    Scrolled s = Take(share, dir / ("code-long-line-" + std::to_string(int(share * 100)) + ".png"));
    ASSERT_EQ(s.shot.w, 600);
    ASSERT_GT(s.view.w, 100);
    ASSERT_GT(s.widest, 4000);  // the line is far wider than the block
    EXPECT_NEAR(s.x, share * s.widest, 1.0f);
    bool halves = false;
    EXPECT_GT(Inked(s, &halves), 0.3);
    EXPECT_TRUE(halves);
  }
}

}  // namespace
