// A headless application drawing one editor through the software raster, with CJK and emoji
// fallback fonts behind the mono font, and helpers to read its pixels and click into it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hob/core/hob_internal.h"
#include "hob/core/hob_text.h"
#include "hob/editor/editor_internal.h"
#include "hob/host/hob_app.h"

namespace hob_test {

// The system fallback fonts the glyph tests draw with (installed by scripts/setup).
inline const char* const kFallbackFonts[] = {
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
    "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf"};

// Builds the editor "e" in a headless app and compares grabs of its drawn pixels. Frame first lets
// the app draw what was built before and then builds the next frame, so a change shows in the
// pixels only one Frame after the one that built it. Input goes in after Between has drawn the
// open frame, and Type and Click then run further frames until its effect is drawn. Pixels fetches
// the last drawn frame, and Changed finds the columns where two such grabs differ.
class GlyphEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    hob_app_config c = {};
    c.headless = 1;
    c.width = kWidth;
    c.height = kHeight;
    c.dark = 1;
    c.accent = HOB_ACCENT_BLUE;
    app = hob_app_create(&c);
    ASSERT_NE(app, nullptr);
    ctx = hob_app_ui(app);
    int32_t mono = hob_font_resolve(ctx, HOB_FONT_MONO);
    for (const char* path : kFallbackFonts) {
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        // A missing font fails the test where CI is set and skips it elsewhere.
        if (getenv("CI")) FAIL() << "missing font " << path;
        GTEST_SKIP() << "missing font " << path;
      }
      // The font bytes live in the fixture, so they outlast the app, which TearDown destroys
      // before the members go.
      fonts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      int32_t f =
          hob_font_add(ctx, fonts.back().data(), static_cast<int32_t>(fonts.back().size()), 1);
      ASSERT_GE(f, 0) << path;
      ASSERT_EQ(hob_font_add_fallback(ctx, mono, f), 1);
    }
    buffer.assign(4096, 0);
    opts.font_size = 26;
    opts.height = 200;
    opts.no_line_numbers = 1;
  }
  void TearDown() override {
    // TearDown also runs after a failed or skipped SetUp, so app may still be null here.
    if (app) hob_app_destroy(app);
  }

  // One frame built and drawn; the editor's pixels afterwards.
  void Frame() {
    ASSERT_TRUE(hob_app_frame(app));
    int32_t root = hob_node_new(ctx);
    hob_node* n = hob_node_at(ctx, root);
    n->width = {HOB_SIZE_GROW, 1};
    n->height = {HOB_SIZE_GROW, 1};
    n->direction = HOB_DIR_COLUMN;
    n->pad_left = n->pad_top = n->pad_right = n->pad_bottom = 10;
    hob_push_parent(ctx, root);
    result = hob_editor(ctx, "e", buffer.data(), static_cast<int32_t>(buffer.size()), &opts);
    // Closes only the root node. The frame itself stays open until the next Frame or Between draws
    // it.
    hob_close(ctx);
  }
  void Frames(int n) {
    for (int i = 0; i < n; i++) Frame();
  }
  // Also records the frame width that At needs to find a row, so a grab has to be made before At
  // or Changed is used.
  std::vector<uint8_t> Pixels() {
    hob_app_diag d = {};
    EXPECT_EQ(hob_app_info(app, &d), 1);
    std::vector<uint8_t> px(static_cast<size_t>(d.frame_width) * d.frame_height * 4);
    EXPECT_EQ(hob_app_read_pixels(app, px.data(), d.frame_width, d.frame_height), 1);
    frame_w = d.frame_width;
    return px;
  }
  // Packs the first three of a pixel's four bytes into one number and ignores the fourth.
  uint32_t At(const std::vector<uint8_t>& px, int x, int y) const {
    const uint8_t* p = &px[(static_cast<size_t>(y) * frame_w + x) * 4];
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
  // Adds up the differences of the three channels, from 0 to 765: 0x102030 against 0x112233 gives
  // 1 + 2 + 3 = 6.
  static int Distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int s = 0; s < 24; s += 8)
      d += abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF));
    return d;
  }
  // Columns of the text line's band where two frames differ: [first, last], or {-1, -1}.
  std::pair<int, int> Changed(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // The band starts 6 below the area's top and is one line high. Layout units serve directly as
    // pixel positions here, and both grabs have to be of the same size.
    hob_rect r = Area();
    int top = static_cast<int>(r.y + 6), bottom = static_cast<int>(r.y + 6 + LineHeight());
    int lo = -1, hi = -1;
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); x++) {
      for (int y = top; y < bottom; y++) {
        // A difference of 8 in each channel adds up to 24 and still counts as equal. One differing
        // pixel is enough for a column, so the scan of its rows stops there.
        if (Distance(At(a, x, y), At(b, x, y)) > 24) {
          if (lo < 0) lo = x;
          hi = x;
          break;
        }
      }
    }
    return {lo, hi};
  }
  // The text area has its own node id, made from the editor's id and the salt, so "e" has to match
  // the name Frame passes to hob_editor.
  hob_rect Area() { return hob_rect_of(ctx, hob_id(ctx, "e") ^ HOB_EDITOR_AREA_SALT).rect; }
  float LineHeight() { return hob_editor_measure(ctx, opts.font_size, 1, 0).line_height; }
  // Taking both grabs without focus keeps what is drawn only for a focused editor out of their
  // comparison.
  void Unfocus() {
    hob_set_focus(ctx, 0);
    Frames(3);
  }
  // Input fed between frames: the open frame is drawn first, so the input is the next one's.
  void Between() { hob_app_render(app); }
  // The editor needs the focus beforehand. The first of the two frames takes the text in, the
  // second draws it.
  void Type(const char* text) {
    Between();
    hob_input_text(ctx, text);
    Frames(2);
  }
  void Click(float x, float y) {
    Between();
    hob_input_mouse_move(ctx, x, y);
    hob_input_mouse_button(ctx, HOB_MOUSE_LEFT, 1);
    // A frame between press and release lets the editor see the button held down before it goes
    // up.
    Frame();
    Between();
    hob_input_mouse_button(ctx, HOB_MOUSE_LEFT, 0);
    Frames(2);
  }
  hob_editor_state* State() { return hob_editor_touch(ctx, "e"); }

  static constexpr int kWidth = 720, kHeight = 220;
  hob_app* app = nullptr;
  hob_ctx* ctx = nullptr;
  std::vector<std::string> fonts;
  std::vector<char> buffer;
  hob_editor_opts opts = {};
  hob_editor_result result = {};
  int frame_w = 0;
};

}  // namespace hob_test
