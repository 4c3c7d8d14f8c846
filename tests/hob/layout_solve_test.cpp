// Layout, read with hob_rect_of after the frame that built it.
#include <gtest/gtest.h>

#include "hob_frame_fixture.h"

namespace {

using hob_test::FrameTest;

// Each test builds one or more small trees between Begin and End, then compares the solved
// rectangles with values worked out by hand. Sizes, weights and alignment are set on a node before
// End, and rectangles are read after it by node id. The tests move from sharing and alignment
// rules to text, snapping, parent pairing and growth of the node array.
class Layout : public FrameTest {};

// The argument is a weight for sharing free space, not a width.
hob_size Grow(float w) { return {HOB_SIZE_GROW, w}; }

TEST_F(Layout, GrowSharesTheRowByWeightAndRedistributesAClampedShare) {
  // Weights 1 and 3 split 400 into 100 and 300. With equal weights the share of 200 is below the
  // minimum of 300, so node 1 gets 300 and node 2 the remaining 100. Weights 0 and -2 share
  // equally, as if both were 1.
  struct Case {
    float w1, w2, min1;
    float want1, want2;
  } cases[] = {{1, 3, 0, 100, 300}, {1, 1, 300, 300, 100}, {0, -2, 0, 200, 200}};
  for (const Case& c : cases) {
    Begin();
    Open(100, HOB_DIR_ROW, 400, 50);
    int32_t a = hob_node_new_id(ctx, 1);
    N(a)->width = Grow(c.w1);
    N(a)->min_w = c.min1;
    int32_t b = hob_node_new_id(ctx, 2);
    N(b)->width = Grow(c.w2);
    hob_close(ctx);
    End();
    EXPECT_FLOAT_EQ(Rect(1).w, c.want1);
    EXPECT_FLOAT_EQ(Rect(2).w, c.want2);
    EXPECT_FLOAT_EQ(Rect(2).x, c.want1);
  }
}

TEST_F(Layout, DefaultCrossAlignmentColumnsStretchRowsCentreStacksStart) {
  Begin();
  Open(100, HOB_DIR_COLUMN, 200, 100);
  Fixed(1, 0, 20);
  hob_close(ctx);
  Open(101, HOB_DIR_ROW, 200, 100);
  Fixed(2, 50, 20);
  hob_close(ctx);
  Open(102, HOB_DIR_STACK, 200, 100);
  Fixed(3, 50, 20);
  hob_close(ctx);
  End();
  // Node 1 asked for no width and is stretched to 200. In the row, y is (100 - 20) / 2 = 40.
  // Offsets are taken from each container, so where the three containers land does not matter.
  EXPECT_FLOAT_EQ(Rect(1).w, 200);
  EXPECT_FLOAT_EQ(Rect(2).y - Rect(101).y, 40);
  EXPECT_FLOAT_EQ(Rect(3).x - Rect(102).x, 0);
  EXPECT_FLOAT_EQ(Rect(3).y - Rect(102).y, 0);
}

TEST_F(Layout, SpaceBetweenWithOneChildStaysAtTheStart) {
  // Two children leave 400 - 100 = 300 between them, so the second starts at 50 + 300 = 350. One
  // child has no gap to receive the free space.
  for (int children : {1, 2}) {
    Begin();
    int32_t row = Open(100, HOB_DIR_ROW, 400, 50);
    N(row)->justify = HOB_JUSTIFY_BETWEEN;
    for (int k = 0; k < children; k++) Fixed(1 + k, 50, 20);
    hob_close(ctx);
    End();
    EXPECT_FLOAT_EQ(Rect(1).x, 0);
    if (children == 2) {
      EXPECT_FLOAT_EQ(Rect(2).x, 350);
    }
  }
}

TEST_F(Layout, GridColumnsFromMinimumCellWidthCappedByColumns) {
  // Scale 3 makes thirds of a unit whole device pixels, so snapping keeps 103.33.
  hob_set_display(ctx, 800, 600, 3);
  for (int32_t columns : {0, 2}) {
    Begin();
    int32_t grid = Open(100, HOB_DIR_GRID, 330, 0);
    N(grid)->min_cell_width = 100;
    N(grid)->gap = 10;
    N(grid)->grid_columns = columns;
    for (uint32_t k = 0; k < 4; k++) Fixed(1 + k, 0, 20);
    hob_close(ctx);
    End();
    // Three cells need 3 * 100 + 2 * 10 = 320 of the 330 units and a fourth would need 430, so
    // there are three of 310 / 3. The cap of 2 gives (330 - 10) / 2 = 160.
    float cell = columns == 0 ? (330.0f - 20.0f) / 3.0f : 160.0f;
    EXPECT_NEAR(Rect(1).w, cell, 1e-3);
    EXPECT_NEAR(Rect(2).x, cell + 10, 1e-3);
    // The fourth child opens the second row in a 3-column grid, the second row at 2 columns.
    uint32_t second_row = columns == 0 ? 4 : 3;
    EXPECT_NEAR(Rect(second_row).x, 0, 1e-3);
    EXPECT_NEAR(Rect(second_row).y, 30, 1e-3);
  }
}

TEST_F(Layout, WrappingRowMovesTheChildThatDoesNotFitDown) {
  Begin();
  int32_t row = Open(100, HOB_DIR_ROW, 200, 0);
  N(row)->flags |= HOB_NODE_WRAP_ROW;
  N(row)->align_items = HOB_ALIGN_START;
  Fixed(1, 80, 30);
  Fixed(2, 80, 30);
  // Two children use 160 of 200 units; the third would reach 240, so it starts a second line at y
  // = 30 and the row becomes 60 high.
  Fixed(3, 80, 30);
  hob_close(ctx);
  End();
  EXPECT_FLOAT_EQ(Rect(2).x, 80);
  EXPECT_FLOAT_EQ(Rect(2).y, 0);
  EXPECT_FLOAT_EQ(Rect(3).x, 0);
  EXPECT_FLOAT_EQ(Rect(3).y, 30);
  EXPECT_FLOAT_EQ(Rect(100).h, 60);
}

TEST_F(Layout, PercentResolvesAgainstTheFinalSizeAndCountsAsFitInAFitParent) {
  Begin();
  Open(100, HOB_DIR_ROW, 300, 40);
  int32_t half = hob_node_new_id(ctx, 1);
  N(half)->width = {HOB_SIZE_PERCENT, 50};
  hob_close(ctx);
  int32_t fit = Open(101, HOB_DIR_COLUMN, 0, 0);
  N(fit)->align_items = HOB_ALIGN_START;
  Fixed(2, 200, 10);
  int32_t p = hob_node_new_id(ctx, 3);
  // The fit parent takes its width of 200 from node 2 first; only then does 50 percent become 100,
  // which avoids a circular size.
  N(p)->width = {HOB_SIZE_PERCENT, 50};
  hob_close(ctx);
  End();
  EXPECT_FLOAT_EQ(Rect(1).w, 150);
  EXPECT_FLOAT_EQ(Rect(101).w, 200);
  EXPECT_FLOAT_EQ(Rect(3).w, 100);
}

TEST_F(Layout, WrappedTextIsLinesTimesSizeTimesLineHeight) {
  Begin();
  Open(100, HOB_DIR_COLUMN, 60, 0);  // the stand-in advance is 6 units a byte at size 10
  // A width of 60 holds 10 bytes. "aaaa bbbb" takes 9 and a third word would make 14, so the text
  // breaks into three lines.
  int32_t t = hob_text(ctx, "aaaa bbbb cccc dddd eeee", -1, 0, 10.0f, 0xFF000000u, 1);
  N(t)->id = 1;
  N(t)->line_height = 1.5f;
  int32_t one = hob_text(ctx, "aaaa bbbb cccc dddd eeee", -1, 0, 10.0f, 0xFF000000u, 0);
  N(one)->id = 2;
  hob_close(ctx);
  End();
  EXPECT_FLOAT_EQ(Rect(1).h, 3 * 10.0f * 1.5f);
  EXPECT_FLOAT_EQ(Rect(1).w, 60);
  EXPECT_NEAR(Rect(2).h, 10.0f * 1.45f, 0.5f);  // one line, snapped to a device pixel
}

TEST_F(Layout, WrappingTextBesideAFixedChildTakesWhatIsLeftOfTheRow) {
  Begin();
  Open(100, HOB_DIR_ROW, 200, 0);
  Fixed(1, 50, 10);
  int32_t t = hob_text(ctx, "aaaa bbbb cccc dddd eeee ffff gggg hhhh", -1, 0, 10.0f, 0xFF000000u,
                       1);  // 234 units unwrapped
  N(t)->id = 2;
  hob_close(ctx);
  End();
  EXPECT_FLOAT_EQ(Rect(2).w, 150);
  EXPECT_FLOAT_EQ(Rect(2).x, 50);
  // One line is 14.5 high, so the limit of 21.75 lies between one line and two.
  EXPECT_GT(Rect(2).h, 10.0f * 1.45f * 1.5f);  // wrapped onto more lines
}

TEST_F(Layout, ExplicitPlacementTranslationAndLayoutCallback) {
  Begin();
  Open(100, HOB_DIR_COLUMN, 300, 300);
  hob_place_at(ctx, 1, 40, 50, 20, 10);
  int32_t moved = Fixed(2, 30, 30);
  N(moved)->translate_x = 5;
  N(moved)->translate_y = 7;
  hob_push_parent(ctx, moved);
  Fixed(3, 10, 10);
  hob_close(ctx);
  int32_t cb = Fixed(4, 30, 30);
  N(cb)->layout_fn = [](hob_ctx*, hob_node* n, void*) {
    n->x = 200;
    n->w = 12;
  };
  hob_close(ctx);
  End();
  EXPECT_FLOAT_EQ(Rect(1).x, 40);
  EXPECT_FLOAT_EQ(Rect(1).y, 50);
  // Node 2 has only its translation as offset, so the explicitly placed node 1 took no room in the
  // column.
  EXPECT_FLOAT_EQ(Rect(2).x, 5);
  EXPECT_FLOAT_EQ(Rect(2).y, 7);
  EXPECT_FLOAT_EQ(Rect(3).x, 5);  // children move with the translation
  EXPECT_FLOAT_EQ(Rect(4).x, 200);
  EXPECT_FLOAT_EQ(Rect(4).w, 12);
}

TEST_F(Layout, DevicePixelSnapping) {
  hob_set_display(ctx, 800, 600, 2);
  Begin();
  Open(100, HOB_DIR_ROW, 0, 10);
  Fixed(1, 10.3f, 10);
  Fixed(2, 10.3f, 10);
  hob_close(ctx);
  End();
  // At scale 2 a device pixel is 0.5 units. Edges are snapped, not widths: 10.3 is 20.6 pixels,
  // rounded to 21, or 10.5 units. Neighbours therefore share an edge, though equal widths may
  // differ by a pixel.
  EXPECT_FLOAT_EQ(Rect(1).w, 10.5f);
  EXPECT_FLOAT_EQ(Rect(2).x, 10.5f);
  EXPECT_FLOAT_EQ(Rect(2).w, 10.0f);  // 10.3 .. 20.6 -> 10.5 .. 20.5
}

// Mend: a push beyond the parent stack is counted, so its close is ignored and the nodes after
// the nest still land under the parent that was open before it.
TEST_F(Layout, DeepNestOverflowKeepsParentsPaired) {
  Begin();
  int32_t root = Open(100, HOB_DIR_COLUMN, 100, 100);
  for (int k = 0; k < 300; k++) hob_push_parent(ctx, hob_node_new(ctx));
  for (int k = 0; k < 300; k++) hob_close(ctx);
  int32_t after = hob_node_new(ctx);
  // The root is kept as an index, which still names the same node after the array has grown.
  EXPECT_EQ(N(after)->parent, root);
  hob_close(ctx);
  EXPECT_EQ(hob_open_parent(ctx), -1);
  End();
}

TEST_F(Layout, SpacerSpaceSeparatorAndHandAppendedNodes) {
  Begin();
  Open(100, HOB_DIR_ROW, 300, 20);
  Fixed(1, 50, 10);
  hob_spacer(ctx);
  hob_space(ctx, 10);
  Fixed(2, 50, 10);
  hob_close(ctx);
  Open(101, HOB_DIR_COLUMN, 300, 0);
  hob_separator(ctx);
  int32_t moved = Fixed(3, 20, 20);
  hob_close(ctx);
  int32_t target = Open(102, HOB_DIR_ROW, 100, 100);
  hob_close(ctx);
  // Appending a node that already has a parent moves it, so column 101 keeps only its separator.
  // Node 3 is then centred in the row at (100 - 20) / 2 = 40.
  hob_node_append(ctx, target, moved);
  hob_node_append(ctx, moved, target);  // would make a cycle: ignored
  End();
  EXPECT_FLOAT_EQ(Rect(2).x, 250);
  EXPECT_FLOAT_EQ(Rect(101).h, 1);  // the separator alone
  EXPECT_FLOAT_EQ(Rect(3).y, Rect(102).y + 40);
}

TEST_F(Layout, NodeArrayStartsAt64AndDoubles) {
  Begin();
  hob_node_new(ctx);
  EXPECT_EQ(ctx->layout.node_capacity, 64);
  // One node exists already, so the last of these is the 65th and forces the doubling.
  for (int k = 0; k < 64; k++) hob_node_new(ctx);
  EXPECT_EQ(ctx->layout.node_capacity, 128);
  End();
}

}  // namespace
