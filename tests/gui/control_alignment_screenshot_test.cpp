// Captions centred in the app's own controls, measured on headless screenshots: the connection
// tab's label, the Browse... button of the connection form, the SQL header's Draft menu button
// (caption and arrow) and the command palette's key caps. For each, the gap between the ink of
// its text and the control's box is the same above and below, within one pixel.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "connect_fixture.h"
#include "gui/gui_jobs.h"
#include "shell_fixture.h"
#include "shot_pixels.h"
#include "test_env.h"

namespace vantel::testing {
namespace {

// The text of one control to measure; `to` names a later text on the same line whose ink
// belongs to the same control (the arrow of a menu button), null when the text stands alone.
struct Caption {
  const char* text;
  const char* to;
};

struct Gaps {
  int above = -1, below = -1;
};

// The box is found from the fill just left of the text: up and down from the text's centre
// line while the colour stays that fill. The ink is every pixel over the text's span that
// differs clearly from the fill, inside the box.
Gaps Measure(const Shot& shot, const hob_tap_item& first, const hob_tap_item& last) {
  int x0 = static_cast<int>(first.x), x1 = static_cast<int>(last.x + last.w);
  int probe = x0 - 2, mid = static_cast<int>(first.y + first.h / 2);
  std::uint32_t fill = shot.At(probe, mid);
  auto same = [&](int y) { return Distance(shot.At(probe, y), fill) <= 24; };
  int top = mid, bottom = mid;
  while (top > 0 && same(top - 1)) --top;
  while (bottom + 1 < shot.h && same(bottom + 1)) ++bottom;
  int ink_top = bottom + 1, ink_bottom = top - 1;
  for (int y = top; y <= bottom; ++y)
    for (int x = x0; x < x1; ++x)
      if (Distance(shot.At(x, y), fill) > 96) {
        ink_top = std::min(ink_top, y);
        ink_bottom = std::max(ink_bottom, y);
      }
  if (ink_top > ink_bottom) return {};
  return {ink_top - top, bottom - ink_bottom};
}

template <typename FindText>
void ExpectCentred(const Shot& shot, const std::vector<Caption>& captions, FindText find) {
  ASSERT_GT(shot.w, 0);
  for (const Caption& c : captions) {
    hob_tap_item first{}, last{};
    ASSERT_TRUE(find(c.text, &first)) << c.text;
    last = first;
    if (c.to) {
      ASSERT_TRUE(find(c.to, &last)) << c.to;
    }
    Gaps g = Measure(shot, first, last);
    ASSERT_GE(g.above, 0) << c.text << ": no ink inside its box";
    EXPECT_GT(g.above, 0) << c.text;  // the box was found, not the text's own edge
    EXPECT_LE(std::abs(g.above - g.below), 1)
        << c.text << ": " << g.above << " px above, " << g.below << " px below";
  }
}

class ConnControlAlignment : public ConnUi {
 protected:
  // The connection strip and the open-connection dialog drawn into a PNG, then measured.
  void ExpectShotCentred(const std::vector<Caption>& captions) {
    gui_conn_set(0, "tab 1", 0, 1, "");
    Frames(3);
    TempDir dir;
    const char* keep = getenv("VANTEL_SHOT_DIR");
    std::string path = (keep ? std::string(keep) : dir.path().string()) + "/conn_alignment.png";
    gui_test_tap_clear();
    gui_conn_strip(ctx_);
    gui_open_conn_dialog(ctx_);
    ASSERT_TRUE(gui_save_screenshot(app_, path.c_str()));
    hob_app_begin_frame(app_);
    ExpectCentred(LoadShot(path), captions,
                  [&](const char* text, hob_tap_item* out) { return Find(text, out); });
  }
};

TEST_F(ConnControlAlignment, StripLabelIsCentredInItsTab) {
  ExpectShotCentred({{"tab 1", nullptr}});
}

// The form's button sits at a fractional y. Rounded apart, its box went to the nearest row and
// its caption down, 10 px below the top and 12 px above the bottom; the caption is now rounded
// from its box.
TEST_F(ConnControlAlignment, BrowseButtonCaptionIsCentred) {
  gui_native_dialogs(1);  // the button shows only where a file dialog exists
  ExpectShotCentred({{"Browse...", nullptr}});
  gui_native_dialogs(0);
}

class ShellControlAlignment : public ShellApp {
 protected:
  void SetUp() override {
    ShellApp::SetUp();
    hob_get_theme(ctx_)->motion = 0;
    Shown()->modal[GUI_MODAL_OPEN_CONN] = 0;
    gui_conn_set_database("main");
    ASSERT_TRUE(gui_draft_create(0, "", 0));
    Frames(3);
  }
  vantel::testing::Shot Take(const std::string& name) {
    TempDir dir;
    const char* keep = getenv("VANTEL_SHOT_DIR");
    std::string folder = keep ? std::string(keep) : dir.path().string();
    EXPECT_TRUE(ShellApp::Shot(folder, name));
    return LoadShot(folder + "/" + name);
  }
  bool FindLast(const char* text, hob_tap_item* out) {
    const hob_tap_item* t = TapLast(text);
    if (t) *out = *t;
    return t != nullptr;
  }
};

TEST_F(ShellControlAlignment, DraftMenuAndPaletteKeyCapsAreCentredInTheirBoxes) {
  auto find = [&](const char* text, hob_tap_item* out) { return FindLast(text, out); };
  // A ghost button shows its box only under the mouse.
  hob_tap_item draft{};
  (void)Take("header_plain.png");
  ASSERT_TRUE(FindLast("Draft", &draft));
  gui_test_mouse_move(ctx_, draft.x + draft.w / 2, draft.y + draft.h / 2);
  Frames(2);
  ExpectCentred(Take("header_alignment.png"), {{"Draft", "\xee\x81\xad"}}, find);
  gui_palette_open(ctx_);
  Frames(3);
  ExpectCentred(Take("palette_alignment.png"), {{"Ctrl", nullptr}, {"O", nullptr}}, find);
}

}  // namespace
}  // namespace vantel::testing
