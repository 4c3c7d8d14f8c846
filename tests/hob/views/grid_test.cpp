// The data grid: the row and column windows, widths, resizing, fitting and sorting, and the
// "No rows" body.
#include <gtest/gtest.h>

#include <vector>

#include "grid_fixture.h"

namespace {

using hob_test::GridTest;

TEST_F(GridTest, OnlyTheRowWindowIsBuiltAndTheNodeCountDoesNotGrowWithTheRows) {
  Columns({150, 150, 150});
  opts.row_height = 28.0f;
  Grid(100000);
  Result b = Grid(100000);
  ASSERT_FLOAT_EQ(Scroll()->view_h, 600.0f);
  EXPECT_EQ(b.first, 0);
  EXPECT_EQ(b.row_calls, 27);  // ceil(600 / 28) + 5
  Result small = Grid(1000);
  EXPECT_EQ(small.nodes, b.nodes);
  // Scrolled into the middle: the same count; at the very end fewer.
  hob_grid_scroll at{0.0f, 50000.0f * 28.0f};
  opts.scroll = &at;
  opts.restore_scroll = 1;
  b = Grid(100000);
  EXPECT_EQ(b.row_calls, 27);
  EXPECT_EQ(b.first, static_cast<int32_t>((at.y - 32.0f) / 28.0f) - 2);
  at.y = 1e9f;
  Grid(100000);
  opts.restore_scroll = 0;
  b = Grid(100000);
  EXPECT_EQ(b.end, 100000);
  EXPECT_LT(b.row_calls, 27);
  EXPECT_FLOAT_EQ(Scroll()->y, 100000.0f * 28.0f + 32.0f - 600.0f);
  EXPECT_TRUE(Tapped("x"));
}

TEST_F(GridTest, TheColumnWindowKeepsColumnsWithin200PixelsOfTheView) {
  Columns(std::vector<float>(20, 150.0f));
  width = 600.0f;
  int32_t first = -1, end = -1;
  opts.first_column = &first;
  opts.end_column = &end;
  Grid(50);
  Grid(50);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(end, 6);  // right edges 150 ... 900; the sixth starts at 750 < 600 + 200
  EXPECT_TRUE(Built(HeaderCellId(5)));
  EXPECT_FALSE(Built(HeaderCellId(6)));
  hob_grid_scroll at{1000.0f, 0.0f};
  opts.scroll = &at;
  opts.restore_scroll = 1;
  Grid(50);
  EXPECT_EQ(first, 5);  // columns ending at or before 1000 - 200 are left out
  EXPECT_EQ(end, 12);   // the twelfth starts at 1650 < 1000 + 600 + 200
  EXPECT_FALSE(Built(HeaderCellId(4)));
  EXPECT_TRUE(Built(HeaderCellId(5)));
  EXPECT_TRUE(Built(HeaderCellId(11)));
  EXPECT_FALSE(Built(HeaderCellId(12)));
  // The spacer left of the window keeps the window's cells where the full row would put them.
  Grid(50);
  EXPECT_FLOAT_EQ(Rect(HeaderCellId(5)).x - Rect(GridId()).x, 5 * 150.0f - 1000.0f);
}

TEST_F(GridTest, ZeroRowsShowNoRowsAndAnUncheckedHeaderBox) {
  Columns({150});
  uint8_t flags[1] = {0};
  opts.selected = flags;
  Result b = Grid(0);
  b = Grid(0);
  EXPECT_EQ(b.row_calls, 0);
  EXPECT_TRUE(Tapped("No rows"));
  const float* box = CheckBox(0);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box[0], 0.0f);
  EXPECT_EQ(box[1], 0.0f);
}

TEST_F(GridTest, WidthsStartAt150CallerWidthsWinAndResizedWidthsComeBack) {
  Columns({0, 80});
  float widths[2] = {0, 0};
  opts.widths = widths;
  Grid(3);
  EXPECT_FLOAT_EQ(widths[0], 150.0f);
  EXPECT_FLOAT_EQ(widths[1], 80.0f);
  widths[1] = 222.0f;
  Grid(3);
  Grid(3);
  EXPECT_FLOAT_EQ(widths[1], 222.0f);
  // Drag column 0's handle: the stored width follows, stops at 60 and 900, and is written out.
  MoveToHandle(0);
  Grid(3);
  Down();
  Grid(3);
  float x = ctx->mouse_x;
  struct Case {
    float dx, want;
  } cases[] = {{-40.0f, 110.0f}, {-500.0f, 60.0f}, {2000.0f, 900.0f}, {100.0f, 250.0f}};
  for (const Case& c : cases) {
    Move(x + c.dx, ctx->mouse_y + 300.0f);  // far off the handle: the drag goes on
    Grid(3);
    EXPECT_FLOAT_EQ(widths[0], c.want) << c.dx;
    EXPECT_EQ(hob_active_id(ctx), HandleId(0));
  }
  Up();
  Grid(3);
  Move(x + 300.0f, ctx->mouse_y);
  Grid(3);
  EXPECT_FLOAT_EQ(widths[0], 250.0f);  // the release ended it off the handle
}

TEST_F(GridTest, ADoubleClickOnAHandleAsksForAutofitAndLeavesTheWidth) {
  Columns({150, 150});
  int32_t autofit = -1;
  opts.autofit_column = &autofit;
  Grid(3);
  Grid(3);  // the first frame does not know the view: the last column widens from the second
  MoveToHandle(1);
  Grid(3);
  Down();
  Up();
  Grid(3);
  EXPECT_EQ(autofit, -1);
  Down();
  Grid(3);
  Up();
  EXPECT_EQ(autofit, 1);
  autofit = -1;
  Grid(3);
  float widths[2] = {0, 0};
  opts.widths = widths;
  Grid(3);
  EXPECT_FLOAT_EQ(widths[1], 150.0f);
}

TEST_F(GridTest, NarrowViewsHideColumnsByPriority) {
  Columns({150, 150, 150});
  cols[0].hide_priority = 2;
  cols[1].hide_priority = 2;
  struct Case {
    float view;
    bool a, b, c;
  } cases[] = {
      {500.0f, true, true, true},
      {350.0f, true, false, true},  // equal priorities: the higher index goes first
      {200.0f, false, false, true},
      {100.0f, false, false, true},  // priority 0 never hides
  };
  for (const Case& c : cases) {
    width = c.view;
    Grid(2);
    Grid(2);
    EXPECT_EQ(Tapped("A"), c.a) << c.view;
    EXPECT_EQ(Tapped("B"), c.b) << c.view;
    EXPECT_EQ(Tapped("C"), c.c) << c.view;
  }
  Columns({500});
  cols[0].hide_priority = 5;
  Grid(2);
  Grid(2);
  EXPECT_TRUE(Tapped("A"));  // a single column never hides
}

TEST_F(GridTest, AViewWiderThanTheColumnsWidensTheLastOne) {
  Columns({100, 100});
  Grid(2);
  Grid(2);
  float view = Scroll()->view_w;
  EXPECT_FLOAT_EQ(Rect(HeaderCellId(0)).w, 100.0f);
  EXPECT_FLOAT_EQ(Rect(HeaderCellId(1)).w, view - 100.0f);
  EXPECT_FLOAT_EQ(Rect(GridId() ^ HOB_GRID_HEADER_SALT).w, view);
}

TEST_F(GridTest, HeaderClicksGoAscendingDescendingAscending) {
  Columns({150, 150});
  cols[1].sortable = 1;
  hob_grid_sort sort{-1, 0};
  opts.sort = &sort;
  Grid(2);
  Grid(2);
  hob_rect h = Rect(HeaderCellId(1));
  Move(h.x + 20.0f, h.y + h.h * 0.5f);
  Grid(2);
  uint8_t want[] = {0, 1, 0};
  for (uint8_t d : want) {
    Down();
    Grid(2);
    Up();
    Grid(2);
    EXPECT_EQ(sort.column, 1);
    EXPECT_EQ(sort.descending, d);
  }
  // The unsortable column takes no click.
  h = Rect(HeaderCellId(0));
  Move(h.x + 20.0f, h.y + h.h * 0.5f);
  Grid(2);
  Down();
  Grid(2);
  Up();
  Grid(2);
  EXPECT_EQ(sort.column, 1);
}

TEST_F(GridTest, TheHeaderStaysPinnedWhileTheRowsScroll) {
  Columns({150});
  hob_grid_scroll at{0.0f, 400.0f};
  opts.scroll = &at;
  opts.restore_scroll = 1;
  Grid(100);
  Grid(100);
  hob_rect grid = Rect(GridId()), header = Rect(GridId() ^ HOB_GRID_HEADER_SALT);
  EXPECT_FLOAT_EQ(header.y, grid.y);
  EXPECT_FLOAT_EQ(Rect(RowId(20)).y - grid.y, 20 * 40.0f + 32.0f - 400.0f);
}

}  // namespace

namespace {

using hob_test::GridTest;

TEST_F(GridTest, RowAndCellCallsWithoutAnOpenGridDoNothing) {
  Frame([&] {
    int32_t before = hob_node_count(ctx);
    EXPECT_EQ(hob_grid_row(ctx, 0), 0);
    hob_grid_cell(ctx);
    hob_grid_text_cell(ctx, "x");
    hob_grid_end(ctx);
    EXPECT_EQ(hob_node_count(ctx), before);
  });
}

TEST_F(GridTest, ASecondBeginBeforeTheEndIsACallerError) {
  Columns({150});
  EXPECT_DEATH(Frame([&] {
                 int32_t a = 0, b = 0;
                 hob_grid_begin(ctx, "one", cols.data(), 1, 1, &a, &b, nullptr);
                 hob_grid_begin(ctx, "two", cols.data(), 1, 1, &a, &b, nullptr);
               }),
               "inside an open grid");
}

}  // namespace

namespace {

using hob_test::GridTest;

TEST_F(GridTest, ScrollingThroughRowsLeavesNoPerRowStorage) {
  Columns({150, 150});
  std::vector<uint8_t> flags(5000, 0);
  flags[40] = 1;
  opts.selected = flags.data();
  hob_grid_scroll at{0.0f, 0.0f};
  opts.scroll = &at;
  opts.restore_scroll = 1;
  for (int i = 0; i < 40; i++) {
    at.y = static_cast<float>(i) * 200.0f;
    Grid(5000);
  }
  int32_t stored = 0;
  for (int32_t r = 0; r < 220; r++) {
    for (uint32_t id : {RowId(r), RowId(r) ^ HOB_GRID_ROW_BOX_SALT}) {
      hob_state_entry* e = hob_state_find(ctx, id);
      if (e && e->storage) stored++;
    }
  }
  EXPECT_EQ(stored, 1);  // only the checked box of row 40
}

}  // namespace
