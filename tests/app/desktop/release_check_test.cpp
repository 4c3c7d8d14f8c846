// The release walk-through in a headless window: the whole walk to "ready" on a real sample
// database, its failures, and the pieces it stands on (finding what to click, the synthetic
// input and the frame snapshots) against the app UI layer's own drawing.
#include "app/desktop/release_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app/loop/startup.h"
#include "gui/gui.h"
#include "support/shot_pixels.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

namespace fs = std::filesystem;

struct walkResult {
  Status run;
  std::unique_ptr<releaseCheck> check;
  int frames = 0;
};

// A walk stuck without time passing would never end: a guard, far above what one takes.
constexpr int kFrameGuard = 2000;

// Runs the walk into `dir` in a headless window with a fake clock. `each` runs before every
// frame hook; the run ends once every step is done.
walkResult Walk(const testing::TempDir& tmp, const std::string& dir,
                const std::function<void(releaseCheck&, FakeClock&)>& each = {}) {
  // Each walk starts from a fresh configuration, as a release check does: the workspace saved
  // by an earlier walk would reopen its connection instead of showing the connection dialog.
  static int walks = 0;
  testing::EnvGuard config("XDG_CONFIG_HOME",
                           (tmp / ("config" + std::to_string(++walks))).string());
  testing::EnvGuard temp("TMPDIR", tmp.path().string());
  auto clock = std::make_shared<FakeClock>();
  auto made = newReleaseCheck(dir, clock);
  if (!made) return {Fail(made.error()), nullptr};
  walkResult out{Ok(), std::move(*made)};
  releaseCheck& check = *out.check;
  if (each) each(check, *clock);
  runOptions options;
  attachReleaseCheck(options, check);
  auto frame = options.onFrame;
  options.onFrame = [&, frame](hob_app* app, hob_ctx* ui) {
    if (each) each(check, *clock);
    return frame(app, ui) && check.step < check.steps.size() && ++out.frames < kFrameGuard;
  };
  runServices services;
  services.clock = clock;
  services.createApp = [] { return gui_create_headless_app(0, 0); };
  out.run = runWithOptions(options, services);
  return out;
}

std::pair<int, int> ShotSize(const fs::path& file) {
  testing::Shot s = testing::LoadShot(file);
  return {s.w, s.h};
}

TEST(ReleaseCheck, WalksToReady) {
  testing::TempDir tmp;
  // A sample path of 300 bytes: typed in pieces, since one frame takes at most 255.
  std::string deep = (tmp / "long").string();
  while (deep.size() + std::string("/sample.sqlite").size() < 300) deep += "/abcdefghij";
  deep.resize(300 - std::string("/sample.sqlite").size(), 'x');
  const struct {
    std::string dir;
    const char* updateURL;  // null: unset
  } cases[] = {{(tmp / "rc").string(), nullptr}, {deep, nullptr}, {(tmp / "empty").string(), ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    // An old file in the folder is replaced by a fresh sample.
    fs::create_directories(c.dir);
    testing::WriteFile(fs::path(c.dir) / "sample.sqlite", "old");
    testing::EnvGuard url("VANTEL_UPDATE_URL", c.updateURL);
    walkResult w = Walk(tmp, c.dir);
    ASSERT_TRUE(w.run) << w.run.error().message();
    ASSERT_TRUE(w.check);
    EXPECT_EQ(w.check->db.size(), c.dir.size() + std::string("/sample.sqlite").size());
    EXPECT_FALSE(w.check->failed) << w.check->failed->message();
    EXPECT_EQ(w.check->steps.size(), 19u);
    EXPECT_EQ(w.check->step, w.check->steps.size()) << w.check->steps[w.check->step].name;
    EXPECT_GT(fs::file_size(w.check->db), 4096u);
    for (const char* png :
         {"1-connection-dialog.png", "2-connection-filled.png", "3-query.png", "4-updates.png"})
      EXPECT_EQ(ShotSize(fs::path(c.dir) / png), (std::pair{1440, 900})) << png;
    struct stat st {};
    ASSERT_EQ(::stat((fs::path(c.dir) / "ready").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // The query typed after Ctrl+A replaced the editor's text and ran.
    bool counted = false;
    for (const auto& item : w.check->last.Items) counted |= item.Text == "checked 250 orders";
    EXPECT_TRUE(counted);
  }
}

TEST(ReleaseCheck, Failures) {
  testing::TempDir tmp;
  testing::EnvGuard url("VANTEL_UPDATE_URL", nullptr);
  // A folder below a regular file: the error of making it, before any window.
  testing::WriteFile(tmp / "file", "");
  walkResult below = Walk(tmp, (tmp / "file" / "rc").string());
  ASSERT_FALSE(below.run);
  EXPECT_EQ(below.run.error().message(),
            "mkdir " + (tmp / "file" / "rc").string() + ": not a directory");

  // A wait that never holds: the sample is gone before it is opened, so no connection opens;
  // past 30 seconds the walk ends with what the last frame showed.
  const std::string gone = (tmp / "gone").string();
  walkResult timeout = Walk(tmp, gone, [](releaseCheck& c, FakeClock& clock) {
    if (c.step == 0) fs::remove(c.db);
    if (c.steps[std::min(c.step, c.steps.size() - 1)].name == "the connection to open")
      clock.Advance(std::chrono::seconds(31));
  });
  ASSERT_TRUE(timeout.run);
  ASSERT_TRUE(timeout.check->failed);
  const std::string message = timeout.check->failed->message();
  EXPECT_TRUE(message.starts_with(
      "release check: timed out waiting for the connection to open; visible text: [\""))
      << message;
  EXPECT_TRUE(message.ends_with("\"]")) << message;
  EXPECT_NE(message.find("\" \""), std::string::npos) << message;
  EXPECT_EQ(ShotSize(fs::path(gone) / "failed.png"), (std::pair{1440, 900}));
  EXPECT_FALSE(fs::exists(fs::path(gone) / "3-query.png"));

  // A screenshot or "ready" that cannot be written (a folder stands in its place): its error
  // ends the walk.
  const struct {
    const char* name;
    std::string message;
  } blocked[] = {{"ready", "open " + (tmp / "ready" / "ready").string() + ": is a directory"},
                 {"2-connection-filled.png", "release check: cannot save 2-connection-filled.png"}};
  for (const auto& b : blocked) {
    const fs::path dir = tmp / (std::string(b.name) == "ready" ? "ready" : "shot");
    fs::create_directories(dir / b.name);
    walkResult w = Walk(tmp, dir.string());
    ASSERT_TRUE(w.run) << b.name;
    ASSERT_TRUE(w.check->failed) << b.name;
    EXPECT_EQ(w.check->failed->message(), b.message);
    EXPECT_EQ(fs::exists(dir / "3-query.png"), std::string(b.name) == "ready") << b.name;
  }
}

// A headless window with the app UI layer and the text tap, outside any run.
class HeadlessWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    gui_init("", 0);
    h.app = gui_create_headless_app(0, 0);
    ASSERT_NE(h.app, nullptr);
    h.ui = hob_app_ui(h.app);
    h.installTap();
  }
  void TearDown() override {
    if (h.app != nullptr) hob_app_destroy(h.app);
    gui_destroy();
  }
  // Builds a frame in the open one, then draws it and opens the next: the tap hears the
  // texts as they are drawn.
  void Frame() {
    if (!begun) (void)hob_app_frame(h.app);
    begun = true;
    gui_frame(h.ui, nullptr);
    (void)hob_app_frame(h.app);
  }
  bool begun = false;
  headlessHandle h;
};

TEST_F(HeadlessWindow, SnapshotsAndInput) {
  testing::TempDir tmp;
  const fs::path early = tmp / "early.png";
  EXPECT_FALSE(h.saveScreenshot(early.string()));  // nothing rendered yet
  EXPECT_FALSE(fs::exists(early));

  Frame();
  const frameSnapshot one = h.capture();
  ASSERT_FALSE(one.Items.empty());
  EXPECT_EQ(one.Items.size(), static_cast<size_t>(gui_test_tap_count()));
  EXPECT_EQ(one.VW, 1440);
  EXPECT_EQ(one.VH, 900);
  // Outside 0..count-1 the tap answers with empty items.
  for (int i : {-1, gui_test_tap_count()}) {
    hob_tap_item t = gui_test_tap_get(i);
    EXPECT_EQ(t.text[0], 0) << i;
    EXPECT_EQ(t.w, 0) << i;
  }
  Frame();  // not cleared in between: both frames' texts
  const frameSnapshot two = h.capture();
  ASSERT_GT(two.Items.size(), one.Items.size());
  for (size_t i = 0; i < one.Items.size(); ++i) EXPECT_EQ(two.Items[i].Text, one.Items[i].Text);
  EXPECT_EQ(two.Items[one.Items.size()].Text, one.Items[0].Text);  // the dialog drawn again
  gui_test_tap_clear();
  Frame();
  EXPECT_LT(h.capture().Items.size(), two.Items.size());
  EXPECT_TRUE(h.saveScreenshot((tmp / "shot.png").string()));
  EXPECT_EQ(ShotSize(tmp / "shot.png"), (std::pair{1440, 900}));

  // At zoom 1.5 a move to (100, 50) reaches the toolkit as (150, 75) pixels, which it reads
  // back as (100, 50).
  hob_set_zoom(h.ui, 1.5f);
  Frame();
  EXPECT_FLOAT_EQ(h.capture().Zoom, 1.5f);
  h.mouseMove(100, 50);
  Frame();
  hob_vec2 at = hob_mouse_pos(h.ui);
  EXPECT_FLOAT_EQ(at.x, 100);
  EXPECT_FLOAT_EQ(at.y, 50);
}

tapItem Item(std::string text, float x, float y, float w, float h, float cx, float cy, float cw,
             float ch) {
  return {std::move(text), x, y, w, h, cx, cy, cw, ch, 14};
}

TEST(ReleaseCheckFind, VisibilityTopmostAndCenter) {
  releaseCheck c;
  c.last.Items = {
      Item("Open", 10, 10, 40, 20, 0, 0, 1440, 900),        // 0: below the other "Open"
      Item("Open", 100, 10, 40, 20, 0, 0, 1440, 900),       // 1: drawn last of the two
      Item("edge", 10, 100, 40, 20, 49.5f, 0, 100, 900),    // 0.5 wide in view
      Item("sliver", 10, 200, 40, 20, 49.4f, 0, 100, 900),  // 0.6 wide in view
      Item("low", 10, 300, 40, 20, 0, 319.5f, 100, 900),    // 0.5 high in view
      Item("half", 0, 400, 100, 20, 50, 0, 500, 900),       // the right half shows
  };
  auto exact = [&](std::string_view want) {
    return c.find([&](std::string_view t) { return t == want; });
  };
  const struct {
    const char* text;
    bool found;
    float cx, cy;
  } cases[] = {{"Open", true, 120, 20}, {"edge", false, 0, 0},   {"sliver", true, 49.7f, 210},
               {"low", false, 0, 0},    {"half", true, 75, 410}, {"missing", false, 0, 0}};
  for (const auto& k : cases) {
    const tapItem* item = exact(k.text);
    ASSERT_EQ(item != nullptr, k.found) << k.text;
    if (item == nullptr) continue;
    auto [x, y] = item->center();
    EXPECT_NEAR(x, k.cx, 1e-3) << k.text;
    EXPECT_NEAR(y, k.cy, 1e-3) << k.text;
  }
  EXPECT_TRUE(c.has("pe"));  // "Open" contains it
  EXPECT_FALSE(c.has("dge "));
  // A box wholly outside its clip is clicked at its own middle.
  EXPECT_EQ(Item("x", 10, 10, 40, 20, 500, 500, 10, 10).center(), (std::pair{30.0f, 20.0f}));
}

TEST_F(HeadlessWindow, ClickWaitsWhileBusyAndTheQueryWaitNeedsOrders) {
  testing::TempDir tmp;
  testing::EnvGuard url("VANTEL_UPDATE_URL", nullptr);
  auto made = newReleaseCheck((tmp / "rc").string());
  ASSERT_TRUE(made) << made.error().message();
  releaseCheck& c = **made;
  auto step = [&](std::string_view name) -> checkStep& {
    for (auto& s : c.steps)
      if (s.name == name) return s;
    ADD_FAILURE() << "no step " << name;
    return c.steps.front();
  };
  checkStep& open = step("\"Open read-only\" to click");
  c.last.Items = {Item("Open read-only", 300, 200, 100, 20, 0, 0, 1440, 900)};
  c.last.Busy = true;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(open.run(h));
  Frame();
  EXPECT_NE(hob_mouse_pos(h.ui).x, 350);  // the pointer has not moved to the target
  c.last.Busy = false;
  EXPECT_FALSE(open.run(h));  // aims
  Frame();
  EXPECT_FLOAT_EQ(hob_mouse_pos(h.ui).x, 350);
  EXPECT_FLOAT_EQ(hob_mouse_pos(h.ui).y, 210);
  EXPECT_TRUE(open.run(h));   // presses and releases
  EXPECT_FALSE(open.run(h));  // a fresh start aims again

  checkStep& result = step("the query result");
  const struct {
    const char* text;
    bool busy, done;
  } cases[] = {{"checked 0 orders", false, false},    {"checked 12 orders", false, true},
               {"checked 12 orders", true, false},    {"checked 012 orders", false, false},
               {"rechecked 12 orders", false, false}, {"checked 12 orders.", false, false}};
  for (const auto& k : cases) {
    c.last.Items = {Item(k.text, 300, 200, 100, 20, 0, 0, 1440, 900)};
    c.last.Busy = k.busy;
    EXPECT_EQ(result.run(h), k.done) << k.text << (k.busy ? " (busy)" : "");
  }
}

}  // namespace
}  // namespace vantel::app
