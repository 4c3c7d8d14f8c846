// Boxes, styled text and the small display elements: descriptor fields, automatic ids, the
// cut-text tooltip, key caps and icons.
#include <gtest/gtest.h>

#include "widget_fixture.h"

namespace {

class Boxes : public hob_test::WidgetTest {};

TEST_F(Boxes, DescriptorFieldsReachTheNode) {
  Frame([&] {
    hob_box_desc d{};
    d.padding = 4.0f;
    d.padding_left = 10.0f;
    d.wrap = 1;
    d.radius = 3.0f;
    d.radius_top_left = 8.0f;
    hob_column_begin(ctx, &d);
    hob_node* n = hob_node_at(ctx, hob_open_parent(ctx));
    EXPECT_FLOAT_EQ(n->pad_top, 4.0f);
    EXPECT_FLOAT_EQ(n->pad_right, 4.0f);
    EXPECT_FLOAT_EQ(n->pad_bottom, 4.0f);
    EXPECT_FLOAT_EQ(n->pad_left, 10.0f);
    EXPECT_EQ(n->flags & HOB_NODE_WRAP_ROW, 0u);  // wrap only acts on rows
    EXPECT_FLOAT_EQ(n->radius[0], 8.0f);
    EXPECT_FLOAT_EQ(n->radius[1], 3.0f);
    hob_close(ctx);
    EXPECT_EQ(hob_row_begin(ctx, nullptr), 0u);
    n = hob_node_at(ctx, hob_open_parent(ctx));
    EXPECT_EQ(n->direction, HOB_DIR_ROW);
    EXPECT_EQ(n->border_color, hob_theme_color(ctx, HOB_COL_BORDER));
    EXPECT_FLOAT_EQ(n->shadow_strength, 1.0f);
    hob_close(ctx);
  });
}

TEST_F(Boxes, ParentsBeyond256AreAddedButNotOpened) {
  Frame([&] {
    for (int32_t i = 0; i < 300; i++) hob_column_begin(ctx, nullptr);
    int32_t deepest = hob_open_parent(ctx);
    EXPECT_EQ(deepest, 255);  // the 256th box; the 44 after it hang under it
    EXPECT_EQ(hob_node_count(ctx), 300);
    EXPECT_EQ(hob_node_at(ctx, 299)->parent, 255);
    for (int32_t i = 0; i < 300; i++) hob_close(ctx);
    EXPECT_EQ(hob_open_parent(ctx), -1);
  });
}

TEST_F(Boxes, UnnamedScrollingBoxesGetStableDistinctIds) {
  uint32_t ids[2][2];
  for (auto& frame : ids) {
    Frame([&] {
      hob_box_desc d{};
      d.scroll_y = 1;
      frame[0] = hob_box_begin(ctx, &d);
      hob_close(ctx);
      frame[1] = hob_box_begin(ctx, &d);
      hob_close(ctx);
    });
  }
  EXPECT_NE(ids[0][0], 0u);
  EXPECT_NE(ids[0][0], ids[0][1]);
  EXPECT_EQ(ids[0][0], ids[1][0]);
  EXPECT_EQ(ids[0][1], ids[1][1]);
}

TEST_F(Boxes, CutOneLineTextShowsItsWholeTextAsATooltip) {
  // The stand-in metric: 0.6 x 13 per byte; 25 bytes measure 195.
  const char* text = "select * from long_table_";
  for (float width : {150.0f, 194.6f, 196.0f}) {
    auto build = [&] {
      hob_box_desc d{};
      d.width = {HOB_SIZE_FIXED, width};
      hob_column_begin(ctx, &d);
      hob_text_style s{};
      s.no_wrap = 1;
      s.width = {HOB_SIZE_GROW, 1.0f};
      hob_text_styled(ctx, text, &s);
      hob_close(ctx);
    };
    Frame(build);
    Move(10.0f, 5.0f);
    for (int32_t i = 0; i < 60; i++) Frame(build);
    int32_t shown = 0;
    for (const auto& t : taps) shown += t.text == text;
    EXPECT_EQ(shown, width < 194.5f ? 2 : 1) << width;  // the label, plus the tooltip when cut
    Move(700.0f, 500.0f);
    for (int32_t i = 0; i < 5; i++) Frame(build);
  }
}

TEST_F(Boxes, CentredStyledTextStretchesAcrossItsParent) {
  Frame([&] {
    hob_text_style s{};
    s.align = HOB_TEXT_ALIGN_CENTER;
    EXPECT_EQ(hob_node_at(ctx, hob_text_styled(ctx, "x", &s))->align_self, HOB_ALIGN_STRETCH);
    s.align = HOB_TEXT_ALIGN_LEFT;
    EXPECT_EQ(hob_node_at(ctx, hob_text_styled(ctx, "x", &s))->align_self, 0);
    s.align = HOB_TEXT_ALIGN_END;
    s.width = {HOB_SIZE_FIXED, 40.0f};
    EXPECT_EQ(hob_node_at(ctx, hob_text_styled(ctx, "x", &s))->align_self, 0);
  });
}

TEST_F(Boxes, KeyCapsChipsAndIcons) {
  Frame([&] {
    int32_t before = hob_node_count(ctx);
    hob_kbd(ctx, "  Ctrl   Shift  P ");
    int32_t caps = 0;
    for (int32_t i = before; i < hob_node_count(ctx); i++)
      caps += hob_node_at(ctx, i)->text != nullptr;
    EXPECT_EQ(caps, 3);
    EXPECT_EQ(hob_node_at(ctx, before)->text_dir, HOB_TEXT_DIR_LTR);
    int32_t icon = hob_icon(ctx, "\xEE\x81\xAC", 0.0f, 0u);
    EXPECT_FLOAT_EQ(hob_node_at(ctx, icon)->font_size, 16.0f);
    EXPECT_EQ(hob_node_at(ctx, icon)->text_color, hob_theme_color(ctx, HOB_COL_TEXT));
    EXPECT_EQ(hob_node_at(ctx, hob_icon_ex(ctx, "\xEE\x81\xAC", 0.0f, 0u))->text_color, 0u);
    EXPECT_EQ(hob_icon(ctx, nullptr, 12.0f, 0u), -1);
    hob_chip_opts o{};
    o.tone = 2;
    o.dot = 1;
    int32_t chip = hob_node_count(ctx);
    hob_chip(ctx, "Connected", &o);
    EXPECT_FLOAT_EQ(hob_node_at(ctx, chip)->height.value, 22.0f);
    EXPECT_EQ(hob_open_parent(ctx), -1);
  });
}

}  // namespace

namespace {

// A wrapping label that was given the width it measured draws on one line, wherever it sits: the
// width is not rounded down below the text, and snapping to device pixels does not re-wrap it.
TEST_F(Boxes, AWrappingLabelAtItsOwnWidthStaysOnOneLine) {
  UseTextStep(ctx);
  hob_load_embedded_fonts(ctx);
  const char* labels[] = {"Read only", "Some tables", "Wrap lines", "Autocommit", "a b c d e f"};
  for (float lead : {0.0f, 17.3f, 18.7f, 33.45f}) {
    for (const char* label : labels) {
      auto build = [&] {
        hob_row_begin(ctx, nullptr);
        hob_node_new_sized(ctx, {HOB_SIZE_FIXED, lead}, {HOB_SIZE_FIXED, 10.0f});
        hob_label_muted(ctx, label);
        hob_close(ctx);
      };
      Frame(build);
      Frame(build);
      ASSERT_EQ(taps.size(), 1u) << label << " after " << lead;
      EXPECT_EQ(taps[0].text, label);
    }
  }
}

}  // namespace
