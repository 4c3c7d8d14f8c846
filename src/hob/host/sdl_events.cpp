// SDL events into the context's input: pointer, buttons, wheel, keys with modifiers, text,
// focus, drops, size and close requests; and the wait that blocks until one arrives.
#include <cmath>
#include <cstring>

#include "hob/core/hob_internal.h"
#include "hob/host/sdl_internal.h"

namespace {

// Translates SDL's event queue into hob_input_* calls and flags on the context and application.
// hob_sdl_wait takes events off the queue and hands each to hob_sdl_handle_event, which dispatches
// by type to the helpers here. Pointer positions pass through hob_sdl_to_logical first, because
// the context works in logical pixels. Input handlers finish with MarkInput, which raises
// frames_to_draw to at least 2 and leaves a larger count alone; size and expose events set redraw
// and present_requested instead. Quit and close only clear running, so nothing is torn down during
// dispatch.
void MarkInput(hob_ctx* ctx) {
  ctx->input_happened = 1;
  if (ctx->frames_to_draw < 2) ctx->frames_to_draw = 2;
}

// Key codes follow the layout (keycodes); keypad Enter is Enter.
int32_t KeyCode(SDL_Keycode k, bool* known) {
  *known = true;
  // The offset is added to the first code of the range, so SDLK_c gives HOB_KEY_A + 2. This relies
  // on the toolkit's letters, digits and function keys being numbered consecutively in SDL's
  // order.
  if (k >= SDLK_a && k <= SDLK_z) return HOB_KEY_A + static_cast<int32_t>(k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return HOB_KEY_0 + static_cast<int32_t>(k - SDLK_0);
  if (k >= SDLK_F1 && k <= SDLK_F12) return HOB_KEY_F1 + static_cast<int32_t>(k - SDLK_F1);
  switch (k) {
    case SDLK_TAB:
      return HOB_KEY_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return HOB_KEY_ENTER;
    case SDLK_ESCAPE:
      return HOB_KEY_ESCAPE;
    case SDLK_BACKSPACE:
      return HOB_KEY_BACKSPACE;
    case SDLK_DELETE:
      return HOB_KEY_DELETE;
    case SDLK_SPACE:
      return HOB_KEY_SPACE;
    case SDLK_LEFT:
      return HOB_KEY_LEFT;
    case SDLK_RIGHT:
      return HOB_KEY_RIGHT;
    case SDLK_UP:
      return HOB_KEY_UP;
    case SDLK_DOWN:
      return HOB_KEY_DOWN;
    case SDLK_HOME:
      return HOB_KEY_HOME;
    case SDLK_END:
      return HOB_KEY_END;
    case SDLK_PAGEUP:
      return HOB_KEY_PAGE_UP;
    case SDLK_PAGEDOWN:
      return HOB_KEY_PAGE_DOWN;
    case SDLK_MINUS:
      return HOB_KEY_MINUS;
    case SDLK_EQUALS:
      return HOB_KEY_EQUALS;
    case SDLK_COMMA:
      return HOB_KEY_COMMA;
    case SDLK_PERIOD:
      return HOB_KEY_PERIOD;
    case SDLK_SLASH:
      return HOB_KEY_SLASH;
    // Modifier keys are recognised but carry no code of their own; their state reaches the context
    // through ModMask.
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
      return HOB_KEY_NONE;
    default:
      *known = false;
      return 0;
  }
}

// Each KMOD_ constant covers the left and the right key, so either one sets the bit. Lock states
// such as Caps Lock are left out.
uint32_t ModMask(uint16_t mod) {
  uint32_t m = 0;
  if (mod & KMOD_SHIFT) m |= HOB_MOD_SHIFT;
  if (mod & KMOD_CTRL) m |= HOB_MOD_CTRL;
  if (mod & KMOD_ALT) m |= HOB_MOD_ALT;
  if (mod & KMOD_GUI) m |= HOB_MOD_SUPER;
  return m;
}

void PointerLeft(hob_ctx* ctx) {
  hob_input_mouse_leave(ctx);
  MarkInput(ctx);
}

// Losing the window's focus leaves nothing held: keys, buttons and modifiers are released.
void FocusLost(hob_ctx* ctx) {
  hob_input_focus(ctx, 0);
  // Tested after hob_input_focus, so the releases follow the focus state the context actually
  // holds. Keys are cleared directly, while held buttons go through hob_input_mouse_button, so the
  // context handles each as a release.
  if (!ctx->window_focused) {
    for (int32_t k = 0; k < HOB_KEY_COUNT; ++k) ctx->key_down[k] = 0;
    for (int32_t b = 0; b < HOB_MOUSE_COUNT; ++b) {
      if (ctx->mouse_down[b]) hob_input_mouse_button(ctx, b, 0);
    }
    ctx->mods = 0;
  }
  MarkInput(ctx);
}

void WindowEvent(hob_app* app, const SDL_WindowEvent& e) {
  hob_sdl_window* w = app->window;
  hob_ctx* ctx = app->ctx;
  switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      hob_sdl_measure(w);  // the event's size is in window coordinates
      ctx->redraw = 1;
      app->present_requested = 1;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      // The interface need not have changed, but the window's pixels may be gone, so the frame is
      // asked for and shown again.
      ctx->redraw = 1;
      app->present_requested = 1;
      break;
    case SDL_WINDOWEVENT_CLOSE:
      app->running = 0;  // the driver decides; the window stays
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      hob_input_focus(ctx, 1);
      MarkInput(ctx);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      FocusLost(ctx);
      break;
    case SDL_WINDOWEVENT_LEAVE:
      PointerLeft(ctx);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
      hob_gl_suspend_vsync(app);  // the window animates: do not block presenting on it
      break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      w->scale = hob_sdl_display_scale(w->window);  // a new display's DPI replaces HOB_SCALE
      ctx->redraw = 1;
      break;
    default:
      break;
  }
}

int32_t ButtonOf(uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT:
      return HOB_MOUSE_LEFT;
    case SDL_BUTTON_RIGHT:
      return HOB_MOUSE_RIGHT;
    case SDL_BUTTON_MIDDLE:
      return HOB_MOUSE_MIDDLE;
    default:
      return -1;
  }
}

void Button(hob_app* app, const SDL_MouseButtonEvent& e, bool down) {
  hob_sdl_window* w = app->window;
  int32_t b = ButtonOf(e.button);
  // A button the toolkit has no code for is ignored entirely: no move, no capture, no frames
  // requested.
  if (b < 0) return;
  // The pointer is moved before the button changes, so the press or release lands at the event's
  // own position and not at that of an earlier motion.
  hob_input_mouse_move(app->ctx, hob_sdl_to_logical(w, static_cast<float>(e.x)),
                       hob_sdl_to_logical(w, static_cast<float>(e.y)));
  hob_input_mouse_button(app->ctx, b, down ? 1 : 0);
  if (down) {
    // One bit per held button. Capture keeps motion and release events coming while the pointer is
    // outside the window, and ends only with the last button: with left and right held, releasing
    // left leaves right's bit set and the capture on.
    w->buttons_held |= 1 << b;
    SDL_CaptureMouse(SDL_TRUE);
  } else {
    w->buttons_held &= ~(1 << b);
    if (!w->buttons_held) SDL_CaptureMouse(SDL_FALSE);
  }
  MarkInput(app->ctx);
}

void Key(hob_app* app, const SDL_KeyboardEvent& e, bool down) {
  bool known = false;
  int32_t code = KeyCode(e.keysym.sym, &known);
  // A key the toolkit has no code for still ends the previous press, so the text it types is
  // not taken for that press's.
  if (!known) code = HOB_KEY_NONE;
  hob_input_key(app->ctx, code, down ? 1 : 0, ModMask(e.keysym.mod));
  MarkInput(app->ctx);
}

// SDL counts the composition cursor in characters; the toolkit in bytes.
int32_t CursorByte(const char* text, int32_t chars) {
  // Each round steps over one lead byte and then its continuation bytes (10xxxxxx). With a
  // three-byte character followed by "a", a cursor of 1 gives byte 3 and a cursor of 2 gives byte
  // 4. A count past the end stops at the terminator; zero or less gives 0.
  int32_t i = 0;
  for (int32_t seen = 0; text[i] && seen < chars; seen++) {
    i++;
    while ((static_cast<uint8_t>(text[i]) & 0xC0) == 0x80) i++;
  }
  return i;
}

// SDL hands over ownership of the path, so it is freed here, after the context has been given it.
// The drop position is read from the current mouse state.
void Drop(hob_app* app, char* file) {
  if (!file) return;
  int32_t x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  hob_sdl_window* w = app->window;
  hob_input_drop_file(app->ctx, file, hob_sdl_to_logical(w, static_cast<float>(x)),
                      hob_sdl_to_logical(w, static_cast<float>(y)));
  SDL_free(file);
  MarkInput(app->ctx);
}

}  // namespace

void hob_sdl_handle_event(hob_app* app, const SDL_Event* ev) {
  hob_ctx* ctx = app->ctx;
  hob_sdl_window* w = app->window;
  if (!w) return;
  switch (ev->type) {
    case SDL_QUIT:  // also SIGINT and SIGTERM: a close request
      app->running = 0;
      break;
    case SDL_WINDOWEVENT:
      WindowEvent(app, ev->window);
      break;
    case SDL_MOUSEMOTION:
      hob_input_mouse_move(ctx, hob_sdl_to_logical(w, static_cast<float>(ev->motion.x)),
                           hob_sdl_to_logical(w, static_cast<float>(ev->motion.y)));
      MarkInput(ctx);
      break;
    case SDL_MOUSEBUTTONDOWN:
      Button(app, ev->button, true);
      break;
    case SDL_MOUSEBUTTONUP:
      Button(app, ev->button, false);
      break;
    case SDL_MOUSEWHEEL: {
      float dx = ev->wheel.preciseX, dy = ev->wheel.preciseY;
      // SDL marks reversed ("natural") scrolling with this flag; negating both axes undoes it. A
      // flipped event of (1, -2) becomes (-1, 2) and reaches hob_input_scroll as (1, 2).
      if (ev->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        dx = -dx;
        dy = -dy;
      }
      hob_input_scroll(ctx, -dx, dy);  // the horizontal sign is flipped, as the toolkit expects
      MarkInput(ctx);
      break;
    }
    case SDL_KEYDOWN:
      Key(app, ev->key, true);
      break;
    case SDL_KEYUP:
      Key(app, ev->key, false);
      break;
    case SDL_TEXTINPUT:
      hob_input_text(ctx, ev->text.text);
      MarkInput(ctx);
      break;
    case SDL_TEXTEDITING:
      hob_input_preedit(ctx, ev->edit.text, CursorByte(ev->edit.text, ev->edit.start));
      MarkInput(ctx);
      break;
    case SDL_DROPFILE:
      Drop(app, ev->drop.file);
      break;
    default:
      break;
  }
}

void hob_sdl_wait(hob_app* app, double seconds, void* user) {
  (void)user;
  SDL_Event ev;
  int got = 0;
  if (seconds > 0.0) {
    // Rounded to the nearest millisecond, but at least 1, so a short positive wait still blocks:
    // 0.0004 s rounds to 0 and is raised to 1.
    int32_t ms = static_cast<int32_t>(seconds * 1000.0 + 0.5);
    got = SDL_WaitEventTimeout(&ev, ms < 1 ? 1 : ms);
  } else if (seconds < 0.0) {
    got = SDL_WaitEvent(&ev);
  }
  // The wait has already taken this event off the queue, so it is handled before the poll loop
  // reuses ev. The loop then drains whatever else is queued, so a burst of events is taken in one
  // call; with seconds at 0 only the loop runs.
  if (got) hob_sdl_handle_event(app, &ev);
  while (SDL_PollEvent(&ev)) hob_sdl_handle_event(app, &ev);
}
