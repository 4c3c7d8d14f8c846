// The Results split with a loaded table: each panel's status line is narrow, and what it cannot
// fit is cut at its panel's edge instead of being drawn over the other panel's line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gui/gui_results.h"
#include "results_bars_fixture.h"

namespace vantel::testing {
namespace {

using ResultsSplitStatus = TableShell;

TEST_F(ResultsSplitStatus, EachStatusLineStaysInsideItsPanel) {
  Load(3, 40);
  Frames(2);
  ASSERT_EQ(gui_split_open(ctx_, 0), 1);
  Frames(4);
  const gui_rect4 left = c_->panel_rect[GUI_PANEL_RESULTS];
  ASSERT_GT(left.w, 0);
  ASSERT_GT(c_->panel_rect[GUI_PANEL_RESULTS2].w, 0);
  // The texts that start in the left panel's status band (its lowest line of text).
  float band = 0;
  for (int i = 0; i < gui_test_tap_count(); ++i) {
    const hob_tap_item t = gui_test_tap_get(i);
    if (t.x >= left.x && t.x < left.x + left.w && t.y + t.h <= left.y + left.h)
      band = std::max(band, t.y);
  }
  int drawn = 0;
  for (int i = 0; i < gui_test_tap_count(); ++i) {
    const hob_tap_item t = gui_test_tap_get(i);
    if (t.x < left.x || t.x >= left.x + left.w || t.y < band - 2 || t.y > band + 2) continue;
    ++drawn;
    const float visible = std::min(t.x + t.w, t.cx + t.cw);
    EXPECT_LE(visible, left.x + left.w + 0.5f) << "\"" << t.text << "\" runs into Results 2";
  }
  EXPECT_GT(drawn, 1) << "no status line drawn in the left panel";
}

}  // namespace
}  // namespace vantel::testing
