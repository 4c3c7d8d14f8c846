// The window's platform hooks: clipboard, cursor shape, IME rectangle, window state and
// window commands.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "hob/core/hob_internal.h"
#include "hob/host/sdl_internal.h"

namespace {

// 1 only when the system clipboard took the text.
uint8_t SetClipboard(void* ud, const char* utf8) {
  (void)ud;
  if (!utf8) return 0;
  return SDL_SetClipboardText(utf8) == 0 ? 1 : 0;
}

// The system clipboard's text with its line ends made line feeds (CR LF and a lone CR alike, so
// old Mac text keeps its lines), owned by the application until the next call.
const char* GetClipboard(void* ud) {
  auto* app = static_cast<hob_app*>(ud);
  std::string whole;
  char* own = nullptr;  // SDL's copy, when SDL read it
  const char* text = nullptr;
  if (hob_sdl_x11_clipboard(app, &whole)) {
    text = whole.c_str();
  } else {
    own = SDL_GetClipboardText();
    text = own;
  }
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(std::malloc(n + 1));
  if (!copy) {
    SDL_free(own);
    return nullptr;
  }
  size_t j = 0;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] != '\r') {
      copy[j++] = text[i];
    } else if (text[i + 1] != '\n') {
      copy[j++] = '\n';
    }
  }
  copy[j] = '\0';
  SDL_free(own);
  std::free(app->clipboard_text);
  app->clipboard_text = copy;
  return copy;
}

void SetCursor(void* ud, int32_t shape) {
  auto* app = static_cast<hob_app*>(ud);
  hob_sdl_window* w = app->window;
  if (!w || shape < 0 || shape > 6) return;
  if (shape == w->cursor_choice && SDL_GetCursor() == w->cursors[shape]) return;
  w->cursor_choice = shape;
  if (w->cursors[shape]) SDL_SetCursor(w->cursors[shape]);
}

void SetImeRect(void* ud, float x, float y, float width, float height) {
  auto* app = static_cast<hob_app*>(ud);
  hob_sdl_window* w = app->window;
  if (!w) return;
  // Logical pixels to the window coordinates SDL places the candidate window in.
  SDL_Rect r;
  r.x = static_cast<int32_t>(std::floor(hob_sdl_to_window(w, x)));
  r.y = static_cast<int32_t>(std::floor(hob_sdl_to_window(w, y)));
  r.w = std::max(1, static_cast<int32_t>(std::ceil(hob_sdl_to_window(w, width))));
  r.h = std::max(1, static_cast<int32_t>(std::ceil(hob_sdl_to_window(w, height))));
  if (w->ime_set && std::memcmp(&r, &w->ime, sizeof(r)) == 0) return;
  w->ime = r;
  w->ime_set = 1;
  SDL_SetTextInputRect(&w->ime);
}

uint8_t WindowState(void* ud, uint8_t* maximized, uint8_t* resizable) {
  (void)ud;
  (void)maximized;
  (void)resizable;
  return 0;  // only a toolkit-drawn title bar asks, and the system draws it here
}

void WindowCommand(void* ud, int32_t command) {
  auto* app = static_cast<hob_app*>(ud);
  hob_sdl_window* w = app->window;
  if (!w || !w->window) return;
  switch (command) {
    case 0:
      hob_gl_suspend_vsync(app);
      SDL_MinimizeWindow(w->window);
      break;
    case 1:
      if (app->config.fixed_size) break;
      hob_gl_suspend_vsync(app);
      SDL_MaximizeWindow(w->window);
      break;
    case 2:
      hob_gl_suspend_vsync(app);
      SDL_RestoreWindow(w->window);
      break;
    case 3:
      app->running = 0;
      break;
    default:
      break;
  }
}

}  // namespace

void hob_sdl_install_hooks(hob_app* app) {
  hob_platform p{};
  p.user_data = app;
  p.clipboard_set = SetClipboard;
  p.clipboard_get = GetClipboard;
  p.set_cursor = SetCursor;
  p.set_ime_rect = SetImeRect;
  p.window_state = WindowState;
  p.window_command = WindowCommand;
  hob_set_platform(app->ctx, &p);
}
