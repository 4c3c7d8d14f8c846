// Data export on real SQLite files through a connected Workspace, checked with the readers a
// user would trust: Python's csv and json modules, openpyxl, unzip and the sqlite3 shell. Also
// the XLSX writer's limits and number rules, the 1 GiB limit, progress and cancellation.
#include "dbclient/transfer/export.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "base/json.h"
#include "dbclient/core/workspace.h"
#include "dbclient/transfer/demo_database.h"
#include "export_tools.h"
#include "sqlite_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using testing::Named;
using testing::Python;
using testing::ReadFile;
using testing::RunTool;
using testing::Script;

constexpr const char* kChecksum =
    "SELECT count(*) || ':' || ifnull(group_concat(quote(id) || ',' || quote(t) || ',' || "
    "quote(b) || ',' || quote(n) || ',' || quote(i), ';'), '') FROM (SELECT * FROM edge ORDER BY "
    "id)";

Cell TextCell(std::string s) {
  const auto n = static_cast<int32_t>(s.size());
  return Cell{std::move(s), n, Kind::Text, false};
}
Cell Typed(Kind kind, std::string s) {
  const auto n = static_cast<int32_t>(s.size());
  return Cell{std::move(s), n, kind, false};
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_ / "shop.db";
    ASSERT_TRUE(CreateDemo(file_.string()).has_value());
    Script(file_,
           "CREATE TABLE edge (id INTEGER PRIMARY KEY, t TEXT, b BLOB, n REAL, i INTEGER);"
           "INSERT INTO edge VALUES (1, NULL, X'00FF', 1.5, 123),"
           " (2, '', NULL, NULL, 0),"
           " (3, '\\.', X'', -2.25, -7),"
           " (4, ' x', NULL, NULL, NULL),"
           " (5, 'two' || char(10) || 'lines', NULL, NULL, 9007199254740993),"
           " (6, 'a,\"b\"', NULL, NULL, NULL),"
           " (7, 'crlf' || char(13) || char(10) || 'end', NULL, NULL, NULL),"
           " (8, 'bell' || char(1), NULL, NULL, NULL),"
           " (9, 'caf' || char(233) || ' <&> ' || char(10003), NULL, NULL, NULL);");
    Request connect;
    connect.Action = "connect";
    connect.Path = file_.string();
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, connect).Error, "");
  }

  // Exports `table` in `format` to a file and returns its path.
  std::filesystem::path ExportToFile(const std::string& table, const std::string& format,
                                     std::string filter = "") {
    const auto out = dir_ / (table + "." + format);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    FdSink sink(fd);
    ExportProgress progress;
    auto r =
        ExportTable(w_, Context::Background(), sink, table, filter, "", false, format, &progress);
    ::close(fd);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    if (r) {
      EXPECT_EQ(progress.Rows.load(), r->Rows);
      EXPECT_EQ(progress.Bytes.load(), static_cast<int64_t>(std::filesystem::file_size(out)));
    }
    return out;
  }

  std::string Sqlite3(const std::filesystem::path& db, const std::string& sql) {
    auto run = RunTool({"sqlite3", "-batch", db.string(), sql});
    EXPECT_TRUE(run.ok) << run.err;
    if (run.out.ends_with('\n')) run.out.pop_back();
    return run.out;
  }

  vantel::testing::TempDir dir_;
  std::filesystem::path file_;
  Workspace w_;
};

TEST_F(ExportTest, CsvReadsBackThroughPythonWithNullEmptyAndQuotedFieldsApart) {
  const auto csv = ExportToFile("edge", "csv");
  const std::string raw = ReadFile(csv);
  // NULL is the bare \N; an empty text is quoted so that no reader takes it for NULL.
  EXPECT_TRUE(raw.starts_with("id,t,b,n,i\n1,\\N,base64:AP8=,1.5,123\n2,\"\",\\N,\\N,0\n"))
      << raw;
  EXPECT_NE(raw.find("\n3,\"\\.\",base64:,-2.25,-7\n"), std::string::npos) << raw;
  EXPECT_NE(raw.find("\n4,\" x\","), std::string::npos) << raw;
  EXPECT_EQ(raw.find('\r' + std::string("\n4")), std::string::npos);

  auto py = Python(
      "import csv, json, sys\n"
      "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))))",
      {csv.string()});
  ASSERT_TRUE(py.ok) << py.err;
  const Json rows = Json::parse(py.out);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[1][1], "\\N");
  EXPECT_EQ(rows[2][1], "");
  EXPECT_EQ(rows[3][1], "\\.");
  EXPECT_EQ(rows[4][1], " x");
  EXPECT_EQ(rows[5][1], "two\nlines");
  EXPECT_EQ(rows[5][4], "9007199254740993");
  EXPECT_EQ(rows[6][1], "a,\"b\"");
  EXPECT_EQ(rows[7][1], "crlf\r\nend");
  EXPECT_EQ(rows[9][1], "caf\xC3\xA9 <&> \xE2\x9C\x93");

  // The demo tables: every row arrives, in key order.
  for (const std::string table : {"customers", "products", "orders"}) {
    const auto file = ExportToFile(table, "csv");
    auto count = Python(
        "import csv, sys\nrows = list(csv.reader(open(sys.argv[1], newline='')))\n"
        "print(len(rows) - 1, rows[1][0], rows[-1][0])",
        {file.string()});
    ASSERT_TRUE(count.ok) << count.err;
    EXPECT_EQ(count.out, Sqlite3(file_,
                                 "SELECT count(*) || ' ' || min(id) || ' ' || max(id) "
                                 "FROM " +
                                     table) +
                             "\n");
  }
}

TEST_F(ExportTest, JsonIsOneValueWithTableScopeAndCompleteSource) {
  const auto file = ExportToFile("edge", "json");
  auto tool = RunTool({"/usr/bin/python3", "-m", "json.tool", file.string()});
  EXPECT_TRUE(tool.ok) << tool.err;
  const std::string raw = ReadFile(file);
  EXPECT_TRUE(
      raw.starts_with("{\"scope\":\"table\",\"source_complete\":true,\"columns\":[{\"name\":"
                      "\"id\",\"database_type\":\"INTEGER\""))
      << raw.substr(0, 200);
  EXPECT_TRUE(raw.ends_with("]]}\n"));
  const Json doc = Json::parse(raw);
  ASSERT_EQ(doc["rows"].size(), 9u);
  EXPECT_TRUE(doc["rows"][0][1].is_null());
  EXPECT_EQ(doc["rows"][0][2]["encoding"], "base64");
  EXPECT_EQ(doc["rows"][0][2]["data"], "AP8=");
  EXPECT_EQ(doc["rows"][8][1]["data"], "caf\xC3\xA9 <&> \xE2\x9C\x93");
  EXPECT_NE(raw.find("\\u003c\\u0026\\u003e"), std::string::npos);  // HTML-safe escaping

  // No rows: the file still is one value and ends in "rows":[]}.
  const auto none = ExportToFile("edge", "json", "id < 0");
  EXPECT_TRUE(ReadFile(none).ends_with(",\"rows\":[]}\n"));
}

TEST_F(ExportTest, InsertFileReplayedIntoAnEmptyCopyGivesTheSameRows) {
  for (const std::string table : {"edge", "orders"}) {
    const auto sql = ExportToFile(table, "insert");
    const std::string text = ReadFile(sql);
    EXPECT_TRUE(text.starts_with("INSERT INTO \"" + table + "\" (\"id\", ")) << text.substr(0, 80);
    const auto copy = dir_ / (table + "-copy.db");
    const std::string schema = Sqlite3(file_, ".schema " + table);
    auto make = RunTool({"sqlite3", "-batch", copy.string()}, schema + ";\n" + text);
    ASSERT_TRUE(make.ok) << make.err;
    if (table == "edge") {
      EXPECT_EQ(Sqlite3(copy, kChecksum), Sqlite3(file_, kChecksum));
    } else {
      const std::string sum =
          "SELECT count(*), sum(id * 7 + customer_id * 3 + quantity), group_concat(status, '') "
          "FROM orders";
      EXPECT_EQ(Sqlite3(copy, sum), Sqlite3(file_, sum));
    }
  }
  // A table named with a double quote is named with the quote doubled.
  Script(file_,
         "CREATE TABLE \"we\"\"ird\" (k INTEGER PRIMARY KEY); INSERT INTO \"we\"\"ird\" "
         "VALUES (1);");
  ASSERT_TRUE(w_.refreshCatalog(Context::Background()).has_value());
  EXPECT_EQ(ReadFile(ExportToFile("we\"ird", "insert")),
            "INSERT INTO \"we\"\"ird\" (\"k\") VALUES (1);\n");
}

TEST_F(ExportTest, XlsxIsAValidArchiveThatOpenpyxlReadsWithExactNumbers) {
  const auto file = ExportToFile("edge", "xlsx");
  auto test = RunTool({"unzip", "-t", file.string()});
  EXPECT_TRUE(test.ok) << test.out << test.err;
  auto names = RunTool({"zipinfo", "-1", file.string()});
  EXPECT_EQ(names.out,
            "xl/worksheets/sheet1.xml\nxl/workbook.xml\nxl/_rels/workbook.xml.rels\n"
            "[Content_Types].xml\n_rels/.rels\n");
  auto dates = Python(
      "import sys, zipfile\n"
      "print(sorted({i.date_time for i in zipfile.ZipFile(sys.argv[1]).infolist()}))",
      {file.string()});
  EXPECT_EQ(dates.out, "[(1980, 0, 0, 0, 0, 0)]\n") << dates.err;

  auto read = Python(
      "import json, sys, openpyxl\n"
      "wb = openpyxl.load_workbook(sys.argv[1])\n"
      "ws = wb['Data 1']\n"
      "print(json.dumps({'sheets': wb.sheetnames, 'rows': [[[type(c.value).__name__, c.value] "
      "for c in r] for r in ws.iter_rows()]}))",
      {file.string()});
  ASSERT_TRUE(read.ok) << read.err;
  const Json doc = Json::parse(read.out);
  EXPECT_EQ(doc["sheets"], Json::parse(R"(["Data 1"])"));
  const Json& rows = doc["rows"];
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[0][1], Json::parse(R"(["str","t"])"));
  EXPECT_EQ(rows[1][0], Json::parse(R"(["int",1])"));
  EXPECT_EQ(rows[1][1], Json::parse(R"(["NoneType",null])"));  // NULL: no cell
  EXPECT_EQ(rows[1][2], Json::parse(R"(["str","base64:AP8="])"));
  EXPECT_EQ(rows[1][3], Json::parse(R"(["float",1.5])"));
  EXPECT_EQ(rows[1][4], Json::parse(R"(["int",123])"));
  EXPECT_EQ(rows[5][4], Json::parse(R"(["str","9007199254740993"])"));  // 16 digits
  EXPECT_EQ(rows[5][1], Json::parse(R"(["str","two\nlines"])"));
  EXPECT_EQ(rows[7][1][1], "base64:Y3JsZg0KZW5k");
  EXPECT_EQ(rows[8][1][1], "base64:YmVsbAE=");
  EXPECT_EQ(rows[9][1][1], "caf\xC3\xA9 <&> \xE2\x9C\x93");
}

TEST_F(ExportTest, FailuresNameWhatStoppedTheExport) {
  StringSink sink;
  // A table renamed since the catalog was read.
  Script(file_, "ALTER TABLE edge RENAME TO edge2;");
  ASSERT_TRUE(w_.refreshCatalog(Context::Background()).has_value());
  auto gone = ExportTable(w_, Context::Background(), sink, "edge", "", "", false, "csv", nullptr);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().message(), "this table is no longer in the catalog (dropped or renamed)");

  auto format = ExportQuery(w_, Context::Background(), sink, "SELECT 1", {}, nullptr, "tsv");
  ASSERT_FALSE(format.has_value());
  EXPECT_EQ(format.error().message(), "choose CSV, JSON, XLSX or SQL INSERT export");

  // A value past the full read's cell limit is never exported clipped.
  auto big = ExportQuery(w_, Context::Background(), sink, "SELECT zeroblob(9 * 1024 * 1024)", {},
                         nullptr, "csv");
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().message(),
            "full read exceeds the 8 MiB cell or 16 MiB row limit; no clipped value can be "
            "exported");

  Workspace closed;
  auto none = ExportQuery(closed, Context::Background(), sink, "SELECT 1", {}, nullptr, "csv");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "open a database first");
}

TEST(ExportEvents, ASecondResultSetFailsAfterTheFirstSetsRows) {
  StringSink sink;
  auto e = newDataExport(sink, "csv", "sqlite", "table_name", nullptr);
  ASSERT_TRUE(e.has_value());
  EventHandler handler = exportEvents(**e, "fresh_query");
  Event start{"start", 0, {Named("a")}, {}};
  Event rows{"rows", 0, {}, {{TextCell("x")}}};
  Event second{"start", 1, {Named("b")}, {}};
  ASSERT_TRUE(handler(Context::Background(), start).has_value());
  ASSERT_TRUE(handler(Context::Background(), rows).has_value());
  auto r = handler(Context::Background(), second);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "export supports one result set only");
  ASSERT_TRUE((*e)->finish().has_value());
  EXPECT_EQ(sink.text, "a\nx\n");
}

TEST(ExportLoadedRows, IndexesClippedCellsAndLiteralsAreChecked) {
  Response r;
  r.Columns = {Named("id"), Named("v")};
  r.Rows = {{Typed(Kind::Int, "1"), TextCell("a")},
            {Typed(Kind::Int, "2"), Typed(Kind::Opaque, "(1,2)")}};
  r.Summary.Complete = true;
  StringSink out;
  // The held rows in the asked order, repeats included, from a complete result.
  ASSERT_TRUE(ExportLoaded(Context::Background(), out, "json", "sqlite", r, {0, 0}).has_value());
  EXPECT_TRUE(out.text.starts_with("{\"scope\":\"visible_loaded\",\"source_complete\":true,"));
  EXPECT_EQ(Json::parse(out.text)["rows"].size(), 2u);

  StringSink past;
  auto outside = ExportLoaded(Context::Background(), past, "csv", "sqlite", r, {0, 2});
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(outside.error().message(), "loaded export row is outside the retained snapshot");

  // An opaque value has no literal: the row and the quoted column are named and the earlier
  // statement stays written.
  StringSink insert;
  auto opaque = ExportLoaded(Context::Background(), insert, "insert", "postgres", r, {0, 1});
  ASSERT_FALSE(opaque.has_value());
  EXPECT_TRUE(opaque.error().message().starts_with("row 2, column \"v\": "))
      << opaque.error().message();
  EXPECT_EQ(insert.text, "INSERT INTO table_name (\"id\", \"v\") VALUES (1, E'a');\n");

  r.Rows[0][1].Truncated = true;
  r.Summary.ClippedCells = 1;
  StringSink clipped;
  auto cut = ExportLoaded(Context::Background(), clipped, "csv", "sqlite", r, {1, 0});
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error().message(),
            "loaded export contains a clipped value; use an explicit full query export or save a "
            "keyed full value");
}

// Counts bytes without keeping them.
class CountingSink final : public ByteSink {
 public:
  std::pair<size_t, Status> Write(std::string_view bytes) override {
    total += static_cast<int64_t>(bytes.size());
    return {bytes.size(), Ok()};
  }
  int64_t total = 0;
};

TEST(ExportLimit, ExactlyOneGibibyteIsTakenAndTheNextByteRefused) {
  CountingSink counting;
  ExportProgress progress;
  exportLimitWriter limit(counting, &progress);
  const std::string chunk(1 << 20, 'x');
  for (int i = 0; i < 1024; ++i) ASSERT_TRUE(WriteAll(limit, chunk).has_value()) << i;
  EXPECT_EQ(counting.total, kExportMaxBytes);
  auto [n, status] = limit.Write("y");
  EXPECT_EQ(n, 0u);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().message(), "export exceeds the 1 GiB file limit; narrow the query");
  EXPECT_EQ(progress.Bytes.load(), kExportMaxBytes);
}

TEST_F(ExportTest, ProgressOnlyRisesAndEndsAtTheRowsAndTheFileSize) {
  const auto file = dir_ / "million.csv";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  FdSink sink(fd);
  ExportProgress progress;
  std::atomic<bool> done{false};
  bool rising = true;
  std::thread watcher([&] {
    int64_t rows = 0, bytes = 0;
    while (!done.load()) {
      const int64_t r = progress.Rows.load(), b = progress.Bytes.load();
      if (r < rows || b < bytes) rising = false;
      rows = r;
      bytes = b;
      std::this_thread::yield();
    }
  });
  auto r = ExportQuery(w_, Context::Background(), sink,
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       "1000000) SELECT i, 'row ' || i FROM n",
                       {}, &progress, "csv");
  done = true;
  watcher.join();
  ::close(fd);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_TRUE(rising);
  EXPECT_EQ(r->Rows, 1'000'000);
  EXPECT_EQ(progress.Rows.load(), 1'000'000);
  EXPECT_EQ(progress.Bytes.load(), static_cast<int64_t>(std::filesystem::file_size(file)));

  // A cancel mid-way returns the cancellation.
  auto [ctx, cancel] = WithCancel(Context::Background());
  ExportProgress second;
  CountingSink counting;
  std::atomic<bool> over{false};
  std::thread canceller([&, cancel = cancel] {
    while (second.Rows.load() < 1000 && !over.load()) std::this_thread::yield();
    cancel();
  });
  auto stopped = ExportQuery(w_, ctx, counting,
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                             "SELECT i FROM n",
                             {}, &second, "csv");
  over = true;
  canceller.join();
  ASSERT_FALSE(stopped.has_value());
  EXPECT_TRUE(stopped.error().Is(kCanceled)) << stopped.error().message();
}

}  // namespace
}  // namespace vantel::db
