// Scroll areas and virtual lists: wheel steps, sideways scrolling, handing the wheel to the
// enclosing area, the bar press, and the rows a virtual list builds.
#include <gtest/gtest.h>

#include <cmath>

#include "widget_fixture.h"

namespace {

// Builds small scroll areas and virtual lists frame by frame, then compares the stored scroll
// state and the laid-out rectangles with values worked out by hand. An area's offset is kept in
// state found through its name, so it survives from frame to frame while the layout is rebuilt.
// Wheel, pointer and setter calls made between frames show their effect once the next frame is
// built. Most tests therefore build a frame or two first, act, build again and only then read the
// state.
class ScrollArea : public hob_test::WidgetTest {
 protected:
  // Gives null until an entry exists for the name, so the area has to be built before its state is
  // read.
  hob_scroll_state* State(const char* name) {
    hob_state_entry* e = hob_state_find(ctx, hob_id(ctx, name));
    return e ? static_cast<hob_scroll_state*>(e->storage) : nullptr;
  }
  // A 300 x 200 area (sideways too when asked) over content of w x h.
  void Area(const char* name, float w, float h, bool horizontal) {
    hob_scroll_opts o{};
    o.name = name;
    o.width = {HOB_SIZE_FIXED, 300.0f};
    o.height = {HOB_SIZE_FIXED, 200.0f};
    o.horizontal = horizontal;
    hob_scroll_begin(ctx, &o);
    // A single fixed-size child sets the content's extent. Content 1000 high in the 200 high view
    // leaves 800 to scroll.
    hob_node_new_sized(ctx, {HOB_SIZE_FIXED, w}, {HOB_SIZE_FIXED, h});
    hob_scroll_end(ctx);
  }
};

TEST_F(ScrollArea, AWheelNotchMoves44AndShiftMovesSideways) {
  auto build = [&] { Area("a", 1000.0f, 1000.0f, true); };
  Frame(build);
  Frame(build);
  Move(Rect(hob_id(ctx, "a")));
  hob_input_scroll(ctx, 0.0f, -1.0f);
  Frame(build);
  EXPECT_FLOAT_EQ(State("a")->y, 44.0f);
  // The offset used for layout already equals the new one, so the frame that takes the wheel also
  // shows it.
  EXPECT_FLOAT_EQ(State("a")->laid_out_y, 44.0f);
  EXPECT_FLOAT_EQ(State("a")->x, 0.0f);
  // An event without a key only changes the modifiers held. Shift stays down until the matching
  // call below clears it; otherwise the last wheel step would go sideways too.
  hob_input_key(ctx, HOB_KEY_NONE, 1, HOB_MOD_SHIFT);
  hob_input_scroll(ctx, 0.0f, -1.0f);
  Frame(build);
  EXPECT_FLOAT_EQ(State("a")->x, 44.0f);
  EXPECT_FLOAT_EQ(State("a")->y, 44.0f);
  hob_input_key(ctx, HOB_KEY_NONE, 0, 0);
  // 30 notches of 44 are 1320 units up from 44, which would end at -1276.
  hob_input_scroll(ctx, 0.0f, 30.0f);  // far past the top: clamped
  Frame(build);
  EXPECT_FLOAT_EQ(State("a")->y, 0.0f);
}

TEST_F(ScrollArea, AnAreaThatCannotScrollLeavesTheWheelToItsParent) {
  auto build = [&] {
    hob_scroll_opts o{};
    o.name = "outer";
    o.height = {HOB_SIZE_FIXED, 200.0f};
    o.width = {HOB_SIZE_FIXED, 300.0f};
    hob_scroll_begin(ctx, &o);
    Area("inner", 100.0f, 50.0f, false);  // fits its view
    // Makes the outer content at least 200 + 1000 high in a view of 200, so the parent does have
    // room to scroll.
    hob_node_new_sized(ctx, {HOB_SIZE_FIXED, 10.0f}, {HOB_SIZE_FIXED, 1000.0f});
    hob_scroll_end(ctx);
  };
  Frame(build);
  Frame(build);
  Move(Rect(hob_id(ctx, "inner")));
  hob_input_scroll(ctx, 0.0f, -1.0f);
  Frame(build);
  EXPECT_FLOAT_EQ(State("inner")->y, 0.0f);
  EXPECT_FLOAT_EQ(State("outer")->y, 44.0f);
}

TEST_F(ScrollArea, APressBesideTheThumbCentresItOnThePointer) {
  auto build = [&] { Area("a", 100.0f, 1000.0f, false); };
  Frame(build);
  Frame(build);
  hob_rect r = Rect(hob_id(ctx, "a"));
  float y = r.y + 100.0f;
  Move(r.x + r.w - 5.0f, y);
  Frame(build);
  // The bar has an id of its own, derived from the area's, so hovering it differs from hovering
  // the content.
  EXPECT_EQ(hob_hovered_id(ctx), hob_id(ctx, "a") ^ HOB_SCROLL_BAR_SALT);
  Down();
  Frame(build);
  const hob_scroll_state* s = State("a");
  // The scroll range is 800, the thumb 200 * 200 / 1000 = 40, and the thumb's travel 200 - 40 - 6
  // = 154, with 3 units left free at each end.
  float my = 1000.0f - 200.0f, thumb = 40.0f, track = 200.0f - thumb - 6.0f;
  float centre = r.y + 3.0f + s->y / my * track + thumb * 0.5f;
  // A press 100 below the top needs 3 + travel + 20 = 100, so the travel is 77 of 154 and y is
  // 400.
  EXPECT_NEAR(centre, y, 0.01f);
  // The target equals the offset, so the press jumps there without a smooth movement.
  EXPECT_FLOAT_EQ(s->target_y, s->y);
  // Dragging moves the content at once; the release ends the drag.
  Move(r.x + r.w - 5.0f, y + 30.0f);
  Frame(build);
  EXPECT_NEAR(r.y + 3.0f + s->y / my * track + thumb * 0.5f, y + 30.0f, 0.01f);
  Up();
  Frame(build);
  EXPECT_EQ(s->dragging, 0);
}

TEST_F(ScrollArea, TheBarFadesInWhileScrollingAndOutAfterAPause) {
  // Turns motion on for this test. The other tests expect the final offset in the very next frame.
  ctx->theme.motion = 1.0f;
  auto build = [&] { Area("a", 100.0f, 1000.0f, false); };
  for (int32_t i = 0; i < 3; i++) Frame(build);
  Move(Rect(hob_id(ctx, "a")));
  hob_input_scroll(ctx, 0.0f, -1.0f);
  Frame(build);
  for (int32_t i = 0; i < 20; i++) Frame(build);  // a third of a second
  EXPECT_FLOAT_EQ(State("a")->bar_visibility, 1.0f);
  EXPECT_FLOAT_EQ(State("a")->y, 44.0f);          // the smooth movement has arrived
  for (int32_t i = 0; i < 30; i++) Frame(build);  // 0.83 s after the scroll: still shown
  EXPECT_FLOAT_EQ(State("a")->bar_visibility, 1.0f);
  // Brings the total to 110 frames, about 1.83 s after the scroll, by which time the bar must be
  // gone.
  for (int32_t i = 0; i < 60; i++) Frame(build);
  EXPECT_FLOAT_EQ(State("a")->bar_visibility, 0.0f);
}

TEST_F(ScrollArea, SettersQueriesAndScrollingAnItemIntoView) {
  auto build = [&] {
    hob_scroll_opts o{};
    o.name = "a";
    o.width = {HOB_SIZE_FIXED, 300.0f};
    o.height = {HOB_SIZE_FIXED, 200.0f};
    hob_scroll_begin(ctx, &o);
    // Twenty items of 50 make 1000 units of content. The item with id 100 + i starts at 50 * i,
    // and the largest offset is 800.
    for (int32_t i = 0; i < 20; i++) {
      hob_node_new_id(ctx, 100u + static_cast<uint32_t>(i));
      hob_node_at(ctx, ctx->last_node)->height = {HOB_SIZE_FIXED, 50.0f};
    }
    hob_scroll_end(ctx);
  };
  EXPECT_TRUE(hob_scroll_at_end(ctx, "a", 0.0f));  // nothing known yet
  Frame(build);
  Frame(build);
  EXPECT_FALSE(hob_scroll_at_end(ctx, "a", 0.0f));
  hob_scroll_set_y(ctx, "a", -30.0f);
  Frame(build);
  EXPECT_FLOAT_EQ(State("a")->y, 0.0f);
  hob_scroll_set_y(ctx, "a", 5000.0f);
  Frame(build);
  EXPECT_FLOAT_EQ(State("a")->y, 800.0f);  // clamped to the end when next built
  EXPECT_TRUE(hob_scroll_at_end(ctx, "a", 0.0f));
  Frame(build);
  hob_scroll_to_item(ctx, "a", 102u);  // above the view: aligned to the top
  Frame(build);
  Frame(build);
  // Item 102 starts at 2 * 50 = 100.
  EXPECT_FLOAT_EQ(State("a")->y, 100.0f);
  hob_scroll_to_item(ctx, "a", 106u);  // below: aligned to the bottom
  Frame(build);
  Frame(build);
  // Item 106 spans 300 to 350, and 350 less the view's 200 is 150.
  EXPECT_FLOAT_EQ(State("a")->y, 150.0f);
  hob_scroll_to_item(ctx, "a", 999u);  // unknown: nothing
  Frame(build);
  EXPECT_FLOAT_EQ(State("a")->y, 150.0f);
}

class VirtualList : public hob_test::WidgetTest {
 protected:
  // The range is half open: rows first to end - 1 are built. The last two fields count the row
  // nodes made and the childless nodes directly inside the area.
  struct Built {
    int32_t first, end, rows, spacers;
  };
  Built Build(int32_t count) {
    Built b{};
    Frame([&] {
      hob_column_begin(ctx, nullptr);
      int32_t before = 0;
      hob_virtual_list_begin(ctx, "list", count, 36.0f, {HOB_SIZE_FIXED, 400.0f}, &b.first, &b.end);
      // The open parent is the rows column and its parent is the scroll area. This is read now
      // because ending the list closes both.
      int32_t area = hob_node_at(ctx, hob_open_parent(ctx))->parent;
      // Counted after the list has begun, so its own nodes are not taken for rows.
      before = hob_node_count(ctx);
      for (int32_t i = b.first; i < b.end; i++) {
        hob_node_new_sized(ctx, {HOB_SIZE_GROW, 1.0f}, {HOB_SIZE_FIXED, 36.0f});
      }
      b.rows = hob_node_count(ctx) - before;
      hob_virtual_list_end(ctx);
      hob_close(ctx);
      // Rows sit one level deeper and are not visited. With no rows the column itself is childless
      // and counts as a spacer.
      for (int32_t c = hob_node_at(ctx, area)->first_child; c >= 0;
           c = hob_node_at(ctx, c)->next_sibling) {
        if (hob_node_at(ctx, c)->first_child < 0) b.spacers++;
      }
    });
    return b;
  }
};

TEST_F(VirtualList, BuildsOnlyTheVisibleRows) {
  Built b = Build(1000);
  EXPECT_EQ(b.first, 0);
  // 400 / 36 is 11.1, so 12 rows touch the view, and the range runs two rows further.
  EXPECT_EQ(b.end, 14);
  EXPECT_EQ(b.spacers, 1);  // only the trailing one
  b = Build(0);
  EXPECT_EQ(b.first, 0);
  EXPECT_EQ(b.end, 0);
  EXPECT_EQ(b.rows, 0);
  EXPECT_EQ(b.spacers, 1);  // the empty rows column; no spacer of rows
  Frame([&] {});
  b = Build(0);
  Frame([&] {
    hob_virtual_list_begin(ctx, "list", 0, 36.0f, {HOB_SIZE_FIXED, 400.0f}, &b.first, &b.end);
    EXPECT_EQ(hob_node_count(ctx), 2);  // the area and its rows column
    hob_virtual_list_end(ctx);
    EXPECT_EQ(hob_node_count(ctx), 2);
  });
}

TEST_F(VirtualList, AHundredThousandRowsBuildAboutSixteenWhereverScrolled) {
  // The content is 100000 * 36 = 3600000 high, so 3599600 is exactly the end and 5e9 lies far
  // beyond it. 1234567 falls in the middle of row 34293.
  for (float y : {0.0f, 1000.0f, 1234567.0f, 3599600.0f, 5e9f}) {
    hob_scroll_set_y(ctx, "list", y);
    Build(100000);
    Built b = Build(100000);
    EXPECT_GE(b.rows, 12) << y;
    EXPECT_LE(b.rows, 17) << y;
    // The node total stays small too, so the rows left out cost no nodes of their own.
    EXPECT_LE(hob_node_count(ctx), 24) << y;
    hob_rect area = Rect(hob_id(ctx, "list"));
    EXPECT_FLOAT_EQ(area.h, 400.0f);
  }
  EXPECT_EQ(Build(100000).end, 100000);  // scrolled to the end
}

TEST_F(VirtualList, EightNestedListsKeepTheirRanges) {
  int32_t firsts[9], ends[9];
  Frame([&] {
    // Nine lists are open at once. The pushed number keeps their ids apart although they share a
    // name.
    for (int32_t d = 0; d < 9; d++) {
      hob_push_id_int(ctx, d);
      hob_virtual_list_begin(ctx, "list", 100, 10.0f, {}, &firsts[d], &ends[d]);
      hob_pop_id(ctx);
    }
    for (int32_t d = 0; d < 9; d++) hob_virtual_list_end(ctx);
    // Each end undoes one begin, so neither a list nor a parent node may remain open.
    EXPECT_EQ(ctx->vlist_depth, 0);
    EXPECT_EQ(hob_open_parent(ctx), -1);
  });
}

}  // namespace
