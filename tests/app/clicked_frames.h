// A driver on the real main frame, drawn by the frame loop with the production dispatch, that
// tests use as a user does: they wait for a text to be drawn, then move the mouse there and
// click it, or type into the focused field.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "fed_input.h"
#include "gui/conn_record.h"
#include "gui/gui.h"
#include "hob/core/hob.h"
#include "hob/widgets/copy_button.h"
#include "query_fixture.h"

namespace vantel::app {

// The glyphs of the agent sidebar header's buttons.
constexpr const char* kGatewayIcon = "\xee\x8d\xbf";  // the MCP gateway
constexpr const char* kChatsIcon = "\xee\x87\xb5";    // saved chats
constexpr const char* kNewIcon = "\xee\x90\x8c";      // new chat
constexpr const char* kGearIcon = "\xee\x85\x94";     // agent settings

class ClickedFrames : public QueryCompletionTest {
 protected:
  void SetUp() override {
    QueryCompletionTest::SetUp();
    useScreenTabs();
    hob_get_theme(d.ui)->motion = 0;
    gui_test_tap_install(d.ui);
  }

  // One turn of the loop, then its frame drawn at once: texts are recorded as a frame is drawn,
  // so the texts read after this are the ones this frame shows, where it shows them.
  void frame() {
    ASSERT_TRUE(turn(d));
    gui_test_tap_clear();
    (void)hob_app_render(d.app);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Frames until `ready` holds; a guard against a hang, not a timing check.
  template <typename F>
  bool until(F ready) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ready() && std::chrono::steady_clock::now() < give_up) {
      frame();
      if (::testing::Test::HasFatalFailure()) return false;
    }
    return ready();
  }
  // The last text of that content the last frame drew where it can be seen (a dialog's over
  // the page's); a text a scroll area clips away does not count.
  const hob_tap_item* drawn(const std::string& text) {
    static hob_tap_item item;
    for (int i = gui_test_tap_count() - 1; i >= 0; --i) {
      item = gui_test_tap_get(i);
      const float x = item.x + item.w / 2, y = item.y + item.h / 2;
      const bool seen =
          x >= item.cx && x < item.cx + item.cw && y >= item.cy && y < item.cy + item.ch;
      if (seen && text == item.text) return &item;
    }
    return nullptr;
  }
  bool shown(const std::string& text) { return drawn(text) != nullptr; }
  // The first drawn text holding `part`, or empty.
  std::string shownPart(const std::string& part) {
    for (int i = 0; i < gui_test_tap_count(); ++i) {
      std::string text = gui_test_tap_get(i).text;
      if (text.find(part) != std::string::npos) return text;
    }
    return "";
  }
  // The texts of the last frame, for a failure's message.
  std::string drawnTexts() {
    std::string out;
    for (int i = 0; i < gui_test_tap_count(); ++i)
      out += std::string("\n  ") + gui_test_tap_get(i).text;
    return out;
  }
  // Waits until `text` is drawn, then moves there and clicks it with the left button.
  void click(const std::string& text) {
    ASSERT_TRUE(until([&] { return shown(text); }))
        << "never drawn: " << text << "; drawn:" << drawnTexts();
    const hob_tap_item t = *drawn(text);
    feedMouseMove(d, t.x + t.w / 2, t.y + t.h / 2);
    frame();
    feedMouseButton(d, 0, true);
    frame();
    feedMouseButton(d, 0, false);
    frame();
  }
  // Clicks the first copy button drawn after the text `anchor` and returns what it put on the
  // clipboard: a text too wide for its panel is taken whole the way a user takes it.
  std::string copyAfter(const std::string& anchor) {
    hob_tap_item button{};
    const bool found = until([&] {
      bool after = false;
      for (int i = 0; i < gui_test_tap_count(); ++i) {
        const hob_tap_item t = gui_test_tap_get(i);
        if (after && std::string(t.text) == kHobCopyGlyph) {
          button = t;
          return true;
        }
        after = after || anchor == t.text;
      }
      return false;
    });
    EXPECT_TRUE(found) << "no copy button after: " << anchor << "; drawn:" << drawnTexts();
    if (!found) return "";
    feedMouseMove(d, button.x + button.w / 2, button.y + button.h / 2);
    frame();
    feedMouseButton(d, 0, true);
    frame();
    feedMouseButton(d, 0, false);
    frame();
    return gui_test_clip_get(d.ui);
  }
  // Turns the mouse wheel down over the drawn text `over` until `text` is drawn, as a user
  // scrolls a long form to its end.
  void scrollTo(const std::string& over, const std::string& text) {
    ASSERT_TRUE(until([&] { return shown(over); })) << "never drawn: " << over;
    const hob_tap_item o = *drawn(over);
    feedMouseMove(d, o.x + o.w / 2, o.y + o.h / 2);
    frame();
    for (int i = 0; i < 100 && !shown(text); ++i) {
      feedScroll(d, 0.0f, -1.0f);
      frame();
    }
    ASSERT_TRUE(shown(text)) << "never scrolled to: " << text << "; drawn:" << drawnTexts();
  }
  // Clicks the field drawn with `placeholder` and types `text` into it.
  void type(const std::string& placeholder, const std::string& text) {
    click(placeholder);
    feedText(d, text);
    frame();
  }
  // Opens the shown tab as a user does at start: Open read-only in the connection dialog, on the
  // path the fixture's screens give.
  void openFromDialog() {
    click("Open read-only");
    const conn& c = *d.shown;
    ASSERT_TRUE(until([&] { return gui_conn_status(c.slot) == kStatusOpen && !c.runsRequest(); }))
        << drawnTexts();
  }
  // Ctrl+5, the agent sidebar's shortcut, until the sidebar is drawn.
  void openAgentSidebar() {
    frame();
    feedKey(d, HOB_KEY_0 + 5, HOB_MOD_CTRL);
    gui_test_key(d.ui, HOB_KEY_NONE, 0, 0);  // Ctrl let go: typed text is text again
    ASSERT_TRUE(until([&] { return shown(kGatewayIcon); })) << drawnTexts();
  }
};

}  // namespace vantel::app
