// A context for the text-editing tests: stand-in text metric (every byte 0.6 x size wide), an
// in-memory clipboard, a recording IME hook and a text tap, and frames built inside a fixed
// 600 x 400 root column.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hob/core/hob.h"
#include "hob/core/hob_internal.h"
#include "hob/core/hob_text.h"
#include "hob/fixed_metric.h"
#include "hob/widgets/hob_text_edit.h"

namespace hob_test {

struct Platform {
  std::string clipboard;
  bool has_clip = false;
  int ime_calls = 0;
  float ime[4] = {};
  std::vector<std::string> drawn;  // texts the last frame drew
};

inline uint8_t ClipSet(void* ud, const char* s) {
  auto* p = static_cast<Platform*>(ud);
  p->clipboard = s;
  p->has_clip = true;
  return 1;
}
inline const char* ClipGet(void* ud) {
  auto* p = static_cast<Platform*>(ud);
  return p->has_clip ? p->clipboard.c_str() : nullptr;
}
inline void Ime(void* ud, float x, float y, float w, float h) {
  auto* p = static_cast<Platform*>(ud);
  p->ime_calls++;
  p->ime[0] = x, p->ime[1] = y, p->ime[2] = w, p->ime[3] = h;
}
inline void Tap(void* user, const hob_text_tap_info* info) {
  static_cast<Platform*>(user)->drawn.emplace_back(info->text, static_cast<size_t>(info->len));
}

class FieldTest : public ::testing::Test {
 protected:
  FieldTest() : ctx(hob_ctx_create(0, HOB_ACCENT_BLUE)) {
    UseFixedMetric(ctx);
    hob_set_display(ctx, 600, 400, 1);
    hob_platform p = {};
    p.user_data = &plat;
    p.clipboard_set = ClipSet;
    p.clipboard_get = ClipGet;
    p.set_ime_rect = Ime;
    hob_set_platform(ctx, &p);
    hob_set_text_tap(ctx, Tap, &plat);
  }
  ~FieldTest() override { hob_ctx_destroy(ctx); }

  // One frame of dt seconds; build runs inside the root column.
  void Frame(const std::function<void()>& build, float dt = 1.0f / 60.0f) {
    plat.drawn.clear();
    hob_begin_frame(ctx, dt);
    int32_t root = hob_node_new(ctx);
    hob_node* n = hob_node_at(ctx, root);
    n->width = {HOB_SIZE_FIXED, 600};
    n->height = {HOB_SIZE_FIXED, 400};
    n->direction = HOB_DIR_COLUMN;
    n->pad_left = n->pad_top = 10;
    n->pad_right = 10;
    n->gap = 10;
    hob_push_parent(ctx, root);
    build();
    hob_close(ctx);
    hob_end_frame(ctx);
  }

  void Key(int32_t key, uint32_t mods = 0) {
    hob_input_key(ctx, key, 1, mods);
    hob_input_key(ctx, key, 0, mods);  // the modifiers stay held until Mods(0)
  }
  void Mods(uint32_t mods) { hob_input_key(ctx, 0, 0, mods); }
  static int32_t Letter(char c) { return HOB_KEY_A + (c - 'A'); }

  hob_text_field_state* State(uint32_t id) {
    hob_state_entry* e = hob_state_find(ctx, id);
    return e ? static_cast<hob_text_field_state*>(e->storage) : nullptr;
  }
  hob_rect Rect(uint32_t id) { return hob_rect_of(ctx, id).rect; }
  hob_rect TextRect(uint32_t id) { return Rect(id ^ HOB_TEXT_NODE_SALT); }

  void Move(float x, float y) { hob_input_mouse_move(ctx, x, y); }
  void Press() { hob_input_mouse_button(ctx, 0, 1); }
  void Release() { hob_input_mouse_button(ctx, 0, 0); }

  bool Drew(const std::string& s) const {
    for (const auto& d : plat.drawn) {
      if (d == s) return true;
    }
    return false;
  }
  bool DrewContaining(const std::string& s) const {
    for (const auto& d : plat.drawn) {
      if (d.find(s) != std::string::npos) return true;
    }
    return false;
  }

  // The node of this frame's tree (still readable after the frame ended) with the id.
  hob_node* NodeOf(uint32_t id) {
    for (int32_t i = 0; i < ctx->layout.node_count; i++) {
      if (ctx->layout.nodes[i].id == id) return &ctx->layout.nodes[i];
    }
    return nullptr;
  }

  hob_ctx* ctx;
  Platform plat;
};

}  // namespace hob_test
