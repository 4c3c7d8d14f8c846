// A context for the editor widget tests: the embedded fonts, an in-memory clipboard, a text tap,
// and frames that build one editor inside a fixed root box, with helpers to script keys and text.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hob/core/hob.h"
#include "hob/core/hob_internal.h"
#include "hob/core/hob_text.h"
#include "hob/editor/editor_internal.h"
#include "hob/editor/hob_editor.h"

namespace hob_test {

// Runs the editor "query" in a real context, with the clipboard and the drawn text captured in
// members. Tests fill the buffer, set options and size, then queue input; Key, Type and Focus each
// run a frame themselves, so what they cause is already in the result when they return. Input for
// a single shared frame has to be queued on the context directly, followed by Frame.
class EditorWidgetTest : public ::testing::Test {
 protected:
  EditorWidgetTest() : ctx(hob_ctx_create(1, HOB_ACCENT_BLUE)) {
    hob_set_display(ctx, 900, 700, 1);
    hob_load_embedded_fonts(ctx);
    hob_platform p = {};
    // The callbacks are captureless lambdas passed as plain function pointers, so they reach the
    // fixture only through this pointer.
    p.user_data = this;
    p.clipboard_set = [](void* ud, const char* s) -> uint8_t {
      static_cast<EditorWidgetTest*>(ud)->clipboard = s;
      return 1;
    };
    p.clipboard_get = [](void* ud) -> const char* {
      return static_cast<EditorWidgetTest*>(ud)->clipboard.c_str();
    };
    hob_set_platform(ctx, &p);
    hob_set_text_tap(
        ctx,
        [](void* user, const hob_text_tap_info* info) {
          // The text is copied by its length, so the record stays valid after the callback
          // returns.
          static_cast<EditorWidgetTest*>(user)->drawn.emplace_back(info->text,
                                                                   static_cast<size_t>(info->len));
        },
        this);
    buffer.assign(1 << 16, 0);
  }
  ~EditorWidgetTest() override {
    // A test that stops in the middle of a frame still has it ended before the context is
    // destroyed.
    if (ctx->in_frame) hob_end_frame(ctx);
    hob_ctx_destroy(ctx);
  }

  void SetText(const std::string& text) {
    // Clearing the whole buffer first gives a shorter text its terminator. The size is not
    // checked, so text must stay below 65536 bytes.
    std::fill(buffer.begin(), buffer.end(), 0);
    std::memcpy(buffer.data(), text.data(), text.size());
  }
  std::string Text() const { return std::string(buffer.data()); }

  // One frame of the editor "query" in a root box of width x height.
  hob_editor_result Frame(float dt = 1.0f / 60.0f) {
    // The list starts empty in each frame, so Drew answers for the latest frame only.
    drawn.clear();
    hob_begin_frame(ctx, dt);
    int32_t root = hob_node_new(ctx);
    hob_node* n = hob_node_at(ctx, root);
    n->width = {HOB_SIZE_FIXED, width};
    n->height = {HOB_SIZE_FIXED, height};
    n->direction = HOB_DIR_COLUMN;
    hob_push_parent(ctx, root);
    // The hook runs inside the frame but ahead of the editor, so it can inspect or consume a key
    // before the editor sees it.
    if (before) before();
    result = hob_editor(ctx, "query", buffer.data(), static_cast<int32_t>(buffer.size()), &opts);
    hob_close(ctx);
    hob_end_frame(ctx);
    return result;
  }
  void Frames(int n) {
    for (int i = 0; i < n; i++) Frame();
  }

  void Key(int32_t key, uint32_t mods = 0) {
    // Key code 0 carries just the modifier state: it is set before the press and cleared after the
    // release, so later input starts without modifiers.
    hob_input_key(ctx, 0, 0, mods);
    hob_input_key(ctx, key, 1, mods);
    hob_input_key(ctx, key, 0, mods);
    hob_input_key(ctx, 0, 0, 0);
    Frame();
  }
  void Type(const char* text) {
    hob_input_text(ctx, text);
    Frame();
  }
  // Takes capitals only: 'C' gives HOB_KEY_A + 2, while a lowercase letter would land 32 codes too
  // high.
  static int32_t Letter(char c) { return HOB_KEY_A + (c - 'A'); }

  uint32_t Id() { return hob_id(ctx, "query"); }
  uint32_t AreaId() { return Id() ^ HOB_EDITOR_AREA_SALT; }
  uint32_t BarId(const char* name) {
    // The name is hashed inside the "query" scope, so the same name elsewhere gives another id.
    hob_push_id(ctx, "query");
    uint32_t id = hob_id(ctx, name);
    hob_pop_id(ctx);
    return id;
  }
  hob_editor_state* State() { return hob_editor_state_of(ctx, Id()); }
  void Focus() {
    // Focus belongs to the text area's id, not to the id of the widget itself.
    hob_set_focus(ctx, AreaId());
    Frame();
  }
  // A copy of the last frame's paint record (its pointers are valid until the next frame).
  const hob_editor_paint_data* Paint() {
    for (int32_t i = 0; i < ctx->layout.node_count; i++) {
      const hob_node& n = ctx->layout.nodes[i];
      if (n.id == AreaId() && n.render_data) {
        // Each call overwrites the same member, so a pointer from an earlier call then shows the
        // newer frame's values.
        paint = *static_cast<const hob_editor_paint_data*>(n.render_data);
        return &paint;
      }
    }
    return nullptr;
  }
  bool Drew(const std::string& s) const {
    // Matches a whole drawn run, not a part of one.
    for (const auto& d : drawn) {
      if (d == s) return true;
    }
    return false;
  }

  hob_ctx* ctx;
  std::vector<char> buffer;
  hob_editor_opts opts = {};
  hob_editor_result result = {};
  float width = 700, height = 500;
  std::function<void()> before;
  std::vector<std::string> drawn;
  std::string clipboard;
  hob_editor_paint_data paint = {};
};

}  // namespace hob_test
