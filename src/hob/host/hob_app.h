// hob window host: the one application object of a process, its frame loop, window and renderer.
//
// Flat C-style API over plain structs. A headless application has no window: it draws with the
// software renderer into memory only when its pixels are read back, steps time by 1/60 s and
// exists for screenshots and automated runs. A windowed one opens one SDL2 window (X11 or
// Wayland) and draws with OpenGL 3.3 or the software renderer.
//
// Every function except hob_app_create, hob_app_destroy and the frame functions accepts a null
// application and then acts on the current one (the last created and not yet destroyed); with
// none it does nothing and returns 0, null or zeros. Everything runs on the thread that created
// the application, except hob_app_wake, which any thread may call while the application lives.
#pragma once

#include <stdint.h>

#include "hob/core/hob.h"

typedef struct hob_app hob_app;

// Renderer kinds of hob_app_config.renderer.
enum {
  HOB_RENDERER_AUTO = 0,      // OpenGL unless its driver is a software rasteriser, else software
  HOB_RENDERER_OPENGL = 1,    // OpenGL 3.3, else software with a message
  HOB_RENDERER_SOFTWARE = 2,  // the toolkit's own rasteriser
  HOB_RENDERER_D3D12 = 3      // not available on this platform: reported, then OpenGL, software
};

// A saved window position, copied (then adjusted) at creation.
typedef struct hob_window_placement {
  int32_t x, y;           // client area's top-left corner on the screen, physical pixels
  int32_t width, height;  // client size, logical pixels; positive replaces the configured size
  int32_t state;          // 1 = maximised
  uint8_t valid;          // only a valid placement positions the window
} hob_window_placement;

// Creation parameters; zero fields mean their defaults. Copied whole at creation.
typedef struct hob_app_config {
  const char* title;                      // UTF-8; null gives "HOB"; at most 255 bytes are kept
  int32_t width, height;                  // logical pixels; below 1 gives 1080 x 720
  int32_t min_width, min_height;          // below 1 gives 360 x 280
  uint8_t fixed_size;                     // no resizing, no maximising
  uint8_t render_continuously;            // never idle (set by creation when a screenshot is due)
  uint8_t no_vsync;                       // pace by the clock instead of the display
  uint8_t start_hidden;                   // created but not shown
  int32_t renderer;                       // HOB_RENDERER_*
  int32_t dark;                           // 1 = dark theme; after creation the mode chosen
  int32_t accent;                         // HOB_ACCENT_*
  uint8_t follow_system_theme;            // accepted; this platform has no system theme to follow
  const char* app_id;                     // kept; empty becomes null
  const hob_window_placement* placement;  // may be null
  uint8_t custom_title_bar;               // accepted; the system draws the title bar here
  uint8_t headless;                       // no window; software rendering into memory
} hob_app_config;

// Diagnostics (hob_app_info). Texts are static or owned by the application.
typedef struct hob_app_diag {
  const char* backend;      // "headless" or "sdl"
  const char* renderer;     // "opengl" or "software"
  const char* gl_renderer;  // the OpenGL driver's renderer string, else ""
  const char* pacing;       // "headless", "no-vsync", "clock" or "vsync"
  double refresh_rate;      // Hz
  double frame_interval_ms, build_ms, end_frame_ms, draw_ms;
  float ui_width, ui_height;  // viewport, UI units
  float pixels_per_unit;      // display scale x zoom
  float zoom;
  int32_t frame_width, frame_height;  // draw list, device pixels
  int32_t command_count, vertex_count, index_count, node_count;
  int32_t changed_width, changed_height;  // area the software renderer redrew last frame
  int32_t event_count, queue_count;       // always 0
  uint64_t frame_index;
  uint8_t software_active;
} hob_app_diag;

// Screenshot outcome (hob_app_screenshot_status).
enum { HOB_SCREENSHOT_NONE = 0, HOB_SCREENSHOT_SAVED = 1, HOB_SCREENSHOT_FAILED = -1 };

typedef void (*hob_app_frame_fn)(hob_ctx* ctx, void* user);

// Settles what the window's drivers read from the process environment. Call it first in main,
// before any thread starts (setting the environment is not safe beside another thread reading
// it); without the call everything works with the drivers' own defaults.
void hob_app_prepare_process(void);

// Null on failure: out of memory, or no window ("hob: could not create a window (sdl backend)"
// on stderr after SDL's own message). config may be null (all defaults); it is copied.
HOB_NODISCARD hob_app* hob_app_create(const hob_app_config* config);
void hob_app_destroy(hob_app* app);  // null does nothing; an open frame is discarded

// One turn of the loop: draws the frame built since the last call, takes a due screenshot, paces
// or sleeps until input or a requested wake-up, pumps window events, begins the next frame.
// Returns 0 once the application stops running (quit, close request, end of a screenshot run).
uint8_t hob_app_frame(hob_app* app);  // app must not be null
void hob_app_begin_frame(hob_app* app);
void hob_app_live_frame(hob_app* app);  // one whole frame through the frame callback
// Ends the open UI frame and draws and presents it. Returns 0 (callers ignore it).
int32_t hob_app_render(hob_app* app);
// The current frame as RGBA bytes, top row first, alpha 255; w and h are the buffer's size and
// must be at least the draw list's. 1 = written.
uint8_t hob_app_read_pixels(hob_app* app, uint8_t* pixels, int32_t w, int32_t h);

hob_ctx* hob_app_ui(hob_app* app);
void hob_app_quit(hob_app* app);
void hob_app_cancel_quit(hob_app* app);
void hob_app_wake(hob_app* app);  // any thread; ends an idle wait
void hob_app_set_size(hob_app* app, int32_t width, int32_t height);  // logical pixels
void hob_app_set_scale(hob_app* app, float scale);  // headless only, 0.5..4 inclusive
hob_vec2 hob_app_size(hob_app* app);                // logical pixels
void hob_app_set_frame_callback(hob_app* app, hob_app_frame_fn fn, void* user);
// Work that answers others and needs no frame: while hob_app_frame waits for the display's pace
// before the next frame, each wake-up or input that ends the wait early runs `fn` on this
// thread, then the wait goes on to the pace. Drawing keeps the display's pace; what others wait
// for is taken as it arrives. Null removes it.
void hob_app_set_between_frames(hob_app* app, hob_app_frame_fn fn, void* user);
// Opens an http or https address (at most 16,384 bytes) in the desktop's browser through
// xdg-open, without waiting for it. 1 = started; 0 = refused or not started.
uint8_t hob_app_open_url(const char* url);
// The same, watched: a ticket for hob_app_open_url_outcome, 0 = refused or not started.
uint32_t hob_app_open_url_watched(const char* url);
// Outcomes of a watched opener. A failure is one reported within 2 s of the start (xdg-open
// exited non-zero); one still running then has handed the address on and counts as opened.
enum {
  HOB_OPEN_UNKNOWN = 0,  // no such ticket, or its outcome was already read
  HOB_OPEN_PENDING = 1,  // running and within its failure window: ask again on a later frame
  HOB_OPEN_OPENED = 2,
  HOB_OPEN_FAILED = 3
};
// Any thread; once an outcome other than pending is read, the ticket is forgotten.
int32_t hob_app_open_url_outcome(uint32_t ticket);
uint8_t hob_app_info(hob_app* app, hob_app_diag* out);  // 1 = filled
int32_t hob_app_screenshot_status(hob_app* app);        // HOB_SCREENSHOT_*

// Theme at application level: the mode switch rebuilds the theme (and runs the callback) only
// when it changes; the callback runs after every theme build; refresh rebuilds in any case.
void hob_set_dark_mode(hob_app* app, uint8_t dark);
void hob_set_theme_callback(hob_app* app, hob_theme_callback cb, void* user);
void hob_theme_refresh(hob_app* app);
