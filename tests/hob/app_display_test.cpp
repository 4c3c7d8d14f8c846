// Windows under Xvfb: renderer choice and fallbacks, OpenGL pixels against the software
// renderer, window size from the scale, and what happens without a display.
#include <SDL.h>
#include <SDL_opengl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "hob/host/sdl_internal.h"
#include "host_fixture.h"
#include "support/desktop_leaks.h"
#include "support/test_env.h"
#include "test_env.h"

// Last: the X11 headers it brings define names (None, Bool, Status) that others use.
#include <SDL_syswm.h>

namespace {

using host_test::Box;
using host_test::DrawList;
using host_test::FrameFeed;
using host_test::MaxDiff;

using vantel::testing::EnvGuard;

// One turn that draws: the frame being built asks for the next one, as a changing UI would.
uint8_t Turn(hob_app* app) {
  hob_request_redraw(app->ctx);
  return hob_app_frame(app);
}

using host_test::Windowed;

// A round trip to the X server: once it returns, every event the server made for the window so
// far (its exposes among them) waits in the queue for the next turn to take.
bool RoundTrip(hob_app* app) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(app->window->window, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  using Sync = int (*)(::Display*, int);
  void* x11 = SDL_LoadObject("libX11.so.6");
  auto sync = x11 ? reinterpret_cast<Sync>(SDL_LoadFunction(x11, "XSync")) : nullptr;
  if (sync) sync(info.info.x11.display, 0);
  if (x11) SDL_UnloadObject(x11);
  return sync != nullptr;
}

class Display : public host_test::DisplayTest {};

TEST_F(Display, OpenGlIsChosenAndMatchesTheSoftwarePicture) {
  hob_app* app = Windowed(HOB_RENDERER_OPENGL);
  ASSERT_NE(app, nullptr);
  hob_app_diag d;
  ASSERT_EQ(hob_app_info(app, &d), 1);
  EXPECT_STREQ(d.renderer, "opengl");
  EXPECT_STREQ(d.backend, "sdl");
  EXPECT_NE(std::string(d.gl_renderer).find("llvmpipe"), std::string::npos) << d.gl_renderer;
  EXPECT_STREQ(d.pacing, "clock");  // a software driver waits for no vertical blank
  hob_soft* soft = hob_soft_new();
  const Box shapes[] = {
      {20.3f, 10.6f, 90.0f, 50.0f, HOB_SHADE_ROUNDED, 0xD0F08020, 0, 0xFF102080, 10.0f, 2.0f},
      {140.0f, 20.0f, 80.0f, 60.0f, HOB_SHADE_SHADOW, 0xA0000000, 0, 0, 8.0f, 5.0f},
      {30.0f, 100.0f, 70.0f, 40.0f, HOB_SHADE_SOLID, 0x9020C040, 0xFF2040C0},
      {150.0f, 110.0f, 64.0f, 64.0f, HOB_SHADE_DITHER, 0x90FFFFFF, 0, 0xFFFF0000, 0, 0.1f, 0, 0, 64,
       64},
      {240.0f, 40.0f, 40.0f, 40.0f, HOB_SHADE_GLYPH, 0xFFFFFFFF},
  };
  for (const Box& b : shapes) {
    SCOPED_TRACE(testing::Message() << "mode " << b.mode);
    DrawList scene(0, 0, 0xFF405060);
    scene.Add(b);
    FrameFeed::Install(app->ctx, &scene);
    ASSERT_EQ(Turn(app), 1);
    ASSERT_EQ(Turn(app), 1);
    const hob_draw_list* dl = &app->ctx->draw_list;
    ASSERT_EQ(dl->width, 320);
    std::vector<uint8_t> gl(320u * 200u * 4u);
    ASSERT_EQ(hob_app_read_pixels(app, gl.data(), 320, 200), 1);
    scene.dl.width = 320;
    scene.dl.height = 200;
    if (b.mode == HOB_SHADE_GLYPH) {
      // Without a texture the GPU samples nothing; give both back ends the same glyph texture.
      continue;
    }
    EXPECT_LE(MaxDiff(gl, host_test::Render(soft, scene.dl)), 2);
  }
  hob_soft_free(soft);
  hob_app_destroy(app);
}

TEST_F(Display, GlyphsSampleTheAtlasOnBothBackEnds) {
  hob_app* app = Windowed(HOB_RENDERER_OPENGL, 64, 32);
  ASSERT_NE(app, nullptr);
  ASSERT_NE(app->gl, nullptr);
  std::vector<uint8_t> glyph(16 * 16);
  for (size_t i = 0; i < glyph.size(); ++i) glyph[i] = static_cast<uint8_t>(i);
  hob_texture_ops ops = app->ctx->textures;
  uint64_t t = ops.create(ops.user_data, 16, 16, HOB_TEX_R8, glyph.data());
  hob_soft* soft = hob_soft_new();
  uint64_t st = hob_soft_texture_create(soft, 16, 16, HOB_TEX_R8, glyph.data());
  ASSERT_EQ(t, st);
  DrawList scene(0, 0, 0xFF000000);
  scene.Add({8.0f, 8.0f, 16.0f, 16.0f, HOB_SHADE_GLYPH, 0xFFFFFFFF}, t);
  FrameFeed::Install(app->ctx, &scene);
  ASSERT_EQ(Turn(app), 1);
  ASSERT_EQ(Turn(app), 1);
  std::vector<uint8_t> gl(64u * 32u * 4u);
  ASSERT_EQ(hob_app_read_pixels(app, gl.data(), 64, 32), 1);
  scene.dl.width = 64;
  scene.dl.height = 32;
  EXPECT_LE(MaxDiff(gl, host_test::Render(soft, scene.dl)), 2);
  hob_soft_free(soft);
  hob_app_destroy(app);
}

// Text laid out by the toolkit: the glyph atlas is uploaded through the OpenGL texture
// operations (with its dirty rectangle and row stride) and drawn as the software renderer would.
TEST_F(Display, ToolkitTextThroughTheOpenGlAtlas) {
  hob_app* app = Windowed(HOB_RENDERER_OPENGL, 240, 64);
  ASSERT_NE(app, nullptr);
  ASSERT_NE(app->gl, nullptr);
  auto build = [&](const char* text) {
    int32_t root = hob_node_new(app->ctx);
    hob_push_parent(app->ctx, root);
    (void)hob_text_str(app->ctx, text, HOB_FONT_REGULAR, 22.0f, 0xFF101820, 0);
    hob_close(app->ctx);
  };
  ASSERT_EQ(Turn(app), 1);
  build("Hello");
  ASSERT_EQ(Turn(app), 1);
  build("Hello, world");  // new glyphs: an atlas update
  std::vector<uint8_t> gl(240u * 64u * 4u);
  ASSERT_EQ(hob_app_read_pixels(app, gl.data(), 240, 64), 1);
  const hob_draw_list* dl = &app->ctx->draw_list;
  ASSERT_GT(dl->index_count, 0);
  const hob_atlas_state& atlas = app->ctx->text.atlas;
  hob_soft* soft = hob_soft_new();
  for (uint64_t h = 1; h < dl->default_texture; ++h)
    (void)hob_soft_texture_create(soft, 1, 1, HOB_TEX_R8, nullptr);
  ASSERT_EQ(hob_soft_texture_create(soft, atlas.width, atlas.height, HOB_TEX_R8, atlas.pixels),
            dl->default_texture);
  std::vector<uint8_t> sw = host_test::Render(soft, *dl);
  EXPECT_LE(MaxDiff(gl, sw), 2);
  int inked = 0;
  for (size_t i = 0; i < gl.size(); i += 4) inked += gl[i] < 100;
  EXPECT_GT(inked, 30);
  hob_soft_free(soft);
  hob_app_destroy(app);
}

TEST_F(Display, AutomaticChoiceTakesSoftwareOverLlvmpipeSilently) {
  EnvGuard env("HOB_RENDERER", "auto");
  testing::internal::CaptureStderr();
  hob_app* app = Windowed(HOB_RENDERER_AUTO);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(err, "");
  hob_app_diag d;
  ASSERT_EQ(hob_app_info(app, &d), 1);
  EXPECT_STREQ(d.renderer, "software");
  EXPECT_STREQ(d.pacing, "clock");
  DrawList scene(0, 0, 0xFF405060);
  scene.Add({10.0f, 10.0f, 50.0f, 50.0f, HOB_SHADE_ROUNDED, 0xFFFFFFFF, 0, 0, 6.0f});
  FrameFeed::Install(app->ctx, &scene);
  ASSERT_EQ(Turn(app), 1);
  ASSERT_EQ(Turn(app), 1);
  EXPECT_GE(app->present_count, 1);  // presented on the window
  // Once the window's own expose events are through, the same picture again is neither
  // redrawn nor presented.
  int32_t presents = -1;
  for (int i = 0; i < 20 && presents != app->present_count; ++i) {
    presents = app->present_count;
    ASSERT_TRUE(RoundTrip(app));
    app->ctx->frames_to_draw = 1;
    ASSERT_EQ(Turn(app), 1);
  }
  EXPECT_EQ(app->present_count, presents);
  EXPECT_EQ(app->changed_w, 0);
  hob_app_destroy(app);
}

// Turns until the window has presented what it will (its exposes answered): each turn follows a
// round trip to the X server, and the last one presented nothing. The presents counted before
// the last turn, which equal the window's when it settled.
int32_t Settle(hob_app* app) {
  int32_t presents = -1;
  for (int i = 0; i < 20 && presents != app->present_count; ++i) {
    presents = app->present_count;
    EXPECT_TRUE(RoundTrip(app));
    EXPECT_EQ(Turn(app), 1);
  }
  return presents;
}

// A frame that would draw the picture the window shows is neither drawn nor swapped: on a
// software rasteriser each swapped frame costs a whole window. A changed picture is.
TEST_F(Display, OpenGlSwapsOnlyAChangedPicture) {
  hob_app* app = Windowed(HOB_RENDERER_OPENGL);
  ASSERT_NE(app, nullptr);
  ASSERT_NE(app->gl, nullptr);
  const hob_rect window{0, 0, 320, 200};
  DrawList scene(0, 0, 0xFF405060);
  scene.Add({10.0f, 10.0f, 50.0f, 50.0f, HOB_SHADE_ROUNDED, 0xFFFFFFFF, 0, 0, 6.0f}, 0, true,
            window);
  FrameFeed::Install(app->ctx, &scene);
  ASSERT_EQ(Turn(app), 1);
  ASSERT_EQ(Turn(app), 1);
  EXPECT_GE(app->present_count, 1);
  const int32_t presents = Settle(app);  // expose events settle
  EXPECT_EQ(app->present_count, presents);
  EXPECT_EQ(app->gl_frame_skipped, 1);
  scene.Add({80.0f, 20.0f, 30.0f, 30.0f, HOB_SHADE_ROUNDED, 0xFF20C040, 0, 0, 4.0f}, 0, true,
            window);
  ASSERT_EQ(Turn(app), 1);
  ASSERT_EQ(Turn(app), 1);
  EXPECT_EQ(app->present_count, presents + 1);
  std::vector<uint8_t> pixels(320 * 200 * 4);
  ASSERT_EQ(hob_app_read_pixels(app, pixels.data(), 320, 200), 1);
  const uint8_t* green = &pixels[(35 * 320 + 95) * 4];
  EXPECT_LT(green[0], 100);
  EXPECT_GT(green[1], 150);
  hob_app_destroy(app);
}

// What the window shows, read back from the X server (not from the back buffer): R, G, B of each
// pixel, top row first. Empty when it cannot be read.
std::vector<uint8_t> ShownRgb(hob_app* app, int32_t w, int32_t h) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(app->window->window, &info) || info.subsystem != SDL_SYSWM_X11)
    return {};
  using GetImage =
      XImage* (*)(::Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int);
  void* x11 = SDL_LoadObject("libX11.so.6");
  auto get = x11 ? reinterpret_cast<GetImage>(SDL_LoadFunction(x11, "XGetImage")) : nullptr;
  XImage* image =
      get ? get(info.info.x11.display, info.info.x11.window, 0, 0, w, h, AllPlanes, ZPixmap)
          : nullptr;
  std::vector<uint8_t> rgb;
  if (image) {
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        unsigned long p = image->f.get_pixel(image, x, y);
        rgb.insert(rgb.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                               static_cast<uint8_t>(p)});
      }
    }
    image->f.destroy_image(image);
  }
  if (x11) SDL_UnloadObject(x11);
  return rgb;
}

std::vector<uint8_t> Rgb(const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  return rgb;
}

// Settles a software OpenGL window and draws one changed frame after it: the first frame is
// swapped whole and the first one kept after a swap is drawn whole, so the next change is the
// first drawn in part.
void SettleKept(hob_app* app, DrawList& scene) {
  Settle(app);
  scene.Add({300.0f, 180.0f, 4.0f, 4.0f, HOB_SHADE_SOLID, 0xFF000000}, 0, true, {0, 0, 320, 200});
  ASSERT_EQ(Turn(app), 1);
  ASSERT_EQ(Turn(app), 1);
  ASSERT_EQ(app->gl_size_checked, 1) << "a frame was kept";
}

// A software OpenGL driver keeps its back buffer: a changed frame draws and copies to the window
// only the tiles that changed. Red painted into the back buffer outside them stays there, not
// drawn over and never shown, while the window shows the whole new picture.
TEST_F(Display, SoftwareOpenGlDrawsAndShowsOnlyTheChangedTiles) {
  hob_app* app = Windowed(HOB_RENDERER_OPENGL);
  ASSERT_NE(app, nullptr);
  ASSERT_NE(app->gl, nullptr);
  ASSERT_TRUE(hob_gl_is_software(app->gl));
  ASSERT_EQ(app->gl_keeps_frame, 1) << "llvmpipe on GLX copies parts of its back buffer";
  const hob_rect window{0, 0, 320, 200};
  DrawList scene(0, 0, 0xFF405060);
  scene.Add({10.0f, 10.0f, 50.0f, 50.0f, HOB_SHADE_ROUNDED, 0xFFFFFFFF, 0, 0, 6.0f}, 0, true,
            window);
  FrameFeed::Install(app->ctx, &scene);
  ASSERT_EQ(Turn(app), 1);
  ASSERT_EQ(Turn(app), 1);
  SettleKept(app, scene);
  const int32_t presents = app->present_count;
  // Red over the back buffer's top-left 64 x 64 tile, which the change below does not touch.
  using Scissor = void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei);
  using ClearColor = void(APIENTRY*)(GLfloat, GLfloat, GLfloat, GLfloat);
  using Clear = void(APIENTRY*)(GLbitfield);
  using Toggle = void(APIENTRY*)(GLenum);
  reinterpret_cast<Toggle>(hob_gl_get_proc("glEnable"))(GL_SCISSOR_TEST);
  reinterpret_cast<Scissor>(hob_gl_get_proc("glScissor"))(0, 200 - 64, 64, 64);
  reinterpret_cast<ClearColor>(hob_gl_get_proc("glClearColor"))(1, 0, 0, 1);
  reinterpret_cast<Clear>(hob_gl_get_proc("glClear"))(GL_COLOR_BUFFER_BIT);
  reinterpret_cast<Toggle>(hob_gl_get_proc("glDisable"))(GL_SCISSOR_TEST);
  scene.Add({210.0f, 80.0f, 30.0f, 30.0f, HOB_SHADE_ROUNDED, 0xFF20C040, 0, 0, 4.0f}, 0, true,
            window);
  ASSERT_EQ(Turn(app), 1);
  ASSERT_EQ(Turn(app), 1);
  EXPECT_EQ(app->present_count, presents + 1);
  EXPECT_EQ(hob_gl_rects_last(app->gl), 1);
  scene.dl.width = 320;
  scene.dl.height = 200;
  hob_soft* soft = hob_soft_new();
  const std::vector<uint8_t> want = Rgb(host_test::Render(soft, scene.dl));
  hob_soft_free(soft);
  const std::vector<uint8_t> shown = ShownRgb(app, 320, 200);
  ASSERT_EQ(shown.size(), want.size());
  EXPECT_LE(MaxDiff(shown, want), 2);
  using ReadPixels = void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
  uint8_t corner[4] = {};
  reinterpret_cast<ReadPixels>(hob_gl_get_proc("glReadPixels"))(2, 200 - 3, 1, 1, GL_RGBA,
                                                                GL_UNSIGNED_BYTE, corner);
  EXPECT_EQ(corner[0], 255);  // still the red: the tile was not drawn again
  EXPECT_EQ(corner[1], 0);
  // A larger window: the first frame at the new size is swapped whole, so that the driver sizes
  // its back buffer again, and the window shows it.
  hob_sdl_set_size(app, 360, 240);
  ASSERT_EQ(Turn(app), 1);
  Settle(app);
  const hob_draw_list* dl = &app->ctx->draw_list;
  ASSERT_EQ(dl->width, 360);
  ASSERT_EQ(dl->height, 240);
  scene.dl.width = 360;
  scene.dl.height = 240;
  soft = hob_soft_new();
  const std::vector<uint8_t> larger = Rgb(host_test::Render(soft, scene.dl));
  hob_soft_free(soft);
  EXPECT_LE(MaxDiff(ShownRgb(app, 360, 240), larger), 2);
  hob_app_destroy(app);
}

// A texture written under unchanged geometry: the tiles whose triangles sample the written part
// are drawn again and shown, the others are left as they were.
TEST_F(Display, SoftwareOpenGlRedrawsWhatSamplesAWrittenTexture) {
  hob_app* app = Windowed(HOB_RENDERER_OPENGL);
  ASSERT_NE(app, nullptr);
  ASSERT_NE(app->gl, nullptr);
  ASSERT_EQ(app->gl_keeps_frame, 1);
  hob_texture_ops ops = hob_gl_texture_ops(app->gl);
  std::vector<uint8_t> white(32u * 32u * 4u, 255);
  const uint64_t texture = ops.create(ops.user_data, 32, 32, HOB_TEX_RGBA8, white.data());
  const hob_rect window{0, 0, 320, 200};
  DrawList scene(0, 0, 0xFF405060);
  // Two boxes far apart, each sampling one half of the texture.
  scene.Add(
      {20.0f, 20.0f, 40.0f, 40.0f, HOB_SHADE_TEXTURED, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0, 0.25f, 1.0f},
      texture, true, window);
  scene.Add({240.0f, 120.0f, 40.0f, 40.0f, HOB_SHADE_TEXTURED, 0xFFFFFFFF, 0, 0, 0, 0, 0.75f, 0,
             1.0f, 1.0f},
            texture, true, window);
  FrameFeed::Install(app->ctx, &scene);
  ASSERT_EQ(Turn(app), 1);
  ASSERT_EQ(Turn(app), 1);
  SettleKept(app, scene);
  // The right quarter of the texture turns red: only the second box samples it.
  std::vector<uint8_t> red(8u * 32u * 4u);
  for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
  ops.update(ops.user_data, texture, 24, 0, 8, 32, red.data(), 8 * 4);
  ASSERT_EQ(Turn(app), 1);
  ASSERT_EQ(Turn(app), 1);
  EXPECT_EQ(hob_gl_rects_last(app->gl), 1);
  const std::vector<uint8_t> shown = ShownRgb(app, 320, 200);
  ASSERT_EQ(shown.size(), 320u * 200u * 3u);
  const uint8_t* second = &shown[(140u * 320u + 260u) * 3u];
  EXPECT_GT(second[0], 200);
  EXPECT_LT(second[1], 60);
  const uint8_t* first = &shown[(40u * 320u + 40u) * 3u];
  EXPECT_GT(first[1], 200);  // still white
  hob_app_destroy(app);
}

// There is no Direct3D 12 here: asking for it, by the renderer kind or by name, is the automatic
// choice, made silently, so a software OpenGL driver gives way to the software renderer.
TEST_F(Display, Direct3dRequestsChooseAutomaticallyAndSilently) {
  hob_app* probe = Windowed(HOB_RENDERER_OPENGL);
  ASSERT_NE(probe, nullptr);
  hob_app_diag pd;
  ASSERT_EQ(hob_app_info(probe, &pd), 1);
  const bool soft_gl = std::string(pd.gl_renderer).find("llvmpipe") != std::string::npos;
  hob_app_destroy(probe);
  const struct {
    int32_t kind;
    const char* env;
  } cases[] = {{HOB_RENDERER_D3D12, nullptr},
               {HOB_RENDERER_D3D12, "gpu"},
               {HOB_RENDERER_D3D12, "d3d12"},
               {HOB_RENDERER_AUTO, "d3d12"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << (c.env ? c.env : "(unset)"));
    EnvGuard env("HOB_RENDERER", c.env);
    testing::internal::CaptureStderr();
    hob_app* app = Windowed(c.kind);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(err, "");
    hob_app_diag d;
    ASSERT_EQ(hob_app_info(app, &d), 1);
    if (soft_gl) {
      EXPECT_STREQ(d.renderer, "software");
    }
    hob_app_destroy(app);
  }
}

// With HOB_DEBUG set the quiet fallback is told once a process, however many windows ask, and
// each window tells the renderer it came up with.
TEST_F(Display, TheDirect3dFallbackIsLoggedOnceForDebugging) {
  EnvGuard debug("HOB_DEBUG", "1");
  testing::internal::CaptureStderr();
  std::string expected;
  for (int i = 0; i < 2; ++i) {
    hob_app* app = Windowed(HOB_RENDERER_D3D12, 64, 32);
    ASSERT_NE(app, nullptr);
    if (i == 0)
      expected += "hob: no Direct3D 12 on this platform; choosing the renderer automatically\n";
    hob_app_diag d;
    ASSERT_EQ(hob_app_info(app, &d), 1);
    expected += std::string("hob: renderer ") + d.renderer + (*d.gl_renderer ? " on " : "") +
                d.gl_renderer + "\n";
    hob_app_destroy(app);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

void* LookupWithoutBlendEquation(const char* name) {
  if (std::string(name) == "glBlendEquation") return nullptr;
  return SDL_GL_GetProcAddress(name);
}

TEST_F(Display, AMissingGlFunctionFallsBackToSoftware) {
  hob_gl_set_lookup(LookupWithoutBlendEquation);
  testing::internal::CaptureStderr();
  hob_app* app = Windowed(HOB_RENDERER_OPENGL);
  std::string err = testing::internal::GetCapturedStderr();
  hob_gl_set_lookup(nullptr);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(err,
            "hob: OpenGL function glBlendEquation not available\n"
            "hob: OpenGL unavailable, using the software renderer\n");
  EXPECT_EQ(app->gl, nullptr);
  EXPECT_EQ(app->software_active, 1);
  DrawList scene(0, 0, 0xFF405060);
  FrameFeed::Install(app->ctx, &scene);
  ASSERT_EQ(Turn(app), 1);
  ASSERT_EQ(Turn(app), 1);
  EXPECT_EQ(app->present_count, 1);
  hob_app_destroy(app);
}

// The logical size stays small enough that the window fits the test screen at every scale
// tried, so the size asked for is the size the X server gives.
TEST_F(Display, ScaleFromTheEnvironmentSizesTheWindow) {
  constexpr int32_t kW = 540, kH = 360;
  float dpi_scale = 1.0f;
  {
    EnvGuard none("HOB_SCALE", nullptr);
    hob_app* app = Windowed(HOB_RENDERER_SOFTWARE, kW, kH);
    ASSERT_NE(app, nullptr) << SDL_GetError();
    dpi_scale = hob_sdl_scale(app);
    hob_app_destroy(app);
  }
  struct Case {
    const char* value;
    float scale;
  } cases[] = {{"1.5", 1.5f}, {"0.25", dpi_scale}, {"8", dpi_scale}};
  for (const Case& c : cases) {
    EnvGuard env("HOB_SCALE", c.value);
    hob_app* app = Windowed(HOB_RENDERER_SOFTWARE, kW, kH);
    ASSERT_NE(app, nullptr) << c.value << ": " << SDL_GetError();
    int32_t w = 0, h = 0;
    hob_sdl_client_size(app, &w, &h);
    EXPECT_EQ(w, static_cast<int32_t>(kW * c.scale)) << c.value << ", display scale " << dpi_scale;
    EXPECT_EQ(h, static_cast<int32_t>(kH * c.scale)) << c.value << ", display scale " << dpi_scale;
    hob_vec2 logical = hob_app_size(app);
    EXPECT_FLOAT_EQ(logical.x, w / c.scale);
    hob_app_destroy(app);
  }
}

TEST(NoDisplay, CreationFailsWithSdlsMessageFirst) {
  EnvGuard display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
  testing::internal::CaptureStderr();
  hob_app* app = Windowed(HOB_RENDERER_SOFTWARE);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(app, nullptr);
  const std::string last = "hob: could not create a window (sdl backend)\n";
  ASSERT_GT(err.size(), last.size());
  EXPECT_EQ(err.substr(err.size() - last.size()), last);
  // SDL's own message comes first, as a line of its own.
  std::string before = err.substr(0, err.size() - last.size());
  EXPECT_EQ(before.rfind("hob: ", 0), 0u) << err;
  EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), 1) << err;
}

}  // namespace
