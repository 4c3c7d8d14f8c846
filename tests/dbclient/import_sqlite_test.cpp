// CSV import into real SQLite files: the strict reader's faults with their lines, the preview
// (BOM, header matching, NULL modes, estimates), the insertable columns, and runs that either
// commit every row or leave the table as it was, counted by the sqlite3 shell.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dbclient/core/workspace.h"
#include "dbclient/transfer/import_csv.h"
#include "dbclient/transfer/import_run.h"
#include "export_tools.h"
#include "sqlite_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using testing::RunTool;
using testing::WriteFile;

// "id,name,price" then `rows` records numbered from 1.
std::string Items(int rows, int badLine = 0, const std::string& bad = "") {
  std::string out = "id,name,price\n";
  for (int i = 1; i <= rows; ++i) {
    if (i + 1 == badLine) {
      out += bad + "\n";
      continue;
    }
    // The price follows the id modulo 100, so record 250 reads "250,item 250,50.5".
    out +=
        std::to_string(i) + ",item " + std::to_string(i) + "," + std::to_string(i % 100) + ".5\n";
  }
  return out;
}

// Resident and peak resident memory of this process in MiB (VmRSS and VmHWM); ResetPeak sets
// the peak back to the current resident size.
double StatusMiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // stod skips the blanks after the field name and stops at the unit, and the kernel's kB figure
    // divided by 1024 gives MiB.
    if (line.starts_with(field)) return std::stod(line.substr(std::strlen(field))) / 1024.0;
  }
  // Without a matching line the reading is 0.
  return 0;
}
double ResidentMiB() { return StatusMiB("VmRSS:"); }
double PeakMiB() { return StatusMiB("VmHWM:"); }
// The temporary stream is flushed and closed at the end of the statement, so the reset has been
// written before the caller goes on.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Each test starts with a fresh directory, database and connected workspace. Imports go through
// w_, while results are read by a separate sqlite3 process, which sees only what was committed.
class ImportSQLiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = dir_ / "shop.db";
    // items.name is NOT NULL so that a NULL field can make a batch fail; gen has one virtual and
    // one stored generated column; names has non-ASCII columns for the header matching.
    testing::Script(db_,
                    "CREATE TABLE items (id INTEGER, name TEXT NOT NULL, price REAL);"
                    "CREATE TABLE gen (a INTEGER NOT NULL, b INTEGER GENERATED ALWAYS AS (a*2) "
                    "VIRTUAL, c INTEGER GENERATED ALWAYS AS (a*3) STORED, d TEXT);"
                    "CREATE TABLE names (name TEXT, \"été\" TEXT, \"σας\" TEXT);");
    Request c;
    c.Action = "connect";
    c.Path = db_.string();
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, c).Error, "");
  }
  void TearDown() override { (void)w_.Close(); }

  // An import is refused until this has been called with true. A failed ASSERT here leaves only
  // this helper, not the calling test.
  void WriteMode(bool on) {
    Request r;
    r.Action = "write_mode";
    r.WriteMode = on;
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, r).Error, "");
  }
  std::string Csv(const std::string& name, const std::string& text) {
    const auto file = dir_ / name;
    WriteFile(file, text);
    return file.string();
  }
  // The output is compared as the shell prints it: columns split by "|" and a newline after each
  // row. A statement that returns no rows gives an empty string.
  std::string Sqlite3(const std::string& sql) {
    auto run = RunTool({"sqlite3", db_.string(), sql});
    EXPECT_TRUE(run.ok) << run.err;
    return run.out;
  }
  // Maps the three fields of an Items() file in order to the columns of items. Source holds
  // zero-based field positions and Fields the count that every line must have, the header line
  // included.
  ImportPlan Plan(const std::string& path, int batch, bool keep) {
    ImportPlan p;
    p.Table = "items";
    p.Path = path;
    p.Fields = 3;
    p.Source = {0, 1, 2};
    p.Columns = {"id", "name", "price"};
    p.Batch = batch;
    p.KeepBatches = keep;
    return p;
  }
  Status Preview(const std::string& path, CSVPreview& out, CSVOptions o = {},
                 const std::string& table = "items") {
    return PreviewImport(Context::Background(), w_, table, path, o, out);
  }

  // Declared before w_ and therefore destroyed after it, so the workspace goes away before the
  // directory that holds its database.
  vantel::testing::TempDir dir_;
  std::filesystem::path db_;
  Workspace w_;
};

TEST_F(ImportSQLiteTest, MalformedFilesFailThePreviewWithTheirLine) {
  const std::string bigQuote = "a\n\"" + std::string(17 << 20, 'x') + "\n";
  const struct {
    const char* name;
    std::string text;
    char32_t delimiter;
    std::string want;
  } cases[] = {
      {"ragged", Items(10, 7, "6,item,1,extra"), U',',
       "line 7 has a different number of fields than the first row; nothing is shifted, fix the "
       "file"},
      {"stray", Items(10, 4, "3,it\"em,1"), U',',
       "line 4: a double quote inside an unquoted field"},
      {"unclosed", Items(3) + "\"open,x,y\n5,a,b\n", U',', "line 5: a quoted field is not closed"},
      {"after", Items(2) + "\"a\"b,c,d\n", U',', "line 4: text after a closing quote"},
      {"utf8", Items(10, 6, "5,caf\xE9,1"), U',',
       "line 6: field 2 is not valid UTF-8; save the file as UTF-8"},
      {"huge", bigQuote, U',', "line 2: a record is larger than 16 MiB"},
      {"blank", "\n\r\n\n", U',', "the file is empty"},
      {"delimiter", Items(2), U'"', "choose a delimiter"},
  };
  for (const auto& c : cases) {
    CSVPreview p;
    CSVOptions o;
    o.Delimiter = c.delimiter;
    auto r = Preview(Csv(std::string(c.name) + ".csv", c.text), p, o);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().message(), c.want) << c.name;
  }
}

TEST_F(ImportSQLiteTest, NonRegularFilesAreRefusedWithoutBlocking) {
  const auto fifo = dir_ / "pipe.csv";
  // Opening a FIFO for reading normally waits for a writer, and there is none here, so a preview
  // that simply opened the path would hang instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo.string(), dir_.path().string()}) {
    CSVPreview p;
    auto r = Preview(path, p);
    ASSERT_FALSE(r.has_value()) << path;
    EXPECT_EQ(r.error().message(), "choose a regular file, not a directory or device");
  }
  CSVPreview p;
  auto missing = Preview((dir_ / "none.csv").string(), p);
  ASSERT_FALSE(missing.has_value());
  // Only the prefix is compared; the text after the colon is left open.
  EXPECT_TRUE(missing.error().message().starts_with("cannot open the CSV file: "));
}

TEST_F(ImportSQLiteTest, PreviewReadsHeaderSampleAndMapping) {
  CSVPreview p;
  // The byte order mark and the blanks around the names must be gone from Header. "ÉTÉ" and "ΣΑΣ"
  // find their lower-case columns through case folding, and "other", which names no column, maps
  // to -1.
  ASSERT_TRUE(
      Preview(Csv("names.csv", "\xEF\xBB\xBFNAME , ÉTÉ,ΣΑΣ,other\na,\\N,\\n,NA\n"), p, {}, "names")
          .has_value());
  EXPECT_EQ(p.Header, (std::vector<std::string>{"NAME", "ÉTÉ", "ΣΑΣ", "other"}));
  EXPECT_EQ(p.Mapping, (std::vector<int>{0, 1, 2, -1}));
  EXPECT_TRUE(p.Exact);
  // The header line is not counted as a row.
  EXPECT_EQ(p.Rows, 1);
  ASSERT_EQ(p.Sample.size(), 1u);
  EXPECT_EQ(p.Sample[0], (std::vector<std::string>{"a", "\\N", "\\n", "NA"}));

  // NULL readings of "", "\N", "\n", "NA" in each mode.
  CSVOptions o;
  o.NullText = "NA";
  // One row per mode: 0 takes the empty field and \N as NULL, 1 only \N, 2 only the empty field, 3
  // nothing, and 4 only NullText. A backslash followed by a small n is plain text in all of them.
  const std::vector<std::vector<bool>> want = {{true, true, false, false},
                                               {false, true, false, false},
                                               {true, false, false, false},
                                               {false, false, false, false},
                                               {false, false, false, true}};
  for (int mode = 0; mode <= 4; ++mode) {
    o.Null = mode;
    std::vector<bool> got;
    for (const char* f : {"", "\\N", "\\n", "NA"}) got.push_back(o.isNull(f));
    EXPECT_EQ(got, want[mode]) << "mode " << mode;
  }

  // Without a header: field i to column i, the extras to -1; a semicolon file read with commas.
  CSVOptions plain;
  plain.Header = false;
  CSVPreview q;
  // items has three columns, so the fourth and fifth fields have no target.
  ASSERT_TRUE(Preview(Csv("plain.csv", "1,a,2,x,y\n"), q, plain).has_value());
  EXPECT_EQ(q.Header,
            (std::vector<std::string>{"column 1", "column 2", "column 3", "column 4", "column 5"}));
  EXPECT_EQ(q.Mapping, (std::vector<int>{0, 1, 2, -1, -1}));
  CSVPreview s;
  // Without a comma the whole header line is a single field. The wrong delimiter shows up in the
  // preview, not as an error.
  ASSERT_TRUE(Preview(Csv("semi.csv", "id;name;price\n1;a;2\n"), s).has_value());
  EXPECT_EQ(s.Header.size(), 1u);

  CSVPreview h;
  // A file with only a header is valid and has exactly zero rows, unlike a file of blank lines,
  // which is refused as empty.
  ASSERT_TRUE(Preview(Csv("header.csv", "id,name,price\r\n"), h).has_value());
  EXPECT_EQ(h.Rows, 0);
  EXPECT_TRUE(h.Exact);
  EXPECT_EQ(h.EstimatedRows, 0);
}

// A quoted field is text in every NULL mode, as in PostgreSQL's CSV COPY; an unquoted one reads
// as the mode says. The preview's flags are what the run will insert.
TEST_F(ImportSQLiteTest, QuotedFieldsAreNeverNull) {
  // Each value comes twice, first quoted and then bare, so neighbouring flags differ only through
  // the quotes.
  const std::string path = Csv("quoted.csv", "\"\",,\"\\N\",\\N,\"NA\",NA\n");
  const std::vector<std::vector<bool>> want = {{false, true, false, true, false, false},
                                               {false, false, false, true, false, false},
                                               {false, true, false, false, false, false},
                                               {false, false, false, false, false, false},
                                               {false, false, false, false, false, true}};
  CSVOptions o;
  o.Header = false;
  o.NullText = "NA";
  for (int mode = 0; mode <= 4; ++mode) {
    o.Null = mode;
    CSVPreview p;
    ASSERT_TRUE(Preview(path, p, o).has_value()) << "mode " << mode;
    ASSERT_EQ(p.Sample.size(), 1u);
    // The sample text has lost its quotes and is the same within each pair; only p.Null still
    // tells a quoted field from a bare one.
    EXPECT_EQ(p.Sample[0], (std::vector<std::string>{"", "", "\\N", "\\N", "NA", "NA"}));
    EXPECT_EQ(p.Null[0], want[mode]) << "mode " << mode;
  }
}

// Header matching rests on this: "ΣΑΣ" and "σας" meet at "σασ" because the final sigma folds too.
// Simple folding maps one character to one, so "ẞ" becomes "ß" and not "ss".
TEST(FoldCase, FoldsAsTheUnicodeSimpleCaseFolding) {
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"NAME", "name"},     {"ΣΑΣ", "σασ"}, {"σας", "σασ"}, {"ſ", "s"},
      {"\u00B5", "\u03BC"}, {"ẞ", "ß"},     {"İ", "İ"},  // only a Turkic or full folding maps it
      {"ꭰ", "Ꭰ"},                                      // Cherokee folds to its capitals
  };
  for (const auto& c : cases) EXPECT_EQ(foldCase(c.in), c.want) << c.in;
}

TEST_F(ImportSQLiteTest, LargeFilePreviewStopsPastOneMebibyteWithAnEstimate) {
  const std::string pad(10'000, 'p');
  std::string text = "id,name,price\n";
  const int total = 2'000;  // about 20 MB
  for (int i = 0; i < total; ++i) text += std::to_string(i) + "," + pad + ",1\n";
  CSVPreview p;
  ASSERT_TRUE(Preview(Csv("big.csv", text), p).has_value());
  EXPECT_FALSE(p.Exact);
  // A record is slightly over 10,000 bytes, so passing 1,048,576 bytes takes about 105 of them.
  // The upper bound of 120 shows that reading stopped soon after that.
  EXPECT_GT(p.Rows * 10'000, 1 << 20);
  EXPECT_LT(p.Rows, 120);
  EXPECT_NEAR(static_cast<double>(p.EstimatedRows), total, total * 0.01);
  // The sample stays at five records although more than a hundred were read.
  EXPECT_EQ(p.Sample.size(), 5u);
}

TEST_F(ImportSQLiteTest, PreviewCountsUpToTwoHundredRecords) {
  // The preview stops at 200 records; the count past them is estimated from the bytes read.
  const struct {
    // With 200 rows the limit is reached together with the end of the file, so the count is not
    // called exact even though it is right.
    int rows;
    bool exact;
  } cases[] = {{199, true}, {200, false}, {201, false}};
  for (const auto& c : cases) {
    CSVPreview p;
    ASSERT_TRUE(Preview(Csv("rows.csv", Items(c.rows)), p).has_value()) << c.rows;
    EXPECT_EQ(p.Rows, std::min(c.rows, 200)) << c.rows;
    EXPECT_EQ(p.Exact, c.exact) << c.rows;
    // For 201 rows, 200 are read and the estimate must still come to 201.
    EXPECT_EQ(p.EstimatedRows, c.rows) << c.rows;
  }
}

TEST_F(ImportSQLiteTest, AnUnclosedQuoteInAHugeFileStopsAtTheRecordLimit) {
  // 200 MB whose second line opens a quote that never closes (the rest reads as NUL bytes of a
  // sparse file): the reader gives up at 16 MiB and never holds the file.
  const auto file = dir_ / "open.csv";
  WriteFile(file, "a\n\"");
  std::filesystem::resize_file(file, 200'000'000);
  // Taken before the peak is reset, so memory used by earlier tests in this process does not count
  // against the preview.
  const double before = ResidentMiB();
  ResetPeak();
  CSVPreview p;
  auto r = Preview(file.string(), p);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "line 2: a record is larger than 16 MiB");
  // 64 MiB leaves room for a growing 16 MiB record buffer but is far below the roughly 190 MiB of
  // the file.
  EXPECT_LT(PeakMiB() - before, 64.0);
}

TEST_F(ImportSQLiteTest, GeneratedColumnsAreNeverOffered) {
  auto cols = importColumns(Context::Background(), w_, "gen");
  ASSERT_TRUE(cols.has_value()) << cols.error().message();
  ASSERT_EQ(cols->size(), 2u);
  EXPECT_EQ((*cols)[0].Name, "a");
  EXPECT_TRUE((*cols)[0].NotNull);
  EXPECT_EQ((*cols)[0].Type, "INTEGER");
  EXPECT_EQ((*cols)[1].Name, "d");
  EXPECT_FALSE((*cols)[1].NotNull);
  // An unknown table gives an error rather than an empty list.
  auto none = importColumns(Context::Background(), w_, "gone");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(),
            "this table has no columns that can be inserted, or it no longer exists");
}

TEST_F(ImportSQLiteTest, ReviewShowsTheStatementAndRowsPerInsert) {
  // The review needs neither write mode nor the CSV file: this test turns nothing on and never
  // creates x.csv.
  auto r = ImportReview(w_, Plan("x.csv", 5'000, false));
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(r->SQL,
            "BEGIN;\nINSERT INTO \"items\" (\"id\", \"name\", \"price\") VALUES (?, ?, ?), (?, ?, "
            "?), …;\n-- 5000 rows per INSERT with values from the file as text, repeated to the "
            "end of the file\nCOMMIT;");
  EXPECT_EQ(r->Rows, 5'000);
  // Up to two value groups are written out, and the ellipsis appears only for larger batches. A
  // batch of 0 is shown as 1 row.
  const struct {
    int batch;
    bool keep;
    std::string shown;
  } cases[] = {
      {1, false, "VALUES (?, ?, ?);\n-- 1 rows per INSERT"},
      {2, false, "VALUES (?, ?, ?), (?, ?, ?);\n-- 2 rows"},
      {0, true,
       "VALUES (?, ?, ?);\n-- 1 rows per INSERT with values from the file as text, "
       "repeated to the end of the file\n-- COMMIT after each INSERT; a failure keeps "
       "the earlier batches\nCOMMIT;"},
  };
  for (const auto& c : cases) {
    auto v = ImportReview(w_, Plan("x.csv", c.batch, c.keep));
    ASSERT_TRUE(v.has_value());
    EXPECT_NE(v->SQL.find(c.shown), std::string::npos) << v->SQL;
  }
  ImportPlan empty = Plan("x.csv", 10, false);
  empty.Columns.clear();
  auto e = ImportReview(w_, empty);
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error().message(), "map at least one CSV column to a table column");
}

TEST_F(ImportSQLiteTest, RowsPerStatementFollowsTheEngineLimits) {
  ImportPlan p = Plan("x.csv", 5'000, false);
  // Only the length of the prefix matters here: it takes 40 bytes from the room left for the value
  // groups.
  const std::string prefix(40, 'p');
  EXPECT_EQ(p.rowsPerStatement("sqlite", prefix), 5'000);
  // 699 rows of three columns bind 2,097 parameters, just under SQL Server's limit of 2,100. With
  // 1,024 columns, two rows bind 2,048 and a third would exceed it.
  EXPECT_EQ(p.rowsPerStatement("sqlserver", prefix), 699);
  EXPECT_EQ(p.rowsPerStatement("postgres", prefix), 5'000);
  p.Batch = 0;
  EXPECT_EQ(p.rowsPerStatement("sqlite", prefix), 1);
  p.Batch = 5'000;
  p.Columns.assign(1'024, "c");
  EXPECT_EQ(p.rowsPerStatement("sqlserver", prefix), 2);
  EXPECT_EQ(p.rowsPerStatement("sqlite", prefix), 21);  // (65,472 - 40) / 3,076
}

TEST_F(ImportSQLiteTest, HundredThousandRowsArriveWithNulls) {
  WriteMode(true);
  std::string text = "id,name,price\n";
  // Every tenth price is an empty unquoted field, read as NULL by default, which leaves 90,000
  // prices for count(price).
  for (int i = 1; i <= 100'000; ++i)
    text += std::to_string(i) + ",n" + std::to_string(i) + "," + (i % 10 == 0 ? "" : "2.5") + "\n";
  const std::string path = Csv("many.csv", text);
  ImportProgress progress;
  auto r = ImportCSV(Context::Background(), w_, &progress, Plan(path, 5'000, false));
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(progress.Rows.load(), 100'000);
  EXPECT_EQ(progress.Committed.load(), 100'000);
  // Bytes covers the whole file, header line included.
  EXPECT_EQ(progress.Bytes.load(), static_cast<int64_t>(text.size()));
  EXPECT_EQ(Sqlite3("SELECT count(*), count(price), sum(id), min(name), max(length(name)) FROM "
                    "items;"),
            "100000|90000|5000050000|n1|7\n");

  // Two full batches through the prepared statement and a last one-row INSERT of its own.
  ASSERT_EQ(Sqlite3("DELETE FROM items;"), "");
  auto odd =
      ImportCSV(Context::Background(), w_, nullptr, Plan(Csv("odd.csv", Items(1'001)), 500, false));
  ASSERT_TRUE(odd.has_value()) << odd.error().message();
  // max(name) compares text, so "item 999" sorts after "item 1001". The id sum is 1,001 * 1,002 /
  // 2 = 501,501.
  EXPECT_EQ(Sqlite3("SELECT count(*), sum(id), max(name) FROM items;"), "1001|501501|item 999\n");
}

TEST_F(ImportSQLiteTest, FailuresLeaveTheTableAsBeforeUnlessBatchesAreKept) {
  WriteMode(true);
  const struct {
    const char* name;
    std::string text;
    std::string want;
    int kept;  // rows left with KeepBatches
  } cases[] = {
      // Batches of 1,000 rows; file line n holds record n - 1.
      {"notnull", Items(4'000, 2'600, "2599,,1"),
       "rows on file lines 2002–3001: NOT NULL violation: a required column has no value and no "
       "default; enter a value. ",
       2'000},
      {"ragged", Items(100'000, 90'000, "1,2"),
       "line 90000 has a different number of fields than the first row; nothing is shifted, fix "
       "the file",
       89'000},
      {"utf8", Items(100'000, 90'000, "1,\xFF,2"),
       "line 90000: field 2 is not valid UTF-8; save the file as UTF-8", 89'000},
  };
  for (const auto& c : cases) {
    const std::string path = Csv(std::string(c.name) + ".csv", c.text);
    for (bool keep : {false, true}) {
      // The shell is a second connection, so this also needs the failed run before it to have
      // ended its transaction; a write lock still held would make the DELETE fail.
      Sqlite3("DELETE FROM items;");
      ImportProgress progress;
      auto r = ImportCSV(Context::Background(), w_, &progress, Plan(path, 1'000, keep));
      ASSERT_FALSE(r.has_value()) << c.name;
      // Only the start is compared, since more text may follow the explanation.
      EXPECT_TRUE(r.error().message().starts_with(c.want)) << c.name << ": " << r.error().message();
      const int left = keep ? c.kept : 0;
      EXPECT_EQ(Sqlite3("SELECT count(*) FROM items;"), std::to_string(left) + "\n") << c.name;
      // Committed has to agree with the table, not with the number of rows read before the
      // failure.
      EXPECT_EQ(progress.Committed.load(), left) << c.name;
    }
  }
  // The writer serves the next request.
  Sqlite3("DELETE FROM items;");
  // Three rows in batches of two give one full INSERT and one with the remaining row.
  auto ok = ImportCSV(Context::Background(), w_, nullptr, Plan(Csv("ok.csv", Items(3)), 2, false));
  ASSERT_TRUE(ok.has_value()) << ok.error().message();
  EXPECT_EQ(Sqlite3("SELECT count(*) FROM items;"), "3\n");
}

TEST_F(ImportSQLiteTest, RunsRefusedBeforeAnythingIsWritten) {
  const std::string path = Csv("few.csv", Items(3));
  auto off = ImportCSV(Context::Background(), w_, nullptr, Plan(path, 10, false));
  ASSERT_FALSE(off.has_value());
  EXPECT_EQ(off.error().message(), "turn write mode on to import");
  WriteMode(true);
  // The import does not join a transaction that is already open on the writer; it refuses, and the
  // rollback below clears the way for the next case.
  ASSERT_TRUE(w_.writer()->Begin(Context::Background()).has_value());
  auto open = ImportCSV(Context::Background(), w_, nullptr, Plan(path, 10, false));
  ASSERT_FALSE(open.has_value());
  EXPECT_EQ(open.error().message(),
            "commit or roll back the open transaction first; an import commits on its own. "
            "Nothing was imported");
  ASSERT_TRUE(w_.writer()->Rollback(Context::Background()).has_value());
  ImportPlan header = Plan(path, 10, false);
  header.Fields = 4;
  header.Source = {0, 1, 3};
  auto ragged = ImportCSV(Context::Background(), w_, nullptr, header);
  ASSERT_FALSE(ragged.has_value());
  EXPECT_EQ(ragged.error().message(),
            "line 1 has a different number of fields than the first row; nothing is shifted, fix "
            "the file");
  // Checked once for all three refused runs.
  EXPECT_EQ(Sqlite3("SELECT count(*) FROM items;"), "0\n");
}

}  // namespace
}  // namespace vantel::db
