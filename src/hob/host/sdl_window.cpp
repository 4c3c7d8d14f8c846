// The SDL window: creation at the display's scale and a saved position, an optional OpenGL 3.3
// core context, sizing, presenting software frames, swap interval and waking.
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hob/core/hob_internal.h"
#include "hob/host/sdl_internal.h"

namespace {

// Owns the window record from hob_sdl_create_window, which hangs it on app->window, to
// hob_sdl_destroy_window, which frees it. Creation runs through InitVideo, OpenWindow, the GL
// context, the cursors and the hooks, and the use InitVideo counts is given back by QuitVideo. A
// frame reaches the screen by hob_sdl_swap when there is a GL context, else by
// hob_sdl_present_software; hob_sdl_delete_gl moves a window from the first way to the second.
// Sizes come in logical pixels, SDL window coordinates or drawable pixels, and hob_sdl_measure
// keeps the ratio that converts between them.
uint32_t g_wake_event = 0;
// Successful InitVideo calls not yet matched by QuitVideo. It has no lock, so windows must be
// created and destroyed on one thread.
int32_t g_sdl_users = 0;

// X input methods hand out text in the locale's encoding: without a UTF-8 character type, typed
// characters outside ASCII would be lost.
void UseUtf8CharacterType() {
  // A null locale only asks for the current setting, so a character type the program already chose
  // is left alone.
  const char* ctype = std::setlocale(LC_CTYPE, nullptr);
  if (ctype && (std::strcmp(ctype, "C") == 0 || std::strcmp(ctype, "POSIX") == 0)) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
  }
}

// Each success takes one use that QuitVideo must return; a failure takes none. Only the first user
// sets the hints, because SDL reads them while video starts.
bool InitVideo() {
  if (g_sdl_users > 0) {
    ++g_sdl_users;
    return true;
  }
  UseUtf8CharacterType();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");  // SIGINT and SIGTERM become SDL_QUIT
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // The software renderer's frames go to the window's own (shared-memory) image. Left to itself,
  // SDL decides how to show a window surface by creating a trial OpenGL context, which loads an
  // OpenGL driver (on a machine without a GPU, a software rasteriser: tens of MiB and a good part
  // of the start's CPU time) that the software renderer then never uses.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A desktop session only (X11, else Wayland when one is named): without one, SDL's own error
  // says why.
  bool ok;
  if (std::getenv("SDL_VIDEODRIVER")) {
    ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  } else {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!ok && std::getenv("WAYLAND_DISPLAY")) {
      // Copied before the second attempt, which overwrites SDL's error text; if both drivers fail,
      // the X11 message is the one reported.
      std::string x11_error = SDL_GetError();
      SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
      ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
      if (!ok) SDL_SetError("%s", x11_error.c_str());
    }
  }
  if (!ok) {
    std::fprintf(stderr, "hob: %s\n", SDL_GetError());
    // SDL as a whole is shut down only when no other subsystem, such as audio started elsewhere,
    // is running.
    if (!SDL_WasInit(SDL_INIT_EVERYTHING)) SDL_Quit();
    return false;
  }
  // Zero means not registered yet: SDL's user events start at SDL_USEREVENT, so a real type is
  // nonzero.
  if (!g_wake_event) g_wake_event = SDL_RegisterEvents(1);
  ++g_sdl_users;
  return true;
}

void QuitVideo() {
  if (g_sdl_users > 0 && --g_sdl_users == 0) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (!SDL_WasInit(SDL_INIT_EVERYTHING)) SDL_Quit();
  }
}

// A saved position counts only when its title band lies on a display.
bool OnSomeDisplay(int32_t x, int32_t y, int32_t w) {
  int32_t n = SDL_GetNumVideoDisplays();
  for (int32_t i = 0; i < n; ++i) {
    SDL_Rect b;
    if (SDL_GetDisplayBounds(i, &b) != 0) continue;
    // Any sideways overlap is enough, but the top edge itself must be on the display. On a 1920 x
    // 1080 display at the origin, a window 800 wide at x = -700 passes, while x = -800 or y = -1
    // fails.
    if (x + w > b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) return true;
  }
  return false;
}

// Must run before OpenWindow, since SDL picks the window's pixel format from these attributes when
// it creates the window.
void SetGlAttributes() {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

// Tries w->flags as given, then without OpenGL. The flag that remains tells CreateGlContext and
// hob_sdl_delete_gl which kind of window was opened; on failure w->window is null.
bool OpenWindow(hob_app* app, hob_sdl_window* w, int32_t x, int32_t y, int32_t pw, int32_t ph) {
  w->window = SDL_CreateWindow(app->title, x, y, pw, ph, w->flags);
  if (!w->window && (w->flags & SDL_WINDOW_OPENGL)) {
    w->flags &= ~static_cast<uint32_t>(SDL_WINDOW_OPENGL);  // no GL visual: a plain window
    w->window = SDL_CreateWindow(app->title, x, y, pw, ph, w->flags);
  }
  if (!w->window) {
    std::fprintf(stderr, "hob: %s\n", SDL_GetError());
    return false;
  }
  // Measured first because hob_sdl_to_window needs pixels_per_point. At scale 2 with a ratio of 1,
  // a minimum width of 400 becomes 800.
  hob_sdl_measure(w);
  SDL_SetWindowMinimumSize(
      w->window,
      static_cast<int32_t>(hob_sdl_to_window(w, static_cast<float>(app->config.min_width))),
      static_cast<int32_t>(hob_sdl_to_window(w, static_cast<float>(app->config.min_height))));
  return true;
}

// A failure leaves w->gl null but keeps the OpenGL flag, from which hob_sdl_delete_gl knows that
// the window must be replaced.
void CreateGlContext(hob_sdl_window* w) {
  if (!(w->flags & SDL_WINDOW_OPENGL)) return;
  w->gl = SDL_GL_CreateContext(w->window);
  if (w->gl && SDL_GL_MakeCurrent(w->window, w->gl) != 0) {
    SDL_GL_DeleteContext(w->gl);
    w->gl = nullptr;
  }
}

// The order is the shape number the cursor hook receives, 0 to 6. An entry may be null when the
// system lacks that cursor, so users test it.
void LoadCursors(hob_sdl_window* w) {
  const SDL_SystemCursor ids[7] = {SDL_SYSTEM_CURSOR_ARROW,  SDL_SYSTEM_CURSOR_HAND,
                                   SDL_SYSTEM_CURSOR_IBEAM,  SDL_SYSTEM_CURSOR_SIZEWE,
                                   SDL_SYSTEM_CURSOR_SIZENS, SDL_SYSTEM_CURSOR_SIZEALL,
                                   SDL_SYSTEM_CURSOR_NO};
  for (int32_t i = 0; i < 7; ++i) w->cursors[i] = SDL_CreateSystemCursor(ids[i]);
}

}  // namespace

uint32_t hob_sdl_wake_event(void) { return g_wake_event; }

// HOB_SCALE wins when it starts with a number strictly between 0.25 and 8: "1.5" gives 1.5, while
// "8" or "abc" leaves the display's scale.
float hob_sdl_scale_from_env(float dpi_scale) {
  if (const char* s = std::getenv("HOB_SCALE")) {
    char* end = nullptr;
    double v = std::strtod(s, &end);
    if (end != s && v > 0.25 && v < 8.0) return static_cast<float>(v);
  }
  return dpi_scale;
}

float hob_sdl_display_scale(SDL_Window* window) {
  int32_t display = window ? SDL_GetWindowDisplayIndex(window) : 0;
  float ddpi = 0.0f;
  if (display < 0 || SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0) return 1.0f;
  // Rounding first makes a reported 96.2 DPI exactly scale 1 instead of slightly more.
  float dpi = std::round(ddpi);
  return dpi > 0.0f ? dpi / 96.0f : 1.0f;
}

// Returns 1 with the window still hidden, or 0 with nothing kept. OpenGL is only a wish: success
// may come without a context, which hob_sdl_has_gl tells.
uint8_t hob_sdl_create_window(hob_app* app, uint8_t want_gl) {
  if (!InitVideo()) return 0;
  auto* w = new hob_sdl_window();
  // No window exists yet, so the null argument asks for the scale of display 0.
  w->scale = hob_sdl_scale_from_env(hob_sdl_display_scale(nullptr));
  w->flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI |
             (app->config.fixed_size ? 0u : static_cast<uint32_t>(SDL_WINDOW_RESIZABLE));
  if (want_gl) {
    w->flags |= SDL_WINDOW_OPENGL;
    SetGlAttributes();
  }
  int32_t pw = static_cast<int32_t>(app->config.width * w->scale);
  int32_t ph = static_cast<int32_t>(app->config.height * w->scale);
  int32_t x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
  if (app->has_placement && app->placement.valid &&
      OnSomeDisplay(app->placement.x, app->placement.y, pw)) {
    x = app->placement.x;
    y = app->placement.y;
  }
  if (!OpenWindow(app, w, x, y, pw, ph)) {
    delete w;
    QuitVideo();
    return 0;
  }
  app->window = w;
  CreateGlContext(w);
  LoadCursors(w);
  SDL_StartTextInput();
  hob_sdl_install_hooks(app);
  return 1;
}

// Also serves a window whose context was never made. The replacement is created hidden, as the
// creation flags say, so it needs hob_sdl_show. If it cannot open, the record stays with a null
// window.
void hob_sdl_delete_gl(hob_app* app) {
  hob_sdl_window* w = app->window;
  if (!w) return;
  if (w->gl) {
    SDL_GL_MakeCurrent(w->window, nullptr);
    SDL_GL_DeleteContext(w->gl);
    w->gl = nullptr;
  }
  if (!(w->flags & SDL_WINDOW_OPENGL)) return;
  // A window made for OpenGL may refuse a framebuffer surface: open a plain one in its place.
  int32_t x, y;
  SDL_GetWindowPosition(w->window, &x, &y);
  int32_t pw = 0, ph = 0;
  SDL_GetWindowSize(w->window, &pw, &ph);
  SDL_DestroyWindow(w->window);
  w->flags &= ~static_cast<uint32_t>(SDL_WINDOW_OPENGL);
  if (!OpenWindow(app, w, x, y, pw, ph)) w->window = nullptr;
}

uint8_t hob_sdl_has_gl(hob_app* app) { return app->window && app->window->gl ? 1 : 0; }

// The order matters: context, cursors and window go while video is still up, and QuitVideo, which
// may shut SDL down, comes last.
void hob_sdl_destroy_window(hob_app* app) {
  hob_sdl_window* w = app->window;
  if (!w) return;
  if (w->gl) {
    SDL_GL_MakeCurrent(w->window, nullptr);
    SDL_GL_DeleteContext(w->gl);
  }
  for (SDL_Cursor* c : w->cursors) {
    if (c) SDL_FreeCursor(c);
  }
  if (w->window) SDL_DestroyWindow(w->window);
  delete w;
  app->window = nullptr;
  QuitVideo();
}

void hob_sdl_show(hob_app* app) {
  hob_sdl_window* w = app->window;
  if (!w || !w->window) return;
  SDL_ShowWindow(w->window);
  if (app->has_placement && app->placement.state == 1) SDL_MaximizeWindow(w->window);
}

void hob_sdl_client_size(hob_app* app, int32_t* cw, int32_t* ch) {
  hob_sdl_window* w = app->window;
  *cw = w ? w->client_w : 0;
  *ch = w ? w->client_h : 0;
}

void hob_sdl_measure(hob_sdl_window* w) {
  int32_t points_w = 0, points_h = 0;
  SDL_GetWindowSize(w->window, &points_w, &points_h);
  SDL_GetWindowSizeInPixels(w->window, &w->client_w, &w->client_h);
  // Without a usable pixel size the window's own size stands in, making the ratio 1. Otherwise
  // 1600 pixels over 800 coordinates gives 2.
  if (w->client_w <= 0 || w->client_h <= 0) {
    w->client_w = points_w;
    w->client_h = points_h;
  }
  w->pixels_per_point =
      points_w > 0 ? static_cast<float>(w->client_w) / static_cast<float>(points_w) : 1.0f;
  if (!(w->pixels_per_point > 0.0f)) w->pixels_per_point = 1.0f;
}

float hob_sdl_scale(hob_app* app) { return app->window ? app->window->scale : 1.0f; }

void hob_sdl_set_size(hob_app* app, int32_t lw, int32_t lh) {
  hob_sdl_window* w = app->window;
  if (!w || !w->window || lw < 1 || lh < 1) return;
  SDL_SetWindowSize(w->window, static_cast<int32_t>(hob_sdl_to_window(w, static_cast<float>(lw))),
                    static_cast<int32_t>(hob_sdl_to_window(w, static_cast<float>(lh))));
  hob_sdl_measure(w);
}

// Does not touch the application, so it needs no window.
void hob_sdl_wake(hob_app* app) {
  (void)app;
  SDL_Event ev;
  std::memset(&ev, 0, sizeof(ev));
  ev.type = g_wake_event;
  SDL_PushEvent(&ev);  // thread-safe; ends SDL_WaitEventTimeout
}

void hob_sdl_swap(hob_app* app) {
  if (app->window && app->window->gl) SDL_GL_SwapWindow(app->window->window);
}

void hob_sdl_set_swap_interval(hob_app* app, int32_t interval) {
  if (!app->window || !app->window->gl) return;
  // Set only when SDL accepted a positive interval; with vsync off, hob_gl_suspend_vsync then has
  // nothing to suspend.
  app->window->swap_control = SDL_GL_SetSwapInterval(interval) == 0 && interval > 0;
}

// Returns 0 when the rate is unknown.
int32_t hob_sdl_refresh(hob_app* app, void* user) {
  (void)user;
  if (!app->window || !app->window->window) return 0;
  SDL_DisplayMode mode;
  int32_t display = SDL_GetWindowDisplayIndex(app->window->window);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

uint8_t hob_sdl_present_software(hob_app* app, const uint8_t* bgra, int32_t w, int32_t h) {
  hob_sdl_window* win = app->window;
  if (!win || !win->window) return 0;
  // Fetched for each frame, because a resize invalidates the earlier surface.
  SDL_Surface* s = SDL_GetWindowSurface(win->window);
  if (!s) return 0;
  // The frame and the window may differ in size during a resize; copying the smaller of each side
  // keeps reads and writes inside both buffers.
  int32_t cw = w < s->w ? w : s->w, ch = h < s->h ? h : s->h;
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  SDL_ConvertPixels(cw, ch, SDL_PIXELFORMAT_ARGB8888, bgra, w * 4, s->format->format, s->pixels,
                    s->pitch);
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  return SDL_UpdateWindowSurface(win->window) == 0 ? 1 : 0;
}

void hob_gl_suspend_vsync(hob_app* app) {
  hob_sdl_window* w = app->window;
  if (!w || !w->gl || !w->swap_control) return;
  w->vsync_resume = hob_app_now(app) + 0.32;  // a later change moves it again
  // Already suspended: only the deadline moved, so a run of state changes ends 0.32 s after the
  // last one.
  if (w->vsync_suspended) return;
  SDL_GL_SetSwapInterval(0);
  w->vsync_suspended = 1;
  app->vsync_suspended = 1;
}

// Does nothing before the deadline, so it has to be called repeatedly until the interval is
// restored.
void hob_sdl_resume_vsync(hob_app* app) {
  hob_sdl_window* w = app->window;
  if (!w || !w->vsync_suspended || hob_app_now(app) < w->vsync_resume) return;
  SDL_GL_SetSwapInterval(1);
  w->vsync_suspended = 0;
  app->vsync_suspended = 0;
  hob_request_redraw(app->ctx);
}
