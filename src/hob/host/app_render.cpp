// Frame drawing with the installed back end, and the read-back that screenshots use.
#include <cstdlib>
#include <cstring>

#include "hob/core/hob_internal.h"
#include "hob/host/host_internal.h"

namespace {

// The software frame buffer follows the draw list's size; a failed allocation is not retried
// until the size changes.
bool EnsureFrameBuffer(hob_app* app, int32_t w, int32_t h) {
  if (app->frame_w != w || app->frame_h != h) {
    std::free(app->frame_buffer);
    app->frame_buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h * 4));
    app->frame_w = w;
    app->frame_h = h;
  }
  return app->frame_buffer != nullptr;
}

// The software raster pass into the frame buffer; false when there is no buffer.
bool PaintSoftware(hob_app* app, const hob_draw_list* dl) {
  if (!EnsureFrameBuffer(app, dl->width, dl->height)) return false;
  hob_soft* soft = app->soft;
  hob_soft_tile_pass(soft, dl, app->frame_buffer, dl->width, dl->height);
  app->changed_w = soft->changed[2] > soft->changed[0] ? soft->changed[2] - soft->changed[0] : 0;
  app->changed_h = soft->changed[3] > soft->changed[1] ? soft->changed[3] - soft->changed[1] : 0;
  return true;
}

void DrawSoftware(hob_app* app, const hob_draw_list* dl) {
  if (!PaintSoftware(app, dl)) return;
  const int32_t cw = app->changed_w, ch = app->changed_h;
  bool present = (cw > 0 && ch > 0) || app->present_requested || !app->frame_rendered;
  app->present_requested = 0;
  if (present && hob_sdl_present_software(app, app->frame_buffer, dl->width, dl->height)) {
    app->present_count++;
  }
}

// A software driver sizes its back buffer from the window's size on the server when it draws
// after a swap, and only then: a frame of another size than the last swapped one is swapped
// (the driver sizes the buffer again), and the first frame kept after a swap checks that the
// window still has that size on the server before and after it is drawn. A copy of rows the
// buffer does not have would be refused by the server.
bool MayKeep(hob_app* app, const hob_draw_list* dl) {
  return app->gl_keeps_frame && dl->width == app->gl_swapped_w && dl->height == app->gl_swapped_h &&
         (app->gl_size_checked || hob_sdl_gl_window_is(app, dl->width, dl->height));
}

// The changed tiles of the frame drawn into the kept back buffer and copied to the window; false
// when the window's size changed under the first such frame (the caller swaps it instead).
bool DrawKept(hob_app* app, const hob_draw_list* dl, bool fresh) {
  const std::vector<std::array<int32_t, 4>> rects = hob_gl_draw_changed(app->gl, dl, fresh ? 1 : 0);
  if (!app->gl_size_checked && !hob_sdl_gl_window_is(app, dl->width, dl->height)) return false;
  app->gl_size_checked = 1;
  for (const auto& r : rects)
    hob_sdl_copy_gl_rect(app, r[0], dl->height - r[3], r[2] - r[0], r[3] - r[1]);
  if (!rects.empty()) app->present_count++;
  return true;
}

// A frame that would draw what the window shows is neither drawn nor swapped: on a software
// rasteriser each drawn frame costs a whole window's pixels. An expose or a resize draws anyway.
// There, a kept back buffer also limits a changed frame to the tiles that changed.
void DrawOpenGl(hob_app* app, const hob_draw_list* dl) {
  const bool fresh = app->present_requested || !app->frame_rendered;
  const bool draw = fresh || !hob_gl_draws_same(app->gl, dl);
  app->present_requested = 0;
  app->gl_frame_skipped = draw ? 0 : 1;
  if (!draw) return;
  if (MayKeep(app, dl) && DrawKept(app, dl, fresh)) return;
  const bool resized =
      app->gl_swapped_w > 0 && (dl->width != app->gl_swapped_w || dl->height != app->gl_swapped_h);
  hob_gl_draw(app->gl, dl);
  hob_sdl_resume_vsync(app);
  hob_sdl_swap(app);
  app->present_count++;
  app->gl_swapped_w = dl->width;
  app->gl_swapped_h = dl->height;
  app->gl_size_checked = 0;
  // A software driver drew this frame into a buffer of the old size (it takes the window's new
  // size only after a swap): the next frame draws it again, whole.
  if (resized && hob_gl_is_software(app->gl)) {
    app->present_requested = 1;
    hob_request_redraw(app->ctx);
  }
}

void CloseFrame(hob_app* app) {
  if (!app->frame_open) return;
  if (app->ctx->in_frame) hob_end_frame(app->ctx);
  app->frame_open = 0;
}

}  // namespace

int32_t hob_app_render(hob_app* app) {
  hob_ctx* ctx = app->ctx;
  double t0 = hob_app_now(app);
  CloseFrame(app);
  double t1 = hob_app_now(app);
  const hob_draw_list* dl = &ctx->draw_list;
  app->command_count = dl->command_count;
  app->vertex_count = dl->vertex_count;
  app->index_count = dl->index_count;
  app->node_count = ctx->node_count_frame;
  app->changed_w = app->changed_h = 0;
  if (app->headless) {
    if (app->headless_paint && dl->width > 0 && dl->height > 0) (void)PaintSoftware(app, dl);
    app->frame_rendered = 1;
    return 0;
  }
  if (dl->width < 1 || dl->height < 1) return 0;
  if (app->gl) {
    DrawOpenGl(app, dl);
  } else {
    DrawSoftware(app, dl);
  }
  double now = hob_app_now(app);
  hob_debug_frame(++app->frames_drawn);
  if (!app->frame_rendered) hob_debug_line("first frame presented");
  app->frame_rendered = 1;
  if (app->frame_begin_time > 0.0) {
    app->build_ms = (t0 - app->frame_begin_time) * 1000.0;
    app->end_frame_ms = (t1 - t0) * 1000.0;
    app->draw_ms = (now - t1) * 1000.0;
  }
  if (app->last_render_time > 0.0) app->frame_interval_ms = (now - app->last_render_time) * 1000.0;
  app->last_render_time = now;
  return 0;
}

// Frames in a row a window leaves undrawn as stale: a layout that keeps asking still shows.
constexpr int32_t kUnsettledRun = 3;

uint8_t hob_app_render_settled(hob_app* app) {
  if (!app->headless && app->frame_open) {
    CloseFrame(app);
    const bool stale = hob_wants_rebuild(app->ctx) && app->unsettled_run < kUnsettledRun;
    if (stale) {
      app->unsettled_run++;
      app->unsettled_frames++;
      return 1;
    }
  }
  app->unsettled_run = 0;
  hob_app_render(app);
  return 0;
}

uint8_t hob_app_read_pixels(hob_app* app, uint8_t* pixels, int32_t w, int32_t h) {
  const hob_draw_list* dl = &app->ctx->draw_list;
  if (!pixels || w < dl->width || h < dl->height) return 0;
  if (app->frame_open) hob_app_render(app);
  if (dl->width < 1 || dl->height < 1) return 1;  // an empty frame: nothing to write
  if (app->gl) {
    hob_gl_draw(app->gl, dl);
    return hob_gl_read_pixels(app->gl, pixels, dl->width, dl->height) ? 1 : 0;
  }
  hob_soft_render(app->soft, dl, pixels, dl->width, dl->height, w * 4, HOB_SOFT_ORDER_RGBA, 0, 0,
                  dl->width, dl->height);
  return 1;
}
