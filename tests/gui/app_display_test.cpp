// The windowed app under a display: the renderer asked for by HOB_RENDERER.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "gui/gui.h"
#include "support/desktop_leaks.h"
#include "support/display_lock.h"
#include "support/test_env.h"

namespace {

TEST(GuiAppDisplay, GpuAsksForD3D12AndComesUpOnOpenGLOrSoftware) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");   // missing under CI is a failure, not a skip
  vantel::testing::DisplayLock lock(display);  // its window takes the keyboard focus
  setenv("HOB_RENDERER", "gpu", 1);
  EXPECT_EQ(gui_renderer_from_env(getenv("HOB_RENDERER")), HOB_RENDERER_D3D12);
  hob_app* app = gui_create_app();
  unsetenv("HOB_RENDERER");
  ASSERT_NE(app, nullptr);
  hob_app_diag d{};
  ASSERT_TRUE(hob_app_info(app, &d));
  std::string renderer = d.renderer;
  EXPECT_TRUE(renderer == "opengl" || renderer == "software") << renderer;
  EXPECT_STREQ(d.backend, "sdl");
  hob_app_destroy(app);
}

}  // namespace
