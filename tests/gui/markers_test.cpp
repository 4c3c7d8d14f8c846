// The selection-marker painters drawn into a headless frame and read back.
#include <vector>

#include "gui_fixture.h"
#include "hob/widgets/hob_widgets.h"
#include "marker_pixels.h"

namespace vantel::testing {
namespace {

using SelectionMarkers = GuiApp;

// Tabs 12 and 16 units wide get a line over their full width. At 40 the line is inset by 8 on both
// sides, which leaves 40 - 16 = 24 and starts it at x = 108.
TEST_F(SelectionMarkers, TabMarkerAccentLineIsInsetOnWideTabs) {
  struct Case {
    float w;
    int line, inset;
  } cases[] = {{12, 12, 0}, {40, 24, 8}, {16, 16, 0}};
  for (const Case& k : cases) {
    hob_box_desc d{};
    d.width = {HOB_SIZE_FIXED, 300};
    d.height = {HOB_SIZE_FIXED, 40};
    (void)hob_box_begin(ctx_, &d);
    // The open parent is the box just begun, so its node has to be fetched before hob_close.
    hob_node* n = hob_node_at(ctx_, hob_open_parent(ctx_));
    auto* m = static_cast<gui_tab_marker*>(hob_frame_alloc(ctx_, sizeof(gui_tab_marker)));
    *m = gui_tab_marker{100, k.w, kMarkerRed, 1};
    n->render_fn = gui_tab_marker_paint;
    n->render_data = m;
    hob_close(ctx_);
    std::vector<uint8_t> px = DrawnPixels(app_);
    ASSERT_FALSE(px.empty());
    auto span = RedSpan(px, 36);  // the line: 2 units up from the box's bottom at 37
    // RedSpan returns inclusive ends, hence the + 1.
    EXPECT_EQ(span.second - span.first + 1, k.line) << k.w;
    EXPECT_EQ(span.first, 100 + k.inset) << k.w;
    EXPECT_EQ(RedSpan(px, 30).first, -1);
  }
}

// The node is 50 units high. A marker at 60 starts below it, one at -30 with height 20 ends at -10
// above it, and a height of 0 covers nothing.
TEST_F(SelectionMarkers, RowMarkerOutsideTheNodeDrawsNothing) {
  struct Case {
    float y, h;
    bool drawn;
  } cases[] = {{10, 20, true}, {60, 20, false}, {-30, 20, false}, {10, 0, false}};
  for (const Case& k : cases) {
    hob_box_desc d{};
    d.width = {HOB_SIZE_FIXED, 300};
    d.height = {HOB_SIZE_FIXED, 50};
    (void)hob_box_begin(ctx_, &d);
    hob_node* n = hob_node_at(ctx_, hob_open_parent(ctx_));
    auto* m = static_cast<gui_row_marker*>(hob_frame_alloc(ctx_, sizeof(gui_row_marker)));
    *m = gui_row_marker{k.y, k.h, 1};
    n->render_fn = gui_row_marker_paint;
    n->render_data = m;
    hob_close(ctx_);
    // The marker carries no colour of its own. The painter reads the theme when the frame is
    // drawn, so changing it after the box is closed still takes effect.
    hob_get_theme(ctx_)->colors[35] = kMarkerRed;  // the bar in red, to find it
    std::vector<uint8_t> px = DrawnPixels(app_);
    ASSERT_FALSE(px.empty());
    // Row 20 lies in the marker at 10 to 30, and row 70 is where the one at 60 would show if it
    // were painted outside its node.
    bool red = RedSpan(px, 20).first >= 0 || RedSpan(px, 70).first >= 0;
    EXPECT_EQ(red, k.drawn) << k.y;
  }
}

}  // namespace
}  // namespace vantel::testing
