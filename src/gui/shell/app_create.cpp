// Window creation for the layer: the windowed app and the headless one.
#include <stdlib.h>
#include <string.h>
#include "gui/gui.h"

namespace {

// The app's themes and the live-resize frames of the window host.
hob_app* Install(hob_app* app) {
  // A failed creation passes through as null, so the calls below can rely on a real app and the
  // caller sees the failure.
  if (!app) return nullptr;
  gui_theme_install(app);
  hob_theme_refresh(app);
  hob_app_set_frame_callback(app, gui_frame, nullptr);
  return app;
}

}  // namespace

int gui_renderer_from_env(const char* value) {
  // Unset, empty and unknown values all end at D3D12. The comparison is case sensitive, so
  // "Software" also gives D3D12.
  if (!value || !*value) return HOB_RENDERER_D3D12;
  if (strcmp(value, "software") == 0) return HOB_RENDERER_SOFTWARE;
  if (strcmp(value, "opengl") == 0) return HOB_RENDERER_OPENGL;
  if (strcmp(value, "auto") == 0) return HOB_RENDERER_AUTO;
  return HOB_RENDERER_D3D12;
}

hob_app* gui_create_app(void) {
  hob_app_config c{};
  c.title = "Vantel";
  c.width = 1440;
  c.height = 900;
  c.min_width = 800;
  c.min_height = 600;
  c.accent = 2;
  c.app_id = "com.mirbel.vantel";
  c.renderer = gui_renderer_from_env(getenv("HOB_RENDERER"));
  return Install(hob_app_create(&c));
}

hob_app* gui_create_headless_app(int width, int height) {
  hob_app_config c{};
  c.title = "Vantel (headless)";
  c.width = width > 0 ? width : 1440;
  c.height = height > 0 ? height : 900;
  // One bad dimension resets both: 800 by 0 becomes 1440 by 900, not 800 by 900.
  if (width <= 0 || height <= 0) {
    c.width = 1440;
    c.height = 900;
  }
  c.min_width = 800;
  c.min_height = 600;
  // Fixed to software, so HOB_RENDERER has no effect on a headless app.
  c.renderer = HOB_RENDERER_SOFTWARE;
  c.accent = 2;
  c.headless = 1;
  return Install(hob_app_create(&c));
}
