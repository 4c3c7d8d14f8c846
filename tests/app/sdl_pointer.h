// Pointer input for the real-window display tests: events pushed through the window system's
// queue, as the mouse sends them (the tests run with HOB_SCALE 1).
#pragma once

#include <SDL.h>

namespace vantel::testing {

inline void PushMotion(float x, float y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = static_cast<int>(x);
  e.motion.y = static_cast<int>(y);
  (void)SDL_PushEvent(&e);
}

inline void PushButton(float x, float y, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = static_cast<int>(x);
  e.button.y = static_cast<int>(y);
  (void)SDL_PushEvent(&e);
}

// A move there and a left click.
inline void PushClick(float x, float y) {
  PushMotion(x, y);
  PushButton(x, y, true);
  PushButton(x, y, false);
}

}  // namespace vantel::testing
