// An input method's composition reaching the editor as SDL text-editing events in a real window:
// drawn underlined at the caret and kept out of the text, committed as one undo step, and the
// candidate window placed at the caret in window pixels after the zoom.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../host_fixture.h"
#include "hob/core/hob_internal.h"
#include "hob/core/hob_text.h"
#include "hob/editor/editor_internal.h"
#include "hob/host/sdl_internal.h"
#include "test_env.h"

namespace {

const char kNihon[] = "\xE6\x97\xA5\xE6\x9C\xAC";

class EditorIme : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(display, "DISPLAY");
    lock = std::make_unique<host_test::DisplayLock>(display);
    ASSERT_TRUE(lock->held());
    setenv("HOB_SCALE", "1", 1);
    hob_app_config c{};
    c.renderer = HOB_RENDERER_SOFTWARE;
    c.width = 500;
    c.height = 300;
    c.dark = 1;
    hob_window_placement place{1100, 300, 500, 300, 0, 1};
    c.placement = &place;
    app = hob_app_create(&c);
    ASSERT_NE(app, nullptr);
    ctx = app->ctx;
    hob_set_text_tap(
        ctx,
        [](void* user, const hob_text_tap_info* info) {
          static_cast<EditorIme*>(user)->drawn.emplace_back(info->text,
                                                            static_cast<size_t>(info->len));
        },
        this);
    buffer.assign(1024, 0);
    std::strcpy(buffer.data(), "select ");
    Frames(2);
    hob_editor_set_selection(ctx, "e", 7, 7);
    Frames(2);
  }
  void TearDown() override {
    if (app) hob_app_destroy(app);
    unsetenv("HOB_SCALE");
  }

  void Frame() {
    hob_request_redraw(ctx);
    drawn.clear();  // the texts of the frame drawn now, at the start of the next
    ASSERT_TRUE(hob_app_frame(app));
    int32_t root = hob_node_new(ctx);
    hob_node* n = hob_node_at(ctx, root);
    n->width = {HOB_SIZE_GROW, 1};
    n->height = {HOB_SIZE_GROW, 1};
    n->direction = HOB_DIR_COLUMN;
    hob_push_parent(ctx, root);
    hob_editor_opts o{};
    o.height = -1;
    result = hob_editor(ctx, "e", buffer.data(), static_cast<int32_t>(buffer.size()), &o);
    hob_close(ctx);
  }
  void Frames(int n) {
    for (int i = 0; i < n; i++) Frame();
  }
  // Feeds SDL events to the window's handler between two frames, then draws two frames.
  void Send(const std::vector<SDL_Event>& events) {
    hob_app_render(app);
    for (const SDL_Event& ev : events) hob_sdl_handle_event(app, &ev);
    Frames(2);
  }
  static SDL_Event Editing(const char* text, int32_t start) {
    SDL_Event ev{};
    ev.type = SDL_TEXTEDITING;
    std::strncpy(ev.edit.text, text, sizeof ev.edit.text - 1);
    ev.edit.start = start;
    return ev;
  }
  static SDL_Event Input(const char* text) {
    SDL_Event ev{};
    ev.type = SDL_TEXTINPUT;
    std::strncpy(ev.text.text, text, sizeof ev.text.text - 1);
    return ev;
  }
  static SDL_Event KeyEvent(SDL_Keycode sym, bool down, uint16_t mod) {
    SDL_Event ev{};
    ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    ev.key.keysym.sym = sym;
    ev.key.keysym.mod = mod;
    return ev;
  }
  bool Drew(const std::string& s) const {
    for (const auto& d : drawn)
      if (d == s) return true;
    return false;
  }
  hob_rect CaretRect() {
    return hob_rect_of(ctx, static_cast<uint32_t>(result.caret_node_id)).rect;
  }

  hob_app* app = nullptr;
  hob_ctx* ctx = nullptr;
  std::unique_ptr<host_test::DisplayLock> lock;
  std::vector<char> buffer;
  hob_editor_result result{};
  std::vector<std::string> drawn;
};

TEST_F(EditorIme, CompositionIsDrawnAtTheCaretAndCommitsAsOneStep) {
  Send({Input("ab")});
  ASSERT_EQ(std::string(buffer.data()), "select ab");

  // The composition is drawn, underlined, after "select ab"; the text does not hold it.
  Send({Editing(kNihon, 2)});
  EXPECT_STREQ(hob_preedit_text(ctx), kNihon);
  EXPECT_EQ(std::string(buffer.data()), "select ab");
  EXPECT_TRUE(Drew(kNihon));
  hob_app_diag d{};
  ASSERT_EQ(hob_app_info(app, &d), 1);
  std::vector<uint8_t> px(static_cast<size_t>(d.frame_width) * d.frame_height * 4);
  ASSERT_EQ(hob_app_read_pixels(app, px.data(), d.frame_width, d.frame_height), 1);
  hob_rect caret = CaretRect();
  hob_editor_metrics m = hob_editor_measure(ctx, 0, 1, 1);
  float left = caret.x, width = hob_text_measure(ctx, HOB_FONT_MONO, m.font_size, kNihon, 6).w;
  ASSERT_GT(width, 4.0f);
  // Some row below the glyphs' middle is lit across the composition: the underline.
  bool underline = false;
  std::string rows;
  for (int y = static_cast<int>(caret.y + caret.h / 2); y < caret.y + caret.h && !underline; y++) {
    int lit = 0, n = 0;
    for (int x = static_cast<int>(left + 1); x < left + width - 1; x++, n++) {
      const uint8_t* p = &px[(static_cast<size_t>(y) * d.frame_width + x) * 4];
      lit += p[0] > 150 && p[1] > 150 && p[2] > 150;
    }
    rows += std::to_string(y) + ":" + std::to_string(lit) + "/" + std::to_string(n) + " ";
    underline = n > 0 && lit * 10 >= n * 9;
  }
  EXPECT_TRUE(underline) << rows << " caret " << caret.x << "," << caret.y << " " << caret.h;

  // The commit inserts it; one Ctrl+Z takes back the commit and nothing typed before it.
  Send({Editing("", 0), Input(kNihon)});
  EXPECT_EQ(std::string(buffer.data()), std::string("select ab") + kNihon);
  EXPECT_STREQ(hob_preedit_text(ctx), "");
  Send({KeyEvent(SDLK_LCTRL, true, KMOD_LCTRL), KeyEvent(SDLK_z, true, KMOD_LCTRL),
        KeyEvent(SDLK_z, false, KMOD_LCTRL), KeyEvent(SDLK_LCTRL, false, KMOD_NONE)});
  EXPECT_EQ(std::string(buffer.data()), "select ab");
}

TEST_F(EditorIme, TheCandidateWindowSitsAtTheCaretAtDoubleZoom) {
  hob_set_zoom(ctx, 2.0f);
  Frames(3);
  Send({Editing("ni", 2)});
  hob_rect caret = CaretRect();  // UI units
  float s = 2.0f * app->window->scale / app->window->pixels_per_point;
  const SDL_Rect& ime = app->window->ime;
  ASSERT_EQ(app->window->ime_set, 1);
  EXPECT_EQ(ime.x, static_cast<int>(std::floor(caret.x * s)));
  EXPECT_EQ(ime.y, static_cast<int>(std::floor(caret.y * s)));
  EXPECT_EQ(ime.h, static_cast<int>(std::ceil(caret.h * s)));
  EXPECT_EQ(ime.w, static_cast<int>(std::ceil(caret.w * s)));
}

}  // namespace
