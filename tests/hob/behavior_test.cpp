// Interaction: hover from the previous frame's hit regions, press, click, hold, focus and Tab,
// disabled scopes, the top modal and the wheel target.
#include <gtest/gtest.h>

#include <functional>

#include "hob_frame_fixture.h"

namespace {

using hob_test::FrameTest;

// Three uses id - kA both as the index into last and as the column of the box, so these ids must
// stay consecutive: kC gives 13 - 11 = 2, the last slot of the array.
constexpr uint32_t kA = 11, kB = 12, kC = 13;

// Tests queue input first and then call Frame, which consumes it. Hover is answered from the
// regions of the frame before, so a changed layout has to be built twice before its hover result
// can be checked.
class Interaction : public FrameTest {
 protected:
  // One frame: the builder makes nodes and calls behaviours; results land in a, b, c.
  void Frame(const std::function<void()>& build) {
    Begin();
    build();
    End();
  }
  // The flag alone makes the node a hit region. Behaviour is registered separately through
  // hob_behavior, which lets a test have a region without a behaviour.
  int32_t Region(uint32_t id, float x, float y, float w, float h) {
    int32_t i = hob_place_at(ctx, id, x, y, w, h);
    N(i)->flags |= HOB_NODE_HIT_REGION;
    return i;
  }
  // Press and release are both queued ahead of the next frame, so a single Frame sees the whole
  // stroke.
  void Key(int32_t key, uint32_t mods = 0) {
    hob_input_key(ctx, key, 1, mods);
    hob_input_key(ctx, key, 0, mods);
  }
  // Lays out three 50 by 50 boxes at x = 0, 100 and 200. The point (10, 10) is therefore in kA,
  // (110, 10) in kB and (400, 300) in none of them.
  void Three(uint32_t options = HOB_BEHAVIOR_FOCUSABLE) {
    for (uint32_t id : {kA, kB, kC}) {
      Region(id, static_cast<float>(id - kA) * 100.0f, 0, 50, 50);
      last[id - kA] = hob_behavior_ex(ctx, id, options);
    }
  }
  // Written only while Three or a test's own builder runs. After a frame that registers nothing
  // the old results remain, so such tests ask the context instead.
  hob_interaction last[3] = {};
};

TEST_F(Interaction, TheRegionDrawnLastIsHoveredAndABlockingNodeHidesWhatLiesBeneath) {
  // The two boxes overlap from 50 to 100 on both axes, so the pointer at (75, 75) is inside both
  // and only the drawing order can decide.
  auto build = [&](bool blocker) {
    Region(kA, 0, 0, 100, 100);
    Region(kB, 50, 50, 100, 100);
    last[0] = hob_behavior(ctx, kA);
    last[1] = hob_behavior(ctx, kB);
    if (blocker) {
      int32_t l = hob_floating_begin(ctx, 77, 2000, 0, HOB_PLACE_COVER, 0);
      // The covering layer registers no behaviour. This flag is enough for its own id, 77, to
      // become the hovered one and take hover from both boxes.
      N(l)->flags |= HOB_NODE_BLOCKS_INPUT;
      hob_floating_end(ctx);
    }
  };
  hob_input_mouse_move(ctx, 75, 75);
  Frame([&] { build(false); });
  // The first frame records the regions, the second resolves hover against them.
  Frame([&] { build(false); });
  EXPECT_EQ(hob_hovered_id(ctx), kB);
  EXPECT_FALSE(last[0].hovered);
  EXPECT_TRUE(last[1].hovered);
  Frame([&] { build(true); });
  Frame([&] { build(true); });
  EXPECT_EQ(hob_hovered_id(ctx), 77u);
  EXPECT_FALSE(last[0].hovered);
  EXPECT_FALSE(last[1].hovered);
}

TEST_F(Interaction, OnlyInteractiveBitsAndBlockersAreHovered) {
  struct Case {
    uint32_t flags;
    bool hovered;
  } cases[] = {{HOB_HIT_REGION, true}, {HOB_HIT_BEHAVIOR, true},       {HOB_HIT_FOCUSABLE, true},
               {HOB_HIT_BLOCKS, true}, {HOB_HIT_CAN_SCROLL_UP, false}, {HOB_HIT_SCROLL_BOX, false}};
  hob_input_mouse_move(ctx, 5, 5);
  for (const Case& c : cases) {
    Frame([&] {
      int32_t n = Fixed(0, 10, 10);
      // Adds the region by hand while rendering, so that it carries exactly one flag and that bit
      // alone decides the outcome. The lambda captures nothing because it has to convert to a
      // plain function pointer; the flag travels through render_data.
      N(n)->render_fn = [](hob_ctx* cx, hob_node* node, void* data) {
        hob_hit_region_add(cx, 9, {node->x, node->y, node->w, node->h},
                           *static_cast<uint32_t*>(data));
      };
      // The pointer refers to an element of cases, which outlives the frame that renders the node.
      // The cast only fits the parameter type, as the callback just reads the value.
      N(n)->render_data = const_cast<uint32_t*>(&c.flags);
    });
    // An empty frame is enough here: it tests the pointer against the region rendered one frame
    // earlier.
    Frame([] {});
    EXPECT_EQ(hob_hovered_id(ctx) == 9, c.hovered) << std::hex << c.flags;
  }
}

TEST_F(Interaction, RegionsOfRegisteredIdsCarryBehaviourMarks) {
  Frame([&] {
    Region(kA, 0, 0, 10, 10);
    Region(kB, 20, 0, 10, 10);
    Region(kC, 40, 0, 10, 10);
    hob_behavior(ctx, kA);
    // These options leave out HOB_BEHAVIOR_FOCUSABLE, so kB gets the behaviour mark without the
    // focusable one, while plain hob_behavior on kA gives both. kC is never registered and keeps
    // the bare region bit.
    hob_behavior_ex(ctx, kB, HOB_BEHAVIOR_HOLD_OUTSIDE);
  });
  // Once the frame has ended, its own regions are already in hits_prev, ready for the next frame
  // to test against.
  const hob_hit_list* hits = &ctx->layout.hits_prev;
  ASSERT_EQ(hits->count, 3);
  EXPECT_EQ(hits->items[0].flags, HOB_HIT_REGION | HOB_HIT_BEHAVIOR | HOB_HIT_FOCUSABLE);
  EXPECT_EQ(hits->items[1].flags, HOB_HIT_REGION | HOB_HIT_BEHAVIOR);
  EXPECT_EQ(hits->items[2].flags, HOB_HIT_REGION);
  EXPECT_LT(hits->items[0].sequence, hits->items[1].sequence);
}

TEST_F(Interaction, AnElementThatDisappearsWhileHeldLetsThePointerGo) {
  hob_input_mouse_move(ctx, 10, 10);
  Frame([&] { Three(); });
  hob_input_mouse_button(ctx, 0, 1);
  Frame([&] { Three(); });
  ASSERT_EQ(hob_active_id(ctx), kA);
  // The button is still down and no release is queued. Capture ends only because kA was not built
  // in this frame.
  Frame([] {});
  EXPECT_EQ(hob_active_id(ctx), 0u);
}

TEST_F(Interaction, ClickGivesFocusWithoutFocusVisible) {
  hob_input_mouse_move(ctx, 10, 10);
  Frame([&] { Three(); });
  hob_input_mouse_button(ctx, 0, 1);
  Frame([&] { Three(); });
  EXPECT_TRUE(last[0].pressed);
  EXPECT_TRUE(last[0].held);
  EXPECT_TRUE(last[0].focused);
  EXPECT_FALSE(last[0].focus_visible);
  // A press alone is no click; that is reported in the frame that sees the release over the same
  // element.
  EXPECT_FALSE(last[0].clicked);
  hob_input_mouse_button(ctx, 0, 0);
  Frame([&] { Three(); });
  EXPECT_TRUE(last[0].clicked);
  EXPECT_TRUE(last[0].released);
  EXPECT_FALSE(last[0].keyboard_activated);
  EXPECT_EQ(hob_focused_id(ctx), kA);
  EXPECT_FALSE(hob_focus_visible(ctx));
  // A press on an element that is neither focusable nor keeps focus clears the focus.
  hob_input_mouse_move(ctx, 110, 10);
  // Builds once with options 0 before the press, so the regions the press is tested against no
  // longer carry the focusable mark.
  Frame([&] { Three(0); });
  hob_input_mouse_button(ctx, 0, 1);
  Frame([&] { Three(0); });
  EXPECT_EQ(hob_focused_id(ctx), 0u);
}

TEST_F(Interaction, TabCyclesInRegistrationOrderAndShiftTabGoesBack) {
  Frame([&] { Three(); });
  // With nothing focused the first Tab takes kA, and the fourth wraps from kC back to kA.
  // Shift+Tab from there wraps the other way, to kC.
  uint32_t want[] = {kA, kB, kC, kA};
  for (uint32_t id : want) {
    Key(HOB_KEY_TAB);
    Frame([&] { Three(); });
    EXPECT_EQ(hob_focused_id(ctx), id);
    EXPECT_TRUE(hob_focus_visible(ctx));
  }
  Key(HOB_KEY_TAB, HOB_MOD_SHIFT);
  Frame([&] { Three(); });
  EXPECT_EQ(hob_focused_id(ctx), kC);
  // A captured Tab stays with the focused element.
  Key(HOB_KEY_TAB);
  Frame([&] {
    Three();
    // Without the capture this Tab would move the focus from kC round to kA.
    hob_capture_tab(ctx, kC);
  });
  EXPECT_EQ(hob_focused_id(ctx), kC);
}

TEST_F(Interaction, EnterAndSpaceActivateWithVisibleFocusUnlessOption8) {
  for (int32_t key : {HOB_KEY_ENTER, HOB_KEY_SPACE}) {
    for (uint32_t extra : {0u, HOB_BEHAVIOR_NO_KEY_ACTIVATE}) {
      // Sets the focus anew in each round. Focus given this way counts as visible, which key
      // activation depends on.
      hob_set_focus(ctx, kB);
      Key(key);
      Frame([&] { Three(HOB_BEHAVIOR_FOCUSABLE | extra); });
      // The option suppresses only the activation; kB keeps its visible focus in both cases.
      EXPECT_EQ(last[1].clicked, extra ? 0 : 1);
      EXPECT_EQ(last[1].keyboard_activated, extra ? 0 : 1);
      EXPECT_TRUE(last[1].focus_visible);
    }
  }
  // Without visible focus (after a click) Enter does nothing.
  hob_input_mouse_move(ctx, 110, 10);
  Frame([&] { Three(); });
  hob_input_mouse_button(ctx, 0, 1);
  // Press and release arrive within one frame, which leaves kB focused by pointer and so without
  // visible focus.
  hob_input_mouse_button(ctx, 0, 0);
  Frame([&] { Three(); });
  Key(HOB_KEY_ENTER);
  Frame([&] { Three(); });
  EXPECT_FALSE(last[1].clicked);
}

TEST_F(Interaction, Option2StaysHeldOutside) {
  for (uint32_t options : {0u, HOB_BEHAVIOR_HOLD_OUTSIDE}) {
    hob_input_mouse_move(ctx, 10, 10);
    Frame([&] { Three(options); });
    hob_input_mouse_button(ctx, 0, 1);
    Frame([&] { Three(options); });
    hob_input_mouse_move(ctx, 400, 300);
    Frame([&] { Three(options); });
    // Held and active differ here: active stays true until the button goes up, while held also
    // needs the pointer over the element unless the option is set.
    EXPECT_EQ(last[0].held, options ? 1 : 0);
    EXPECT_TRUE(last[0].active);
    hob_input_mouse_button(ctx, 0, 0);
    // The release outside ends the capture without a click, so the second round starts with no
    // active element.
    Frame([&] { Three(options); });
    EXPECT_FALSE(last[0].clicked);  // released outside
    EXPECT_EQ(hob_active_id(ctx), 0u);
  }
}

TEST_F(Interaction, DisabledScopeReportsNothingAndDropsFocusAndCapture) {
  hob_input_mouse_move(ctx, 10, 10);
  Frame([&] { Three(); });
  hob_input_mouse_button(ctx, 0, 1);
  Frame([&] { Three(); });
  ASSERT_EQ(hob_focused_id(ctx), kA);
  ASSERT_EQ(hob_active_id(ctx), kA);
  Frame([&] {
    // The scope covers only behaviours registered between push and pop. The pointer is still on kA
    // with the button down, so without the scope it would report held and active.
    hob_push_disabled(ctx, 1);
    EXPECT_TRUE(hob_is_disabled(ctx));
    Three();
    hob_pop_disabled(ctx);
    EXPECT_FALSE(hob_is_disabled(ctx));
  });
  EXPECT_FALSE(last[0].hovered || last[0].held || last[0].focused || last[0].active);
  EXPECT_EQ(hob_focused_id(ctx), 0u);
  EXPECT_EQ(hob_active_id(ctx), 0u);
  // The input-blocked counter acts the same way.
  Frame([&] {
    hob_push_input_blocked(ctx);
    Three();
    hob_pop_input_blocked(ctx);
  });
  EXPECT_FALSE(last[0].hovered);
}

// Mend: a disabled push beyond the stack is counted, so its pop does not pop a real entry.
TEST_F(Interaction, DisabledStackOverflowKeepsPushesPaired) {
  Frame([&] {
    // Only this entry disables. If the pushes that no longer fit were not counted, the 40 pops
    // below would remove it too and the scope would read as enabled too early.
    hob_push_disabled(ctx, 1);
    for (int k = 0; k < 40; k++) hob_push_disabled(ctx, 0);
    for (int k = 0; k < 40; k++) hob_pop_disabled(ctx);
    EXPECT_TRUE(hob_is_disabled(ctx));
    hob_pop_disabled(ctx);
    EXPECT_FALSE(hob_is_disabled(ctx));
  });
}

// The modal holds 600, and a popup opened inside it holds 601. Both stay reachable, while kA, kB
// and kC, registered earlier in the same frame, are passed over by pointer and Tab alike.
TEST_F(Interaction, TopModalLimitsInteractionAndTabToItsLayerChain) {
  constexpr uint32_t kModal = 500, kPopup = 501;
  hob_interaction inside = {}, popup = {};
  auto build = [&] {
    Three();
    int32_t m = hob_floating_begin(ctx, kModal, 1001, 0, HOB_PLACE_EXPLICIT, 0);
    N(m)->pos_x = 300;
    N(m)->pos_y = 300;
    int32_t r = hob_node_new_id(ctx, 600);
    N(r)->flags |= HOB_NODE_HIT_REGION;
    N(r)->width = N(r)->height = {HOB_SIZE_FIXED, 50};
    inside = hob_behavior(ctx, 600);
    // Opened before the modal's hob_floating_end, which makes the popup part of the modal's layer
    // chain.
    int32_t p = hob_floating_begin(ctx, kPopup, 1002, 0, 55, 0);
    N(p)->width = N(p)->height = {HOB_SIZE_FIXED, 10};
    popup = hob_behavior(ctx, 601);
    hob_floating_end(ctx);
    hob_floating_end(ctx);
    // Names the modal by the key of its layer, and is set again in each frame as part of the
    // build.
    ctx->modal_candidate_key = kModal;
  };
  hob_input_mouse_move(ctx, 10, 10);
  Frame(build);
  Frame(build);
  EXPECT_FALSE(last[0].hovered);  // outside the modal
  EXPECT_EQ(hob_hovered_id(ctx), 0u);
  // Falls in the 50 by 50 box of 600, which starts at (300, 300).
  hob_input_mouse_move(ctx, 310, 310);
  Frame(build);
  Frame(build);
  EXPECT_TRUE(inside.hovered);
  // The order is that of registration within the chain, and it wraps after 601. That id has no
  // node of its own, so registering a behaviour is enough for Tab.
  for (uint32_t want : {600u, 601u, 600u}) {
    Key(HOB_KEY_TAB);
    Frame(build);
    EXPECT_EQ(hob_focused_id(ctx), want);
  }
  (void)popup;
}

TEST_F(Interaction, WheelGoesToTheInnermostRegionThatCanScrollThatWay) {
  constexpr uint32_t kOuter = 70, kInner = 71;
  // Returns with the new node still pushed as parent, so each call needs a matching hob_close. The
  // scroll state is looked up by id, which lets the test body reach the same state later.
  auto scroll_node = [&](uint32_t id, float h, float content) {
    int32_t n = Fixed(id, 200, h);
    N(n)->scroll = static_cast<hob_scroll_state*>(hob_state(ctx, id, sizeof(hob_scroll_state)));
    N(n)->flags |= HOB_NODE_SCROLL_Y;
    hob_push_parent(ctx, n);
    Fixed(0, 100, content);
    return n;
  };
  // The inner area shows 100 of 300, so it can scroll by 200. The outer one shows 200 of 100 + 400
  // = 500, so it still has room once the inner area is at its end.
  auto build = [&] {
    scroll_node(kOuter, 200, 0);  // stays open: the inner area and more content follow
    scroll_node(kInner, 100, 300);
    hob_close(ctx);
    Fixed(0, 100, 400);  // more content in the outer area
    hob_close(ctx);
  };
  hob_input_mouse_move(ctx, 20, 20);
  Frame(build);
  hob_input_scroll(ctx, 0, -1);  // down
  Frame(build);
  EXPECT_EQ(hob_wheel_target(ctx), kInner);
  // The inner area at its end leaves a downward turn to the outer one; upward it takes it again.
  static_cast<hob_scroll_state*>(hob_state(ctx, kInner, sizeof(hob_scroll_state)))->target_y = 200;
  // The inner target now stands at 200, its limit, so a downward turn finds no room there.
  hob_input_scroll(ctx, 0, -1);
  Frame(build);
  EXPECT_EQ(hob_wheel_target(ctx), kOuter);
  hob_input_scroll(ctx, 0, 1);
  Frame(build);
  EXPECT_EQ(hob_wheel_target(ctx), kInner);
}

}  // namespace
