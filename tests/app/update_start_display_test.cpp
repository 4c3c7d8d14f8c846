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
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/process.h"
#include "desktop/update/check.h"
#include "desktop/update/install.h"
#include "support/display_lock.h"
#include "support/test_env.h"

extern char** environ;

namespace vantel::desktop::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const fs::path& path, const std::string& bytes,
               fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  fs::permissions(path, perms);
}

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
    where_ = layout{install_.path(), install_.path() / ".vantel-update"};
  }

  // The state Install leaves: the new version in place, the old one in backup, when `swapped`;
  // otherwise a swap that stopped before the executable moved.
  void Installed(bool swapped) {
    const auto exec = fs::perms::owner_all;
    WriteFile(install_ / "vantel", swapped ? new_exe_ : old_exe_, exec);
    WriteFile(install_ / "build-info.txt", "version 1.0.0");
    WriteFile(where_.backup() / "build-info.txt", "version 1.0.0-beta.10");
    if (swapped) WriteFile(where_.backup() / "vantel", old_exe_, exec);
    pending record{
        "1.0.0-beta.10", "1.0.0", {{"build-info.txt", true}, {"vantel", true}}, 0, 0, false};
    ASSERT_TRUE(where_.writePending(record));
  }

  // Runs the installed program as a user would, with a smoke screenshot, to its end.
  ProcessExit Run(const fs::path& shot) {
    ProcessSpec spec;
    spec.argv = {(install_ / "vantel").string(), "-smoke-out", shot.string(), db_.string()};
    for (char** e = environ; *e != nullptr; ++e) {
      if (!std::string_view(*e).starts_with("ASAN_OPTIONS=")) spec.env.emplace_back(*e);
    }
    spec.env.push_back("HOB_RENDERER=software");
    spec.env.push_back("HOB_SCALE=1");
    spec.env.push_back("XDG_CONFIG_HOME=" + (tmp_ / "config").string());
    spec.env.push_back("TMPDIR=" + tmp_.path().string());
    spec.env.push_back("VANTEL_TEST_UPDATE_START=1.0.0:exit");
    // SDL's libraries keep process-lifetime caches that the leak check would report.
    const char* asan = std::getenv("ASAN_OPTIONS");
    spec.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0");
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
  testing::TempDir install_;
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
  EXPECT_EQ(Notice(), "Vantel 1.0.0 did not start, so 1.0.0-beta.10 was restored.");
}

TEST_F(UpdateStartDisplay, AnInterruptedInstallIsUndoneByTheOldVersion) {
  Installed(false);
  const fs::path shot = tmp_ / "old.png";
  EXPECT_EQ(Run(shot).code, 0) << last_err_;
  EXPECT_TRUE(fs::exists(shot));
  EXPECT_EQ(ReadFile(install_ / "build-info.txt"), "version 1.0.0-beta.10");
  EXPECT_FALSE(fs::exists(where_.work));
  EXPECT_EQ(Notice(), "Installing Vantel 1.0.0 was interrupted, so 1.0.0-beta.10 was restored.");
}

}  // namespace
}  // namespace vantel::desktop::update
