// Text nodes through the stand-in metric: lines reach the text tap at their line boxes, aligned
// inside the node, with the node's opacity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hob_frame_fixture.h"

namespace {

using hob_test::FrameTest;

// Records what text nodes draw and checks it after the frame. The TextNode constructor hooks a tap
// into the context, the tap copies each drawn text and its rectangle into taps, and each test
// builds a small tree between Begin and End before it reads them.
struct Tapped {
  std::string text;
  hob_rect rect;
};

class TextNode : public FrameTest {
 protected:
  TextNode() {
    // The lambda captures nothing, so it converts to a plain function pointer; the vector reaches
    // it through user.
    ctx->text.tap = [](void* user, const hob_text_tap_info* info) {
      static_cast<std::vector<Tapped>*>(user)->push_back(
          {std::string(info->text, info->len), info->rect});
    };
    ctx->text.tap_user = &taps;
  }
  std::vector<Tapped> taps;
};

TEST_F(TextNode, WrappedLinesAreDrawnAtTheirLineBoxesAndAligned) {
  for (uint8_t align : {HOB_TEXT_ALIGN_START, HOB_TEXT_ALIGN_CENTER, HOB_TEXT_ALIGN_RIGHT}) {
    // Taps pile up across frames, so each pass starts empty.
    taps.clear();
    Begin();
    Open(100, HOB_DIR_COLUMN, 60, 0);
    // A character is 6 wide at size 10: "aaaa bbbb" takes 54 of the 60, and the third word no
    // longer fits.
    int32_t t = hob_text(ctx, "aaaa bbbb cccc", -1, 0, 10.0f, 0xFF000000u, 1);
    N(t)->text_align = align;
    N(t)->line_height = 1.5f;
    hob_close(ctx);
    End();
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_EQ(taps[0].text, "aaaa bbbb ");
    EXPECT_EQ(taps[1].text, "cccc");
    EXPECT_FLOAT_EQ(taps[1].rect.y, 15.0f);
    // "cccc" is 24 wide and leaves 60 - 24 = 36 free: none of it, half of it or all of it goes to
    // the left.
    float want = align == HOB_TEXT_ALIGN_START    ? 0.0f
                 : align == HOB_TEXT_ALIGN_CENTER ? 18.0f
                                                  : 36.0f;
    EXPECT_FLOAT_EQ(taps[1].rect.x, want);
  }
}

TEST_F(TextNode, StartAndEndFollowTheInheritedReadingDirection) {
  struct Case {
    uint8_t dir, align;
    float x;
  } cases[] = {{HOB_TEXT_DIR_RTL, HOB_TEXT_ALIGN_START, 36},
               {HOB_TEXT_DIR_RTL, HOB_TEXT_ALIGN_END, 0},
               {HOB_TEXT_DIR_RTL, HOB_TEXT_ALIGN_LEFT, 0},
               {HOB_TEXT_DIR_LTR, HOB_TEXT_ALIGN_END, 36}};
  for (const Case& c : cases) {
    taps.clear();
    Begin();
    int32_t box = Open(100, HOB_DIR_COLUMN, 60, 0);
    // The direction is set on the box alone, so the text node has to inherit it. LEFT stays at 0
    // under right-to-left, while START moves to 36.
    N(box)->text_dir = c.dir;
    int32_t t = hob_text(ctx, "cccc", -1, 0, 10.0f, 0xFF000000u, 1);
    N(t)->text_align = c.align;
    hob_close(ctx);
    End();
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_FLOAT_EQ(taps[0].rect.x, c.x);
  }
}

TEST_F(TextNode, TransparentTextDrawsNothingAndNullTextIsEmpty) {
  Begin();
  hob_text(ctx, "hidden", -1, 0, 10.0f, 0u, 0);
  // The colour is opaque here, so it is the empty text that keeps this node from the tap.
  int32_t empty = hob_text_str(ctx, nullptr, 0, 10.0f, 0xFF000000u, 0);
  End();
  EXPECT_TRUE(taps.empty());
  ASSERT_NE(N(empty)->text, nullptr);  // nodes stay readable until the next frame begins
  EXPECT_EQ(N(empty)->text_len, 0);
  EXPECT_STREQ(N(empty)->text, "");
}

}  // namespace
