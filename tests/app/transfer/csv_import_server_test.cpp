// The CSV import dialog's run as the driver makes it, into a real SQLite file and the
// PostgreSQL test server: the review's message and column line, batches kept through a cancel
// and a bad row, a cancel of one transaction, and the rows the engines' own clients count.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "csv_import_fixture.h"
#include "dbclient/engine_cli.h"

namespace vantel::app {
namespace {

struct Engine {
  const char* name;
  const char* env;  // null for SQLite
};

// "id,name,price" and 2,500 numbered rows; row `emptyName` (1-based) has no name.
std::string Items(int emptyName = 0) {
  std::string out = "id,name,price\n";
  for (int i = 1; i <= 2500; ++i) {
    out += std::to_string(i) + "," + (i == emptyName ? "" : "item " + std::to_string(i)) + "," +
           std::to_string(i % 100) + ".5\n";
  }
  return out;
}

class CSVImportRunTest : public ImportFixture, public ::testing::WithParamInterface<Engine> {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    if (GetParam().env == nullptr) {
      sqlite_ = (dir_ / "shop.db").string();
      SQL("CREATE TABLE items (id INTEGER, name TEXT NOT NULL, price REAL);"
          // Row 2,001 takes long enough for a cancel to land inside the third batch.
          "CREATE TABLE slow_on (x); CREATE TRIGGER slow BEFORE INSERT ON items WHEN NEW.id = "
          "2001 AND EXISTS (SELECT 1 FROM slow_on) BEGIN SELECT count(*) FROM (WITH RECURSIVE "
          "n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 2000000000) SELECT x FROM "
          "n); END;");
      Connect(sqlite_);
      return;
    }
    VANTEL_REQUIRE_SERVER(url, GetParam().env);
    url_ = url;
    tables_ = {"\"public\".\"items\""};
    SQL("DROP TABLE IF EXISTS items; DROP TABLE IF EXISTS slow_on;"
        "CREATE TABLE items (id int, name text NOT NULL, price numeric(8,2));"
        "CREATE TABLE slow_on (x int);"
        "CREATE OR REPLACE FUNCTION items_slow() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF NEW.id = 2001 AND EXISTS (SELECT 1 FROM slow_on) THEN PERFORM pg_sleep(60); END "
        "IF; RETURN NEW; END $$;"
        "CREATE TRIGGER slow BEFORE INSERT ON items FOR EACH ROW EXECUTE FUNCTION "
        "items_slow();");
    Connect(url_);
  }
  void TearDown() override {
    if (!url_.empty()) {
      (void)w_.Close();
      SQL("DROP TABLE IF EXISTS items; DROP TABLE IF EXISTS slow_on; DROP FUNCTION IF EXISTS "
          "items_slow();");
    }
    ImportFixture::TearDown();
  }

  // Runs `sql` with the engine's own client; its bare output.
  std::string SQL(const std::string& sql) {
    if (url_.empty()) {
      auto run = db::testing::RunTool({"sqlite3", sqlite_, sql});
      EXPECT_TRUE(run.ok) << run.err;
      return run.out;
    }
    auto run = vantel::testing::RunPsql(url_, sql, dir_.path());
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
  }

  // The dialog's read of `text` with batch index 2, its preview and its review.
  importReview Review(conn& c, const std::string& text, bool keep) {
    Dialog(c, text).keep = keep;
    Preview(c);
    return ImportFixture::Review(c);
  }

  // Runs the reviewed plan on a worker while the UI thread polls its progress; cancels once
  // `cancelAt` rows were committed (or, without kept batches, sent). -1: never.
  importOutcome Run(conn& c, int64_t cancelAt) {
    c.csv.progress = std::make_shared<db::ImportProgress>();
    c.csv.started = clock->Steady();
    auto [ctx, cancel] = WithCancel(Context::Background());
    Status status;
    std::thread worker([&] { status = db::ImportCSV(ctx, w_, c.csv.progress.get(), c.csv.plan); });
    const auto& counter = c.csv.plan.KeepBatches ? c.csv.progress->Committed : c.csv.progress->Rows;
    if (cancelAt >= 0) {
      while (counter.load() < cancelAt) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      cancel();
    }
    worker.join();
    clock->Advance(std::chrono::milliseconds(4200));
    c.csv.progressToC(clock->Steady());
    return c.csv.finish(c.csv.table, status, clock->Steady());
  }

  std::string url_, sqlite_;
};

TEST_P(CSVImportRunTest, KeptBatchesThroughCancelAndBadRowAndOneTransaction) {
  conn& c = tab();
  importReview r = Review(c, Items(), true);
  ASSERT_EQ(r.error, "");
  // The preview reads the first 200 records, so the count is an estimate.
  const std::string into =
      " rows (the whole file) into " + tables_[0] + ", up to 1,000 rows per INSERT, ";
  EXPECT_TRUE(r.message.starts_with("Insert about ")) << r.message;
  EXPECT_TRUE(r.message.ends_with(into + "committing after each batch.")) << r.message;
  EXPECT_NE(r.sql.find("\n-- Columns (3 of 3): id → id, name → name, price → price\n"),
            std::string::npos)
      << r.sql;
  EXPECT_EQ(r.note,
            "Each batch commits as it finishes: a bad row or a cancel leaves the earlier "
            "batches in the table.");

  importOutcome all = Run(c, -1);
  EXPECT_FALSE(all.failed);
  EXPECT_EQ(all.message, "2,500 rows inserted into " + tables_[0] + " and committed in 4.2s.");
  EXPECT_EQ(g_gui.target->jobs.import.committed, 2500);
  EXPECT_EQ(SQL("SELECT count(*) FROM items;"), "2500\n");

  SQL("DELETE FROM items; INSERT INTO slow_on VALUES (1);");
  importOutcome cancelled = Run(c, 2000);
  EXPECT_TRUE(cancelled.failed);
  EXPECT_EQ(cancelled.message,
            "Cancelled. The current batch was rolled back. 2,000 rows from earlier batches stay "
            "committed.");
  EXPECT_EQ(SQL("SELECT count(*) FROM items;"), "2000\n");

  SQL("DELETE FROM items; DELETE FROM slow_on;");
  ASSERT_EQ(Review(c, Items(2100), true).error, "");
  importOutcome bad = Run(c, -1);
  EXPECT_TRUE(bad.failed);
  EXPECT_TRUE(bad.message.starts_with("Stopped: ")) << bad.message;
  EXPECT_TRUE(bad.message.ends_with(
      ". 2,000 rows from earlier batches stay committed. Fix the file and import the remaining "
      "rows."))
      << bad.message;
  EXPECT_NE(bad.message.find("NOT NULL"), std::string::npos) << bad.message;
  EXPECT_EQ(SQL("SELECT count(*) FROM items;"), "2000\n");

  SQL("DELETE FROM items; INSERT INTO slow_on VALUES (1);");
  EXPECT_TRUE(
      Review(c, Items(), false).message.ends_with(into + "in one transaction: all rows or none."));
  importOutcome undone = Run(c, 2000);
  EXPECT_TRUE(undone.failed);
  EXPECT_EQ(undone.message,
            "Cancelled and rolled back: 2,000 inserted rows were undone. The table is "
            "unchanged.");
  EXPECT_EQ(SQL("SELECT count(*) FROM items;"), "0\n");
}

INSTANTIATE_TEST_SUITE_P(Engines, CSVImportRunTest,
                         ::testing::Values(Engine{"sqlite", nullptr},
                                           Engine{"postgres", "VANTEL_TEST_PG_URL"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantel::app
