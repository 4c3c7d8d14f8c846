// File exports on PostgreSQL: a table, a query and a clipped cell published under their names
// only when complete; refusals and cancellations leave nothing behind.
#include "stores/file_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "dbclient/export_tools.h"
#include "dbclient/server_fixture.h"
#include "support/test_env.h"

namespace vantel::store {
namespace {

namespace fs = std::filesystem;
using db::testing::RunTool;
using db::testing::Unique;

// Entries of `dir` whose name starts with the export's temporary prefix.
int Temporaries(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir))
    n += e.path().filename().string().starts_with(".vantel-export-");
  return n;
}

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileExportPostgresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(url, "VANTEL_TEST_PG_URL");
    url_ = url;
    schema_ = Unique("vantel_fexport");
    Psql("CREATE SCHEMA " + schema_ + "; CREATE TABLE " + schema_ +
         ".t (id int PRIMARY KEY, v text);"
         "INSERT INTO " +
         schema_ + ".t SELECT g, repeat('x', 10) || g FROM generate_series(1, 5000) g;");
    db::Request connect;
    connect.Action = "connect";
    connect.Path = url_;
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, connect).Error, "");
  }
  void TearDown() override {
    if (!schema_.empty()) Psql("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE;");
    (void)w_.Close();
  }
  std::string Psql(const std::string& sql) {
    auto run = RunTool({"psql", "-X", "-At", "-v", "ON_ERROR_STOP=1", "-d", url_}, sql);
    EXPECT_TRUE(run.ok) << run.err;
    return run.out;
  }
  fileExport Table(const std::string& name, const std::string& filter = "") {
    fileExport job;
    job.mode = 3;
    job.path = (dir_ / name).string();
    job.format = "csv";
    job.table = "\"" + schema_ + "\".\"t\"";
    job.filter = filter;
    job.progress = &progress_;
    return job;
  }

  std::string url_, schema_;
  vantel::testing::TempDir dir_;
  db::Workspace w_;
  db::ExportProgress progress_;
};

TEST_F(FileExportPostgresTest, TableExportsAppearWhenCompleteAndNeverOverwrite) {
  struct Case {
    const char* name;
    std::string filter;
    std::string message;
    int lines;  // header included
  } cases[] = {
      {"all.csv", "",
       "Saved 5000 rows, every row of the table, from a new read. Cached "
       "results were not changed.",
       5001},
      {"spaces.csv", "   ",
       "Saved 5000 rows, every row of the table, from a new read. Cached "
       "results were not changed.",
       5001},
      {"some.csv", "id <= 10",
       "Saved 10 rows, every row matching the tab's WHERE, from a new "
       "read. Cached results were not changed.",
       11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Table(c.name, c.filter).save(Context::Background(), w_);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, c.message);
    std::string text = Read(dir_ / c.name);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.lines);
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / c.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_nlink, 1u);  // the temporary name is gone
  }
  EXPECT_EQ(progress_.Rows.load(), 5000 + 5000 + 10);

  std::ofstream(dir_ / "kept.csv") << "mine";
  auto again = Table("kept.csv").save(Context::Background(), w_);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "output already exists; choose a new filename");
  EXPECT_EQ(Read(dir_ / "kept.csv"), "mine");

  fileExport gone = Table("gone.csv");
  gone.table.clear();
  auto dropped = gone.save(Context::Background(), w_);
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().message(),
            "this table is no longer in the catalog (dropped or renamed)");
  fileExport odd = Table("odd.csv");
  odd.mode = 7;
  EXPECT_EQ(odd.save(Context::Background(), w_).error().message(), "unknown file export");
  EXPECT_FALSE(fs::exists(dir_ / "gone.csv"));
  EXPECT_EQ(Temporaries(dir_.path()), 0);
}

TEST_F(FileExportPostgresTest, CancelledAndExpiredExportsLeaveNoFile) {
  CancelableContext cancelled = WithCancel(Context::Background());
  cancelled.cancel();
  auto r = Table("cancelled.csv").save(cancelled.ctx, w_);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().Is(kCanceled)) << r.error().message();

  CancelableContext expired = WithTimeout(Context::Background(), std::chrono::nanoseconds(1));
  auto late = Table("late.csv").save(expired.ctx, w_);
  expired.cancel();
  ASSERT_FALSE(late);
  EXPECT_TRUE(late.error().Is(kDeadlineExceeded)) << late.error().message();

  EXPECT_FALSE(fs::exists(dir_ / "cancelled.csv"));
  EXPECT_FALSE(fs::exists(dir_ / "late.csv"));
  EXPECT_EQ(Temporaries(dir_.path()), 0);
}

TEST_F(FileExportPostgresTest, QueryAndClippedCellReadTheDatabaseAgain) {
  fileExport query;
  query.mode = 1;
  query.path = (dir_ / "q.csv").string();
  query.format = "csv";
  query.query = "SELECT id FROM " + schema_ + ".t WHERE id <= 3";
  auto q = query.save(Context::Background(), w_);
  ASSERT_TRUE(q) << q.error().message();
  EXPECT_EQ(*q,
            "Saved all 3 rows from the new execution with headers. Cached results were not "
            "changed.");
  EXPECT_EQ(Read(dir_ / "q.csv"), "id\n1\n2\n3\n");

  // A long value browsed as a page shows clipped; its export reads it in full by key.
  const std::string full(300'000, 'y');
  Psql("UPDATE " + schema_ + ".t SET v = repeat('y', 300000) WHERE id = 1;");
  db::Request browse;
  browse.Action = "browse";
  browse.Table = "\"" + schema_ + "\".\"t\"";
  db::Response page = w_.Execute(Context::Background(), nullptr, browse);
  ASSERT_EQ(page.Error, "");
  ASSERT_FALSE(page.Rows.empty());
  ASSERT_TRUE(page.Rows[0][1].Truncated);
  fileExport value;
  value.mode = 2;
  value.row = 0;
  value.column = 1;
  value.path = (dir_ / "v.txt").string();
  value.source = page;
  auto v = value.save(Context::Background(), w_);
  ASSERT_TRUE(v) << v.error().message();
  EXPECT_EQ(*v,
            "Saved 300000 raw bytes (text). Fetched by primary key in a NEW read, not the "
            "cached snapshot; the value may have changed.");
  EXPECT_EQ(Read(dir_ / "v.txt"), full);

  // A NULL cell has no bytes to save.
  Psql("UPDATE " + schema_ + ".t SET v = NULL WHERE id = 1;");
  value.source = w_.Execute(Context::Background(), nullptr, browse);
  value.path = (dir_ / "null.txt").string();
  auto n = value.save(Context::Background(), w_);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().message(),
            "the value is SQL NULL, not a byte stream; use typed JSON export to preserve NULL");
  EXPECT_FALSE(fs::exists(dir_ / "null.txt"));
  EXPECT_EQ(Temporaries(dir_.path()), 0);
}

}  // namespace
}  // namespace vantel::store
