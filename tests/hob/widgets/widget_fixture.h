// A context for widget tests: stand-in text metric (0.6 x size per byte), motion 0 unless a test
// sets it back to 1, a text tap that records every drawn text, an in-memory clipboard, and
// helpers that run one frame and script the mouse and keys between frames.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hob/core/hob.h"
#include "hob/core/hob_internal.h"
#include "hob/core/hob_text.h"
#include "hob/fixed_metric.h"
#include "hob/widgets/hob_widgets.h"

namespace hob_test {

struct TapItem {
  std::string text;
  hob_rect rect;
  float size;
};

struct MemoryClipboard {
  std::string text;
  uint8_t accept = 1;
  int32_t calls = 0;
  static uint8_t Set(void* ud, const char* utf8) {
    auto* c = static_cast<MemoryClipboard*>(ud);
    c->calls++;
    if (!c->accept) return 0;
    c->text = utf8;
    return 1;
  }
  static const char* Get(void* ud) { return static_cast<MemoryClipboard*>(ud)->text.c_str(); }
};

class WidgetTest : public ::testing::Test {
 protected:
  WidgetTest() : ctx(hob_ctx_create(0, HOB_ACCENT_BLUE)) {
    UseFixedMetric(ctx);
    ctx->theme.motion = 0.0f;
    hob_set_text_tap(ctx, Tap, this);
  }
  ~WidgetTest() override {
    if (ctx->in_frame) hob_end_frame(ctx);
    hob_ctx_destroy(ctx);
  }

  static void Tap(void* user, const hob_text_tap_info* info) {
    static_cast<WidgetTest*>(user)->taps.push_back(
        {std::string(info->text, static_cast<size_t>(info->len)), info->rect, info->font_size});
  }

  // One whole frame of dt seconds; the taps are those of this frame.
  void Frame(const std::function<void()>& build, float dt = 1.0f / 60.0f) {
    taps.clear();
    hob_begin_frame(ctx, dt);
    build();
    hob_end_frame(ctx);
  }

  bool Tapped(const std::string& text) const {
    for (const auto& t : taps) {
      if (t.text == text) return true;
    }
    return false;
  }

  void InstallClipboard() {
    hob_platform p{};
    p.user_data = &clipboard;
    p.clipboard_set = MemoryClipboard::Set;
    p.clipboard_get = MemoryClipboard::Get;
    hob_set_platform(ctx, &p);
  }

  void Move(float x, float y) { hob_input_mouse_move(ctx, x, y); }
  void Move(hob_rect r) { Move(r.x + r.w * 0.5f, r.y + r.h * 0.5f); }
  void Down() { hob_input_mouse_button(ctx, HOB_MOUSE_LEFT, 1); }
  void Up() { hob_input_mouse_button(ctx, HOB_MOUSE_LEFT, 0); }
  void Key(int32_t key, uint32_t mods = 0) {
    hob_input_key(ctx, key, 1, mods);
    hob_input_key(ctx, key, 0, mods);
  }

  hob_rect Rect(uint32_t id) {
    hob_prev_rect p = hob_rect_of(ctx, id);
    EXPECT_TRUE(p.known) << "id " << id;
    return p.rect;
  }

  hob_ctx* ctx;
  std::vector<TapItem> taps;
  MemoryClipboard clipboard;
};

}  // namespace hob_test
