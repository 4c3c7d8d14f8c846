// The real zenity under the test X server: a path typed into its dialog comes back from Pick.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>

#include "base/context.h"
#include "base/process.h"
#include "desktop/filepicker/filepicker.h"
#include "support/display_lock.h"
#include "support/test_env.h"

extern char** environ;

namespace vantel::desktop::filepicker {
namespace {

std::vector<std::string> Env() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

// Runs xdotool with `args`; its output.
std::string Xdotool(std::vector<std::string> args) {
  ProcessSpec spec;
  spec.argv = {"xdotool"};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env = Env();
  auto out = Run(Context::Background(), spec);
  return out ? out->out : std::string();
}

TEST(FilePickerDisplay, ZenityReturnsTheTypedPath) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  if (!LookPath("zenity", std::getenv("PATH") ? std::getenv("PATH") : "")) {
    if (testing::UnderCI()) FAIL() << "zenity is not installed; run scripts/setup";
    GTEST_SKIP() << "zenity is not installed";
  }
  testing::DisplayLock lock(display);
  // No accessibility bus on the test server: GTK would wait for it at start.
  testing::EnvGuard noBridge("NO_AT_BRIDGE", "1");
  testing::TempDir dir;
  const std::string wanted = (dir / "picked.sql").string();
  std::ofstream(dir / "picked.sql") << "select 1;\n";

  auto [ctx, cancel] = WithCancel(Context::Background());
  auto picked = std::async(std::launch::async, [&, c = ctx] {
    return Pick(c, {kOpenFile, "Vantel test picker", dir.path().string(), {{"SQL", {"sql"}}}});
  });
  // Wait (generously) for the dialog's window to be shown, then type the path into it once it
  // has the keyboard focus.
  std::string window;
  for (int i = 0; i < 600 && window.empty(); ++i) {
    if (picked.wait_for(std::chrono::milliseconds(100)) == std::future_status::ready) break;
    window = Xdotool({"search", "--onlyvisible", "--name", "Vantel test picker"});
  }
  if (window.empty()) {
    cancel();
    const Result<std::string> early = picked.get();
    FAIL() << "zenity showed no window: " << (early ? *early : early.error().message());
  }
  window = window.substr(0, window.find('\n'));
  (void)Xdotool({"windowfocus", "--sync", window});
  (void)Xdotool({"key", "--window", window, "ctrl+l"});
  (void)Xdotool({"type", "--delay", "20", wanted});
  (void)Xdotool({"key", "Return"});
  if (picked.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    cancel();  // closes the dialog: Pick kills zenity's group
    FAIL() << "zenity did not answer";
  }
  const Result<std::string> got = picked.get();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(*got, wanted);
}

}  // namespace
}  // namespace vantel::desktop::filepicker
