// The backup task of a real SQLite file and of the PostgreSQL test server: progress that finds
// the queue full is dropped while the final event waits for room, a cancelled backup, and a
// final event that gives up when the driver stops reading the queue.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/transfer/backup_job.h"
#include "dbclient/core/workspace.h"
#include "dbclient/engine_cli.h"
#include "dbclient/export_tools.h"
#include "support/test_env.h"

namespace vantel::app {
namespace {

struct Engine {
  const char* name;
  const char* env;  // null for SQLite
};

class BackupJobTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    // About 12 MB of rows, so a dump reports progress many more times than the queue holds.
    if (GetParam().env == nullptr) {
      path_ = (dir_ / "shop.db").string();
      auto made = db::testing::RunTool(
          {"sqlite3", path_,
           "CREATE TABLE bk AS WITH RECURSIVE n(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM n "
           "WHERE g < 60000) SELECT g, printf('%.200c', 'x') AS pad FROM n;"});
      ASSERT_TRUE(made.ok) << made.err;
    } else {
      VANTEL_REQUIRE_SERVER(url, GetParam().env);
      path_ = url;
      auto made = vantel::testing::RunPsql(
          url,
          "DROP TABLE IF EXISTS bk; CREATE TABLE bk AS SELECT g, repeat('x', 200) AS pad FROM "
          "generate_series(1, 60000) g;",
          dir_.path());
      ASSERT_EQ(made.status, 0) << made.output;
      server_ = true;
    }
    db::Request c;
    c.Action = "connect";
    c.Path = path_;
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, c).Error, "");
  }
  void TearDown() override {
    (void)w_.Close();
    if (server_) (void)vantel::testing::RunPsql(path_, "DROP TABLE IF EXISTS bk;", dir_.path());
  }

  // Starts the task as the driver does, with a fresh cancellable context.
  CancelableContext Start(const std::string& out, Context parent = Context::Background()) {
    CancelableContext cc = WithCancel(parent);
    db::BackupOptions o;
    o.OutputPath = out;
    o.Table = "bk";
    startBackup(closes_, cc.cancel, events_, stop_, w_.client(), cc.ctx, o);
    return cc;
  }
  backupEvent Next() {
    auto e = events_->Recv(Context::Background());
    EXPECT_TRUE(e.has_value());
    return e ? std::move(*e) : backupEvent{};
  }

  vantel::testing::TempDir dir_;
  std::string path_;
  bool server_ = false;
  db::Workspace w_;
  std::shared_ptr<waitGroup> closes_ = std::make_shared<waitGroup>();
  queue<backupEvent> events_ = makeQueue<backupEvent>(16);
  std::shared_ptr<Signal> stop_ = std::make_shared<Signal>();
};

TEST_P(BackupJobTest, ProgressIsDroppedButTheFinalEventArrives) {
  const std::string out = (dir_ / "bk.sql").string();
  CancelableContext cc = Start(out);
  // Nothing is read until the file is published: the queue fills and later reports are lost.
  while (!std::filesystem::exists(out)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  int progress = 0;
  backupEvent e;
  for (e = Next(); e.running; e = Next()) {
    ++progress;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  closes_->Wait();
  EXPECT_TRUE(e.done);
  EXPECT_FALSE(e.failed);
  // The queue's 16, and perhaps the closing report when it found room.
  EXPECT_GE(progress, 16);
  const auto size = static_cast<int64_t>(std::filesystem::file_size(out));
  EXPECT_GT(size / db::kBackupReportBytes, progress + 1);  // more reports than arrived
  EXPECT_EQ(e.bytes, size);
  const std::string method = server_ ? "pg_dump" : "SQLite SQL dump";
  EXPECT_TRUE(
      e.message.starts_with("Saved " + std::to_string(size) + " bytes using " + method + " in "))
      << e.message;
  EXPECT_TRUE(e.message.ends_with("s to " + out + ".")) << e.message;
  EXPECT_TRUE(cc.ctx.IsDone());  // the task cancels its context when it ends
}

TEST_P(BackupJobTest, CancelledBackupFails) {
  const std::string out = (dir_ / "cancelled.sql").string();
  CancelableContext parent = WithCancel(Context::Background());
  parent.cancel();
  Start(out, parent.ctx);
  backupEvent e = Next();
  closes_->Wait();
  EXPECT_EQ(e.message, "Backup cancelled.");
  EXPECT_TRUE(e.failed);
  EXPECT_FALSE(e.done);
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_P(BackupJobTest, StopSignalEndsAWaitingFinalEvent) {
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(events_->TrySend(backupEvent{}));
  const std::string out = (dir_ / "stopped.sql").string();
  Start(out);
  while (!std::filesystem::exists(out)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop_->Close();
  closes_->Wait();
  EXPECT_EQ(closes_->Count(), 0);
  EXPECT_EQ(events_->size(), 16u);
}

INSTANTIATE_TEST_SUITE_P(Engines, BackupJobTest,
                         ::testing::Values(Engine{"sqlite", nullptr},
                                           Engine{"postgres", "VANTEL_TEST_PG_URL"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantel::app
