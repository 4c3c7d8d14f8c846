// Toggles, splits and the simple table through real input and the laid-out rectangles.
#include <gtest/gtest.h>

#include "widget_fixture.h"

namespace {

// Builds one widget per frame, feeds mouse and key input between frames, and checks the returned
// values, the caller's variables and the rectangles of the finished frame. Parts of a widget are
// found by recomputing their ids with the constants and hash steps used here, so these must change
// together with the widgets' own. Many tests build several times before they look: one frame lays
// the widget out, another sees the pointer over it, and press and release take effect in the
// frames that follow.
class Toggles : public hob_test::WidgetTest {
 protected:
  int32_t Build(const hob_toggle_opts* o = nullptr) {
    int32_t r = 0;
    Frame([&] { r = hob_checkbox(ctx, "Wrap lines", &value, o); });
    return r;
  }
  // The box has its own id, made from the label's id; Rect fails the test if the two sides stop
  // agreeing.
  uint32_t Id() { return hob_id(ctx, "Wrap lines") ^ 0xC0EC0001u; }
  uint8_t value = 0;
};

TEST_F(Toggles, ACheckboxFlipsOncePerClickAndPerSpace) {
  Build();
  Move(Rect(Id()));
  Build();
  Down();
  // The press alone changes nothing. The flip comes with the release and is reported in that one
  // frame.
  EXPECT_EQ(Build(), 0);
  Up();
  EXPECT_EQ(Build(), 1);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(Build(), 0);
  EXPECT_EQ(value, 1);
  hob_set_focus(ctx, Id());
  Key(HOB_KEY_SPACE);
  EXPECT_EQ(Build(), 1);
  EXPECT_EQ(value, 0);
  Key(HOB_KEY_ENTER);
  EXPECT_EQ(Build(), 1);
  EXPECT_EQ(value, 1);
  hob_toggle_opts off{};
  off.disabled = 1;
  // The pointer still rests on the box, so only the disabled option can stop this click.
  Down();
  Build(&off);
  Up();
  EXPECT_EQ(Build(&off), 0);
  EXPECT_EQ(value, 1);
  Frame([&] {
    hob_checkbox(ctx, "Wrap lines", &value, &off);
    // Counts four nodes back from the newest one right after the call, so a change in how many
    // nodes a checkbox adds moves this index.
    EXPECT_FLOAT_EQ(hob_node_at(ctx, hob_node_count(ctx) - 4)->opacity, 0.45f);
  });
}

TEST_F(Toggles, SwitchAnimatesOnlyAfterTheFirstShow) {
  // The fixture's motion of 0 would leave no knob travel to observe.
  ctx->theme.motion = 1.0f;
  value = 1;
  for (int32_t i = 0; i < 3; i++) {
    Frame([&] { hob_switch(ctx, "Dark", &value, nullptr); });
  }
  EXPECT_FALSE(hob_wants_redraw(ctx) && ctx->redraw);  // shown checked at once, nothing moves
  uint32_t id = hob_id(ctx, "Dark") ^ 0x5D17C002u;
  Move(Rect(id));
  Frame([&] { hob_switch(ctx, "Dark", &value, nullptr); });
  Down();
  Frame([&] { hob_switch(ctx, "Dark", &value, nullptr); });
  Up();
  Frame([&] { EXPECT_EQ(hob_switch(ctx, "Dark", &value, nullptr), 1); });
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(ctx->redraw);  // the knob travels
}

class Split : public hob_test::WidgetTest {
 protected:
  // Each pane holds one node, and hob_split_next moves from the first to the second. A drag writes
  // to ratio, which carries over to the next Build.
  void Build() {
    Frame([&] {
      hob_split_opts o{};
      o.width = {HOB_SIZE_FIXED, width};
      o.height = {HOB_SIZE_FIXED, 100.0f};
      hob_split_begin(ctx, "split", &ratio, &o);
      hob_node_new_id(ctx, hob_id(ctx, "left"));
      hob_split_next(ctx);
      hob_node_new_id(ctx, hob_id(ctx, "right"));
      hob_split_end(ctx);
    });
  }
  float ratio = 0.3f;
  float width = 200.0f;
};

TEST_F(Split, DragsStopAtTheShrunkMinimums) {
  Build();
  Build();
  Build();  // the grab box follows the divider's rectangle of the frame before
  hob_rect divider = Rect(hob_id(ctx, "split") ^ 0x78u);
  Move(divider);
  Build();
  // The box that takes the pointer and the visible divider have different ids, 0x77 for the first
  // and 0x78 for the second.
  EXPECT_EQ(hob_hovered_id(ctx), hob_id(ctx, "split") ^ 0x77u);
  Down();
  Build();
  // The 1 px divider leaves 199 of 200. Two minimums of 120 need 240, so both shrink to 99.5 and
  // no pointer position can move the divider.
  for (float x : {-500.0f, 10.0f, 190.0f, 900.0f}) {
    Move(x, divider.y);
    Build();
    Build();
    EXPECT_FLOAT_EQ(ratio, 0.5f) << x;  // both minimums 99.5 of L = 199
    EXPECT_NEAR(Rect(hob_id(ctx, "split")).w, 200.0f, 0.01f);
  }
  Up();
  Build();
  hob_rect split = Rect(hob_id(ctx, "split"));
  hob_rect d = Rect(hob_id(ctx, "split") ^ 0x78u);
  EXPECT_NEAR(d.x - split.x, 99.5f, 0.51f);  // first pane, then the 1 px divider
  EXPECT_NEAR(d.w, 1.0f, 0.01f);
  // With room for both minimums a drag moves the divider and stops 120 from either end.
  width = 400.0f;
  // The grab box has to catch up with the new width before it can be pressed.
  for (int32_t i = 0; i < 3; i++) Build();
  Move(Rect(hob_id(ctx, "split") ^ 0x78u));
  Build();
  Down();
  Build();
  // Now 399 remain beside the divider: -50 stops at 120, 250 lies within the limits and passes
  // unchanged, and 900 stops at 399 - 120 = 279.
  const float cases[][2] = {
      {-50.0f, 120.0f / 399.0f}, {250.0f, 250.0f / 399.0f}, {900.0f, 279.0f / 399.0f}};
  for (const auto& c : cases) {
    Move(c[0], 50.0f);
    Build();
    EXPECT_FLOAT_EQ(ratio, c[1]) << c[0];
  }
  Up();
}

TEST_F(Split, ExtremeRatiosStillShowBothPanes) {
  for (float r : {0.0f, 1.0f}) {
    ratio = r;
    Frame([&] {
      hob_split_opts o{};
      o.width = {HOB_SIZE_FIXED, 1001.0f};
      // With minimums this small, the 20 units each pane keeps out of 1000 must come from another
      // limit.
      o.min1 = o.min2 = 1.0f;
      hob_split_begin(ctx, "split", &ratio, &o);
      hob_split_next(ctx);
      hob_split_end(ctx);
    });
    Frame([&] {});
    hob_rect split = Rect(hob_id(ctx, "split"));
    hob_rect d = Rect(hob_id(ctx, "split") ^ 0x78u);
    EXPECT_NEAR(d.x - split.x, r == 0.0f ? 20.0f : 980.0f, 0.51f);
  }
}

class Table : public hob_test::WidgetTest {
 protected:
  // Rows get at most two cells even when the table has more columns. clicked holds the answers of
  // the latest frame only, and rows must not exceed its 64 entries.
  void Build(int32_t columns, const hob_table_opts* o, int32_t rows = 3) {
    Frame([&] {
      hob_column_begin(ctx, &outer);
      hob_table_begin_cols(ctx, "t", cols, columns, o);
      for (int32_t r = 0; r < rows; r++) {
        clicked[r] = hob_table_row(ctx, 0);
        for (int32_t c = 0; c < columns && c < 2; c++) hob_table_next_cell(ctx, "cell");
      }
      hob_table_end(ctx);
      hob_close(ctx);
    });
  }
  uint32_t TableId() { return hob_id(ctx, "t"); }
  // The column number is hashed as four bytes, lowest first. Only the first is filled, so j must
  // stay below 256.
  uint32_t HeaderId(int32_t j) {
    unsigned char b[4] = {static_cast<unsigned char>(j), 0, 0, 0};
    return hob_id_finish(hob_fnv1a((TableId() ^ 0x4EADu) ^ 0x811C9DC5u, b, 4));
  }
  hob_box_desc outer{};
  hob_table_col cols[10]{};
  int32_t clicked[64]{};
};

TEST_F(Table, TenGrowColumnsPreferTheirWidthAndScrollSideways) {
  outer.width = {HOB_SIZE_FIXED, 600.0f};
  Build(10, nullptr);
  Build(10, nullptr);
  hob_state_entry* e = hob_state_find(ctx, TableId() ^ 0x7AB1E5u);
  ASSERT_NE(e, nullptr);
  auto* s = static_cast<hob_scroll_state*>(e->storage);
  EXPECT_FLOAT_EQ(s->content_w, 976.0f);
  EXPECT_FLOAT_EQ(s->view_w, 600.0f);
  // Ten equal columns share 976 - 16 = 960, so each is 96 wide, and the 600 wide view has to
  // scroll.
  EXPECT_NEAR(Rect(HeaderId(3)).w, (976.0f - 16.0f) / 10.0f, 0.01f);
  EXPECT_NEAR(Rect(TableId()).w, 600.0f, 0.01f);
  Move(Rect(TableId()));
  hob_input_scroll(ctx, -1.0f, 0.0f);
  Build(10, nullptr);
  // One wheel step is 44 units, well short of the end at 976 - 600 = 376.
  EXPECT_FLOAT_EQ(s->x, 44.0f);
}

TEST_F(Table, AFixedHeightIsExactUnderAFixedHeader) {
  outer.width = {HOB_SIZE_FIXED, 400.0f};
  hob_table_opts o{};
  o.height = {HOB_SIZE_FIXED, 200.0f};
  Build(2, &o, 20);
  Build(2, &o, 20);
  EXPECT_FLOAT_EQ(Rect(TableId()).h, 200.0f);
  float header_y = Rect(HeaderId(0)).y;
  EXPECT_FLOAT_EQ(Rect(HeaderId(0)).h, 38.0f);
  hob_push_id(ctx, "t");
  uint32_t body = hob_id(ctx, "#body");
  hob_pop_id(ctx);
  // The header's 38 and a line of 1 come off the 200, leaving a body of 161.
  EXPECT_FLOAT_EQ(Rect(body).h, 200.0f - 38.0f - 1.0f);
  Move(Rect(body));
  hob_input_scroll(ctx, 0.0f, -2.0f);
  Build(2, &o, 20);
  // laid_out_y is the offset the layout used, so a second frame follows the scroll; two steps make
  // 88.
  Build(2, &o, 20);
  // Only the body scrolls, so the header stays where it was before the wheel moved.
  EXPECT_FLOAT_EQ(Rect(HeaderId(0)).y, header_y);
  auto* s = static_cast<hob_scroll_state*>(hob_state_find(ctx, body)->storage);
  EXPECT_FLOAT_EQ(s->laid_out_y, 88.0f);
  EXPECT_FLOAT_EQ(s->content_h, 20.0f * 44.0f + 19.0f);  // rows of 44 and dividers
}

TEST_F(Table, SortClicksGoAscendingDescendingThenAnotherColumnAscending) {
  hob_sort_state sort{};
  // The table has columns 0 to 2, so the first click cannot count as a second click on the sorted
  // column.
  sort.column = 5;  // none of these
  for (auto& c : cols) c.sortable = 1;
  hob_table_opts o{};
  o.sort = &sort;
  // The first Build supplies the header's rectangle, the second the hover; press and release then
  // each get a frame.
  auto click = [&](int32_t j) {
    Build(3, &o);
    Move(Rect(HeaderId(j)));
    Build(3, &o);
    Down();
    Build(3, &o);
    Up();
    Build(3, &o);
  };
  Build(3, &o);
  click(1);
  EXPECT_EQ(sort.column, 1u);
  EXPECT_EQ(sort.descending, 0);
  click(1);
  EXPECT_EQ(sort.descending, 1);
  click(2);
  EXPECT_EQ(sort.column, 2u);
  EXPECT_EQ(sort.descending, 0);
  // Without a sort record nothing reacts.
  click(0);
  Build(3, nullptr);
  EXPECT_EQ(sort.column, 0u);
  hob_sort_state before = sort;
  Move(Rect(HeaderId(1)));
  // The columns are still sortable here, so it is the missing record that keeps the click from
  // sorting.
  Build(3, nullptr);
  Down();
  Build(3, nullptr);
  Up();
  Build(3, nullptr);
  EXPECT_EQ(sort.column, before.column);
}

TEST_F(Table, RowsStripesAndClicks) {
  outer.width = {HOB_SIZE_FIXED, 400.0f};
  hob_table_opts o{};
  o.striped = 1;
  uint32_t fills[4]{};
  Frame([&] {
    hob_column_begin(ctx, &outer);
    hob_table_begin_cols(ctx, "t", cols, 2, &o);
    for (int32_t r = 0; r < 4; r++) {
      hob_table_row(ctx, r == 3);
      // Right after hob_table_row the open parent is the row itself. The top byte of its
      // background is the alpha, zero for a row without a stripe.
      fills[r] = hob_node_at(ctx, hob_open_parent(ctx))->background;
      hob_table_next_cell(ctx, "only one cell");  // the second is filled in
    }
    hob_table_end(ctx);
    hob_close(ctx);
    EXPECT_EQ(hob_open_parent(ctx), -1);
  });
  EXPECT_EQ(fills[0] >> 24, 0u);
  EXPECT_NE(fills[1] >> 24, 0u);
  EXPECT_EQ(fills[2] >> 24, 0u);
  // Row 3 would be striped by its position, but the selected colour takes the stripe's place.
  EXPECT_EQ(fills[3], hob_theme_color(ctx, HOB_COL_ACCENT_3));
  Build(2, nullptr);
  Build(2, nullptr);
  unsigned char b[4] = {1, 0, 0, 0};
  uint32_t row1 = hob_id_finish(hob_fnv1a((TableId() ^ 0x20Bu) ^ 0x811C9DC5u, b, 4));
  EXPECT_FLOAT_EQ(Rect(row1).h, 44.0f);
  Move(Rect(row1));
  Build(2, nullptr);
  Down();
  Build(2, nullptr);
  Up();
  Build(2, nullptr);
  // Each row has its own decimal digit, so 10 means that row 1 was clicked and rows 0 and 2 were
  // not.
  EXPECT_EQ(clicked[0] + clicked[1] * 10 + clicked[2] * 100, 10);
  cols[1].align = HOB_TEXT_ALIGN_RIGHT;
  Frame([&] {
    hob_table_begin_cols(ctx, "t", cols, 2, nullptr);
    hob_table_row(ctx, 0);
    // The returned number is the column the cell went into; the right-aligned one also marks its
    // text node as tabular.
    EXPECT_EQ(hob_table_next_cell(ctx, "a"), 0);
    EXPECT_EQ(hob_table_next_cell(ctx, "12"), 1);
    EXPECT_TRUE(hob_node_at(ctx, hob_node_count(ctx) - 1)->flags & HOB_NODE_TABULAR);
    hob_table_end(ctx);
  });
}

}  // namespace
