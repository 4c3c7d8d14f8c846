// A script that drives the running program's real window (Xvfb) the way a person does: a thread
// of its own waits until a frame drew a text, then moves the pointer there and clicks, types or
// turns the wheel with xdotool, while the program's frame loop goes on. The frame loop hands
// the script each drawn frame's texts and where it saw the pointer (take, from the run's onFrame
// hook) and ends the run once the script is over (running). Each step waits until a frame took
// its events (the pointer seen where it was moved, the button seen down or up), never for a
// time, so a slow machine only makes the script slower.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "gui/gui.h"
#include "hob/core/hob.h"
#include "hob/widgets/copy_button.h"

extern char** environ;

namespace vantel::testing {

// Runs one command of an X tool (xdotool, xclip) with this process's environment; false when it
// failed. A test that narrows PATH to its stand-in programs still finds the tool where the
// system keeps it.
inline bool XTool(const std::string& tool, std::vector<std::string> args,
                  std::string* out = nullptr) {
  ProcessSpec spec;
  spec.argv = {tool};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  for (char** e = environ; *e; ++e) spec.env.emplace_back(*e);
  const char* path = std::getenv("PATH");
  spec.search_path = std::string(path ? path : "") + ":/usr/bin:/bin";
  auto r = Run(Context::Background(), spec);
  if (!r || !r->exit.success()) return false;
  if (out) *out = r->out;
  return true;
}

inline bool Xdotool(std::vector<std::string> args, std::string* out = nullptr) {
  return XTool("xdotool", std::move(args), out);
}

class windowScript {
 public:
  // Starts `script` on its own thread; its failures are the test's.
  void start(std::function<void(windowScript&)> script) {
    thread_ = std::thread([this, script = std::move(script)] {
      if (findWindow()) script(*this);
      running_ = false;
    });
  }
  ~windowScript() {
    stop_ = true;  // the run is over: no frame comes any more
    if (thread_.joinable()) thread_.join();
  }
  // The frame loop: whether the script still runs.
  bool running() const { return running_; }
  // The frame loop, at the top of a frame: the texts the last drawn frame drew (a frame that
  // showed nothing new was not drawn and leaves them), and the pointer and buttons as this
  // frame's input left them.
  void take(hob_ctx* ui) {
    std::vector<hob_tap_item> now;
    for (int i = 0; i < gui_test_tap_count(); ++i) now.push_back(gui_test_tap_get(i));
    gui_test_tap_clear();
    std::lock_guard<std::mutex> hold(lock_);
    if (!now.empty()) drawn_ = std::move(now);
    pointer_ = hob_mouse_pos(ui);
    for (int b = 0; b < HOB_MOUSE_COUNT; ++b) down_[b] = hob_mouse_down(ui, b) != 0;
    ++frames_;
  }

  // Waits until `ready` holds for the last drawn frame; a guard against a hang, not a timing.
  bool until(const std::function<bool()>& ready) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ready()) {
      if (stop_ || std::chrono::steady_clock::now() > give_up) return false;
      const long seen = frames();
      while (frames() == seen && !stop_ && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // The last drawn text equal to `text` where it can be seen (inside its clip).
  bool find(const std::string& text, hob_tap_item* out = nullptr) {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = drawn_.rbegin(); it != drawn_.rend(); ++it) {
      if (visible(*it) && text == it->text) {
        if (out) *out = *it;
        return true;
      }
    }
    return false;
  }
  bool shown(const std::string& text) { return find(text); }
  // The drawing of `text` nearest below the top of the drawn `anchor` (a field's label or
  // placeholder): the button in the row of that field.
  bool findNear(const std::string& anchor, const std::string& text, hob_tap_item* out) {
    hob_tap_item a{};
    if (!find(anchor, &a)) return false;
    std::lock_guard<std::mutex> hold(lock_);
    float best = -1;
    for (const hob_tap_item& t : drawn_) {
      const float dy = t.y + t.h / 2 - a.y;
      if (text != t.text || !visible(t) || dy < 0 || (best >= 0 && dy >= best)) continue;
      best = dy;
      *out = t;
    }
    return best >= 0;
  }
  // Every drawing of `text` where it can be seen, in drawing order.
  std::vector<hob_tap_item> findAll(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<hob_tap_item> out;
    for (const hob_tap_item& t : drawn_)
      if (text == t.text && visible(t)) out.push_back(t);
    return out;
  }
  // The first drawn text that starts with `prefix`, or empty.
  std::string shownStarting(const std::string& prefix) {
    std::lock_guard<std::mutex> hold(lock_);
    for (const hob_tap_item& t : drawn_)
      if (std::string_view(t.text).starts_with(prefix)) return t.text;
    return "";
  }
  // The texts of the last drawn frame, for a failure's message.
  std::string drawnTexts() {
    std::lock_guard<std::mutex> hold(lock_);
    std::string out;
    for (const hob_tap_item& t : drawn_) out += std::string("\n  ") + t.text;
    return out;
  }

  // Waits until `text` is drawn and stays where it is, then clicks its middle with the left
  // button. A dialog centres itself on the size its last frame measured, so a frame that grew
  // it moves its texts once more.
  void click(const std::string& text) {
    hob_tap_item t{};
    ASSERT_TRUE(until([&] { return find(text, &t); }))
        << "never drawn: " << text << "; drawn:" << drawnTexts();
    for (int settled = 0; settled < 30; ++settled) {
      const hob_tap_item before = t;
      const long seen = frames();
      ASSERT_TRUE(until([&] { return frames() > seen && find(text, &t); }))
          << "no longer drawn: " << text << "; drawn:" << drawnTexts();
      if (t.x == before.x && t.y == before.y && t.w == before.w && t.h == before.h) break;
    }
    clickAt(t.x + t.w / 2, t.y + t.h / 2);
  }
  // Waits until a text starting with `prefix` is drawn, then clicks the first such.
  void clickStarting(const std::string& prefix) {
    hob_tap_item t{};
    ASSERT_TRUE(until([&] {
      std::lock_guard<std::mutex> hold(lock_);
      for (const hob_tap_item& d : drawn_)
        if (std::string_view(d.text).starts_with(prefix) && visible(d)) {
          t = d;
          return true;
        }
      return false;
    })) << "never drawn: "
        << prefix << "...; drawn:" << drawnTexts();
    clickAt(t.x + t.w / 2, t.y + t.h / 2);
  }
  // Clicks the first copy button drawn after the text `anchor` and returns what the clipboard
  // then holds: a text too wide for its panel is taken whole the way a user takes it.
  std::string copyAfter(const std::string& anchor) {
    hob_tap_item t{};
    const bool found = until([&] {
      std::lock_guard<std::mutex> hold(lock_);
      bool after = false;
      for (const hob_tap_item& d : drawn_) {
        if (after && std::string_view(d.text) == kHobCopyGlyph && visible(d)) {
          t = d;
          return true;
        }
        after = after || anchor == d.text;
      }
      return false;
    });
    EXPECT_TRUE(found) << "no copy button after: " << anchor << "; drawn:" << drawnTexts();
    if (!found) return "";
    clickAt(t.x + t.w / 2, t.y + t.h / 2);
    // The frame that saw the button go up builds the button after that: the clipboard is the
    // program's from a later frame on.
    std::string copied;
    EXPECT_TRUE(until([&] {
      return XTool("xclip", {"-o", "-selection", "clipboard"}, &copied) && !copied.empty();
    })) << "the clipboard stayed empty after the copy button after: "
        << anchor;
    return copied;
  }
  // Waits until `text` is drawn in the row of `anchor` (findNear), then clicks it.
  void clickNear(const std::string& anchor, const std::string& text) {
    hob_tap_item t{};
    ASSERT_TRUE(until([&] { return findNear(anchor, text, &t); }))
        << "never drawn: " << text << " by " << anchor << "; drawn:" << drawnTexts();
    clickAt(t.x + t.w / 2, t.y + t.h / 2);
  }
  // Moves there, then presses and releases the button (HOB_MOUSE_*), each seen by a frame of
  // its own.
  void clickAt(float x, float y, int which = HOB_MOUSE_LEFT) {
    ASSERT_TRUE(moveTo(x, y));
    ASSERT_TRUE(button(true, which));
    ASSERT_TRUE(button(false, which));
  }
  // Clicks the field drawn with `placeholder` and types `text` into it.
  void type(const std::string& placeholder, const std::string& text) {
    click(placeholder);
    typeText(text);
  }
  // Types `text` into the focused field.
  void typeText(const std::string& text) {
    ASSERT_TRUE(Xdotool({"type", "--window", window_, "--delay", "20", text}));
    ASSERT_TRUE(sync());
  }
  void key(const std::string& chord) {
    ASSERT_TRUE(Xdotool({"key", "--window", window_, chord}));
    ASSERT_TRUE(sync());
  }
  // Turns the wheel down over `over` until `text` is drawn.
  void scrollTo(const std::string& over, const std::string& text) {
    hob_tap_item o{};
    ASSERT_TRUE(until([&] { return find(over, &o); })) << "never drawn: " << over;
    ASSERT_TRUE(moveTo(o.x + o.w / 2, o.y + o.h / 2));
    for (int i = 0; i < 40 && !shown(text); ++i) {
      ASSERT_TRUE(Xdotool({"click", "5"}));
      ASSERT_TRUE(sync());
      const long seen = frames();  // the frame after the one that took the wheel drew it
      ASSERT_TRUE(until([&] { return frames() > seen; }));
    }
    ASSERT_TRUE(shown(text)) << "never scrolled to: " << text << "; drawn:" << drawnTexts();
  }
  // Moves the pointer to (x, y) in the window and waits until a frame saw it there.
  bool moveTo(float x, float y) {
    const int ix = int(x), iy = int(y);
    last_x_ = ix;
    last_y_ = iy;
    return Xdotool({"mousemove", "--window", window_, std::to_string(ix), std::to_string(iy)}) &&
           until([&] { return pointerAt(ix, iy); });
  }
  // Presses or releases a button (HOB_MOUSE_*) where the pointer is and waits until a frame saw
  // it.
  bool button(bool down, int which = HOB_MOUSE_LEFT) {
    const char* number = which == HOB_MOUSE_RIGHT ? "3" : which == HOB_MOUSE_MIDDLE ? "2" : "1";
    return Xdotool({down ? "mousedown" : "mouseup", number}) &&
           until([&] { return buttonDown(which) == down; });
  }
  // Waits until a frame took every event sent before: X delivers a window's events in order, so
  // the frame that sees the pointer moved one pixel has seen the keys typed before the move.
  bool sync() {
    nudge_ = !nudge_;
    const int y = last_y_ + (nudge_ ? 1 : 0);
    return Xdotool(
               {"mousemove", "--window", window_, std::to_string(last_x_), std::to_string(y)}) &&
           until([&] { return pointerAt(last_x_, y); });
  }

 private:
  bool findWindow() {
    bool ok = Xdotool({"search", "--sync", "--pid", std::to_string(getpid())}, &window_);
    window_ = window_.substr(0, window_.find('\n'));
    ok = ok && Xdotool({"windowfocus", "--sync", window_});
    EXPECT_TRUE(ok) << "the program's window was not found";
    return ok;
  }
  // Whether a drawn text's middle lies inside its clip.
  static bool visible(const hob_tap_item& t) {
    const float x = t.x + t.w / 2, y = t.y + t.h / 2;
    return x >= t.cx && x < t.cx + t.cw && y >= t.cy && y < t.cy + t.ch;
  }
  long frames() {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_;
  }
  bool pointerAt(int x, int y) {
    std::lock_guard<std::mutex> hold(lock_);
    return std::abs(pointer_.x - float(x)) < 1.0f && std::abs(pointer_.y - float(y)) < 1.0f;
  }
  bool buttonDown(int which) {
    std::lock_guard<std::mutex> hold(lock_);
    return down_[which];
  }

  std::mutex lock_;
  std::vector<hob_tap_item> drawn_;
  hob_vec2 pointer_{-1, -1};
  bool down_[HOB_MOUSE_COUNT] = {};
  int last_x_ = 4, last_y_ = 4;  // where the script left the pointer
  bool nudge_ = false;
  long frames_ = 0;
  std::string window_;
  std::atomic<bool> running_{true}, stop_{false};
  std::thread thread_;
};

}  // namespace vantel::testing
