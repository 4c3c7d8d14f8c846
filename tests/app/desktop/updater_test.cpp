// The auto-updater's dialog codes and texts with the check and the install faked, served
// through the Updates dialog's requests.
#include "app/desktop/updater.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "driverrpc/installer_slot.h"
#include "gui/gui_updates.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

namespace upd = desktop::update;

desktop::Release Release100() {
  desktop::Release r;
  r.Version = "1.0.0";
  r.Released = "2026-12-01";
  r.Notes = "Faster grids.";
  return r;
}

// Fake services: tasks wait in `tasks` until the test runs them; checks and installs answer
// from the fields below.
struct Fakes {
  std::deque<std::function<void()>> tasks;
  std::vector<std::string> messages;
  std::vector<upd::State> saved;
  upd::State loaded;
  std::string reason;
  bool due = false;
  int checks = 0;
  Result<upd::CheckResult> checkAnswer = upd::CheckResult{{Release100()}};
  Status canInstall = Ok();
  Status installAnswer = Ok();

  updaterServices services() {
    updaterServices s;
    s.check = [this](const Context&, upd::State&) {
      ++checks;
      return checkAnswer;
    };
    s.install = [this](const Context&, const desktop::Release&, const upd::progressFn& progress) {
      progress(50, 100);
      return installAnswer;
    };
    s.canInstall = [this] { return canInstall; };
    s.configured = [this] { return reason; };
    s.installed = [] { return std::string(); };
    s.loadState = [this] { return loaded; };
    s.saveState = [this](const upd::State& st) { saved.push_back(st); };
    s.due = [this](const upd::State&) { return due; };
    s.spawn = [this](std::function<void()> task) { tasks.push_back(std::move(task)); };
    s.message = [this](const std::string& text) { messages.push_back(text); };
    return s;
  }
  // Runs the waiting tasks and the frame that applies their results.
  void finish(autoUpdater& u) {
    while (!tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
      u.frame(nullptr);
    }
  }
};

class Updater : public ::testing::Test {
 protected:
  void SetUp() override { gui_update_reset(); }
  void TearDown() override { gui_update_reset(); }
  Fakes f;
};

// "Check now" in the dialog, served by the next frame.
void CheckNow(autoUpdater& u) {
  (void)gui_update_check_now();
  u.frame(nullptr);
}

TEST_F(Updater, DevelopmentBuildIsOffAndChecksNothing) {
  f.reason = "This is a development build; it does not check for updates.";
  f.due = true;
  auto u = newUpdater(f.services());
  EXPECT_EQ(u->code(), kUpdateOff);
  EXPECT_EQ(u->status(), f.reason);
  EXPECT_EQ(gui_update_check_now(), kUpdateOff);  // the dialog shows code 1 and asks nothing
  EXPECT_EQ(gui_update_take(), 0);
  u->check(true);
  u->frame(nullptr);
  EXPECT_TRUE(f.tasks.empty());
  EXPECT_EQ(f.checks, 0);
}

TEST_F(Updater, OnlyAnAutomaticCheckSetsTheWorkspaceMessage) {
  f.due = true;
  auto automatic = newUpdater(f.services());
  automatic->frame(nullptr);
  EXPECT_EQ(automatic->code(), kUpdateBusy);
  EXPECT_EQ(automatic->status(), "Checking for updates...");
  f.finish(*automatic);
  EXPECT_EQ(automatic->code(), kUpdateOffer);
  EXPECT_EQ(automatic->status(), "Vantel 1.0.0 is available (released 2026-12-01).");
  EXPECT_EQ(f.messages, std::vector<std::string>{automatic->status()});
  EXPECT_EQ(gui_update_check_now(), kUpdateOffer);

  Fakes asked;
  auto byUser = newUpdater(asked.services());
  CheckNow(*byUser);
  asked.finish(*byUser);
  EXPECT_EQ(byUser->code(), kUpdateOffer);
  EXPECT_TRUE(asked.messages.empty());
}

TEST_F(Updater, CheckOutcomes) {
  // An installation this user cannot change: code 3, the summary, a space and the reason.
  f.canInstall = Fail("the installation folder is not writable");
  auto u = newUpdater(f.services());
  CheckNow(*u);
  f.finish(*u);
  EXPECT_EQ(u->code(), kUpdateNewer);
  EXPECT_EQ(u->status(),
            "Vantel 1.0.0 is available (released 2026-12-01). the installation folder is not "
            "writable");

  // A failed check keeps an earlier offer.
  Fakes g;
  auto v = newUpdater(g.services());
  CheckNow(*v);
  g.finish(*v);
  ASSERT_EQ(v->code(), kUpdateOffer);
  g.checkAnswer = Fail("could not reach the update server: refused");
  CheckNow(*v);
  g.finish(*v);
  EXPECT_EQ(v->status(), "Update check failed: could not reach the update server: refused");
  EXPECT_EQ(v->code(), kUpdateOffer);

  // Install during a check, or a second check during an install, does nothing.
  CheckNow(*v);
  v->install();
  EXPECT_EQ(g.tasks.size(), 1u);
  g.checkAnswer = upd::CheckResult{{Release100()}};
  g.finish(*v);
  v->install();
  v->check(true);
  EXPECT_EQ(g.tasks.size(), 1u);
  g.finish(*v);
  EXPECT_EQ(v->code(), kUpdateInstalled);
  EXPECT_EQ(v->status(),
            "Vantel 1.0.0 is verified and installed. Restart to use it; if it does not start, "
            "1.0.0-beta.10 is restored.");
  // No automatic check after an install.
  g.due = true;
  v->frame(nullptr);
  EXPECT_TRUE(g.tasks.empty());

  // A failed install keeps the offer.
  Fakes h;
  h.installAnswer = Fail("checksum mismatch");
  auto w = newUpdater(h.services());
  CheckNow(*w);
  h.finish(*w);
  w->install();
  h.finish(*w);
  EXPECT_EQ(w->status(), "Update not installed: checksum mismatch");
  EXPECT_EQ(w->code(), kUpdateOffer);
}

TEST_F(Updater, SavedNoticeShowsOnce) {
  f.loaded.Notice = "Vantel 1.0.0 did not start; 1.0.0-beta.10 was restored.";
  auto u = newUpdater(f.services());
  EXPECT_EQ(u->status(), f.loaded.Notice);
  EXPECT_EQ(f.messages, std::vector<std::string>{f.loaded.Notice});
  ASSERT_EQ(f.saved.size(), 1u);
  EXPECT_TRUE(f.saved[0].Notice.empty());
  EXPECT_TRUE(u->state().Notice.empty());
}

TEST_F(Updater, DownloadWakesEveryTwentyThousandths) {
  autoUpdater::progressBand band;
  std::vector<std::int64_t> wakes;
  constexpr std::int64_t kSize = 100'000'000;
  for (std::int64_t got = 0; got < kSize;) {
    got = std::min(kSize, got + 32 * 1024);
    band.report(got, kSize, [&] { wakes.push_back(band.permille.load()); });
  }
  ASSERT_EQ(wakes.size(), 50u);
  EXPECT_EQ(wakes.front(), 20);
  EXPECT_EQ(wakes.back(), 1000);
  autoUpdater::progressBand zero;
  int n = 0;
  zero.report(5, 0, [&] { ++n; });  // a size of 0 counts as 1
  EXPECT_EQ(zero.permille.load(), 5000);
  EXPECT_EQ(n, 1);
}

TEST_F(Updater, EngineDownloadsFollowTheBuiltInAddressOnly) {
  // Any 32 bytes in base64 make a key.
  const std::string key = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
  const Result<std::string> dir = std::string("/engines");
  const auto on = engineDownloadSettings(key, "https://127.0.0.1:8443/rel/manifest.json", dir);
  ASSERT_TRUE(on.has_value());
  EXPECT_EQ(on->ManifestURL, "https://127.0.0.1:8443/rel/engines-manifest.json");
  EXPECT_EQ(on->Dir, "/engines");
  EXPECT_EQ(on->TrustedKeys.size(), 1u);
  {
    testing::EnvGuard other("VANTEL_UPDATE_URL", "https://127.0.0.1:9/other/manifest.json");
    const auto still = engineDownloadSettings(key, "https://127.0.0.1:8443/rel/manifest.json", dir);
    ASSERT_TRUE(still.has_value());
    EXPECT_EQ(still->ManifestURL, "https://127.0.0.1:8443/rel/engines-manifest.json");
  }
  EXPECT_FALSE(engineDownloadSettings("", "https://h/rel/manifest.json", dir));
  EXPECT_FALSE(engineDownloadSettings("not-a-key", "https://h/rel/manifest.json", dir));
  EXPECT_FALSE(engineDownloadSettings(key, "http://h/rel/manifest.json", dir));
  EXPECT_FALSE(engineDownloadSettings(key, "https://h/m.json", Fail("no home")));
  // This build has no signing key: the installer stays unset.
  rpc::setEngineInstaller(nullptr);
  configureEngineDownloads();
  EXPECT_EQ(rpc::engineInstaller(), nullptr);
}

}  // namespace
}  // namespace vantel::app
