// hob window host internals: the application record, the software and OpenGL back ends, the
// platform window, and the seams tests use (clock, waiter, refresh rate, GL function lookup).
//
// NO COMPATIBILITY PROMISE: code outside src/hob/host and its tests uses hob_app.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <memory>
#include <vector>

#include "base/clock.h"
#include "hob/core/hob.h"
#include "hob/host/hob_app.h"

struct hob_soft;
namespace vantel {
class WorkCrew;
}
struct hob_gl;
struct hob_sdl_window;

// Waits up to `seconds` (0: not at all, negative: without limit) for input or a wake-up, then
// pumps the window's events into the context.
typedef void (*hob_wait_fn)(hob_app* app, double seconds, void* user);
// The display's refresh rate in Hz as the platform reports it (0 when unknown).
typedef int32_t (*hob_refresh_fn)(hob_app* app, void* user);

struct hob_app {
  hob_ctx* ctx = nullptr;
  hob_app_config config{};
  char title[256] = {};
  char* app_id = nullptr;  // owned copy, null when none

  hob_gl* gl = nullptr;
  hob_soft* soft = nullptr;
  uint8_t* frame_buffer = nullptr;  // software, windowed: B, G, R, A
  int32_t frame_w = 0, frame_h = 0;
  uint8_t frame_buffer_failed = 0;  // not retried until the size changes
  uint8_t software_active = 0;

  uint8_t running = 0;
  uint8_t frame_open = 0;
  uint8_t frame_rendered = 0;
  uint8_t present_requested = 0;
  int32_t present_count = 0;     // frames presented on the window, for tests and diagnostics
  uint8_t gl_frame_skipped = 0;  // the last OpenGL frame drew what was on screen: not drawn
  uint8_t gl_keeps_frame = 0;    // software OpenGL: changed tiles copied from a kept back buffer
  int32_t gl_swapped_w = 0, gl_swapped_h = 0;  // the last frame swapped whole
  uint8_t gl_size_checked = 0;   // a frame was kept since: the back buffer has the swapped size
  int64_t frames_drawn = 0;      // frames a window drew (either renderer)
  int32_t unsettled_run = 0;     // frames in a row left undrawn as stale (hob_request_rebuild)
  int64_t unsettled_frames = 0;  // all frames left undrawn so, for tests and diagnostics

  double last_frame_start = 0;
  double last_render_time = 0;
  double refresh_rate = 0;
  double refresh_read_time = 0;
  double measurement_start = 0;
  int32_t present_counter = 0;
  int32_t fast_strikes = 0;
  uint8_t clock_pacing = 0;
  uint8_t vsync_suspended = 0;

  hob_app_frame_fn frame_callback = nullptr;
  void* frame_callback_user = nullptr;
  hob_app_frame_fn between_frames = nullptr;
  void* between_frames_user = nullptr;
  uint8_t inside_live_frame = 0;

  hob_sdl_window* window = nullptr;
  char* clipboard_text = nullptr;  // owned

  char* screenshot_path = nullptr;  // owned copy of HOB_SCREENSHOT, null when unset
  int32_t screenshot_frames = 0;
  int32_t screenshot_count = 0;
  int32_t screenshot_status = HOB_SCREENSHOT_NONE;

  hob_window_placement placement{};
  uint8_t has_placement = 0;
  uint8_t headless = 0;
  int32_t headless_w = 0, headless_h = 0;
  float headless_scale = 1.0f;
  uint8_t headless_paint = 0;  // a headless frame is painted into frame_buffer too

  double frame_begin_time = 0;
  double frame_interval_ms = 0, build_ms = 0, end_frame_ms = 0, draw_ms = 0;
  int32_t command_count = 0, vertex_count = 0, index_count = 0, node_count = 0;
  int32_t changed_w = 0, changed_h = 0;

  // Seams: the clock the loop reads, the wait it blocks in, the refresh rate it paces to.
  std::shared_ptr<vantel::Clock> clock;
  hob_wait_fn wait = nullptr;
  void* wait_user = nullptr;
  hob_refresh_fn refresh = nullptr;
  void* refresh_user = nullptr;
};

// Seconds on the application's clock.
double hob_app_now(hob_app* app);
// Replaces the clock, the waiter and the refresh source (tests). Null keeps the current one.
void hob_app_set_clock(hob_app* app, std::shared_ptr<vantel::Clock> clock);
void hob_app_set_waiter(hob_app* app, hob_wait_fn wait, void* user);
void hob_app_set_refresh_source(hob_app* app, hob_refresh_fn refresh, void* user);

// Pacing arithmetic of one busy turn.
double hob_pacing_accept_refresh(int32_t hz);        // 24..1000, else 60
double hob_pacing_fast_period(double refresh_rate);  // no vsync: 1/120 below 120 Hz
void hob_pacing_count_present(hob_app* app);         // the 20-present vsync check
void hob_app_wait(hob_app* app, double seconds);     // through the waiter

// Installing a back end's texture operations into the context, and removing them.
void hob_install_renderer(hob_ctx* ctx, const hob_texture_ops* ops);
void hob_uninstall_renderer(hob_ctx* ctx);

// The theme motion of a headless application is 0: every animation ends at once.
void hob_app_stop_motion(hob_app* app);

// Screenshot of the current frame to app->screenshot_path; prints "hob: saved <path>" or
// "hob: could not save <path>". 1 = saved.
uint8_t hob_app_take_screenshot(hob_app* app);
// The frame loop's draw of the open frame: like hob_app_render, except that a window leaves a
// frame undrawn when building it asked for a rebuild (its picture is stale), at most three in a
// row. 1 when the frame was left undrawn.
uint8_t hob_app_render_settled(hob_app* app);

//-----------------------------------------------------------------------------------------------
// Software back end
//-----------------------------------------------------------------------------------------------

#define HOB_SOFT_TILE 64
#define HOB_SOFT_DIRTY_MAX 32
#define HOB_SOFT_ORDER_BGRA 1  // windows
#define HOB_SOFT_ORDER_RGBA 0  // read-back

struct hob_soft_texture {
  int32_t w = 0, h = 0;
  uint32_t bpp = 0;  // 1 or 4
  uint8_t* pixels = nullptr;
  uint8_t live = 0;
};

struct hob_soft_dirty {
  uint64_t handle;
  int32_t x0, y0, x1, y1;
};

// Which 64 x 64 tiles of a frame differ from the last frame drawn (tile_damage.cpp): a hash per
// tile of the triangles that touch it, and the texture regions written since that frame.
struct hob_tile_damage {
  uint64_t* hashes = nullptr;
  uint64_t* prev_hashes = nullptr;
  uint8_t* forced = nullptr;  // tiles with a triangle that samples a written texture region
  int32_t tile_capacity = 0;
  hob_soft_dirty dirty[HOB_SOFT_DIRTY_MAX] = {};
  int32_t dirty_count = 0;
  uint8_t dirty_overflow = 0;  // more textures written than recorded: the frame is new
};

// A live texture's size in texels; false for a handle that names none.
typedef bool (*hob_texture_size_fn)(const void* user, uint64_t handle, float* w, float* h);
// A rectangle of changed tiles in pixels, [x0, x1) x [y0, y1), top-left origin.
typedef void (*hob_damage_rect_fn)(void* user, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

void hob_tile_damage_free(hob_tile_damage* d);
// Records that texture `handle` was written in [x0, x1) x [y0, y1).
void hob_tile_damage_mark(hob_tile_damage* d, uint64_t handle, int32_t x0, int32_t y0, int32_t x1,
                          int32_t y1);
// Hashes the tiles of a `w` x `h` frame of `dl`; false when there is no memory for them.
bool hob_tile_damage_hash(hob_tile_damage* d, const hob_draw_list* dl, int32_t w, int32_t h,
                          hob_texture_size_fn size, const void* user);
// Calls `rect` for each rectangle of tiles that differ from the last settled frame.
void hob_tile_damage_diff(const hob_tile_damage* d, int32_t w, int32_t h, hob_damage_rect_fn rect,
                          void* user);
// Ends a drawn frame: its hashes become the last frame's and the texture writes are consumed
// (also after a failed hash, which left no hashes).
void hob_tile_damage_settle(hob_tile_damage* d);

struct hob_soft {
  hob_soft_texture* textures = nullptr;
  int32_t texture_count = 0, texture_capacity = 0;
  int32_t workers = 1;  // 1..8
  uint8_t tiles_enabled = 1;
  const void* prev_buffer = nullptr;
  int32_t prev_w = 0, prev_h = 0, prev_stride = 0;
  int32_t prev_complete = 0;
  hob_tile_damage tiles;
  int32_t changed[4] = {0, 0, 0, 0};  // min x, min y, max x, max y
  int32_t bands_last = 0;             // bands used by the last render call (tests)
  int32_t rects_last = 0;             // rectangles redrawn by the last tile pass (tests)
  uint8_t fail_threads = 0;           // test seam: band threads cannot be started
  vantel::WorkCrew* crew = nullptr;   // the band threads, kept across renders
};

// Creates or re-arms the application's software state and installs its texture operations.
void hob_soft_create(hob_app* app);
hob_soft* hob_soft_new(void);  // a state of its own (tests, benchmarks)
void hob_soft_free(hob_soft* soft);
hob_texture_ops hob_soft_texture_ops(hob_soft* soft);
uint64_t hob_soft_texture_create(void* soft, int32_t w, int32_t h, int32_t format,
                                 const void* pixels);
void hob_soft_texture_update(void* soft, uint64_t handle, int32_t x, int32_t y, int32_t w,
                             int32_t h, const void* pixels, int32_t stride);
void hob_soft_texture_free(void* soft, uint64_t handle);
void hob_soft_mark_dirty(hob_soft* soft, uint64_t handle, int32_t x0, int32_t y0, int32_t x1,
                         int32_t y1);
// Clears [x0, x1) x [y0, y1) to the clear colour and rasterises the whole list into it.
void hob_soft_render(hob_soft* soft, const hob_draw_list* dl, uint8_t* pixels, int32_t w, int32_t h,
                     int32_t stride, int32_t order, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The windowed frame: hashes tiles, redraws what changed into the W x H B, G, R, A buffer.
void hob_soft_tile_pass(hob_soft* soft, const hob_draw_list* dl, uint8_t* pixels, int32_t w,
                        int32_t h);
float hob_soft_erf_factor(float x);  // 0.5 x (1 - erf(x)) from the table (fills it when empty)
float hob_bayer_threshold(float u, float v);
float hob_erf_as(float x);  // Abramowitz and Stegun 7.1.26

//-----------------------------------------------------------------------------------------------
// OpenGL back end
//-----------------------------------------------------------------------------------------------

// A copy of the draw list a back end last drew (drawn_list.cpp).
struct hob_drawn_list {
  bool valid = false;
  int32_t width = 0, height = 0;
  uint8_t clear_color[4] = {};
  uint64_t default_texture = 0;
  std::vector<hob_draw_cmd> commands;
  std::vector<uint32_t> indices;
  std::vector<hob_vertex> vertices;
};
bool hob_drawn_list_same(const hob_drawn_list& kept, const hob_draw_list* dl);
void hob_drawn_list_keep(hob_drawn_list& kept, const hob_draw_list* dl);

// Function lookup by name (SDL_GL_GetProcAddress by default; tests replace it).
typedef void* (*hob_gl_lookup_fn)(const char* name);
void hob_gl_set_lookup(hob_gl_lookup_fn fn);  // null restores the default
void* hob_gl_get_proc(const char* name);

// Creates the back end on the current GL context; null on failure (messages printed).
hob_gl* hob_gl_create(void);
void hob_gl_destroy(hob_gl* gl);
uint8_t hob_gl_is_software(const hob_gl* gl);
// False when no GPU could draw an OpenGL context (Mesa told to use its software path, or no GPU
// device this process can open), decided without creating one; true means "maybe": the
// context's own renderer then tells.
uint8_t hob_gl_may_be_hardware(void);
const char* hob_gl_renderer_text(const hob_gl* gl);
// Writes "hob: " + line to stderr when HOB_DEBUG is set: a trace for whoever debugs the host.
void hob_debug_line(const char* line);
// Headless only: each frame is also painted into memory by the software raster, as a window's
// would be (off by default: a headless frame is only built). For benchmarks of painted frames.
void hob_app_set_headless_paint(hob_app* app, uint8_t on);
// With HOB_DEBUG=frames, one line for each frame a window draws: "hob: frame N drawn".
void hob_debug_frame(int64_t drawn);
hob_texture_ops hob_gl_texture_ops(hob_gl* gl);
void hob_gl_draw(hob_gl* gl, const hob_draw_list* dl);
// True when `dl` would draw exactly what the last hob_gl_draw drew: the same list over textures
// that have not changed since.
uint8_t hob_gl_draws_same(const hob_gl* gl, const hob_draw_list* dl);
uint8_t hob_gl_read_pixels(hob_gl* gl, uint8_t* pixels, int32_t w, int32_t h);
// A frame into a back buffer kept from the last one: only the tiles that changed are drawn, and
// their rectangles (x0, y0, x1, y1 in window pixels, top-left origin) returned; the whole frame
// when `fresh`, when the size changed or when the buffer holds no frame (after hob_gl_draw,
// which is swapped).
std::vector<std::array<int32_t, 4>> hob_gl_draw_changed(hob_gl* gl, const hob_draw_list* dl,
                                                        uint8_t fresh);
int32_t hob_gl_rects_last(const hob_gl* gl);  // rectangles the last hob_gl_draw_changed drew

//-----------------------------------------------------------------------------------------------
// SDL window
//-----------------------------------------------------------------------------------------------

// Opens the window (and a GL context when `want_gl`); 0 on failure with SDL's message printed.
uint8_t hob_sdl_create_window(hob_app* app, uint8_t want_gl);
void hob_sdl_destroy_window(hob_app* app);
uint8_t hob_sdl_has_gl(hob_app* app);
// Deletes the GL context and reopens the window without OpenGL (the software renderer presents
// through a plain window surface).
void hob_sdl_delete_gl(hob_app* app);
void hob_sdl_show(hob_app* app);
void hob_sdl_client_size(hob_app* app, int32_t* w, int32_t* h);  // physical pixels
float hob_sdl_scale(hob_app* app);
void hob_sdl_set_size(hob_app* app, int32_t w, int32_t h);  // logical pixels
void hob_sdl_wait(hob_app* app, double seconds, void* user);
int32_t hob_sdl_refresh(hob_app* app, void* user);
void hob_sdl_wake(hob_app* app);
void hob_sdl_swap(hob_app* app);
void hob_sdl_set_swap_interval(hob_app* app, int32_t interval);
// Swap interval 0 for 0.32 s from now around a minimise, maximise or restore; the frame loop
// paces by the clock meanwhile. hob_sdl_resume_vsync restores it once the time has passed.
void hob_gl_suspend_vsync(hob_app* app);
void hob_sdl_resume_vsync(hob_app* app);
uint8_t hob_sdl_present_software(hob_app* app, const uint8_t* bgra, int32_t w, int32_t h);
// 1 when the window's OpenGL context can show part of its back buffer without a swap (GLX with
// GLX_MESA_copy_sub_buffer); hob_sdl_copy_gl_rect then copies x, y, w, h (bottom-left origin).
uint8_t hob_sdl_probe_gl_copy(hob_app* app);
void hob_sdl_copy_gl_rect(hob_app* app, int32_t x, int32_t y, int32_t w, int32_t h);
// 1 when the window is `w` x `h` pixels on the X server now.
uint8_t hob_sdl_gl_window_is(hob_app* app, int32_t w, int32_t h);
// Scale from HOB_SCALE (above 0.25, below 8), else the display's DPI / 96.
float hob_sdl_scale_from_env(float dpi_scale);
