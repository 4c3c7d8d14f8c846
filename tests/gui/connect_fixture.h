// A headless application with the layer started without a start target, drawing the connection
// strip, the open-connection dialog, the close confirmation and the closing step each frame, with
// the text tap on and helpers that find drawn texts and click or type into them.
#pragma once
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "dbclient/drivers/engines.h"
#include "gui/connect/connect_state.h"
#include "gui/gui.h"

namespace vantel::testing {

// The engine table as the driver hands it over.
inline void AddBuiltinEngines() {
  for (const db::Engine& e : db::Engines()) {
    gui_engine_info info{};
    auto put = [](char* dst, size_t cap, std::string_view s) {
      size_t n = std::min(cap - 1, s.size());
      if (n) memcpy(dst, s.data(), n);
      dst[n] = 0;
    };
    put(info.label, sizeof(info.label), e.Name);
    put(info.port, sizeof(info.port), e.DefaultPort);
    for (size_t i = 0; i < e.TLSLabels.size() && i < GUI_TLS_LABELS_MAX; ++i)
      put(info.tls_labels[i], sizeof(info.tls_labels[i]), e.TLSLabels[i]);
    info.tls_count = static_cast<int32_t>(std::min<size_t>(e.TLSLabels.size(), 8));
    info.remote = !e.File();
    info.optional_database = e.OptionalDatabase;
    info.cert_files = e.CertFiles;
    info.aws_iam = e.AWSIAM;
    info.aws_secret = e.AWSSecret;
    info.rds = e.RDSDiscovery;
    info.preview = e.Preview;
    put(info.preview_short, sizeof(info.preview_short), e.PreviewShort);
    put(info.preview_detail, sizeof(info.preview_detail), e.PreviewDetail);
    gui_engine_add(&info);
  }
}

class ConnUi : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = gui_create_headless_app(0, 0);
    ASSERT_NE(app_, nullptr);
    ctx_ = hob_app_ui(app_);
    gui_init(nullptr, 0);
    gui_profiles_reset(1);
    gui_test_tap_install(ctx_);
    (void)hob_app_frame(app_);
  }
  void TearDown() override {
    gui_destroy();
    hob_app_destroy(app_);
  }
  // Builds one frame of the connection screens, draws it, then feeds input for the next frame.
  void Frame(const std::function<void()>& input = {}) {
    gui_test_tap_clear();
    gui_conn_strip(ctx_);
    gui_open_conn_dialog(ctx_);
    gui_conn_close_confirm(ctx_);
    gui_open_conn_closing(ctx_);
    (void)hob_app_render(app_);
    if (input) input();
    hob_app_begin_frame(app_);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // The last frame's tap item with exactly this text; false when none was drawn.
  bool Find(const std::string& text, hob_tap_item* out = nullptr, bool last = true) {
    int n = gui_test_tap_count();
    for (int k = 0; k < n; ++k) {
      hob_tap_item it = gui_test_tap_get(last ? n - 1 - k : k);
      if (text == it.text) {
        if (out) *out = it;
        return true;
      }
    }
    return false;
  }
  bool Has(const std::string& text) { return Find(text); }
  bool HasPart(const std::string& part) {
    for (int i = 0; i < gui_test_tap_count(); ++i)
      if (std::string(gui_test_tap_get(i).text).find(part) != std::string::npos) return true;
    return false;
  }
  // Every drawn text of the last frame joined by spaces (wrapped lines read as one text).
  std::string AllText() {
    std::string all;
    for (int i = 0; i < gui_test_tap_count(); ++i) {
      std::string t = gui_test_tap_get(i).text;
      while (!t.empty() && t.back() == ' ') t.pop_back();
      all += t + " ";
    }
    return all;
  }
  // Presses and releases the mouse on the centre of the drawn text; false when it is not drawn.
  // Scrolls the form column down until the text is drawn; false when it never is.
  bool Reveal(const std::string& text) {
    for (int i = 0; i < 60 && !Find(text); ++i) {
      Frame([&] {
        gui_test_mouse_move(ctx_, 900, 450);  // over the form column of the centred dialog
        hob_input_scroll(ctx_, 0, i < 20 ? -1.0f : 1.0f);  // down first, then back up
      });
      Frames(2);
    }
    return Find(text);
  }
  void ScrollTop() {
    for (int i = 0; i < 30; ++i)
      Frame([&] {
        gui_test_mouse_move(ctx_, 900, 450);
        hob_input_scroll(ctx_, 0, 1);
      });
    Frames(20);
  }
  bool Click(const std::string& text, bool last = true) {
    hob_tap_item it{};
    if (!Find(text, &it, last) && !Reveal(text)) return false;
    if (!Find(text, &it, last)) return false;
    // Scrolls the area that clips the text until the text's middle shows.
    for (int i = 0; i < 40 && !Visible(it); ++i) {
      float notches = it.y > 450 ? -1.0f : 1.0f;
      Frame([&] {
        gui_test_mouse_move(ctx_, 900, 450);  // over the form column of the centred dialog
        hob_input_scroll(ctx_, 0, notches);
      });
      if (!Settle(text, &it, last)) return false;
    }
    float x = it.x + it.w / 2, y = it.y + it.h / 2;
    Frame([&] {
      gui_test_mouse_move(ctx_, x, y);
      gui_test_mouse_button(ctx_, 0, 1);
    });
    Frame([&] { gui_test_mouse_button(ctx_, 0, 0); });
    Frames(2);  // the click lands in the first, its effect is drawn in the second
    return true;
  }
  // Draws frames until the text stops moving (smooth scrolling has landed).
  bool Settle(const std::string& text, hob_tap_item* it, bool last) {
    float y = -1e9f;
    for (int i = 0; i < 60; ++i) {
      Frame();
      if (!Find(text, it, last)) return false;
      if (it->y == y) return true;
      y = it->y;
    }
    return true;
  }
  static bool Visible(const hob_tap_item& it) {
    float y = it.y + it.h / 2;
    return it.ch > 1 && y >= it.cy && y <= it.cy + it.ch;
  }
  // Clicks into the field showing this text (its placeholder) and types.
  bool Type(const std::string& shown, const std::string& text) {
    if (!Click(shown)) return false;
    Frame([&] { gui_test_text(ctx_, text.c_str()); });
    Frame();
    return true;
  }
  void Key(int key, int mods) {
    Frame([&] {
      gui_test_key(ctx_, key, 1, mods);
      gui_test_key(ctx_, key, 0, mods);
    });
    Frame();  // the frame that sees the key
  }
  static gui_connection_form Form() {
    gui_connection_form f{};
    gui_connection_get(&f);
    return f;
  }

  hob_app* app_ = nullptr;
  hob_ctx* ctx_ = nullptr;
};

}  // namespace vantel::testing
