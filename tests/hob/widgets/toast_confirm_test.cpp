// Notifications on the frame clock (dt of each frame): expiry, hover pausing, wake-ups instead
// of redraws, the queue limit, swipes and text cuts; the confirmation popover's Enter handling.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hob/widgets/hob_floating.h"
#include "hob/widgets/hob_text_edit.h"
#include "widget_fixture.h"

namespace {

// Runs notifications and the confirmation popover through scripted frames: a widget is declared
// inside a frame's build function, input is fed between frames, and the next frame reacts to it. A
// toast is declared once and lives on in the context, so later frames can be empty and still time,
// draw and remove it. The popover is the opposite: Scene declares it again in each frame and
// returns its answer for that frame alone. Rectangles come from a finished frame, so a card or
// button must have been laid out before the pointer can aim at it.
class Toasts : public hob_test::WidgetTest {
 protected:
  // The pointer is parked in the corner because a pointer resting on a card stops the timers.
  void SetUp() override {
    hob_set_display(ctx, 800, 600, 1.0f);
    Move(10, 10);
  }
  // The small tolerance keeps rounding in the summed dt from adding a frame: 3 s at 0.25 s is 12
  // frames.
  void Idle(float seconds, float dt = 0.25f) {
    for (float t = 0; t < seconds - 1e-4f; t += dt) Frame([] {}, dt);
  }
  const hob_toast_record* At(int32_t i) { return hob_toast_at(ctx, i); }
  hob_rect Card(int32_t i) { return Rect(hob_toast_element_id(At(i))); }
  float Width() { return 360.0f; }
};

TEST_F(Toasts, APlainToastLastsFourSecondsAndWakesTheLoopAtExpiry) {
  Frame([&] { hob_toast(ctx, "Column name copied", nullptr); });
  Frame([] {}, 0.5f);
  EXPECT_TRUE(Tapped("Column name copied"));
  EXPECT_EQ(ctx->redraw, 0) << "a waiting toast does not redraw every frame";
  // 3.5 s remain and the wake-up comes 0.01 s after that, so 3.51. The tolerance is below 1/60 s,
  // which also shows that the frame that created the toast adds nothing to its age.
  EXPECT_NEAR(hob_wakeup_delay(ctx), 4.0f - 0.5f + 0.01f, 1e-3f);
  Idle(3.0f);
  ASSERT_EQ(hob_toast_count(ctx), 1);
  EXPECT_FALSE(At(0)->dismissed);
  // Brings the age to 4.25 s, so there is a frame at the expiry and one after it for the removal.
  Idle(0.75f);
  EXPECT_EQ(hob_toast_count(ctx), 0) << "dismissed at 4 s and faded (motion 0)";
}

TEST_F(Toasts, HoveringPausesEveryTimer) {
  Frame([&] {
    hob_toast(ctx, "First", nullptr);
    hob_toast(ctx, "Second", nullptr);
  });
  Idle(1.0f);
  Move(Card(1));
  Idle(10.0f);
  ASSERT_EQ(hob_toast_count(ctx), 2);
  // The tolerance leaves room for one 0.25 s frame counted before the hover takes effect.
  EXPECT_NEAR(At(0)->elapsed, 1.0f, 0.26f);
  // A negative delay means no wake-up is pending while the timers stand still.
  EXPECT_LT(hob_wakeup_delay(ctx), 0.0f);
  Move(10, 10);
  // About 1 s was used before the hover, so 2.5 s more stays under 4 s and the next second passes
  // it.
  Idle(2.5f);
  EXPECT_EQ(hob_toast_count(ctx), 2);
  Idle(1.0f);
  EXPECT_EQ(hob_toast_count(ctx), 0);
}

TEST_F(Toasts, NegativeDurationsStayAndThe17thDropsTheOldest) {
  hob_toast_opts o{};
  o.duration = -1;
  Frame([&] {
    for (int i = 0; i < 17; i++) hob_toast(ctx, std::to_string(i).c_str(), &o);
  });
  // Thirty seconds is far past the default 4 s. Toasts "0" to "16" were added, so losing "0"
  // leaves "1" first and "16" last.
  Idle(30.0f, 1.0f);
  ASSERT_EQ(hob_toast_count(ctx), 16);
  EXPECT_STREQ(At(0)->message, "1");
  EXPECT_STREQ(At(15)->message, "16");
}

TEST_F(Toasts, TextsAreCutAtACharacterBoundary) {
  struct Case {
    std::string text;
    size_t kept;
  };
  std::string e = "\xC3\xA9";  // two bytes
  // A message keeps at most 127 bytes and no partial character: 125 + 3 = 128 is one too many, so
  // all three bytes go and 125 stay.
  const Case cases[] = {
      {std::string(127, 'a'), 127},
      {std::string(128, 'a'), 127},
      {std::string(126, 'a') + e, 126},  // the character would pass 127
      {std::string(125, 'a') + e, 127},
      {std::string(124, 'a') + "\xE2\x82\xAC", 127},
      {std::string(125, 'a') + "\xE2\x82\xAC", 125},
  };
  for (const Case& c : cases) {
    hob_toast_opts o{};
    o.detail = c.text.c_str();
    o.action = c.text.c_str();
    Frame([&] { hob_toast(ctx, c.text.c_str(), &o); });
    const hob_toast_record* t = At(hob_toast_count(ctx) - 1);
    EXPECT_EQ(std::strlen(t->message), c.kept) << c.text.size();
    EXPECT_EQ(std::strlen(t->detail), c.text.size());  // fits in 255
  }
  // 46 + 2 = 48 bytes do not fit the action, which has a shorter limit than the message, so the
  // whole last character goes.
  std::string long_action = std::string(46, 'b') + e;
  hob_toast_opts o{};
  o.action = long_action.c_str();
  Frame([&] { hob_toast(ctx, "x", &o); });
  EXPECT_EQ(std::strlen(At(hob_toast_count(ctx) - 1)->action), 46u);
}

TEST_F(Toasts, ASwipeFarOrFastRemovesACardAndAShortSlowOneSpringsBack) {
  struct Case {
    float step;  // units per frame at 60 frames a second
    int32_t steps;
    bool removed;
  };
  // The distance limit is 0.35 x 360 = 126 units. The flick covers only 60, so its speed alone
  // removes the card.
  const Case cases[] = {
      {5.0f, 30, true},   // 150 units, past 35 % of 360, slowly
      {5.0f, 14, false},  // 70 units at 300 units/s
      {60.0f, 1, true},   // a flick: 3600 units/s
  };
  for (const Case& c : cases) {
    hob_toast_opts o{};
    o.duration = -1;
    Frame([&] { hob_toast(ctx, "Swipe me", &o); });
    Frame([] {});
    hob_rect r = Card(0);
    float x = r.x + 40, y = r.y + r.h / 2;
    Move(x, y);
    // Lets the card see the pointer over it before the press arrives.
    Frame([] {});
    Down();
    Frame([] {});
    for (int32_t i = 0; i < c.steps; i++) {
      x += c.step;
      Move(x, y);
      Frame([] {});
    }
    Up();
    Frame([] {});
    Frame([] {});
    Frame([] {});
    EXPECT_EQ(hob_toast_count(ctx) == 0, c.removed) << c.step << " x " << c.steps;
    if (hob_toast_count(ctx) > 0) {
      EXPECT_FLOAT_EQ(At(0)->x, 0.0f);
    }
    Move(10, 10);
    // These toasts have no expiry, so any left over are marked dismissed by hand; otherwise
    // Card(0) of the next case would be the old card.
    while (hob_toast_count(ctx) > 0) {
      hob_toast_record* t = const_cast<hob_toast_record*>(At(0));
      t->dismissed = 1;
      Frame([] {});
    }
  }
}

TEST_F(Toasts, CloseButtonDismisses) {
  hob_toast_opts o{};
  o.kind = 2;
  o.detail = "32 rows";
  Frame([&] { hob_toast(ctx, "Saved", &o); });
  Frame([] {});
  EXPECT_TRUE(Tapped("\xEE\x88\xA6"));  // the success icon
  // The cross is found through its drawn text; if it was not drawn, r stays zero and the width
  // check stops the test.
  hob_rect r{};
  for (const auto& t : taps) {
    if (t.text == "\xEE\x86\xB2") r = t.rect;  // the close button's cross
  }
  ASSERT_GT(r.w, 0.0f);
  Move(r);
  Frame([] {});
  Down();
  Up();
  Frame([] {});
  Frame([] {});
  EXPECT_EQ(hob_toast_count(ctx), 0);
}

class Confirm : public hob_test::WidgetTest {
 protected:
  void SetUp() override { hob_set_display(ctx, 800, 600, 1.0f); }
  // The popup is opened before the popover is declared, so both happen in the same frame.
  int32_t Scene(bool open_now = false, bool with_field = false) {
    int32_t r = 0;
    Frame([&] {
      hob_button(ctx, "Drop table", nullptr);
      if (open_now) hob_popup_open(ctx, "confirm-drop");
      hob_confirm_opts o{};
      o.title = "Drop table orders?";
      o.danger = 1;
      r = hob_confirm_popover(ctx, "confirm-drop", &o);
      if (with_field) hob_text_field(ctx, "note", note, sizeof note, nullptr);
    });
    return r;
  }
  // Repeats the id scope the popover gives its buttons; the pop must match the push or later ids
  // would change.
  uint32_t Inner(const char* label) {
    hob_push_id_int(ctx, static_cast<int32_t>(hob_id(ctx, "confirm-drop")));
    uint32_t id = hob_id(ctx, label);
    hob_pop_id(ctx);
    return id;
  }
  char note[32] = "";
};

TEST_F(Confirm, EnterDoesNotConfirmInTheOpeningFrameTheNextEnterDoes) {
  Scene();
  // This Enter is already waiting when the popover opens, as when a key press on the button opened
  // it.
  Key(HOB_KEY_ENTER);
  EXPECT_EQ(Scene(true), 0);
  EXPECT_TRUE(hob_popup_is_open(ctx, "confirm-drop"));
  EXPECT_TRUE(Tapped("Drop table orders?"));
  Key(HOB_KEY_ENTER);
  EXPECT_EQ(Scene(), 1);
  EXPECT_FALSE(hob_popup_is_open(ctx, "confirm-drop"));
  EXPECT_EQ(Scene(), 0);
}

TEST_F(Confirm, NotWhileAFieldHoldsTheKeyboard) {
  Scene(false, true);
  Scene(true, true);
  Scene(false, true);
  Scene(false, true);
  hob_set_focus(ctx, hob_id(ctx, "note"));
  Scene(false, true);
  // Without an active field the Enter below would prove nothing.
  ASSERT_NE(ctx->active_text_field, 0u);
  Key(HOB_KEY_ENTER);
  EXPECT_EQ(Scene(false, true), 0);
  EXPECT_TRUE(hob_popup_is_open(ctx, "confirm-drop"));
}

TEST_F(Confirm, CancelClosesAndConfirmClickConfirms) {
  Scene();
  Scene(true);
  Scene();
  Move(Rect(Inner("Cancel")));
  Scene();
  Down();
  Up();
  // Cancel gives the same 0 as no answer, so only the closed popup shows that the click arrived.
  EXPECT_EQ(Scene(), 0);
  EXPECT_FALSE(hob_popup_is_open(ctx, "confirm-drop"));
  Scene(true);
  Scene();
  Move(Rect(Inner("Confirm")));
  Scene();
  Down();
  Up();
  EXPECT_EQ(Scene(), 1);
}

}  // namespace
