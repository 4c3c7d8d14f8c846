/*
 * Starts real child programs from a scratch installation and checks how an installed update is
 * counted, confirmed or rolled back across starts. InstallNew brings the folder into the waiting
 * state, then a test starts the program through RunInstalled or restartAt. The outcome is read
 * from the pending record, the log the children write and the notice in the saved state. The
 * child's mode and log path travel in environment variables, so they must be set before it starts.
 * A child may still be running when the call that led to it returns, so the log is polled with an
 * upper bound.
 */
#include "desktop/update/restart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "desktop/update/check.h"
#include "support/test_paths.h"
#include "update_fixture.h"

extern char** environ;

namespace vantel::desktop::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ArchiveMember;
using testing::EnvGuard;
using testing::ReadBytes;
using testing::ReleaseOf;
using testing::TempDir;
using testing::UpdateServer;
using testing::WriteBytes;
using Type = ArchiveMember::Type;

// An installation of the old stand-in program, updated in place to the new one: the state
// right after Install. The stand-ins log every start into `log`.
class UpdateRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_exe_ = ReadBytes(VANTEL_UPDATE_CHILD_OLD);
    new_exe_ = ReadBytes(VANTEL_UPDATE_CHILD_NEW);
    // An empty file cannot be started, so this stops the test here instead of in a confusing child
    // failure later.
    ASSERT_FALSE(old_exe_.empty());
    ASSERT_FALSE(new_exe_.empty());
    WriteExe(dir_ / "vantel", old_exe_);
    WriteBytes(dir_ / "build-info.txt", "version 1.0.0-beta.10");
    auto found = layoutFor(dir_ / "vantel");
    ASSERT_TRUE(found) << found.error().message();
    where_ = *found;
  }

  static void WriteExe(const fs::path& path, const std::string& bytes) {
    WriteBytes(path, bytes);
    // A file made through an output stream has no execute bit, and without one the program could
    // not be started.
    fs::permissions(path, fs::perms::owner_all);
  }

  // Goes through the real download and swap, so the backup and the record are those InstallAt
  // writes. After a rollback it can be called again on the same folder.
  void InstallNew() {
    const std::string bytes = testing::ArchiveBytes(
        "v.tar.gz", {{"pkg/vantel", Type::kFile, new_exe_, 0755, ""},
                     {"pkg/build-info.txt", Type::kFile, "version 1.0.0", 0644, ""}});
    server_.Serve("/v.tar.gz", bytes);
    Json r = ReleaseOf("1.0.0", server_.url("/v.tar.gz"), bytes);
    auto archive = DecodeArchive(r["archives"]["linux-amd64"]);
    ASSERT_TRUE(archive);
    Release release;
    release.Version = "1.0.0";
    release.Archives["linux-amd64"] = *archive;
    Status st = InstallAt(Context::Background(), where_, release);
    ASSERT_TRUE(st) << st.error().message();
    ASSERT_EQ(installedAt(where_), "1.0.0") << "the old version names the waiting update";
  }

  // Runs the installed program with args to its end.
  ProcessExit RunInstalled(const std::vector<std::string>& args, pid_t* pid = nullptr) {
    auto child = Process::Start(command(where_, args));
    EXPECT_TRUE(child) << child.error().message();
    if (!child) return {};
    // Handed out so a test can compare it with the PID in the record. A failed start or wait
    // counts as a test failure and yields a default ProcessExit.
    if (pid != nullptr) *pid = child->pid();
    auto exit = child->Wait(Context::Background());
    EXPECT_TRUE(exit) << exit.error().message();
    return exit ? *exit : ProcessExit{};
  }

  // The log's lines once it has at least n of them (a guard against a child that never logs).
  std::vector<std::string> LogLines(std::size_t n) {
    std::vector<std::string> lines;
    // 6000 rounds of 10 ms make about 60 s. The file is read anew each round, so lines is cleared
    // first. On timeout the shorter list is returned, which is why callers assert the size before
    // they index.
    for (int i = 0; i < 6000; ++i) {
      lines.clear();
      std::istringstream in(ReadBytes(log_));
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      if (lines.size() >= n) break;
      std::this_thread::sleep_for(10ms);
    }
    return lines;
  }

  // Whether `path` is gone within 60 s: the new version removes its backup just after it marks
  // the update confirmed, which is what the restart waits for.
  static bool GoneSoon(const fs::path& path) {
    for (int i = 0; i < 6000 && fs::exists(path); ++i) std::this_thread::sleep_for(10ms);
    return !fs::exists(path);
  }

  // Turns a failed read and a missing record alike into an error, so a test has one result to
  // check.
  Result<pending> Record() {
    auto read = where_.readPending();
    if (!read) return Fail(read.error());
    if (!*read) return Fail("no record");
    return **read;
  }

  UpdateServer server_;
  TempDir dir_;
  TempDir scratch_;
  // Order matters: log_ is built from scratch_ and log_env_ from log_, and members are initialised
  // as declared. The log lies outside dir_, so it does not show up in comparisons of the
  // installation tree.
  fs::path log_ = scratch_ / "starts.log";
  EnvGuard log_env_{"VANTEL_TEST_CHILD_LOG", log_.string()};
  std::string old_exe_, new_exe_;
  layout where_;
};

// Lines look like "<version> <pid> installed=<text> args=<args>".
std::string WithoutPid(const std::string& line) {
  // Drops the process id, which differs on each run, and keeps the second space: "1.0.0 4711
  // installed= args=" becomes "1.0.0 installed= args=". The line must hold at least two spaces.
  const std::size_t first = line.find(' ');
  const std::size_t second = line.find(' ', first + 1);
  return line.substr(0, first) + line.substr(second);
}

TEST_F(UpdateRestartTest, TwoCountedStartsThenTheOldVersionIsRestoredAndStarted) {
  InstallNew();
  EnvGuard mode("VANTEL_TEST_CHILD_MODE", "crash");
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    pid_t pid = 0;
    EXPECT_EQ(RunInstalled({"-demo", "x y"}, &pid).code, 1);
    auto record = Record();
    ASSERT_TRUE(record) << record.error().message();
    EXPECT_EQ(record->Attempts, attempt);
    // The record names the started child, not this test process.
    EXPECT_EQ(record->PID, pid);
  }
  EXPECT_EQ(RunInstalled({"-demo", "x y"}).code, 0) << "the third start hands over and ends";
  // Two crashed starts and the restored version make three lines; the start that hands over logs
  // none. The restored program may still be starting, hence the wait.
  const auto lines = LogLines(3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(WithoutPid(lines[0]), "1.0.0 installed= args=-demo x y");
  EXPECT_EQ(WithoutPid(lines[2]), "1.0.0-beta.10 installed= args=-demo x y")
      << "the restored version runs with the same arguments";
  EXPECT_EQ(ReadBytes(dir_ / "vantel"), old_exe_);
  EXPECT_EQ(ReadBytes(dir_ / "build-info.txt"), "version 1.0.0-beta.10");
  EXPECT_FALSE(fs::exists(where_.work));
  EXPECT_EQ(LoadState().Notice, "Vantel 1.0.0 did not start, so 1.0.0-beta.10 was restored.");
}

TEST_F(UpdateRestartTest, AnInstallStoppedBeforeTheExecutableMovedIsUndoneByTheOldVersion) {
  // The state of a swap that stopped after build-info.txt and the new docs folder moved in.
  ASSERT_EQ(::mkdir(where_.work.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(where_.backup().c_str(), 0700), 0);
  fs::rename(dir_ / "build-info.txt", where_.backup() / "build-info.txt");
  WriteBytes(dir_ / "build-info.txt", "version 1.0.0");
  WriteBytes(dir_ / "docs" / "readme", "new docs");
  // vantel is listed as having existed although it has no copy in backup yet, so the undo must
  // leave the one in place alone. Attempts and PID are both zero because nothing was started.
  pending record{"1.0.0-beta.10",
                 "1.0.0",
                 {{"build-info.txt", true}, {"docs", false}, {"vantel", true}},
                 0,
                 0,
                 false};
  ASSERT_TRUE(where_.writePending(record));

  // The executable in place is still the old one, so it is the old version that finds the record,
  // undoes the swap and then runs on as usual.
  EXPECT_EQ(RunInstalled({}).code, 0);
  const auto lines = LogLines(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(WithoutPid(lines[0]), "1.0.0-beta.10 installed= args=");
  EXPECT_EQ(ReadBytes(dir_ / "build-info.txt"), "version 1.0.0-beta.10");
  EXPECT_FALSE(fs::exists(dir_ / "docs"));
  EXPECT_FALSE(fs::exists(where_.work));
  EXPECT_EQ(LoadState().Notice,
            "Installing Vantel 1.0.0 was interrupted, so 1.0.0-beta.10 was restored.");
}

TEST_F(UpdateRestartTest, RestartSucceedsWhenTheNewVersionConfirms) {
  InstallNew();
  EnvGuard mode("VANTEL_TEST_CHILD_MODE", "later");
  // Confirmation comes from a real child, so the real clock is used; a fake one would stand still
  // with nothing to advance it.
  Status st = restartAt(where_, *RealClock());
  ASSERT_TRUE(st) << st.error().message();
  auto record = Record();
  ASSERT_TRUE(record) << record.error().message();
  // The record outlives the confirmation; it goes with the work folder at the next startupAt,
  // checked below.
  EXPECT_TRUE(record->Confirmed);
  EXPECT_TRUE(GoneSoon(where_.backup())) << "a confirmed update drops its backup";
  EXPECT_EQ(ReadBytes(dir_ / "vantel"), new_exe_);
  const auto lines = LogLines(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(WithoutPid(lines[0]), "1.0.0 installed= args=") << "the new version waits for nothing";
  EXPECT_EQ(installedAt(where_), "");

  // Confirmed: the next restart starts nothing, and the next start clears the work folder.
  ASSERT_TRUE(restartAt(where_, *RealClock()));
  EXPECT_FALSE(startupAt(where_, {}));
  EXPECT_FALSE(fs::exists(where_.work));
}

TEST_F(UpdateRestartTest, RestartRollsBackWhenTheNewVersionDoesNotConfirm) {
  struct Case {
    const char* mode;
    bool fake_clock;
    std::string reason;
  };
  const Case cases[] = {
      {"exit3", false, "it exited before opening its window (exit status 3)"},
      {"never", true, "it did not open its window in time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Lines are counted per case, so the log starts afresh each time.
    fs::remove(log_);
    InstallNew();
    EnvGuard mode("VANTEL_TEST_CHILD_MODE", c.mode);
    FakeClock fake;
    Clock& clock = c.fake_clock ? static_cast<Clock&>(fake) : *RealClock();
    // restartAt blocks while it waits, so it runs on its own thread and this one moves the fake
    // time by one poll step per real millisecond. With the real clock the loop below is skipped
    // and get() does the waiting.
    auto restarted = std::async(std::launch::async, [&] { return restartAt(where_, clock); });
    // Fake time runs on until the wait gives up; the child never confirms.
    while (c.fake_clock && restarted.wait_for(1ms) != std::future_status::ready) {
      fake.Advance(kRestartPoll);
    }
    Status st = restarted.get();
    // Restoring the old version counts as success; the failed start is reported through the
    // notice.
    ASSERT_TRUE(st) << st.error().message();
    EXPECT_EQ(LoadState().Notice,
              "Vantel 1.0.0 did not start: " + c.reason + ". 1.0.0-beta.10 was restored.");
    EXPECT_EQ(ReadBytes(dir_ / "vantel"), old_exe_);
    EXPECT_FALSE(fs::exists(where_.work));
    const auto lines = LogLines(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(WithoutPid(lines[1]), "1.0.0-beta.10 installed= args=")
        << "the restored version is started";
  }
}

TEST_F(UpdateRestartTest, ConfirmAndRestartWithoutAnUpdateOfThisVersionChangeNothing) {
  EXPECT_TRUE(restartAt(where_, *RealClock())) << "no record: nothing to restart into";
  InstallNew();
  const auto before = testing::Tree(dir_.path());
  // If this confirmed an update to a version that is not the running one, the backup could be
  // dropped before the new version had ever started.
  confirmAt(where_);  // the record names 1.0.0; this is 1.0.0-beta.10
  EXPECT_EQ(testing::Tree(dir_.path()), before);
}

}  // namespace
}  // namespace vantel::desktop::update
