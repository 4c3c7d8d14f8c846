// The explain view's plan state and graph layout: box places by depth, the QUERY root, the
// canvas, cut details, refused indexes and parents, and key moves in the graph.
#include <string>

#include "results_bars_fixture.h"

namespace vantel::testing {
namespace {

class ExplainView : public TableShell {};

std::string Rect(int index) {
  float r[4];
  gui_plan_node_rect(index, r);
  return std::to_string(static_cast<int>(r[0])) + "," + std::to_string(static_cast<int>(r[1]));
}

TEST_F(ExplainView, BoxesFollowTheDepthsAndTheRootCentres) {
  gui_plan_reset(7, 3, "Estimated plan");
  gui_plan_node(0, -1, "SCAN a", "");
  gui_plan_node(1, 0, "SEARCH b", "");
  gui_plan_node(2, 0, "SEARCH c", "");
  EXPECT_EQ(Rect(0), "164,12");
  EXPECT_EQ(Rect(1), "612,94");
  EXPECT_EQ(Rect(2), "612,176");
  EXPECT_EQ(Rect(-1), "16,94");
  float size[2];
  gui_plan_canvas_size(size);
  EXPECT_EQ(size[0], 1040);
  EXPECT_EQ(size[1], 258);
  EXPECT_EQ(gui_plan_mode(), 0);

  gui_plan_reset(8, 9, "");
  for (int i = 0; i < 9; ++i) gui_plan_node(i, i - 1, "step", "");
  EXPECT_EQ(Rect(-1), "16,12");
  EXPECT_EQ(gui_plan_node_depth(8), 8);
}

TEST_F(ExplainView, NodesKeepTheirLimits) {
  gui_plan_reset(9, 4, "");
  std::string detail(10000, 'd');
  gui_plan_node(0, 7, "far parent", detail.c_str());  // a parent outside the plan: the root
  EXPECT_EQ(c_->plan.nodes[0].parent, -1);
  EXPECT_EQ(std::string(gui_plan_detail(0)),
            std::string(8000, 'd') + "\n[Detail clipped; see Raw plan for the original]");
  std::string split = std::string(7999, 'e') + "\xC3\xA9" + std::string(300, 'e');
  gui_plan_node(1, 0, "utf8", split.c_str());  // the cut ends before the split character
  EXPECT_TRUE(std::string(gui_plan_detail(1)).starts_with(std::string(7999, 'e') + "\n["));
  gui_plan_node(2, 0, "json", "{\"Node Type\": \"Seq Scan\"}");
  EXPECT_STREQ(gui_plan_box_subtitle(2), "Select for engine details");
  EXPECT_STREQ(gui_plan_box_subtitle(1), gui_plan_detail(1));
  for (int index : {4, 128, -1}) {
    gui_plan_node(index, -1, "ignored", "x");
    gui_plan_step(index, "ignored");
  }
  EXPECT_STREQ(c_->plan.nodes[4].label, "");
  gui_plan_step(1, "explained");
  EXPECT_STREQ(c_->plan.nodes[1].analysis, "explained");
  gui_plan_answer("summary");
  EXPECT_STREQ(c_->plan.nodes[1].analysis, "");
  gui_plan_reset(10, 0, "no steps");
  EXPECT_EQ(gui_plan_mode(), 1);  // Raw plan
}

TEST_F(ExplainView, KeysMoveAroundAndTLeavesForTheRawPlan) {
  gui_result_tab(0, 0);
  Load(2, 3);
  gui_result("main", "", "", "", 0, 1, 3);
  gui_plan_reset(11, 3, "");
  for (int i = 0; i < 3; ++i) gui_plan_node(i, i == 0 ? -1 : 0, "step", "");
  c_->focus_request = GUI_PANEL_RESULTS;
  Frames(4);
  Key(GUI_KEY_LETTER('K'));
  EXPECT_EQ(gui_plan_selected(), 2);  // k on the first node: the last
  Key(HOB_KEY_DOWN);
  EXPECT_EQ(gui_plan_selected(), 0);
  EXPECT_TRUE(TapHas("Step 1 / step"));
  Key(GUI_KEY_LETTER('T'));
  EXPECT_EQ(gui_plan_mode(), 1);
  EXPECT_FALSE(TapHas("Database plan"));
}

}  // namespace
}  // namespace vantel::testing
