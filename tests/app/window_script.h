// A script that drives the running program's real window (Xvfb) the way a person does: a thread
// of its own waits until a frame drew a text, then moves the pointer there and clicks, types or
// turns the wheel with xdotool, while the program's frame loop goes on. The frame loop hands
// the script each drawn frame's texts (take, from the run's onFrame hook) and ends the run once
// the script is over (running).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "gui/gui.h"

extern char** environ;

namespace vantel::testing {

// Runs one xdotool command with this process's environment; false when it failed.
inline bool Xdotool(std::vector<std::string> args, std::string* out = nullptr) {
  ProcessSpec spec;
  spec.argv = {"xdotool"};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  for (char** e = environ; *e; ++e) spec.env.emplace_back(*e);
  auto r = Run(Context::Background(), spec);
  if (!r || !r->exit.success()) return false;
  if (out) *out = r->out;
  return true;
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
  // The frame loop, at the top of a frame: the texts the frame before drew.
  void take() {
    std::vector<hob_tap_item> now;
    for (int i = 0; i < gui_test_tap_count(); ++i) now.push_back(gui_test_tap_get(i));
    gui_test_tap_clear();
    std::lock_guard<std::mutex> hold(lock_);
    drawn_ = std::move(now);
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
      const float x = it->x + it->w / 2, y = it->y + it->h / 2;
      const bool seen = x >= it->cx && x < it->cx + it->cw && y >= it->cy && y < it->cy + it->ch;
      if (seen && text == it->text) {
        if (out) *out = *it;
        return true;
      }
    }
    return false;
  }
  bool shown(const std::string& text) { return find(text); }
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

  // Waits until `text` is drawn, then clicks its middle with the left button.
  void click(const std::string& text) {
    hob_tap_item t{};
    ASSERT_TRUE(until([&] { return find(text, &t); }))
        << "never drawn: " << text << "; drawn:" << drawnTexts();
    ASSERT_TRUE(moveTo(t.x + t.w / 2, t.y + t.h / 2));
    settle();
    ASSERT_TRUE(Xdotool({"click", "1"}));
    settle();
  }
  // Clicks the field drawn with `placeholder` and types `text` into it.
  void type(const std::string& placeholder, const std::string& text) {
    click(placeholder);
    ASSERT_TRUE(Xdotool({"type", "--window", window_, "--delay", "20", text}));
    settle();
  }
  void key(const std::string& chord) {
    ASSERT_TRUE(Xdotool({"key", "--window", window_, chord}));
    settle();
  }
  // Turns the wheel down over `over` until `text` is drawn.
  void scrollTo(const std::string& over, const std::string& text) {
    hob_tap_item o{};
    ASSERT_TRUE(until([&] { return find(over, &o); })) << "never drawn: " << over;
    ASSERT_TRUE(moveTo(o.x + o.w / 2, o.y + o.h / 2));
    settle();
    for (int i = 0; i < 40 && !shown(text); ++i) {
      ASSERT_TRUE(Xdotool({"click", "5"}));
      settle();
    }
    ASSERT_TRUE(shown(text)) << "never scrolled to: " << text << "; drawn:" << drawnTexts();
  }

 private:
  bool findWindow() {
    bool ok = Xdotool({"search", "--sync", "--pid", std::to_string(getpid())}, &window_);
    window_ = window_.substr(0, window_.find('\n'));
    ok = ok && Xdotool({"windowfocus", "--sync", window_});
    EXPECT_TRUE(ok) << "the program's window was not found";
    return ok;
  }
  bool moveTo(float x, float y) {
    return Xdotool(
        {"mousemove", "--window", window_, std::to_string(int(x)), std::to_string(int(y))});
  }
  long frames() {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_;
  }
  // Three frames drawn after the event: the one that took it, the one that shows what its
  // action did, and one to spare for an event that came in just after a frame began.
  void settle() {
    const long seen = frames();
    (void)until([&] { return frames() >= seen + 3; });
  }

  std::mutex lock_;
  std::vector<hob_tap_item> drawn_;
  long frames_ = 0;
  std::string window_;
  std::atomic<bool> running_{true}, stop_{false};
  std::thread thread_;
};

}  // namespace vantel::testing
