// The frame loop: one turn draws the previous frame, counts down a screenshot, idles or paces,
// pumps window events and begins the next frame.
#include <chrono>

#include "hob/core/hob_internal.h"
#include "hob/host/host_internal.h"

namespace {

constexpr double kRefreshReread = 2.0;  // seconds between refresh-rate reads
constexpr double kSleepSlack = 0.0005;  // stop sleeping this close to the target
constexpr int32_t kPresentsMeasured = 20;
constexpr double kFastFactor = 1.3;  // faster than this times the display: vsync ineffective

bool Idle(const hob_app* app) {
  const hob_ctx* ctx = app->ctx;
  return !app->config.render_continuously && !ctx->redraw && ctx->frames_to_draw <= 0 &&
         app->frame_rendered;
}

void ReadRefresh(hob_app* app, double now) {
  if (app->refresh_rate > 0.0 && now - app->refresh_read_time <= kRefreshReread) return;
  int32_t hz = app->refresh ? app->refresh(app, app->refresh_user) : 0;
  app->refresh_rate = hob_pacing_accept_refresh(hz);
  app->refresh_read_time = now;
}

// The period to sleep to, or 0 when presenting itself paces (vsync). An OpenGL frame that was
// not swapped waited for no vsync: the clock paces the next.
double ChoosePeriod(hob_app* app) {
  double display = 1.0 / app->refresh_rate;
  if (app->config.no_vsync) return hob_pacing_fast_period(app->refresh_rate);
  if (!app->gl || app->gl_frame_skipped) return display;
  if (app->clock_pacing || app->vsync_suspended) return display;
  hob_pacing_count_present(app);
  return app->clock_pacing || app->vsync_suspended ? display : 0.0;
}

// Sleeps to the pace; a wait ended early by a wake-up or input first runs the work between
// frames, so what arrived is taken now and not in the next frame.
void ClockSleep(hob_app* app, double period) {
  double target = app->last_frame_start + period;
  double now = hob_app_now(app);
  while (target - now > kSleepSlack && app->running) {
    hob_app_wait(app, target - now);
    if (app->between_frames) app->between_frames(app->ctx, app->between_frames_user);
    now = hob_app_now(app);
  }
}

}  // namespace

double hob_app_now(hob_app* app) {
  auto since = app->clock->Steady().time_since_epoch();
  return std::chrono::duration<double>(since).count();
}

void hob_app_set_clock(hob_app* app, std::shared_ptr<vantel::Clock> clock) {
  if (clock) app->clock = std::move(clock);
}

void hob_app_set_waiter(hob_app* app, hob_wait_fn wait, void* user) {
  app->wait = wait;
  app->wait_user = user;
}

void hob_app_set_between_frames(hob_app* app, hob_app_frame_fn fn, void* user) {
  app->between_frames = fn;
  app->between_frames_user = user;
}

void hob_app_set_refresh_source(hob_app* app, hob_refresh_fn refresh, void* user) {
  app->refresh = refresh;
  app->refresh_user = user;
}

void hob_app_wait(hob_app* app, double seconds) {
  if (app->wait) app->wait(app, seconds, app->wait_user);
}

double hob_pacing_accept_refresh(int32_t hz) { return hz >= 24 && hz <= 1000 ? hz : 60.0; }

double hob_pacing_fast_period(double refresh_rate) {
  return refresh_rate < 120.0 ? 1.0 / 120.0 : 1.0 / refresh_rate;
}

// Two measurements of 20 presents in a row, each over 30 % faster than the display, mean the
// driver does not wait for vsync: pace by the clock from then on.
void hob_pacing_count_present(hob_app* app) {
  int32_t n = app->present_counter++;
  if (n == 0) app->measurement_start = app->last_render_time;
  if (n != kPresentsMeasured) return;
  double d = app->last_render_time - app->measurement_start;
  if (d > 0.0 && kPresentsMeasured / d > kFastFactor * app->refresh_rate) {
    if (++app->fast_strikes > 1) app->clock_pacing = 1;
  } else {
    app->fast_strikes = 0;
  }
  app->present_counter = 0;
}

uint8_t hob_app_frame(hob_app* app) {
  bool unsettled = false;
  if (app->frame_open) {
    unsettled = hob_app_render_settled(app);
    // Taken once: a driver that goes on after the run's end must not save another frame over it.
    if (app->screenshot_path && app->screenshot_status == HOB_SCREENSHOT_NONE &&
        ++app->screenshot_count >= app->screenshot_frames) {
      hob_app_take_screenshot(app);
      app->running = 0;
      return 0;
    }
  }
  if (!app->running) return 0;
  if (app->headless) {
    hob_app_begin_frame(app);
    return 1;
  }
  if (Idle(app)) {
    app->present_counter = 0;
    app->fast_strikes = 0;
    float delay = app->ctx->wakeup;
    hob_app_wait(app, delay >= 0.0f ? delay : -1.0);
  } else {
    // A frame left undrawn as stale is followed at once: nothing was shown to pace.
    double now = hob_app_now(app);
    ReadRefresh(app, now);
    double period = unsettled ? 0.0 : ChoosePeriod(app);
    if (period > 0.0) ClockSleep(app, period);
    hob_app_wait(app, 0.0);
  }
  if (!app->running) return 0;
  hob_app_begin_frame(app);
  return 1;
}

void hob_app_begin_frame(hob_app* app) {
  hob_ctx* ctx = app->ctx;
  float dpi = 1.0f, lw, lh;
  if (app->headless) {
    dpi = app->headless_scale > 0.0f ? app->headless_scale : 1.0f;
    lw = static_cast<float>(app->headless_w);
    lh = static_cast<float>(app->headless_h);
  } else {
    float s = hob_sdl_scale(app);
    dpi = s > 0.0f ? s : 1.0f;
    int32_t w = 0, h = 0;
    hob_sdl_client_size(app, &w, &h);
    lw = static_cast<float>(w) / dpi;
    lh = static_cast<float>(h) / dpi;
  }
  float z = ctx->zoom;
  float total = z > 0.0f ? dpi * z : dpi;
  float vw = z > 0.0f ? lw / z : lw, vh = z > 0.0f ? lh / z : lh;
  ctx->display_scale = dpi;
  ctx->logical_w = lw;
  ctx->logical_h = lh;
  if (vw != ctx->viewport_w || vh != ctx->viewport_h || total != ctx->total_scale) {
    if (ctx->frames_to_draw < 2) ctx->frames_to_draw = 2;
  }
  ctx->viewport_w = vw;
  ctx->viewport_h = vh;
  ctx->total_scale = total;
  float dt = 1.0f / 60.0f;
  if (!app->headless) {
    double now = hob_app_now(app);
    dt = static_cast<float>(now - app->last_frame_start);
    if (!(dt > 0.0f)) dt = 1.0f / 120.0f;
    app->frame_begin_time = now;
    app->last_frame_start = now;
  } else {
    app->frame_begin_time = 0.0;
  }
  hob_begin_frame(ctx, dt);
  app->frame_open = 1;
}

void hob_app_live_frame(hob_app* app) {
  if (!app->frame_callback || app->inside_live_frame) {
    if (!app->frame_open && app->ctx->draw_list.vertex_count > 0) hob_app_render(app);
    return;
  }
  app->inside_live_frame = 1;
  if (app->frame_open) {
    if (app->ctx->in_frame) hob_end_frame(app->ctx);
    app->frame_open = 0;
  }
  hob_app_begin_frame(app);
  app->frame_callback(app->ctx, app->frame_callback_user);
  hob_app_render(app);
  app->inside_live_frame = 0;
}
