// Starts of an installed update with the real program under Xvfb: two test builds of vantel,
// the old and the new version, copied as `vantel` into a temporary installation. A new version
// that dies before confirming is counted twice and then replaced by the old one, which runs
// with the same arguments and saves its workspace at exit; an install that stopped before the
// executable moved is undone by the old version itself.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/process.h"
#include "desktop/update/check.h"
#include "desktop/update/install.h"
#include "desktop/update/restart.h"
#include "support/display_lock.h"
#include "support/test_env.h"
#include "support/test_paths.h"
#include "update_display_support.h"

namespace vantel::desktop::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::EndRunning;
using testing::ReadFile;
using testing::WriteInstalledFile;

// True once `path` exists (a guard against a run that never gets there).
bool AppearsSoon(const fs::path& path) {
  for (int i = 0; i < 6000 && !fs::exists(path); ++i) std::this_thread::sleep_for(10ms);
  return fs::exists(path);
}

class UpdateStartDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    auto display = testing::ServerEnv("DISPLAY");
    if (!display) {
      if (testing::UnderCI()) FAIL() << "DISPLAY is not set; run scripts/test";
      GTEST_SKIP() << "DISPLAY is not set; run scripts/test to start Xvfb";
    }
    lock_ = std::make_unique<testing::DisplayLock>(*display);
    old_exe_ = ReadFile(VANTEL_UPDATE_OLD_EXE);
    new_exe_ = ReadFile(VANTEL_UPDATE_NEW_EXE);
    ASSERT_FALSE(old_exe_.empty());
    ASSERT_FALSE(new_exe_.empty());
    db_ = tmp_ / "shop.sqlite";
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db_.c_str(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle, "CREATE TABLE t(a INTEGER);", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(handle);
    NewInstallation();
  }

  // A fresh, empty installation folder.
  void NewInstallation() {
    install_holder_ = std::make_unique<testing::TempDir>();
    install_ = install_holder_->path();
    where_ = layout{install_, install_ / ".vantel-update"};
  }

  // The state Install leaves: the new version in place, the old one in backup, when `swapped`;
  // otherwise a swap that stopped before the executable moved.
  void Installed(bool swapped) {
    const auto exec = fs::perms::owner_all;
    WriteInstalledFile(install_ / "vantel", swapped ? new_exe_ : old_exe_, exec);
    WriteInstalledFile(install_ / "build-info.txt", "version 1.0.0");
    WriteInstalledFile(where_.backup() / "build-info.txt", "version 1.0.0-beta.10");
    if (swapped) WriteInstalledFile(where_.backup() / "vantel", old_exe_, exec);
    pending record{
        "1.0.0-beta.10", "1.0.0", {{"build-info.txt", true}, {"vantel", true}}, 0, 0, false};
    ASSERT_TRUE(where_.writePending(record));
  }

  // Runs the installed program as a user would, with a smoke screenshot, to its end.
  ProcessExit Run(const fs::path& shot) {
    ProcessSpec spec;
    spec.argv = {(install_ / "vantel").string(), "-smoke-out", shot.string(), db_.string()};
    spec.env = testing::InstalledProgramEnv(tmp_ / "config", tmp_.path());
    spec.env.push_back("VANTEL_TEST_UPDATE_START=1.0.0:exit");
    auto child = Process::Start(spec);
    EXPECT_TRUE(child) << child.error().message();
    if (!child) return {};
    auto exit = child->Wait(Context::Background());
    EXPECT_TRUE(exit) << exit.error().message();
    if (exit && !exit->success()) last_err_ = child->err();
    return exit ? *exit : ProcessExit{};
  }

  std::string Notice() {
    EnvGuard config("XDG_CONFIG_HOME", (tmp_ / "config").string());
    return LoadState().Notice;
  }
  using EnvGuard = testing::EnvGuard;

  std::unique_ptr<testing::DisplayLock> lock_;
  testing::TempDir tmp_;
  std::unique_ptr<testing::TempDir> install_holder_;
  fs::path install_;
  fs::path db_;
  layout where_;
  std::string old_exe_, new_exe_, last_err_;
};

TEST_F(UpdateStartDisplay, ANewVersionDyingBeforeItConfirmsIsReplacedAtItsThirdStart) {
  Installed(true);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(Run(tmp_ / "new.png").code, 3) << "the test setting ends it before confirming";
    auto record = where_.readPending();
    ASSERT_TRUE(record && *record);
    EXPECT_EQ((*record)->Attempts, attempt);
    EXPECT_NE((*record)->PID, 0);
  }
  const fs::path shot = tmp_ / "restored.png";
  EXPECT_EQ(Run(shot).code, 0) << last_err_;
  // The restored version runs detached with the same arguments: its screenshot, then its save.
  EXPECT_TRUE(AppearsSoon(shot));
  EXPECT_TRUE(AppearsSoon(tmp_ / "config" / "vantel" / "workspace.json"))
      << "the restored run found workspace.lock free and saved at its exit";
  EXPECT_EQ(ReadFile(install_ / "vantel"), old_exe_);
  EXPECT_EQ(ReadFile(install_ / "build-info.txt"), "version 1.0.0-beta.10");
  EXPECT_FALSE(fs::exists(where_.work));
  // The restored run showed the rollback notice once and removed it from update.json.
  EXPECT_EQ(Notice(), "");
}

TEST_F(UpdateStartDisplay, AnInterruptedInstallIsUndoneByTheOldVersion) {
  Installed(false);
  const fs::path shot = tmp_ / "old.png";
  EXPECT_EQ(Run(shot).code, 0) << last_err_;
  EXPECT_TRUE(fs::exists(shot));
  EXPECT_EQ(ReadFile(install_ / "build-info.txt"), "version 1.0.0-beta.10");
  EXPECT_FALSE(fs::exists(where_.work));
  EXPECT_EQ(Notice(), "") << "the notice is shown once at the next start, then removed";
}

}  // namespace
}  // namespace vantel::desktop::update

namespace vantel::desktop::update {
namespace {

// Restart into the new test build started with no arguments, as after the window has closed:
// it confirms once its window is open, or the test setting ends it (status 3) or keeps it from
// confirming (killed at 90 s of fake time); both failures restore and start the old version.
TEST_F(UpdateStartDisplay, RestartWaitsForTheNewVersionsWindow) {
  struct Case {
    const char* setting;
    bool fake_clock;
    std::string notice;  // empty: the restart succeeds
  };
  const Case cases[] = {
      {"", false, ""},
      {"1.0.0:exit", false,
       "Vantel 1.0.0 did not start: it exited before opening its window (exit status 3). "
       "1.0.0-beta.10 was restored."},
      {"1.0.0:never", true,
       "Vantel 1.0.0 did not start: it did not open its window in time. 1.0.0-beta.10 was "
       "restored."},
  };
  const char* asan = std::getenv("ASAN_OPTIONS");
  EnvGuard leaks("ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0");
  EnvGuard renderer("HOB_RENDERER", "software");
  EnvGuard scale("HOB_SCALE", "1");
  EnvGuard config("XDG_CONFIG_HOME", (tmp_ / "config").string());
  EnvGuard temp("TMPDIR", tmp_.path().string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    NewInstallation();  // a version left running by one case must not see the next one's
    Installed(true);
    EnvGuard setting("VANTEL_TEST_UPDATE_START", c.setting);
    FakeClock fake;
    Clock& clock = c.fake_clock ? static_cast<Clock&>(fake) : *RealClock();
    auto restarted = std::async(std::launch::async, [&] { return restartAt(where_, clock); });
    while (c.fake_clock && restarted.wait_for(1ms) != std::future_status::ready) {
      fake.Advance(kRestartPoll);
    }
    Status st = restarted.get();
    ASSERT_TRUE(st) << st.error().message();
    if (c.notice.empty()) {
      auto record = where_.readPending();
      ASSERT_TRUE(record && *record);
      EXPECT_TRUE((*record)->Confirmed);
      EXPECT_EQ(ReadFile(install_ / "vantel"), new_exe_);
    } else {
      EXPECT_EQ(LoadState().Notice, c.notice);
      EXPECT_EQ(ReadFile(install_ / "vantel"), old_exe_);
      EXPECT_FALSE(fs::exists(where_.work));
    }
    EndRunning(install_ / "vantel");
  }
}

}  // namespace
}  // namespace vantel::desktop::update
