// Animated values: springs, the exponential approach, motion 0 and the first frames.
#include <cmath>

#include "hob_fixture.h"

namespace hob_test {
namespace {

// Drives the animation calls through hand-made frames of 1/60 s and checks the value returned
// together with ctx->redraw, the flag by which a moving value asks for another frame. Spring state
// belongs to the caller, while hob_state_float and hob_animate find theirs through the context by
// a number, so a number used again goes on from its last value. The first two frames jump straight
// to the target, so the tests of motion run Frames(2) before they measure.
class AnimationTest : public HobTest {};

TEST_F(AnimationTest, SpringRequestsFramesUntilItSnapsThenNone) {
  hob_spring_state s = {0, 0};
  Frames(2);  // frames 0 and 1 jump
  int frames = 0;
  bool snapped = false;
  // The bound of 600 frames, ten seconds of animated time, ends the loop if the spring never
  // settles; ASSERT_TRUE(snapped) then reports it.
  for (; frames < 600 && !snapped; ++frames) {
    hob_begin_frame(ctx, 1.0f / 60.0f);
    float x = hob_spring(ctx, &s, 100.0f, 0.13f);
    if (ctx->redraw) {
      EXPECT_NE(x, 100.0f);
    } else {
      snapped = true;
      EXPECT_EQ(x, 100.0f);
      EXPECT_EQ(s.velocity, 0.0f);
    }
    hob_end_frame(ctx);
  }
  ASSERT_TRUE(snapped);
  EXPECT_GT(frames, 5);  // it moved over several frames
  EXPECT_LT(frames, 120);
  for (int i = 0; i < 3; ++i) {
    hob_begin_frame(ctx, 1.0f / 60.0f);
    EXPECT_EQ(hob_spring(ctx, &s, 100.0f, 0.13f), 100.0f);
    EXPECT_FALSE(ctx->redraw);
    hob_end_frame(ctx);
  }
}

TEST_F(AnimationTest, CriticalSpringDoesNotOvershootButABouncyOneDoes) {
  Frames(2);
  hob_spring_state crit = {0, 0}, bouncy = {0, 0};
  float crit_max = 0, bouncy_max = 0;
  for (int i = 0; i < 120; ++i) {
    hob_begin_frame(ctx, 1.0f / 60.0f);
    crit_max = std::fmax(crit_max, hob_spring(ctx, &crit, 1.0f, 0.3f));
    bouncy_max = std::fmax(bouncy_max, hob_spring_damped(ctx, &bouncy, 1.0f, 0.3f, 0.5f));
    hob_end_frame(ctx);
  }
  EXPECT_LE(crit_max, 1.0f);
  EXPECT_GT(bouncy_max, 1.01f);
  // After 120 frames, two seconds, the bouncy spring has snapped, so exact equality holds.
  EXPECT_EQ(bouncy.position, 1.0f);
}

TEST_F(AnimationTest, FirstFramesAndMotionZeroJump) {
  hob_spring_state s = {0, 5};
  for (int frame = 0; frame < 2; ++frame) {
    hob_begin_frame(ctx, 1.0f / 60.0f);
    // Set again on each pass: the call before left the spring at rest on 40, and a second jump
    // from there would prove nothing.
    s = {0, 5};
    EXPECT_EQ(hob_spring(ctx, &s, 40.0f, 0.13f), 40.0f) << frame;
    EXPECT_EQ(s.velocity, 0.0f);
    EXPECT_EQ(hob_state_float(ctx, 7, 1, 0.065f), 1.0f);
    EXPECT_FALSE(ctx->redraw);
    hob_end_frame(ctx);
  }
  hob_get_theme(ctx)->motion = 0.0f;
  hob_begin_frame(ctx, 1.0f / 60.0f);
  s = {0, 0};
  EXPECT_EQ(hob_spring(ctx, &s, -3.0f, 0.13f), -3.0f);
  EXPECT_EQ(hob_state_float(ctx, 7, 0, 0.065f), 0.0f);
  EXPECT_EQ(hob_animate(ctx, 8, 10.0f, 0.14f, 0.0f), 10.0f);
  // The first call for number 8 would jump anyway because the value is new; this one jumps only
  // because motion is 0.
  EXPECT_EQ(hob_animate(ctx, 8, 20.0f, 0.14f, 0.0f), 20.0f);
  EXPECT_FALSE(ctx->redraw);
  hob_end_frame(ctx);
}

TEST_F(AnimationTest, ExponentialApproachSnapsNearTheTarget) {
  Frames(2);
  float prev = 0;
  int moving = 0;
  for (int i = 0; i < 200; ++i) {
    hob_begin_frame(ctx, 1.0f / 60.0f);
    float v = hob_state_float(ctx, 99, 1, 0.065f);
    EXPECT_GE(v, prev);
    if (ctx->redraw) {
      ++moving;
      EXPECT_LT(v, 1.0f);
    } else {
      EXPECT_EQ(v, 1.0f);
    }
    prev = v;
    hob_end_frame(ctx);
  }
  EXPECT_EQ(prev, 1.0f);
  EXPECT_GT(moving, 2);
  EXPECT_LT(moving, 30);
  // One step of the formula: 1 - e^(-4.6 x dt / duration) of the way back down.
  hob_begin_frame(ctx, 1.0f / 60.0f);
  // The value starts at 1 and heads for 0, so one step leaves e^(-4.6 x 0.01667 / 0.065), about
  // e^(-1.18) = 0.307.
  float v = hob_state_float(ctx, 99, 0, 0.065f);
  EXPECT_NEAR(v, std::exp(-4.6f * (1.0f / 60.0f) / 0.065f), 1e-5);
  hob_end_frame(ctx);
}

TEST_F(AnimationTest, AnimateJumpsFirstThenFollows) {
  Frames(2);
  hob_begin_frame(ctx, 1.0f / 60.0f);
  EXPECT_EQ(hob_animate(ctx, 31, 5.0f, 0.14f, 0.0f), 5.0f);
  hob_end_frame(ctx);
  hob_begin_frame(ctx, 1.0f / 60.0f);
  float v = hob_animate(ctx, 31, 50.0f, 0.14f, 0.0f);
  EXPECT_GT(v, 5.0f);
  EXPECT_LT(v, 50.0f);
  EXPECT_TRUE(ctx->redraw);
  hob_end_frame(ctx);
}

}  // namespace
}  // namespace hob_test
