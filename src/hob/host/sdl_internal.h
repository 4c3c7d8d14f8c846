// The SDL window record and the event translation shared by the SDL files.
#pragma once

#include <SDL.h>

#include <string>

#include "hob/host/host_internal.h"

// glXCopySubBufferMESA: (display, drawable, x, y, width, height), bottom-left origin.
using hob_sdl_copy_fn = void (*)(void*, unsigned long, int, int, int, int);

struct hob_sdl_window {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  uint32_t flags = 0;                  // creation flags, reused when the window is opened again
  float scale = 1.0f;                  // physical pixels per logical pixel
  int32_t client_w = 0, client_h = 0;  // the drawable, in pixels
  float pixels_per_point = 1.0f;       // drawable pixels per window coordinate (high DPI: > 1)
  SDL_Cursor* cursors[7] = {};
  int32_t cursor_choice = 0;
  SDL_Rect ime{};
  uint8_t ime_set = 0;
  uint8_t swap_control = 0;     // vsync wanted and the swap interval can be set
  double vsync_resume = 0;      // when a suspended swap interval comes back
  uint8_t vsync_suspended = 0;  // swap interval 0 around a window state change
  int32_t buttons_held = 0;     // bit per mouse button, for mouse capture
  // glXCopySubBufferMESA and what it copies for, when this window's context has it.
  hob_sdl_copy_fn copy_sub_buffer = nullptr;
  void* x_display = nullptr;
  unsigned long x_window = 0;
};

// The event type hob_app_wake pushes (registered once per process).
uint32_t hob_sdl_wake_event(void);
// Applies one SDL event to the application and its context.
void hob_sdl_handle_event(hob_app* app, const SDL_Event* ev);
// Installs the window's platform hooks into the context.
void hob_sdl_install_hooks(hob_app* app);
// Reads the window's drawable size in pixels and its ratio to the window's own coordinates.
void hob_sdl_measure(hob_sdl_window* w);
// Window coordinates (events, the IME rectangle, window sizes) to logical pixels and back.
inline float hob_sdl_to_logical(const hob_sdl_window* w, float v) {
  return v * w->pixels_per_point / w->scale;
}
inline float hob_sdl_to_window(const hob_sdl_window* w, float v) {
  return v * w->scale / w->pixels_per_point;
}
// Scale of the display the window is on: its DPI / 96 (1 when unknown).
float hob_sdl_display_scale(SDL_Window* window);
// Another program's clipboard text on X11, read whole however large (x11_clipboard.cpp);
// 0 when the window is not on X11, the application owns the clipboard or no text came.
uint8_t hob_sdl_x11_clipboard(hob_app* app, std::string* out);
