// The CSV import dialog's preview and review over a real SQLite file: the user's mapping kept
// or reset, the review's refusals, the dialog's choices outside their lists, estimated counts,
// cut texts, a header that would break out of the review's comment lines, and the final
// messages of a finished import.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "base/context.h"
#include "csv_import_fixture.h"
#include "dbclient/export_tools.h"

namespace vantel::app {
namespace {

// Each dialog test writes a CSV text and the form with Dialog, reads it with Preview, may edit the
// form, and then asks Review for the plan, the SQL text or a refusal. Preview has to come before
// Review, because Review checks the form against what the preview read. Results are read from the
// tab's gui state and from c.csv, which both stay on the tab from one read to the next. The last
// test skips the dialog and calls finish on a csvImport whose counters it sets by hand.
class CSVImportTest : public ImportFixture {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    const auto file = dir_ / "shop.db";
    auto made =
        db::testing::RunTool({"sqlite3", file.string(),
                              "CREATE TABLE items (id INTEGER, name TEXT NOT NULL, price REAL);"});
    // A fatal failure here leaves SetUp before Connect, and googletest then skips the test body,
    // so a missing sqlite3 tool shows its own error text.
    ASSERT_TRUE(made.ok) << made.err;
    Connect(file.string());
  }
};

// Rows("id,name,price", 1) gives "id,name,price\n1,n1,1.5\n". With rows = 0 only the header line
// is returned, which the large-file test uses as its start.
std::string Rows(const std::string& header, int rows) {
  std::string out = header + "\n";
  for (int i = 1; i <= rows; ++i) out += std::to_string(i) + ",n" + std::to_string(i) + ",1.5\n";
  return out;
}

TEST_F(CSVImportTest, PreviewAndReviewCases) {
  const std::string items = Rows("id,name,price", 3);
  struct Case {
    const char* name;
    std::function<void(conn&, gui_import_state&)> after;  // between preview and review
    std::string text2;  // when set, read again with this file before the review
    std::string error;
    // Indexed by CSV field and counted from 0, with -1 for a skipped field. The raw s.map entries
    // are one higher: 0 skips, 1 is id, 2 is name, so s.map[2] = 0 reads back as -1. Empty when
    // the review is refused, which turns the mapping checks off.
    std::vector<int> map;     // the dialog's mapping at the review
    // Holds one field index per planned column, so a skipped field drops out: the mapping {0, 1,
    // -1} gives {0, 1}.
    std::vector<int> source;  // the reviewed plan's CSV fields
  };
  const Case cases[] = {
      {"user mapping kept on an unchanged header",
       [](conn&, gui_import_state& s) { s.map[2] = 0; },
       items,
       "",
       {0, 1, -1},
       {0, 1}},
      {"a changed header resets to the suggestion",
       [](conn&, gui_import_state& s) { s.map[2] = 0; },
       Rows("ID,Name,Price", 3),
       "",
       {0, 1, 2},
       {0, 1, 2}},
      {"two fields on one column",
       [](conn&, gui_import_state& s) { s.map[0] = 2; },
       "",
       "two CSV columns map to name; skip one of them",
       {},
       {}},
      {"NULL text changed after the preview",
       [](conn&, gui_import_state& s) {
         // Only the form changes here and no second Preview follows, so its settings differ from
         // those the preview was read with.
         s.read.null_mode = 4;
         gui_copy_text(s.read.null_text, sizeof(s.read.null_text), "NA");
       },
       "",
       "the preview is out of date; press Read file again",
       {},
       {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    conn& c = tab();
    gui_import_state& s = Dialog(c, items);
    Preview(c);
    ASSERT_EQ(gui_import_fields(), 3);
    // All cases share one tab, and the first leaves price skipped. A Preview without an earlier
    // preview must therefore bring back the full suggestion.
    EXPECT_EQ(std::vector<int>({gui_import_map(0), gui_import_map(1), gui_import_map(2)}),
              std::vector<int>({0, 1, 2}));
    k.after(c, s);
    if (!k.text2.empty()) {
      // Copied by value before the second read replaces c.csv.preview. The old header decides
      // whether the user's mapping survives, and "ID,Name,Price" counts as changed although only
      // the case of its letters differs.
      db::CSVPreview before = c.csv.preview;
      Dialog(c, k.text2);
      Preview(c, &before);
    }
    importReview r = Review(c);
    EXPECT_EQ(r.error, k.error);
    if (!k.map.empty()) {
      EXPECT_EQ(std::vector<int>({gui_import_map(0), gui_import_map(1), gui_import_map(2)}), k.map);
      EXPECT_EQ(c.csv.plan.Source, k.source);
    }
  }
}

TEST_F(CSVImportTest, ChoicesOutsideTheListsAndEstimates) {
  // Indexes outside the lists fall back to a comma and 1,000 rows. The form below carries the same
  // bad values through a whole preview and review.
  EXPECT_EQ(importDelimiter(7), U',');
  EXPECT_EQ(importBatch(-1), 1000);
  conn& c = tab();
  // About 5,000,000 bytes: the count is estimated from the first MiB.
  std::string big = Rows("id,name,price", 0);
  // Stops at the first row that reaches 5,000,000 bytes, so the file is less than one row over and
  // its size still prints as 5.0 MB.
  for (int i = 1; big.size() < 5'000'000; ++i) big += std::to_string(i) + ",some item name,2.5\n";
  gui_import_state& s = Dialog(c, big);
  s.read.delimiter = 7;
  s.batch = -1;
  Preview(c);
  ASSERT_FALSE(c.csv.preview.Exact);
  const std::string note = s.note;
  // The estimate itself is not pinned, so the note is checked on both sides of the number.
  EXPECT_TRUE(note.starts_with("5.0 MB · about ")) << note;
  EXPECT_TRUE(note.ends_with(" rows (estimated from the first 1.0 MB) · 3 columns")) << note;
  importReview r = Review(c);
  ASSERT_EQ(r.error, "");
  EXPECT_TRUE(r.message.starts_with("Insert about ")) << r.message;
  EXPECT_NE(r.message.find(" rows (the whole file) into items, up to 1,000 rows per INSERT, in "
                           "one transaction: all rows or none."),
            std::string::npos)
      << r.message;
  EXPECT_NE(r.sql.find("-- Read as: comma-delimited, double quotes, header row skipped, NULL = "
                       "empty field or \\N\n"),
            std::string::npos)
      << r.sql;
  EXPECT_EQ(r.note, "");

  // Cuts on a whole character: one byte short of the limit, then a two-byte letter.
  db::CSVPreview p;
  // A preview built by hand reaches the text limits without a file. Ten bytes print as 0.0 KB, and
  // Exact drops the "about" and "estimated" wording.
  p.Size = 10;
  p.Rows = 1;
  p.Exact = true;
  // The two-byte letter would end at byte 121, so a plain cut at 120 bytes would keep half of it.
  // The whole letter goes and 119 bytes remain before the dots. The sample cell below does the
  // same around 160.
  p.Header = {std::string(119, 'h') + "é", "b"};
  p.Sample = {{std::string(159, 'c') + "é", "x"}};
  p.Null = {{false, true}};
  p.Columns = {{std::string(197, 'n'), "INTEGER", true}};
  p.Mapping = {0, -1};
  importPreviewToC(std::nullopt, nullptr, p);
  EXPECT_STREQ(s.note, "0.0 KB · 1 rows · 2 columns");
  EXPECT_EQ(std::string(s.names[0]), std::string(119, 'h') + "...");
  EXPECT_EQ(std::string(s.cells[0].text), std::string(159, 'c') + "...");
  // The sample cells lie in one flat array, so index 1 is the second field of the first row. Its
  // NULL mark comes from p.Null, not from its text "x".
  EXPECT_EQ(s.cells[1].is_null, 1);
  // The two-byte middle dot after the name and two spaces would end at byte 201.
  EXPECT_EQ(std::string(s.target_names[1]), std::string(197, 'n') + "  ...");

  // The error wins even though p is still a complete preview.
  importPreviewToC(Error("cannot open the file"), nullptr, p);
  EXPECT_EQ(s.present, 0);
  EXPECT_STREQ(s.error, "cannot open the file");
}

// A header field with a line feed stays inside its comment line.
TEST_F(CSVImportTest, HeaderLineFeedStaysInItsCommentLine) {
  auto reviewOf = [&](const std::string& first) {
    conn& c = tab();
    gui_import_state& s = Dialog(c, "\"" + first + "\",name,price\n1,a,2\n");
    Preview(c);
    // The header text matches no column of items, so the field is mapped by hand and both reviews
    // plan the same three columns.
    s.map[0] = 1;  // the first target column, id
    return Review(c);
  };
  importReview plain = reviewOf("a");
  importReview feed = reviewOf("a\nDROP TABLE items");
  ASSERT_EQ(feed.error, "");
  // Comparing with the plain header avoids pinning the number of lines. A raw line feed would add
  // one and leave DROP TABLE on a line without its comment dashes.
  EXPECT_EQ(std::count(feed.sql.begin(), feed.sql.end(), '\n'),
            std::count(plain.sql.begin(), plain.sql.end(), '\n'));
  EXPECT_NE(feed.sql.find("-- Columns (3 of 3): a\\nDROP TABLE items → id, name → name"),
            std::string::npos)
      << feed.sql;
}

TEST_F(CSVImportTest, FinalMessages) {
  csvImport s;
  s.started = clock->Steady();
  s.progress = std::make_shared<db::ImportProgress>();
  // 63,450 ms is 1 minute and 3.45 seconds, printed as 1m3.5s.
  const SteadyTime later = s.started + std::chrono::milliseconds(63'450);
  struct Case {
    int64_t sent, committed;
    Status status;
    std::string want;
  };
  // Wrapped in a second error, so finish has to find the cancel code beneath the "import" text.
  const Error cancel = Error::Wrap("import", Error::Of(kCanceled));
  // The committed count picks the wording: at 0 the table is reported unchanged, above 0 the
  // message names the rows that stay. With 3,000 sent and 2,000 committed, only the 2,000 are
  // named. A passed deadline reads as a cancel.
  const Case cases[] = {
      {1500, 1500, Ok(), "1,500 rows inserted into items and committed in 1m3.5s."},
      {700, 0, Fail(cancel),
       "Cancelled and rolled back: 700 inserted rows were undone. The table is unchanged."},
      {3000, 2000, Fail(Error::Of(kDeadlineExceeded)),
       "Cancelled. The current batch was rolled back. 2,000 rows from earlier batches stay "
       "committed."},
      {10, 0, Fail(Error("line 4: bad")),
       "Rolled back, the table is unchanged: line 4: bad. Fix the file or the mapping, then try "
       "again."},
      {3000, 2000, Fail(Error("line 2101: bad")),
       "Stopped: line 2101: bad. 2,000 rows from earlier batches stay committed. Fix the file "
       "and import the remaining rows."},
  };
  for (const Case& k : cases) {
    s.progress->Rows = k.sent;
    s.progress->Committed = k.committed;
    importOutcome out = s.finish("items", k.status, later);
    EXPECT_EQ(out.message, k.want);
    EXPECT_EQ(out.failed, !k.status.has_value());
  }
  // A very long table name must fill the message to its byte limit exactly and go no further.
  EXPECT_EQ(s.finish(std::string(5000, 't'), Ok(), later).message.size(), kFinalMessageBytes);
}

}  // namespace
}  // namespace vantel::app
