// X input through the SDL window: keys typed by xdotool, text, wheel, focus loss, close
// requests and the clipboard set by xclip.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "hob/core/hob_internal.h"
#include "hob/host/sdl_internal.h"
#include "host_fixture.h"
#include "test_env.h"

extern char** environ;

namespace {

std::vector<std::string> Environment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  return env;
}

void Tool(std::vector<std::string> argv) {
  vantel::ProcessSpec spec;
  spec.argv = std::move(argv);
  spec.env = Environment();
  auto out = vantel::Run(vantel::Context::Background(), spec);
  ASSERT_TRUE(out.has_value()) << out.error().message();
  ASSERT_TRUE(out->exit.success()) << out->err;
}

// Whether the child `pid` has exited (it is a zombie until reaped, or gone).
bool Exited(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return true;
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z';
}

struct Recorded {
  int32_t code;
  uint32_t mods;
};

class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(display, "DISPLAY");
    lock = std::make_unique<host_test::DisplayLock>(display);
    ASSERT_TRUE(lock->held());
    setenv("HOB_SCALE", "1", 1);
    hob_app_config c{};
    c.renderer = HOB_RENDERER_SOFTWARE;
    c.width = 400;
    c.height = 300;
    // Away from the corner where the other display tests open their windows.
    hob_window_placement place{1100, 650, 400, 300, 0, 1};
    c.placement = &place;
    std::string title = "hob input " + std::to_string(getpid());
    c.title = title.c_str();
    app = hob_app_create(&c);
    ASSERT_NE(app, nullptr);
    hob_set_event_filter(app->ctx, Record, this);
    vantel::ProcessSpec spec;  // waits until the window is there to find
    spec.argv = {"xdotool", "search", "--sync", "--pid", std::to_string(getpid())};
    spec.env = Environment();
    auto found = vantel::Run(vantel::Context::Background(), spec);
    ASSERT_TRUE(found.has_value() && found->exit.success())
        << (found ? found->err + found->out : "");
    window_id = found->out.substr(0, found->out.find('\n'));
    Tool({"xdotool", "windowfocus", "--sync", window_id});
    ASSERT_TRUE(Pump([this] { return app->ctx->window_focused != 0; })) << "never focused";
  }
  void TearDown() override {
    hob_app_destroy(app);
    unsetenv("HOB_SCALE");
  }

  static uint8_t Record(hob_ctx*, const hob_event* ev, void* user) {
    auto* self = static_cast<Input*>(user);
    if (ev->kind == HOB_EVENT_KEY && ev->down) self->keys.push_back({ev->code, ev->mods});
    if (ev->kind == HOB_EVENT_TEXT && ev->text) self->texts += ev->text;
    return 0;
  }

  // Pumps window events until done() holds; false when it never did (the guard, of `seconds`,
  // is against a hang, not a timing).
  bool Pump(const std::function<bool()>& done, double seconds = 120.0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      hob_app_wait(app, 0.02);
    }
  }
  // Waits until the window took every event sent before: X delivers a window's events in
  // order, so once it sees the pointer moved to a new place it has seen the keys typed before.
  bool Sync() {
    nudge_ = !nudge_;
    const int y = nudge_ ? 21 : 20;
    Tool({"xdotool", "mousemove", "--window", window_id, "20", std::to_string(y)});
    return Pump([&] {
      return static_cast<int>(app->ctx->mouse_x + 0.5f) == 20 &&
             static_cast<int>(app->ctx->mouse_y + 0.5f) == y;
    });
  }
  bool nudge_ = false;

  hob_app* app = nullptr;
  std::unique_ptr<host_test::DisplayLock> lock;
  std::string window_id;
  std::vector<Recorded> keys;
  std::string texts;
};

TEST_F(Input, TypedTextArrivesAsUtf8) {
  // xdotool maps each character outside the keymap to a spare key for a moment, and under load
  // the key can be mapped back before the server's event is read. Type one character at a time
  // and give a lost one a second try, so only our handling of what arrives is under test.
  const char* parts[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  std::string want;
  for (const char* part : parts) {
    const std::string before = want;
    want += part;
    for (int attempt = 0; attempt < 2 && std::string(app->ctx->typed) != want; ++attempt) {
      if (std::string(app->ctx->typed) != before) break;  // something else arrived: fail below
      vantel::ProcessSpec spec;
      spec.argv = {"xdotool", "type", "--delay", "150", part};
      spec.env = Environment();
      auto typing = vantel::Process::Start(spec);
      ASSERT_TRUE(typing.has_value());
      // Events are read while xdotool runs, as its spare key is mapped only meanwhile.
      Pump([&] { return std::string(app->ctx->typed) == want || Exited(typing->pid()); });
      ASSERT_TRUE(typing->Wait(vantel::Context::Background()).has_value());
      ASSERT_TRUE(Sync());  // all it typed has arrived
    }
  }
  EXPECT_EQ(std::string(app->ctx->typed), want);
}

TEST_F(Input, ModifiersComeWithTheKeys) {
  Tool({"xdotool", "key", "shift+a"});
  Pump([&] { return keys.size() >= 2; });
  ASSERT_GE(keys.size(), 2u);
  EXPECT_EQ(keys[0].code, 0);
  EXPECT_EQ(keys[0].mods, HOB_MOD_SHIFT);
  EXPECT_EQ(keys[1].code, HOB_KEY_A);
  EXPECT_EQ(keys[1].mods, HOB_MOD_SHIFT);
  keys.clear();
  app->ctx->typed[0] = '\0';
  app->ctx->typed_len = 0;
  Tool({"xdotool", "key", "ctrl+v"});
  Pump([&] { return keys.size() >= 2; });
  ASSERT_TRUE(Sync());  // any text of the chord has come by now
  ASSERT_GE(keys.size(), 2u);
  EXPECT_EQ(keys[1].code, 36);
  EXPECT_EQ(keys[1].mods, HOB_MOD_CTRL);
  EXPECT_STREQ(app->ctx->typed, "");
}

// Key events as SDL delivers them, several within one frame: each press counts under its own
// event's modifier mask, so a key pressed right after Shift is released is unshifted.
TEST_F(Input, EachPressKeepsItsOwnEventsModifiers) {
  struct Event {
    SDL_Keycode sym;
    bool down;
    uint16_t mod;
  };
  struct Case {
    const char* name;
    std::vector<Event> events;
    int32_t key;
    std::vector<std::pair<uint32_t, int32_t>> counts;  // mask, presses under it
  };
  const Case cases[] = {
      {"shift released between two presses",
       {{SDLK_LSHIFT, true, KMOD_LSHIFT},
        {SDLK_a, true, KMOD_LSHIFT},
        {SDLK_a, false, KMOD_LSHIFT},
        {SDLK_LSHIFT, false, KMOD_NONE},
        {SDLK_a, true, KMOD_NONE}},
       HOB_KEY_A,
       {{HOB_MOD_SHIFT, 1}, {0, 1}}},
      {"shift pressed between two presses",
       {{SDLK_TAB, true, KMOD_NONE},
        {SDLK_TAB, false, KMOD_NONE},
        {SDLK_RSHIFT, true, KMOD_RSHIFT},
        {SDLK_TAB, true, KMOD_RSHIFT}},
       HOB_KEY_TAB,
       {{HOB_MOD_SHIFT, 1}, {0, 1}}},
      {"ctrl released before the second press",
       {{SDLK_LCTRL, true, KMOD_LCTRL},
        {SDLK_z, true, KMOD_LCTRL},
        {SDLK_LCTRL, false, KMOD_NONE},
        {SDLK_z, true, KMOD_NONE},
        {SDLK_z, true, KMOD_NONE}},
       HOB_KEY_Z,
       {{HOB_MOD_CTRL, 1}, {0, 2}, {HOB_MOD_SHIFT, 0}}},
      {"ctrl shift equals",
       {{SDLK_LCTRL, true, KMOD_LCTRL},
        {SDLK_LSHIFT, true, KMOD_LCTRL | KMOD_LSHIFT},
        {SDLK_EQUALS, true, KMOD_LCTRL | KMOD_LSHIFT}},
       HOB_KEY_EQUALS,
       {{HOB_MOD_CTRL | HOB_MOD_SHIFT, 1}, {HOB_MOD_CTRL, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(hob_app_frame(app), 1);  // a fresh frame's presses
    for (const Event& e : c.events) {
      SDL_Event ev{};
      ev.type = e.down ? SDL_KEYDOWN : SDL_KEYUP;
      ev.key.windowID = SDL_GetWindowID(app->window->window);
      ev.key.keysym.sym = e.sym;
      ev.key.keysym.mod = e.mod;
      hob_sdl_handle_event(app, &ev);
    }
    for (auto [mask, presses] : c.counts)
      EXPECT_EQ(hob_key_press_count_mods(app->ctx, c.key, mask), presses) << mask;
    // Taking the first mask's presses leaves the others.
    uint32_t first = c.counts[0].first;
    EXPECT_EQ(hob_key_consume_count(app->ctx, c.key, first), c.counts[0].second);
    for (size_t i = 1; i < c.counts.size(); i++)
      EXPECT_EQ(hob_key_press_count_mods(app->ctx, c.key, c.counts[i].first), c.counts[i].second);
    SDL_Event release{};  // nothing held into the next case
    release.type = SDL_KEYUP;
    release.key.keysym.sym = SDLK_LSHIFT;
    hob_sdl_handle_event(app, &release);
  }
}

TEST_F(Input, WheelNotchesUpAndRight) {
  Tool({"xdotool", "windowraise", window_id});
  Tool({"xdotool", "mousemove", "--window", window_id, "50", "50"});
  Tool({"xdotool", "click", "4"});
  Pump([&] { return app->ctx->wheel_y != 0.0f; });
  EXPECT_EQ(app->ctx->wheel_x, 0.0f);
  EXPECT_EQ(app->ctx->wheel_y, 1.0f);
  app->ctx->wheel_y = 0;
  Tool({"xdotool", "click", "7"});
  Pump([&] { return app->ctx->wheel_x != 0.0f; });
  EXPECT_EQ(app->ctx->wheel_x, -1.0f);
  EXPECT_EQ(app->ctx->wheel_y, 0.0f);
}

TEST_F(Input, FocusLossLeavesNoKeyHeld) {
  Tool({"xdotool", "keydown", "a"});
  Pump([&] { return app->ctx->key_down[HOB_KEY_A] != 0; });
  ASSERT_EQ(app->ctx->key_down[HOB_KEY_A], 1);
  SDL_Event ev{};
  ev.type = SDL_WINDOWEVENT;
  ev.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  ev.window.windowID = SDL_GetWindowID(app->window->window);
  SDL_PushEvent(&ev);
  Pump([&] { return app->ctx->window_focused == 0; });
  EXPECT_EQ(app->ctx->key_down[HOB_KEY_A], 0);
  EXPECT_EQ(app->ctx->mods, 0u);
  Tool({"xdotool", "keyup", "a"});
}

TEST_F(Input, ACloseRequestStopsTheLoopAndKeepsTheWindow) {
  ASSERT_EQ(hob_app_frame(app), 1);
  SDL_Event ev{};
  ev.type = SDL_WINDOWEVENT;
  ev.window.event = SDL_WINDOWEVENT_CLOSE;
  ev.window.windowID = SDL_GetWindowID(app->window->window);
  SDL_PushEvent(&ev);
  hob_request_redraw(app->ctx);
  EXPECT_EQ(hob_app_frame(app), 0);
  ASSERT_NE(app->window, nullptr);
  EXPECT_NE(SDL_GetWindowFromID(ev.window.windowID), nullptr);
  hob_app_cancel_quit(app);  // the driver refused: the loop goes on
  EXPECT_EQ(hob_app_frame(app), 1);
  std::raise(SIGTERM);  // a termination signal is a close request too
  hob_request_redraw(app->ctx);
  EXPECT_EQ(hob_app_frame(app), 0);
}

TEST_F(Input, DroppedFilesReachTheContext) {
  SDL_Event ev{};
  ev.type = SDL_DROPFILE;
  ev.drop.file = SDL_strdup("dropped file.sql");
  ev.drop.windowID = SDL_GetWindowID(app->window->window);
  SDL_PushEvent(&ev);
  Pump([&] { return hob_dropped_count(app->ctx) > 0; });
  ASSERT_EQ(hob_dropped_count(app->ctx), 1);
  EXPECT_STREQ(hob_dropped_path(app->ctx, 0), "dropped file.sql");
}

TEST_F(Input, ClipboardLineEndsBecomeLineFeeds) {
  vantel::ProcessSpec spec;
  spec.argv = {"xclip", "-quiet", "-selection", "clipboard", "-loops", "1", "-i"};
  spec.env = Environment();
  auto xclip = vantel::Process::Start(spec);
  ASSERT_TRUE(xclip.has_value());
  ASSERT_TRUE(xclip->Write(vantel::Context::Background(), "a\r\nb\rc").has_value());
  xclip->CloseStdin();
  // Until xclip owns the selection the clipboard reads empty without asking anyone; its one
  // answer then ends it.
  std::string pasted;
  Pump([&] { return !(pasted = hob_clipboard_get(app->ctx)).empty(); }, 60.0);
  EXPECT_EQ(pasted, "a\nb\nc");
  if (pasted.empty()) xclip->Kill();  // it never answered: nothing ends it
  auto exit = xclip->Wait(vantel::Context::Background());
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(hob_clipboard_set(app->ctx, "copied"), 1);
  EXPECT_STREQ(hob_clipboard_get(app->ctx), "copied");
}

}  // namespace
