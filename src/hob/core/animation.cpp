// Animated values: the exponential approach and springs. Frames 0 and 1 and motion <= 0 jump to
// the target, so the first frame never shows a value in flight.
#include <cmath>

#include "hob/core/hob_internal.h"

namespace {

// Moves a value toward its target a little per frame, with the context's dt as the time step and
// the theme's motion as a stretch on durations. hob_state_float and hob_animate keep their
// progress in the context's state under an id, while the hob_spring calls work on a state the
// caller owns. The spring functions share StepSpring. A value still on its way sets redraw to ask
// for another frame.
constexpr float kApproachRate = 4.6f;  // e^-4.6 ~ 1 %: the value is there after one duration
constexpr float kApproachSnap = 0.002f;
constexpr float kSpringStep = 1.0f / 240.0f;
constexpr float kSpringMaxDt = 0.1f;
constexpr float kTwoPi = 6.28318530717958647692f;

bool Jumps(const hob_ctx* ctx) { return ctx->theme.motion <= 0.0f || ctx->frame < 2; }

// Critically damped at bounce 0; a bounce toward 1 lowers the damping.
float StepSpring(hob_ctx* ctx, hob_spring_state* s, float target, float period, float bounce) {
  float motion = ctx->theme.motion;
  if (Jumps(ctx) || !(period > 0.0f)) {
    s->position = target;
    s->velocity = 0.0f;
    return target;
  }
  // A larger motion lengthens the period. Jumps has already ruled out 0, which would divide here.
  float omega = kTwoPi / (period * motion);
  float damping = 2.0f * (1.0f - bounce) * omega;
  float total = ctx->dt < kSpringMaxDt ? ctx->dt : kSpringMaxDt;
  // Steps last about 1/240 s at most: a dt of 1/60 s gives 4, and the 1e-4 keeps rounding from
  // adding a fifth.
  int steps = static_cast<int>(std::ceil(total / kSpringStep - 1e-4f));
  if (steps > 0) {
    float h = total / static_cast<float>(steps);
    for (int i = 0; i < steps; ++i) {
      s->velocity += (-omega * omega * (s->position - target) - damping * s->velocity) * h;
      s->position += h * s->velocity;
    }
  }
  // The tolerance grows with the target: at 100 it is 0.052, with speed below 0.52. Both must
  // hold, since a bouncing spring crosses its target at speed.
  float eps = std::fabs(target) * 0.0005f + 0.002f;
  if (std::fabs(s->position - target) < eps && std::fabs(s->velocity) < 10.0f * eps) {
    s->position = target;
    s->velocity = 0.0f;
  } else {
    ctx->redraw = 1;
  }
  return s->position;
}

struct AnimateState {
  hob_spring_state spring;
  uint8_t started;
};

}  // namespace

float hob_state_float(hob_ctx* ctx, uint32_t id, int32_t on, float duration) {
  float target = on ? 1.0f : 0.0f;
  if (!on) {
    // An off value with nothing stored, or already at 0, returns without creating state.
    hob_state_entry* e = hob_state_find(ctx, id);
    if (!e || !e->storage || e->size < sizeof(float) || *static_cast<float*>(e->storage) <= 0.0f)
      return 0.0f;
  }
  auto* v = static_cast<float*>(hob_state(ctx, id, sizeof(float)));
  float motion = ctx->theme.motion;
  if (Jumps(ctx) || !(duration > 0.0f)) {
    *v = target;
    return *v;
  }
  // Independent of frame rate: two steps of dt/2 cover the same share as one of dt.
  float k = 1.0f - std::exp(-kApproachRate * ctx->dt / (duration * motion));
  *v += (target - *v) * k;
  if (std::fabs(target - *v) < kApproachSnap) {
    *v = target;
  } else {
    ctx->redraw = 1;
  }
  return *v;
}

float hob_spring(hob_ctx* ctx, hob_spring_state* s, float target, float period) {
  return StepSpring(ctx, s, target, period, 0.0f);
}

float hob_spring_damped(hob_ctx* ctx, hob_spring_state* s, float target, float period,
                        float bounce) {
  return StepSpring(ctx, s, target, period, bounce);
}

float hob_animate(hob_ctx* ctx, uint32_t key, float target, float period, float damping) {
  auto* a = static_cast<AnimateState*>(hob_state(ctx, key, sizeof(AnimateState)));
  if (!a->started) {
    a->started = 1;
    a->spring.position = target;
    a->spring.velocity = 0.0f;
    return target;
  }
  // The last argument acts as StepSpring's bounce, so 0 means critically damped.
  return StepSpring(ctx, &a->spring, target, period, damping);
}
