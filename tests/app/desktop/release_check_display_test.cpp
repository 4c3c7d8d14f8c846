// The release walk-through of the real executable in a real X11 session (Xvfb): the folder it
// fills, its way out, the release script around it, and the update path against a loopback
// update server with a test build that installs a signed update and restarts into it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "base/process.h"
#include "desktop/update/install.h"
#include "desktop/update_fixture.h"
#include "support/display_lock.h"
#include "support/shot_pixels.h"
#include "support/test_env.h"
#include "support/test_paths.h"
#include "update_display_support.h"

namespace vantel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kShots[] = {"1-connection-dialog.png", "2-connection-filled.png",
                                  "3-query.png", "4-updates.png"};

// The environment of a program under test, without an update address unless `update`.
std::vector<std::string> ProgramEnv(const fs::path& config, const fs::path& temp, bool update) {
  std::vector<std::string> env = testing::InstalledProgramEnv(config, temp);
  if (!update)
    std::erase_if(env, [](const std::string& e) { return e.starts_with("VANTEL_UPDATE_URL="); });
  return env;
}

// Whether the child runs: it exists and is not a zombie waiting to be reaped.
bool Running(const Process& child) {
  std::ifstream in("/proc/" + std::to_string(child.pid()) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const std::size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// Waits for `file` while `child` runs; false when the child ended first. A guard against a
// stalled run, far above the walk's own time-outs.
bool AwaitFile(const fs::path& file, const Process& child) {
  for (int i = 0; i < 3000 && Running(child); ++i) {
    if (fs::exists(file)) return true;
    std::this_thread::sleep_for(100ms);
  }
  return fs::exists(file);
}

std::pair<int, int> ShotSize(const fs::path& file) {
  testing::Shot s = testing::LoadShot(file);
  return {s.w, s.h};
}

TEST(ReleaseCheckDisplay, TheProgramFillsItsFolderAndRunsUntilClosed) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  testing::DisplayLock lock(display);  // the run's window takes the keyboard focus
  testing::TempDir tmp;
  fs::create_directories(tmp / "config");
  const fs::path rc = tmp / "rc";
  fs::create_directories(rc);
  testing::WriteFile(rc / "sample.sqlite", "an old file");

  ProcessSpec spec;
  spec.argv = {VANTEL_EXE, "-check-out", rc.string()};
  spec.env = ProgramEnv(tmp / "config", tmp.path(), false);
  auto child = Process::Start(spec);
  ASSERT_TRUE(child) << child.error().message();
  ASSERT_TRUE(AwaitFile(rc / "ready", *child)) << child->err();
  for (const char* png : kShots) EXPECT_EQ(ShotSize(rc / png), (std::pair{1440, 900})) << png;
  struct stat st {};
  ASSERT_EQ(::stat((rc / "ready").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_GT(fs::file_size(rc / "sample.sqlite"), 4096u);  // the old file was replaced
  EXPECT_TRUE(Running(*child));  // after ready it runs on until its window is closed
  ::kill(child->pid(), SIGTERM);
  auto exit = child->Wait(Context::Background());
  ASSERT_TRUE(exit) << exit.error().message();
  EXPECT_EQ(exit->code, 0) << exit->Describe() << child->err();

  // A folder below a regular file: the error, no window and no screenshot.
  testing::WriteFile(tmp / "file", "");
  spec.argv = {VANTEL_EXE, "-check-out", (tmp / "file" / "rc").string()};
  auto bad = Process::Start(spec);
  ASSERT_TRUE(bad) << bad.error().message();
  auto failed = bad->Wait(Context::Background());
  ASSERT_TRUE(failed) << failed.error().message();
  EXPECT_EQ(failed->code, 1);
  EXPECT_NE(bad->err().find("mkdir " + (tmp / "file" / "rc").string() + ": not a directory"),
            std::string::npos)
      << bad->err();
  EXPECT_EQ(bad->err().find("HOB window"), std::string::npos) << bad->err();
}

TEST(ReleaseCheckDisplay, TheScriptPassesOnAWholeWalkOnly) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  testing::DisplayLock lock(display);
  testing::TempDir tmp;
  fs::create_directories(tmp / "config");
  testing::WriteFile(tmp / "file", "");
  const struct {
    fs::path dir;
    int code;
  } cases[] = {{tmp / "rc", 0}, {tmp / "file" / "rc", 1}};
  for (const auto& c : cases) {
    ProcessSpec spec;
    spec.argv = {"/bin/bash", VANTEL_RELEASE_CHECK_SCRIPT, c.dir.string(), VANTEL_EXE};
    spec.env = ProgramEnv(tmp / "config", tmp.path(), false);
    auto run = vantel::Run(Context::Background(), spec);
    ASSERT_TRUE(run) << run.error().message();
    EXPECT_EQ(run->exit.code, c.code) << c.dir << ": " << run->err;
  }
  for (const char* png : kShots) EXPECT_EQ(ShotSize(tmp / "rc" / png), (std::pair{1440, 900}));
  EXPECT_TRUE(fs::exists(tmp / "rc" / "ready"));
}

// With an update address the walk installs the offered update and restarts into it: the
// installed notice is saved, "Restart to update" is clicked and no ready is written.
TEST(ReleaseCheckDisplay, TheUpdatePathInstallsAndRestarts) {
  VANTEL_REQUIRE_SERVER(display, "DISPLAY");
  testing::DisplayLock lock(display);
  desktop::update::testing::UpdateServer server;  // SSL_CERT_FILE, VANTEL_UPDATE_URL, config
  testing::TempDir tmp;
  const std::string new_exe = testing::ReadFile(VANTEL_UPDATE_NEW_EXE);
  ASSERT_FALSE(new_exe.empty());
  using Type = fixtures::ArchiveMember::Type;
  const std::string archive = desktop::update::testing::ArchiveBytes(
      "vantel-1.0.0-linux-amd64.tar.gz",
      {{"vantel-1.0.0/vantel", Type::kFile, new_exe, 0755, ""},
       {"vantel-1.0.0/build-info.txt", Type::kFile, "version 1.0.0", 0644, ""}});
  server.Serve("/rel/vantel-1.0.0-linux-amd64.tar.gz", archive);
  const Json release = desktop::update::testing::ReleaseOf(
      "1.0.0", server.url("/rel/vantel-1.0.0-linux-amd64.tar.gz"), archive);
  server.Serve("/manifest.json", desktop::update::testing::SignedEnvelope(
                                     desktop::update::testing::ManifestOf(Json::array({release}))));
  desktop::update::testing::WriteBytes(server.configDir() / "update.json", R"({"off":true})");

  const fs::path install = tmp / "install";
  testing::WriteInstalledFile(install / "vantel", testing::ReadFile(VANTEL_UPDATE_OLD_EXE),
                              fs::perms::owner_all);
  testing::WriteInstalledFile(install / "build-info.txt", "version 1.0.0-beta.10");
  const fs::path rc = tmp / "rc";

  ProcessSpec spec;
  spec.argv = {(install / "vantel").string(), "-check-out", rc.string()};
  spec.env = ProgramEnv(server.configDir().parent_path(), tmp.path(), true);
  auto child = Process::Start(spec);
  ASSERT_TRUE(child) << child.error().message();
  ASSERT_TRUE(AwaitFile(rc / "5-update-installed.png", *child)) << child->err();
  auto exit = child->Wait(Context::Background());
  ASSERT_TRUE(exit) << exit.error().message();
  EXPECT_EQ(exit->code, 0) << exit->Describe() << child->err();
  testing::EndRunning(install / "vantel");  // the new version the restart started

  EXPECT_EQ(ShotSize(rc / "5-update-installed.png"), (std::pair{1440, 900}));
  if (const char* keep = std::getenv("VANTEL_SHOT_DIR"))
    fs::copy_file(rc / "5-update-installed.png", fs::path(keep) / "release_check_installed.png",
                  fs::copy_options::overwrite_existing);
  for (const char* png : kShots) EXPECT_TRUE(fs::exists(rc / png)) << png;
  EXPECT_FALSE(fs::exists(rc / "ready"));
  EXPECT_FALSE(fs::exists(rc / "failed.png"));
  const desktop::update::layout where{install, install / ".vantel-update"};
  auto record = where.readPending();
  ASSERT_TRUE(record && *record);
  EXPECT_EQ((*record)->To, "1.0.0");
  EXPECT_EQ(testing::ReadFile(install / "build-info.txt"), "version 1.0.0");
}

}  // namespace
}  // namespace vantel
