// A single-line field holding 800 characters, drawn headless through the software raster: with
// the caret at the end, in the middle and at the start, the part of the text the field shows
// has ink across the field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hob/core/hob_internal.h"
#include "hob/host/hob_app.h"
#include "hob/widgets/hob_text_edit.h"

namespace {

// Checks that a text far wider than its field is still drawn wherever the caret stands. The
// fixture owns a headless application and an 800-character buffer; Frame builds one page with the
// field, Press sends keys and builds the frames that react to them, and Inked renders and measures
// how much of the visible text has ink. The field must have been built before it can be focused,
// and focused before keys can move its caret.
class LongField : public ::testing::Test {
 protected:
  void SetUp() override {
    hob_app_config c = {};
    c.headless = 1;
    c.width = 520;
    c.height = 120;
    c.dark = 1;
    c.accent = HOB_ACCENT_BLUE;
    app = hob_app_create(&c);
    ASSERT_NE(app, nullptr);
    ctx = hob_app_ui(app);
    std::string text = "SELECT ";
    for (int i = 0; text.size() < 800; ++i)
      text += "t.col_" + std::to_string(i) + " AS c" + std::to_string(i) + ", ";
    // The loop stops only after passing 800, so the tail is cut to the exact length.
    text.resize(800);
    // The 224 zero bytes left after the text terminate it and leave room for editing.
    buffer.assign(1024, 0);
    text.copy(buffer.data(), text.size());
  }
  void TearDown() override {
    if (app) hob_app_destroy(app);
  }
  void Frame() {
    ASSERT_TRUE(hob_app_frame(app));
    int32_t root = hob_node_new(ctx);
    hob_node* n = hob_node_at(ctx, root);
    n->width = {HOB_SIZE_GROW, 1};
    n->height = {HOB_SIZE_GROW, 1};
    n->direction = HOB_DIR_COLUMN;
    n->pad_left = n->pad_top = n->pad_right = 20;
    n->background = hob_theme_color(ctx, HOB_COL_BACKGROUND);
    hob_push_parent(ctx, root);
    hob_text_field_opts o = {};
    (void)hob_text_field(ctx, "long", buffer.data(), static_cast<int32_t>(buffer.size()), &o);
    hob_close(ctx);
  }
  // Presses key count times before the next frame (input between frames belongs to the next).
  void Press(int32_t key, int count) {
    hob_app_render(app);
    for (int i = 0; i < count; ++i) {
      // Each count is a full press and release, so 200 means 200 separate key strokes.
      hob_input_key(ctx, key, 1, 0);
      hob_input_key(ctx, key, 0, 0);
    }
    for (int i = 0; i < 3; ++i) Frame();
  }
  // Share of the text node's columns with a pixel far from the field's fill.
  double Inked(bool* both_halves) {
    hob_app_render(app);
    hob_app_diag d = {};
    EXPECT_EQ(hob_app_info(app, &d), 1);
    std::vector<uint8_t> px(static_cast<size_t>(d.frame_width) * d.frame_height * 4);
    EXPECT_EQ(hob_app_read_pixels(app, px.data(), d.frame_width, d.frame_height), 1);
    hob_rect r = hob_rect_of(ctx, hob_id(ctx, "long") ^ HOB_TEXT_NODE_SALT).rect;
    auto at = [&](int x, int y) { return &px[(static_cast<size_t>(y) * d.frame_width + x) * 4]; };
    // The reference colour is taken 2 pixels right of the text node, at mid height, where no text
    // is drawn.
    const uint8_t* fill = at(static_cast<int>(r.x + r.w) + 2, static_cast<int>(r.y + r.h / 2));
    int x0 = static_cast<int>(r.x) + 4, x1 = static_cast<int>(r.x + r.w) - 4;
    int mid = (x0 + x1) / 2, inked = 0;
    bool left = false, right = false;
    for (int x = x0; x < x1; ++x) {
      for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y) {
        const uint8_t* p = at(x, y);
        // Sums the three channel differences: 40 in each makes 120 and counts as ink, 20 in each
        // makes 60 and does not.
        if (std::abs(p[0] - fill[0]) + std::abs(p[1] - fill[1]) + std::abs(p[2] - fill[2]) > 90) {
          ++inked;
          (x < mid ? left : right) = true;
          // One inked pixel is enough, so each column counts at most once.
          break;
        }
      }
    }
    *both_halves = left && right;
    return static_cast<double>(inked) / (x1 - x0);
  }

  hob_app* app = nullptr;
  hob_ctx* ctx = nullptr;
  std::vector<char> buffer;
};

TEST_F(LongField, ItsEndMiddleAndStartAreDrawn) {
  for (int i = 0; i < 2; ++i) Frame();
  hob_set_focus(ctx, hob_id(ctx, "long"));
  Press(HOB_KEY_END, 1);
  struct Step {
    int32_t key;
    int count;
    const char* where;
  } steps[] = {{0, 0, "end"},
               {HOB_KEY_LEFT, 200, "middle"},
               {HOB_KEY_LEFT, 200, "middle"},
               {HOB_KEY_HOME, 1, "start"}};
  // The steps build on each other: from the end at 800 the caret goes to 600, then 400, then 0.
  // Key 0 measures without pressing anything.
  for (const Step& s : steps) {
    if (s.key) Press(s.key, s.count);
    bool halves = false;
    double share = Inked(&halves);
    EXPECT_GT(share, 0.3) << s.where;
    // Ink in only one half would mean that part of the visible text is missing.
    EXPECT_TRUE(halves) << s.where;
  }
}

}  // namespace
