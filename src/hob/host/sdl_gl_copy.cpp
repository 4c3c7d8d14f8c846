// Showing part of an OpenGL window's back buffer without swapping (GLX_MESA_copy_sub_buffer):
// a software rasteriser then keeps the back buffer from frame to frame, draws only the tiles
// that changed and copies only those to the window, where a swap would cost whole windows.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

#include "hob/host/sdl_internal.h"

namespace {

using QueryExtensions = const char* (*)(void* display, int screen);
using CurrentContext = void* (*)(void);
using DefaultScreen = int (*)(void* display);
using GetGeometry = int (*)(void* display, unsigned long drawable, unsigned long* root, int* x,
                            int* y, unsigned* width, unsigned* height, unsigned* border,
                            unsigned* depth);

// A libX11 function (libX11 is loaded on X11 already; the handle stays for the process).
void* X11Function(const char* name) {
  static void* x11 = SDL_LoadObject("libX11.so.6");
  return x11 ? SDL_LoadFunction(x11, name) : nullptr;
}

GetGeometry GeometryFunction() {
  static auto get = reinterpret_cast<GetGeometry>(X11Function("XGetGeometry"));
  return get;
}

bool HasToken(const char* list, const char* token) {
  const size_t n = std::strlen(token);
  for (const char* p = list; (p = std::strstr(p, token)) != nullptr; p += n) {
    const bool starts = p == list || p[-1] == ' ';
    if (starts && (p[n] == ' ' || p[n] == '\0')) return true;
  }
  return false;
}

// The screen GLX answers for: the display's default one.
int ScreenOf(void* display) {
  auto screen = reinterpret_cast<DefaultScreen>(X11Function("XDefaultScreen"));
  return screen ? screen(display) : 0;
}

}  // namespace

uint8_t hob_sdl_probe_gl_copy(hob_app* app) {
  hob_sdl_window* w = app->window;
  if (!w || !w->gl) return 0;
  w->copy_sub_buffer = nullptr;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w->window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  // Only a GLX context copies so; an EGL one on the same display does not.
  auto current = reinterpret_cast<CurrentContext>(SDL_GL_GetProcAddress("glXGetCurrentContext"));
  auto query = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
  auto copy = reinterpret_cast<hob_sdl_copy_fn>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
  if (!current || !query || !copy || !current()) return 0;
  void* display = info.info.x11.display;
  const char* extensions = query(display, ScreenOf(display));
  if (!extensions || !HasToken(extensions, "GLX_MESA_copy_sub_buffer") || !GeometryFunction())
    return 0;
  w->copy_sub_buffer = copy;
  w->x_display = display;
  w->x_window = info.info.x11.window;
  return 1;
}

void hob_sdl_copy_gl_rect(hob_app* app, int32_t x, int32_t y, int32_t w, int32_t h) {
  hob_sdl_window* win = app->window;
  if (!win || !win->copy_sub_buffer || w < 1 || h < 1) return;
  win->copy_sub_buffer(win->x_display, win->x_window, x, y, w, h);
}

uint8_t hob_sdl_gl_window_is(hob_app* app, int32_t w, int32_t h) {
  hob_sdl_window* win = app->window;
  GetGeometry get = GeometryFunction();
  if (!win || !win->copy_sub_buffer || !get) return 0;
  unsigned long root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!get(win->x_display, win->x_window, &root, &x, &y, &width, &height, &border, &depth))
    return 0;
  return static_cast<int64_t>(width) == w && static_cast<int64_t>(height) == h ? 1 : 0;
}
