// The application record: creation in its fixed order, teardown, and the small flat API.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/text.h"
#include "hob/core/hob_internal.h"
#include "hob/core/hob_text.h"
#include "hob/host/host_internal.h"

namespace {

hob_app* g_current = nullptr;

const char* const kAccentNames[HOB_ACCENT_COUNT] = {"neutral", "violet", "blue",  "green",
                                                    "amber",   "orange", "coral", "rose"};

hob_app* Resolve(hob_app* app) { return app ? app : g_current; }

char* CopyText(const char* s) {
  size_t n = std::strlen(s);
  auto* out = static_cast<char*>(std::malloc(n + 1));
  if (!out) hob_out_of_memory();
  std::memcpy(out, s, n + 1);
  return out;
}

// Title into the 255-byte buffer, cut at a character boundary so the window gets valid UTF-8.
void CopyTitle(hob_app* app) {
  const char* title = app->config.title ? app->config.title : "HOB";
  std::string_view cut = vantel::CutUTF8(title, sizeof(app->title) - 1);
  std::memcpy(app->title, cut.data(), cut.size());
  app->title[cut.size()] = '\0';
  app->config.title = app->title;
}

void ApplySizes(hob_app* app) {
  hob_app_config& c = app->config;
  if (c.width < 1) c.width = 1080;
  if (c.height < 1) c.height = 720;
  if (c.min_width < 1) c.min_width = 360;
  if (c.min_height < 1) c.min_height = 280;
  if (!c.placement) return;
  app->placement = *c.placement;
  app->has_placement = 1;
  c.placement = &app->placement;
  hob_window_placement& p = app->placement;
  if (p.width > 0) c.width = p.width;
  if (p.height > 0) c.height = p.height;
  if (c.width < c.min_width) c.width = c.min_width;
  if (c.height < c.min_height) c.height = c.min_height;
  p.width = c.width;
  p.height = c.height;
  p.state = p.state == 1 && !c.fixed_size ? 1 : 0;
}

// HOB_THEME and HOB_ACCENT take exact lower-case words; anything else keeps the configuration.
void ApplyThemeEnv(hob_app* app) {
  hob_app_config& c = app->config;
  c.dark = c.dark == 1 ? 1 : 0;
  if (const char* theme = std::getenv("HOB_THEME")) {
    if (std::strcmp(theme, "dark") == 0) c.dark = 1;
    if (std::strcmp(theme, "light") == 0) c.dark = 0;
  }
  if (const char* accent = std::getenv("HOB_ACCENT")) {
    for (int32_t i = 0; i < HOB_ACCENT_COUNT; ++i) {
      if (std::strcmp(accent, kAccentNames[i]) == 0) c.accent = i;
    }
  }
}

bool EnvIs(const char* name, const char* value) {
  const char* v = std::getenv(name);
  return v && std::strcmp(v, value) == 0;
}

// A debug line written at most once a process.
void DebugOnce(bool* said, const char* line) {
  const char* on = std::getenv("HOB_DEBUG");
  if (*said || !on || !*on) return;
  *said = true;
  hob_debug_line(line);
}

// The renderer a window came up with.
void DebugChoice(const char* renderer, const char* driver) {
  char line[256];
  std::snprintf(line, sizeof line, "renderer %s%s%s", renderer, *driver ? " on " : "", driver);
  hob_debug_line(line);
}

// The renderer asked for. There is no Direct3D 12 on this platform: a request for it (the
// default) is the automatic choice, so a software OpenGL driver is passed over for the software
// renderer unless OpenGL is asked for by name.
int32_t AskedRenderer(const hob_app* app) {
  int32_t kind = app->config.renderer;
  if (kind == HOB_RENDERER_D3D12 || EnvIs("HOB_RENDERER", "gpu") ||
      EnvIs("HOB_RENDERER", "d3d12")) {
    static bool said = false;
    DebugOnce(&said, "no Direct3D 12 on this platform; choosing the renderer automatically");
    if (kind == HOB_RENDERER_D3D12) kind = HOB_RENDERER_AUTO;
  }
  if (kind == HOB_RENDERER_SOFTWARE || EnvIs("HOB_RENDERER", "software"))
    return HOB_RENDERER_SOFTWARE;
  return kind;
}

// The automatic choice, OpenGL not named: a software OpenGL driver would be passed over.
bool SkipsSoftwareGl(int32_t kind) {
  return kind == HOB_RENDERER_AUTO && !EnvIs("HOB_RENDERER", "opengl");
}

// Whether the window is made for OpenGL. The automatic choice skips OpenGL without creating a
// context when no GPU could draw it: the trial context would only load a software rasteriser
// (tens of MiB and much of the start's CPU time) to be thrown away.
bool WantsGl(int32_t kind) {
  if (kind == HOB_RENDERER_SOFTWARE) return false;
  return !SkipsSoftwareGl(kind) || hob_gl_may_be_hardware();
}

// Windowed renderer choice for the asked `kind`: OpenGL, then software.
void ChooseRenderer(hob_app* app, int32_t kind) {
  if (kind != HOB_RENDERER_SOFTWARE && hob_sdl_has_gl(app)) {
    hob_gl* gl = hob_gl_create();
    if (gl && hob_gl_is_software(gl) && SkipsSoftwareGl(kind)) {
      hob_gl_destroy(gl);
      gl = nullptr;
    }
    if (gl) {
      app->gl = gl;
      // A software OpenGL driver presents by copying into the window without waiting for a
      // vertical blank: the clock paces its frames from the first, as for the software renderer,
      // instead of after the presents have been measured (every unpaced frame is a whole
      // window rasterised on the CPU).
      if (hob_gl_is_software(gl)) app->clock_pacing = 1;
      // Each swap shows a whole window the rasteriser drew; copying only the changed tiles of a
      // kept back buffer shows the same picture for the pixels that changed.
      app->gl_keeps_frame = hob_gl_is_software(gl) && hob_sdl_probe_gl_copy(app) ? 1 : 0;
      hob_sdl_set_swap_interval(app, app->config.no_vsync ? 0 : 1);
      hob_texture_ops ops = hob_gl_texture_ops(gl);
      hob_install_renderer(app->ctx, &ops);
      DebugChoice("opengl", hob_gl_renderer_text(gl));
      return;
    }
  }
  if (kind == HOB_RENDERER_OPENGL) {
    std::fprintf(stderr, "hob: OpenGL unavailable, using the software renderer\n");
  }
  if (hob_sdl_has_gl(app)) hob_sdl_delete_gl(app);
  hob_soft_create(app);
  DebugChoice("software", "");
}

void ReadScreenshotEnv(hob_app* app) {
  const char* path = std::getenv("HOB_SCREENSHOT");
  if (!path) return;
  app->screenshot_path = CopyText(path);  // our own copy: the environment may change
  const char* frames = std::getenv("HOB_SCREENSHOT_FRAMES");
  app->screenshot_frames = frames ? std::atoi(frames) : 90;
  app->config.render_continuously = 1;
}

void MemoryClipboardInstall(hob_app* app);

void FreeRecord(hob_app* app) {
  std::free(app->app_id);
  std::free(app->clipboard_text);
  std::free(app->screenshot_path);
  delete app;
}

}  // namespace

void hob_debug_line(const char* line) {
  const char* on = std::getenv("HOB_DEBUG");
  if (on && *on) std::fprintf(stderr, "hob: %s\n", line);
}

void hob_debug_frame(int64_t drawn) {
  const char* on = std::getenv("HOB_DEBUG");
  if (on && std::strcmp(on, "frames") == 0)
    std::fprintf(stderr, "hob: frame %lld drawn\n", static_cast<long long>(drawn));
}

void hob_install_renderer(hob_ctx* ctx, const hob_texture_ops* ops) {
  if (ctx->renderer_event) ctx->renderer_event(ctx, HOB_RENDERER_EVENT_CHANGED);
  if (ctx->text.atlas.texture && ctx->textures.destroy)
    ctx->textures.destroy(ctx->textures.user_data, ctx->text.atlas.texture);
  ctx->textures = *ops;
  ctx->text.atlas.texture = 0;
  ctx->text.atlas.dirty = 1;
  ctx->text.atlas.dirty_x0 = ctx->text.atlas.dirty_y0 = 0;
  ctx->text.atlas.dirty_x1 = ctx->text.atlas.width;
  ctx->text.atlas.dirty_y1 = ctx->text.atlas.height;
}

void hob_uninstall_renderer(hob_ctx* ctx) {
  hob_texture_ops none{};
  hob_install_renderer(ctx, &none);
}

void hob_app_stop_motion(hob_app* app) {
  app->ctx->theme.motion = 0.0f;
  app->ctx->theme_build.motion = 0.0f;
  app->ctx->theme_target.motion = 0.0f;
}

hob_app* hob_app_create(const hob_app_config* config) {
  auto* app = new (std::nothrow) hob_app();
  if (!app) return nullptr;
  if (config) app->config = *config;
  app->clock = vantel::RealClock();
  CopyTitle(app);
  if (app->config.app_id && app->config.app_id[0]) app->app_id = CopyText(app->config.app_id);
  app->config.app_id = app->app_id;
  ApplySizes(app);
  ApplyThemeEnv(app);
  app->ctx = hob_ctx_create(app->config.dark, app->config.accent);
  if (!app->ctx) {
    FreeRecord(app);
    return nullptr;
  }
  hob_load_embedded_fonts(app->ctx);  // a font that fails to load is skipped silently
  app->headless_scale = 1.0f;
  app->headless = app->config.headless ? 1 : 0;
  app->headless_w = app->config.width;
  app->headless_h = app->config.height;
  if (!app->headless) {
    const int32_t kind = AskedRenderer(app);
    if (!hob_sdl_create_window(app, WantsGl(kind) ? 1 : 0)) {
      std::fprintf(stderr, "hob: could not create a window (%s backend)\n", "sdl");
      hob_ctx_destroy(app->ctx);
      FreeRecord(app);
      return nullptr;
    }
    ChooseRenderer(app, kind);
    app->wait = hob_sdl_wait;
    app->refresh = hob_sdl_refresh;
  } else {
    hob_soft_create(app);
    hob_app_stop_motion(app);
    MemoryClipboardInstall(app);
  }
  app->running = 1;
  app->last_frame_start = app->headless ? 0.0 : hob_app_now(app);
  ReadScreenshotEnv(app);
  if (!app->headless && !app->config.start_hidden) hob_sdl_show(app);
  g_current = app;
  return app;
}

void hob_app_destroy(hob_app* app) {
  if (!app) return;
  if (g_current == app) g_current = nullptr;
  if (app->frame_open) {
    if (app->ctx->in_frame) hob_end_frame(app->ctx);
    app->frame_open = 0;
  }
  hob_uninstall_renderer(app->ctx);
  if (app->gl) hob_gl_destroy(app->gl);
  app->gl = nullptr;
  if (app->window) hob_sdl_destroy_window(app);
  hob_soft_free(app->soft);
  std::free(app->frame_buffer);
  hob_ctx_destroy(app->ctx);
  FreeRecord(app);
}

hob_ctx* hob_app_ui(hob_app* app) {
  app = Resolve(app);
  return app ? app->ctx : nullptr;
}

void hob_app_quit(hob_app* app) {
  if ((app = Resolve(app))) app->running = 0;
}

void hob_app_cancel_quit(hob_app* app) {
  if ((app = Resolve(app))) app->running = 1;
}

void hob_app_wake(hob_app* app) {
  app = Resolve(app);
  if (app && !app->headless && app->window) hob_sdl_wake(app);
}

void hob_app_set_size(hob_app* app, int32_t width, int32_t height) {
  if (!(app = Resolve(app))) return;
  if (app->headless) {
    if (width > 0) app->headless_w = width;
    if (height > 0) app->headless_h = height;
    app->present_requested = 1;
    return;
  }
  hob_sdl_set_size(app, width, height);
}

void hob_app_set_scale(hob_app* app, float scale) {
  if (!(app = Resolve(app)) || !app->headless) return;
  if (!(scale >= 0.5f && scale <= 4.0f)) return;
  app->headless_scale = scale;
  app->present_requested = 1;
}

void hob_app_set_headless_paint(hob_app* app, uint8_t on) {
  if ((app = Resolve(app)) && app->headless) app->headless_paint = on ? 1 : 0;
}

hob_vec2 hob_app_size(hob_app* app) {
  if (!(app = Resolve(app))) return {0.0f, 0.0f};
  if (app->headless)
    return {static_cast<float>(app->headless_w), static_cast<float>(app->headless_h)};
  int32_t w = 0, h = 0;
  hob_sdl_client_size(app, &w, &h);
  float s = hob_sdl_scale(app);
  if (!(s > 0.0f)) s = 1.0f;
  return {static_cast<float>(w) / s, static_cast<float>(h) / s};
}

void hob_app_set_frame_callback(hob_app* app, hob_app_frame_fn fn, void* user) {
  if (!(app = Resolve(app))) return;
  app->frame_callback = fn;
  app->frame_callback_user = user;
}

int32_t hob_app_screenshot_status(hob_app* app) {
  app = Resolve(app);
  return app ? app->screenshot_status : HOB_SCREENSHOT_NONE;
}

uint8_t hob_app_info(hob_app* app, hob_app_diag* out) {
  if (!(app = Resolve(app)) || !out) return 0;
  std::memset(out, 0, sizeof(*out));
  hob_ctx* ctx = app->ctx;
  out->backend = app->headless ? "headless" : "sdl";
  out->renderer = app->gl ? "opengl" : "software";
  out->gl_renderer = app->gl ? hob_gl_renderer_text(app->gl) : "";
  if (app->headless) {
    out->pacing = "headless";
  } else if (app->config.no_vsync) {
    out->pacing = "no-vsync";
  } else if (!app->gl || app->clock_pacing || app->vsync_suspended) {
    out->pacing = "clock";
  } else {
    out->pacing = "vsync";
  }
  out->refresh_rate = app->refresh_rate;
  out->frame_interval_ms = app->frame_interval_ms;
  out->build_ms = app->build_ms;
  out->end_frame_ms = app->end_frame_ms;
  out->draw_ms = app->draw_ms;
  out->ui_width = ctx->viewport_w;
  out->ui_height = ctx->viewport_h;
  out->pixels_per_unit = ctx->total_scale;
  out->zoom = ctx->zoom > 0.0f ? ctx->zoom : 1.0f;
  out->frame_width = ctx->draw_list.width;
  out->frame_height = ctx->draw_list.height;
  out->command_count = app->command_count;
  out->vertex_count = app->vertex_count;
  out->index_count = app->index_count;
  out->node_count = app->node_count;
  out->changed_width = app->changed_w;
  out->changed_height = app->changed_h;
  out->frame_index = ctx->frame;
  out->software_active = app->software_active;
  return 1;
}

void hob_set_dark_mode(hob_app* app, uint8_t dark) {
  if (!(app = Resolve(app))) return;
  int32_t d = dark ? 1 : 0;
  if (app->ctx->dark == d) return;
  hob_set_theme_mode(app->ctx, d, app->ctx->accent);
  app->config.dark = d;
  hob_theme_apply(app->ctx);
}

void hob_set_theme_callback(hob_app* app, hob_theme_callback cb, void* user) {
  if ((app = Resolve(app))) hob_ctx_set_theme_callback(app->ctx, cb, user);
}

void hob_theme_refresh(hob_app* app) {
  if ((app = Resolve(app))) hob_theme_apply(app->ctx);
}

//-----------------------------------------------------------------------------------------------
// The in-memory clipboard of a headless application: it never touches the system's.
//-----------------------------------------------------------------------------------------------

namespace {

uint8_t MemoryClipboardSet(void* ud, const char* utf8) {
  auto* app = static_cast<hob_app*>(ud);
  std::free(app->clipboard_text);
  app->clipboard_text = nullptr;
  if (!utf8) return 1;
  size_t n = std::strlen(utf8);
  app->clipboard_text = static_cast<char*>(std::malloc(n + 1));
  if (!app->clipboard_text) return 0;
  std::memcpy(app->clipboard_text, utf8, n + 1);
  return 1;
}

const char* MemoryClipboardGet(void* ud) { return static_cast<hob_app*>(ud)->clipboard_text; }

void MemoryClipboardInstall(hob_app* app) {
  hob_platform p{};
  p.user_data = app;
  p.clipboard_set = MemoryClipboardSet;
  p.clipboard_get = MemoryClipboardGet;
  hob_set_platform(app->ctx, &p);
}

}  // namespace
