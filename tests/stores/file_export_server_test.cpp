// File exports on PostgreSQL: a table, a query and a clipped cell published under their names
// only when complete; refusals and cancellations leave nothing behind.
#include "stores/file_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "dbclient/export_tools.h"
#include "dbclient/server_fixture.h"
#include "support/test_env.h"

namespace vantel::store {
namespace {

namespace fs = std::filesystem;
using db::testing::RunTool;
using db::testing::Unique;

// The batched read's cursors open on the session.
constexpr const char* kCursors = "SELECT count(*) FROM pg_cursors WHERE name = 'vantel_batch'";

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

// A table of 10,007 rows with NULLs, text that CSV quotes, numerics, floats (NaN and
// infinities among them), bytes and JSON.
std::string MixedTable(const std::string& schema) {
  return "CREATE TABLE " + schema +
         ".mixed (id int PRIMARY KEY, s text, n numeric(12,3), f float8, r real, b bytea, "
         "j jsonb);"
         "INSERT INTO " +
         schema +
         ".mixed SELECT g, CASE WHEN g % 7 = 0 THEN NULL WHEN g % 5 = 0 THEN "
         "'say \"hi\", ' || g || E'\nnext line' ELSE 'héllo ' || g END, "
         "CASE WHEN g % 11 = 0 THEN NULL ELSE g * 1.125 - 5000 END, "
         "CASE WHEN g % 13 = 0 THEN 'NaN'::float8 WHEN g % 17 = 0 THEN NULL ELSE g / 3.0 + 1e-9 "
         "END, "
         "CASE WHEN g % 19 = 0 THEN '-Infinity'::real ELSE g * 0.1 END, "
         "CASE WHEN g % 3 = 0 THEN NULL ELSE decode(lpad(to_hex(g), 8, '0'), 'hex') || "
         "'\\000'::bytea END, "
         "CASE WHEN g % 23 = 0 THEN NULL ELSE jsonb_build_object('k', g, 'q', 'a\"b') END "
         "FROM generate_series(1, 10007) g;";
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
    // A view whose rows would come for a long time, one after the other (a set-returning
    // function in the select list streams its rows).
    Psql(MixedTable(schema_) + "CREATE VIEW " + schema_ +
         ".endless AS SELECT generate_series(1, 2000000000) AS id;");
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

  // The CSV of `sql` exported through the workspace's session (its own read, row by row).
  std::string Query(const std::string& sql, const std::string& name, const char* format = "csv") {
    fileExport job;
    job.mode = 1;
    job.path = (dir_ / name).string();
    job.format = format;
    job.query = sql;
    auto r = job.save(Context::Background(), w_);
    EXPECT_TRUE(r) << r.error().message();
    return Read(dir_ / name);
  }
  // The session's own backend, and what it is doing now as psql sees it.
  std::string Backend() {
    std::string csv = Query("SELECT pg_backend_pid()", "pid-" + std::to_string(++reads_) + ".csv");
    return csv.substr(csv.find('\n') + 1, csv.size() - csv.find('\n') - 2);
  }
  // "<state>|<query>" of the backend `pid`.
  std::string Activity(const std::string& pid) {
    return Psql("SELECT state || '|' || query FROM pg_stat_activity WHERE pid = " + pid);
  }
  std::string State(const std::string& pid) {
    std::string a = Activity(pid);
    return a.substr(0, a.find('|'));
  }

  std::string url_, schema_;
  int reads_ = 0;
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

// The table export reads its rows through a cursor in batches; the file is the one a read row by
// row writes, in every format, across batch ends (the row count is a multiple of no batch).
TEST_F(FileExportPostgresTest, BatchedTableReadWritesWhatARowByRowReadWrites) {
  const std::string table = "\"" + schema_ + "\".\"mixed\"";
  // SQL INSERT has no literal for NaN or an infinity, and refuses the rows that hold one.
  const std::string finite = "f IS DISTINCT FROM 'NaN' AND r IS DISTINCT FROM '-Infinity'";
  struct Case {
    const char* format;
    std::string filter;
    std::string rowRead, batched;  // what the row-by-row file says where the table's differs
  } cases[] = {
      {"csv", "", "", ""},
      {"json", "", "{\"scope\":\"fresh_query\"", "{\"scope\":\"table\""},
      {"insert", finite, "INSERT INTO table_name (", "INSERT INTO " + table + " ("},
  };
  int64_t rows = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string where = c.filter.empty() ? "" : " WHERE " + c.filter;
    const std::string count = Psql("SELECT count(*) FROM " + table + where);
    std::string expected = Query("SELECT * FROM " + table + where + " ORDER BY id",
                                 std::string("rows.") + c.format, c.format);
    ASSERT_FALSE(expected.empty());
    for (size_t at = 0;
         !c.rowRead.empty() && (at = expected.find(c.rowRead, at)) != std::string::npos;
         at += c.batched.size()) {
      expected.replace(at, c.rowRead.size(), c.batched);
    }
    fileExport job = Table(std::string("batched.") + c.format, c.filter);
    job.table = table;
    job.format = c.format;
    auto r = job.save(Context::Background(), w_);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->substr(0, r->find(',')), "Saved " + count.substr(0, count.size() - 1) + " rows");
    EXPECT_TRUE(Read(dir_ / (std::string("batched.") + c.format)) == expected);
    rows += std::stoll(count);
  }
  EXPECT_EQ(progress_.Rows.load(), rows);
}

// However a batched read ends (its last row, an error in its first or a later batch), its
// cursor and transaction end with it and the session reads on.
TEST_F(FileExportPostgresTest, BatchedReadLeavesNoCursorOrTransaction) {
  const std::string pid = Backend();
  ASSERT_FALSE(pid.empty());
  struct Case {
    const char* name;
    std::string filter;
    std::string error;  // empty: the export succeeds
  } cases[] = {
      {"done.csv", "", ""},
      {"bad.csv", "no_such_column = 1", "column \"no_such_column\" does not exist"},
      {"later.csv", "1 / (id - 4500) <> 7", "division by zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Table(c.name, c.filter).save(Context::Background(), w_);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error().message();
    } else {
      ASSERT_FALSE(r);
      EXPECT_NE(r.error().message().find(c.error), std::string::npos) << r.error().message();
      EXPECT_FALSE(fs::exists(dir_ / c.name));
    }
    EXPECT_EQ(State(pid), "idle");
    EXPECT_EQ(Query(kCursors, "cursors.csv"), "count\n0\n");
    fs::remove(dir_ / "cursors.csv");
  }
  EXPECT_EQ(Backend(), pid);  // the same connection, never reopened
  EXPECT_EQ(Temporaries(dir_.path()), 0);
}

// A cancel stops a batched read while the server produces its rows: the export of a view that
// would run for a long time ends, leaves no file, and the session goes on as before.
TEST_F(FileExportPostgresTest, CancelStopsABatchedReadOnTheServer) {
  const std::string pid = Backend();
  fileExport job = Table("endless.csv");
  job.table = "\"" + schema_ + "\".\"endless\"";
  CancelableContext run = WithCancel(Context::Background());
  Result<std::string> result = Fail("not run");
  std::atomic<bool> ended{false};
  std::thread exporting([&] {
    result = job.save(run.ctx, w_);
    ended = true;
  });
  // The server is fetching the cursor's batches, and rows are being written.
  bool fetching = false;
  while (!ended && (!fetching || progress_.Rows.load() < 20'000)) {
    fetching = fetching || Activity(pid).find("FETCH FORWARD") != std::string::npos;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.cancel();
  exporting.join();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().Is(kCanceled)) << result.error().message();
  EXPECT_FALSE(fs::exists(dir_ / "endless.csv"));
  EXPECT_EQ(Temporaries(dir_.path()), 0);
  EXPECT_EQ(State(pid), "idle");
  EXPECT_EQ(Query(kCursors, "cursors.csv"), "count\n0\n");
  auto again = Table("again.csv").save(Context::Background(), w_);
  ASSERT_TRUE(again) << again.error().message();
  const std::string text = Read(dir_ / "again.csv");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5001);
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
