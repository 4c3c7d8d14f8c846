// The grid's cursor, selection and scrolling, driven by scripted keys and mouse input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "grid_fixture.h"

namespace {

// Scripted keys, clicks and drags go into a grid whose options point back at fixture members, so
// the tests read the cursor, anchor and selection that the grid wrote. Queued input takes effect
// in the next Grid call, and pointer targets come from the rectangles of the frame before, which
// is why tests run a frame or two before aiming. One fixture selects whole rows through a flag
// array; the other supplies a row and a column for cursor and anchor and gets a rectangle of
// cells.
class GridCursor : public hob_test::GridTest {
 protected:
  GridCursor() {
    Columns({150, 150, 150});
    flags.assign(100, 0);
    opts.selected = flags.data();
    opts.cursor_row = &cursor;
    opts.selection_anchor = &anchor;
  }
  // Focuses the grid (keyboard highlight off, as after a click) and settles two frames.
  void Focused(int32_t rows = 100) {
    // The focus is written straight into the context, so no press moves the cursor or touches the
    // flags before the test's own input.
    Grid(rows);
    Grid(rows);
    ctx->focused_id = GridId();
    ctx->focus_visible = 0;
  }
  // Any non-zero flag counts as selected, and the indices come out ascending, so they compare
  // directly with a listed range.
  std::vector<int32_t> Selected() const {
    std::vector<int32_t> out;
    for (size_t i = 0; i < flags.size(); i++) {
      if (flags[i]) out.push_back(static_cast<int32_t>(i));
    }
    return out;
  }
  // The modifiers travel on an event for no key and stay held until the last line clears them, so
  // one click's Shift cannot leak into the next. Row r must have been laid out in the frame
  // before, and the row count is fixed at 100.
  void Click(int32_t r, uint32_t mods = 0) {
    MoveToCell(r, 0);
    hob_input_key(ctx, HOB_KEY_NONE, 1, mods);
    Grid(100);
    Down();
    Grid(100);
    Up();
    Grid(100);
    hob_input_key(ctx, HOB_KEY_NONE, 0, 0);
  }

  std::vector<uint8_t> flags;
  // -1 stands for no cursor and no anchor; the grid writes both through the pointers in opts.
  int32_t cursor = -1, anchor = -1;
};

TEST_F(GridCursor, KeysMoveTheCursor) {
  height = 400.0f;
  opts.row_height = 40.0f;
  struct Case {
    int32_t from;
    std::vector<int32_t> keys;
    int32_t want;
  } cases[] = {
      {-1, {HOB_KEY_UP}, 0},        // a focused grid without a cursor lands on row 0
      {0, {HOB_KEY_PAGE_DOWN}, 9},  // floor(400 / 40) - 1
      {20, {HOB_KEY_PAGE_UP}, 11},
      {5, {HOB_KEY_DOWN, HOB_KEY_DOWN, HOB_KEY_UP}, 6},
      {5, {HOB_KEY_END, HOB_KEY_HOME}, 99},  // End wins over Home
      {5, {HOB_KEY_HOME}, 0},
      {98, {HOB_KEY_PAGE_DOWN}, 99},
  };
  for (const Case& c : cases) {
    cursor = c.from;
    Focused();
    // All keys of a case are queued before a single frame, so repeated arrows have to add up: 5
    // with Down, Down, Up ends on 6. Page Down from 98 would reach 107 and stops at 99.
    for (int32_t k : c.keys) Key(k);
    Grid(100);
    EXPECT_EQ(cursor, c.want) << c.from;
    EXPECT_TRUE(Selected().empty());  // plain keys leave the flags alone
    ASSERT_NE(Scroll(), nullptr);
    Grid(100);
    hob_rect row = Rect(RowId(c.want)), grid = Rect(GridId());
    EXPECT_GE(row.y, grid.y + 32.0f - 0.5f) << c.from;  // scrolled into view
    EXPECT_LE(row.y + row.h, grid.y + grid.h + 0.5f) << c.from;
  }
}

TEST_F(GridCursor, ShiftDownWithoutAnAnchorSelectsTheOldAndTheNewRow) {
  cursor = 3;
  Focused();
  hob_input_key(ctx, HOB_KEY_DOWN, 1, HOB_MOD_SHIFT);
  hob_input_key(ctx, HOB_KEY_DOWN, 0, HOB_MOD_SHIFT);
  Grid(100);
  EXPECT_EQ(Selected(), (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(anchor, 3);
  // The anchor stays at 3 while the cursor goes on from 4 to 5, so the range now runs from 3 to 5.
  hob_input_key(ctx, HOB_KEY_DOWN, 1, HOB_MOD_SHIFT);
  hob_input_key(ctx, HOB_KEY_DOWN, 0, HOB_MOD_SHIFT);
  Grid(100);
  EXPECT_EQ(Selected(), (std::vector<int32_t>{3, 4, 5}));
}

TEST_F(GridCursor, SpaceCtrlAAndEscape) {
  cursor = 2;
  Focused();
  Key(HOB_KEY_SPACE);
  Grid(100);
  EXPECT_EQ(Selected(), (std::vector<int32_t>{2}));
  Key(HOB_KEY_A, HOB_MOD_CTRL);
  Grid(100);
  EXPECT_EQ(Selected().size(), 100u);
  Key(HOB_KEY_A, HOB_MOD_CTRL);
  Key(HOB_KEY_ESCAPE);
  Grid(100);
  EXPECT_TRUE(Selected().empty());  // Ctrl+A then Escape in one frame
}

TEST_F(GridCursor, KeysNeedTheFocusAndRowsAndAreTheCallersInCellRangeMode) {
  cursor = 4;
  Grid(100);
  Grid(100);
  Key(HOB_KEY_DOWN);
  Grid(100);
  EXPECT_EQ(cursor, 4);  // not focused
  // Anchor and cursor pointers for both axes put the grid in cell range mode: it leaves Down and
  // Ctrl+A alone, so the cursor keeps 4 even though the grid now has the focus.
  int32_t arow = -1, acol = -1, ccol = 0;
  opts.anchor_row = &arow;
  opts.anchor_column = &acol;
  opts.cursor_column = &ccol;
  Focused();
  Key(HOB_KEY_DOWN);
  Key(HOB_KEY_A, HOB_MOD_CTRL);
  Grid(100);
  EXPECT_EQ(cursor, 4);
  EXPECT_TRUE(Selected().empty());
  // The caller moves the cursor; with follow_cursor the grid scrolls to it.
  opts.follow_cursor = 1;
  // Row 80 ends at 81 * 40 + 32 = 3272, so a 600 pixel view scrolls to 2672, just far enough.
  // Going back to row 10, whose top is at 432, needs 400, which leaves the 32 pixels the pinned
  // header covers.
  cursor = 80;
  Grid(100);
  Grid(100);
  hob_rect row = Rect(RowId(80)), grid = Rect(GridId());
  EXPECT_NEAR(row.y + row.h, grid.y + grid.h, 0.5f);  // at the bottom edge
  cursor = 10;
  Grid(100);
  Grid(100);
  EXPECT_NEAR(Rect(RowId(10)).y, grid.y + 32.0f, 0.5f);  // just under the header
}

TEST_F(GridCursor, ClicksSelectWithShiftAndCtrl) {
  Grid(100);
  Grid(100);
  Click(4, HOB_MOD_SHIFT);  // no anchor yet: only that row, and the anchor stays unset
  EXPECT_EQ(Selected(), (std::vector<int32_t>{4}));
  EXPECT_EQ(anchor, -1);
  EXPECT_EQ(cursor, 4);
  EXPECT_EQ(hob_focused_id(ctx), GridId());
  Click(2);
  EXPECT_EQ(Selected(), (std::vector<int32_t>{2}));
  EXPECT_EQ(anchor, 2);
  Click(6, HOB_MOD_SHIFT);
  EXPECT_EQ(Selected(), (std::vector<int32_t>{2, 3, 4, 5, 6}));
  // Ctrl takes row 3 out without clearing the others and moves the anchor to it, although the row
  // is now unselected.
  Click(3, HOB_MOD_CTRL);
  EXPECT_EQ(Selected(), (std::vector<int32_t>{2, 4, 5, 6}));
  EXPECT_EQ(anchor, 3);
}

TEST_F(GridCursor, CheckBoxesToggleRowsAndTheHeaderBoxSelectsAll) {
  Grid(100);
  Grid(100);
  hob_rect row = Rect(RowId(1));
  Move(row.x + 22.0f, row.y + row.h * 0.5f);
  Grid(100);
  Down();
  Up();
  Grid(100);
  EXPECT_EQ(Selected(), (std::vector<int32_t>{1}));
  EXPECT_EQ(anchor, 1);
  Grid(100);
  const float* head = CheckBox(0);
  EXPECT_EQ(head[0], 0.0f);
  EXPECT_EQ(head[1], 1.0f);  // some rows: mixed
  hob_rect g = Rect(GridId());
  Move(g.x + 22.0f, g.y + 16.0f);
  Grid(100);
  Down();
  Up();
  Grid(100);
  EXPECT_EQ(Selected().size(), 100u);
  Grid(100);
  EXPECT_EQ(CheckBox(0)[0], 1.0f);
  // The pointer still rests on the header box; with all rows selected, the same click now clears
  // them.
  Down();
  Up();
  Grid(100);
  EXPECT_TRUE(Selected().empty());
}

TEST_F(GridCursor, ARightPressPicksTheCellButNotTheSelection) {
  int32_t ccol = 0;
  opts.cursor_column = &ccol;
  opts.right_press_picks_cell = 1;
  // Row 7 is selected beforehand so that an untouched selection can be told from one that was
  // emptied or moved to row 3.
  flags[7] = 1;
  Grid(100);
  Grid(100);
  MoveToCell(3, 2);
  Grid(100);
  hob_input_mouse_button(ctx, HOB_MOUSE_RIGHT, 1);
  hob_input_mouse_button(ctx, HOB_MOUSE_RIGHT, 0);
  Result r = Grid(100);
  EXPECT_TRUE(r.clicked.empty());
  EXPECT_EQ(cursor, 3);
  EXPECT_EQ(ccol, 2);
  EXPECT_EQ(Selected(), (std::vector<int32_t>{7}));
  EXPECT_EQ(hob_focused_id(ctx), GridId());
  EXPECT_EQ(hob_last_id(ctx), GridId());
}

class GridRange : public hob_test::GridTest {
 protected:
  GridRange() {
    Columns({150, 150, 150, 150});
    opts.cursor_row = &cursor;
    opts.cursor_column = &column;
    opts.anchor_row = &arow;
    opts.anchor_column = &acol;
  }
  int32_t cursor = -1, column = -1, arow = -1, acol = -1;
};

TEST_F(GridRange, ADragSelectsARectangleOfCells) {
  Grid(100);
  Grid(100);
  MoveToCell(2, 1);
  Grid(100);
  Down();
  Grid(100);
  EXPECT_EQ(arow, 2);
  EXPECT_EQ(acol, 1);
  EXPECT_EQ(hob_active_id(ctx), GridId());
  // With the button still down only the cursor cell follows the pointer. The anchor keeps (2, 1),
  // which the later Shift click on (7, 0) relies on.
  MoveToCell(5, 3);
  Grid(100);
  EXPECT_EQ(cursor, 5);
  EXPECT_EQ(column, 3);
  Up();
  Grid(100);
  EXPECT_EQ(cursor, 5);
  // Shift extends from the kept anchors.
  MoveToCell(7, 0);
  hob_input_key(ctx, HOB_KEY_NONE, 1, HOB_MOD_SHIFT);
  Grid(100);
  Down();
  Grid(100);
  Up();
  Grid(100);
  EXPECT_EQ(arow, 2);
  EXPECT_EQ(acol, 1);
  EXPECT_EQ(cursor, 7);
  EXPECT_EQ(column, 0);
}

TEST_F(GridRange, ADragNearTheBottomScrollsAtSixHundredPixelsASecondToTheEnd) {
  Grid(100);
  Grid(100);
  MoveToCell(3, 0);
  Grid(100);
  Down();
  Grid(100);
  hob_rect g = Rect(GridId());
  // The pointer is placed once, 11 pixels above the bottom of the view, and then left there, so
  // the scrolling comes from elapsed time alone: 600 * 0.02 = 12 pixels a frame.
  Move(g.x + 100.0f, g.y + Scroll()->view_h - 11.0f);
  float dt = 1.0f / 50.0f, last = Scroll()->y;
  // For a 600 pixel view the end is 4000 + 32 - 600 = 3432, or 286 steps of 12; the limit of 1000
  // frames keeps a stalled scroll from looping forever.
  float end = 100 * 40.0f + 32.0f - Scroll()->view_h;
  int32_t frames = 0;
  while (Scroll()->y < end && frames < 1000) {
    Grid(100, dt);
    frames++;
    float step = Scroll()->y - last;
    // The step that reaches the end is not measured, because the end may cut it short.
    if (Scroll()->y < end) {
      EXPECT_NEAR(step, 600.0f * dt, 0.01f) << frames;
    }
    last = Scroll()->y;
  }
  EXPECT_FLOAT_EQ(Scroll()->y, end);
  Grid(100, dt);
  EXPECT_EQ(cursor, 99);
  Up();
  Grid(100);
}

}  // namespace

namespace {

TEST_F(GridCursor, TheHeaderBoxReadsEveryFlag) {
  struct Case {
    int32_t rows;
    std::vector<int32_t> unset;  // rows left unselected; the rest are selected
    float checked, mixed;
  } cases[] = {
      {13, {}, 1.0f, 0.0f},  {13, {12}, 0.0f, 1.0f},
      {16, {0}, 0.0f, 1.0f}, {9, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 0.0f, 0.0f},
      {8, {3}, 0.0f, 1.0f},  {1, {}, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    // Clearing the whole array drops the previous case's flags. Thirteen set rows must read as
    // checked although the 87 flags behind them are zero, so the row count has to bound the check.
    std::fill(flags.begin(), flags.end(), 0);
    for (int32_t r = 0; r < c.rows; r++) flags[static_cast<size_t>(r)] = 7;  // any non-zero
    for (int32_t r : c.unset) flags[static_cast<size_t>(r)] = 0;
    Grid(c.rows);
    const float* box = CheckBox(0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box[0], c.checked) << c.rows << " " << c.unset.size();
    EXPECT_EQ(box[1], c.mixed) << c.rows << " " << c.unset.size();
  }
}

TEST_F(GridCursor, TheMarkerSpringsOverNearbyRowsAndJumpsOverFarOnes) {
  ctx->theme.motion = 1.0f;
  cursor = 2;
  Grid(100);
  Grid(100);
  Grid(100);
  auto* s = static_cast<hob_grid_state*>(hob_state_find(ctx, GridId())->storage);
  // Marker positions are measured in the scrolled content, header included: row 2 sits at 112, row
  // 10 at 432 and row 19 at 792.
  EXPECT_FLOAT_EQ(s->marker.position, 2 * 40.0f + 32.0f);
  cursor = 10;  // 8 rows: springs
  Grid(100);
  EXPECT_GT(s->marker.position, 2 * 40.0f + 32.0f);
  EXPECT_LT(s->marker.position, 10 * 40.0f + 32.0f);
  for (int i = 0; i < 120; i++) Grid(100);
  EXPECT_NEAR(s->marker.position, 10 * 40.0f + 32.0f, 0.5f);
  cursor = 19;  // 9 rows: jumps
  Grid(100);
  EXPECT_FLOAT_EQ(s->marker.position, 19 * 40.0f + 32.0f);
  EXPECT_FLOAT_EQ(s->marker.velocity, 0.0f);
}

TEST_F(GridCursor, TheTargetOffsetsComeBackAtTheEnd) {
  hob_grid_scroll at{0.0f, 0.0f};
  opts.scroll = &at;
  cursor = 50;
  Grid(100);
  Grid(100);
  cursor = 60;
  // Clearing the offsets shows that the grid writes them: bringing the bottom of row 60 into view
  // takes 61 * 40 + 32 - 600 = 1872.
  at = {0.0f, 0.0f};
  Grid(100);  // the cursor moved: scrolled into view
  EXPECT_FLOAT_EQ(at.y, 61 * 40.0f + 32.0f - Scroll()->view_h);
  at = {0.0f, 120.0f};
  // The cursor stays on row 60, which is out of view at offset 120, yet the requested offset holds
  // and is not pulled back to the cursor.
  opts.scroll_to_y = 1;
  Grid(100);
  EXPECT_FLOAT_EQ(at.y, 120.0f);
}

}  // namespace
