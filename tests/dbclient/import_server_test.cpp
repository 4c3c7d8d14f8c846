// CSV import into the PostgreSQL and MariaDB test servers: insertable columns without the
// generated ones, 100,000 rows counted by psql and mariadb, batches that fail whole or keep
// what was committed, large fields within MariaDB's packet limit, a cancelled INSERT, and a CSV
// export read back by the import and by the engines' own loaders.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "csv_round_trip.h"
#include "dbclient/core/session.h"
#include "dbclient/core/workspace.h"
#include "dbclient/drivers/session_errors.h"
#include "dbclient/transfer/import_csv.h"
#include "dbclient/transfer/import_run.h"
#include "engine_cli.h"
#include "export_tools.h"
#include "server_fixture.h"
#include "support/test_env.h"

namespace vantel::db {
namespace {

using testing::Unique;
using testing::WriteFile;

struct Engine {
  const char* name;
  const char* env;
};

class ImportServerTest : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(url, GetParam().env);
    url_ = url;
    pg_ = std::string(GetParam().name) == "postgres";
    table_ = Unique("vantel_import");
    if (pg_) {
      Cli("DROP SCHEMA IF EXISTS " + table_ + " CASCADE; CREATE SCHEMA " + table_ + ";");
      items_ = table_ + ".items";
      identity_ = "\"" + table_ + "\".\"items\"";
      Cli("CREATE TABLE " + items_ +
          " (id int, name text NOT NULL, price numeric(8,2));"
          "CREATE TABLE " +
          table_ + ".gen (a int NOT NULL, b int GENERATED ALWAYS AS (a * 2) STORED, d text);");
      gen_ = "\"" + table_ + "\".\"gen\"";
    } else {
      items_ = table_;
      identity_ = "`vantel_test`.`" + table_ + "`";
      gen_ = "`vantel_test`.`" + table_ + "_gen`";
      Cli("DROP TABLE IF EXISTS " + table_ + ", " + table_ + "_gen; CREATE TABLE " + items_ +
          " (id int, name longtext NOT NULL, price decimal(8,2)); CREATE TABLE " + table_ +
          "_gen (a int NOT NULL, b int AS (a * 2) VIRTUAL, c int AS (a * 3) PERSISTENT, d "
          "text);");
    }
    Request c;
    c.Action = "connect";
    c.Path = url_;
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, c).Error, "");
    Request on;
    on.Action = "write_mode";
    on.WriteMode = true;
    ASSERT_EQ(w_.Execute(Context::Background(), nullptr, on).Error, "");
  }
  void TearDown() override {
    (void)w_.Close();
    if (url_.empty()) return;
    if (pg_) {
      Cli("DROP SCHEMA IF EXISTS " + table_ + " CASCADE;");
    } else {
      Cli("DROP TABLE IF EXISTS " + table_ + ", " + table_ + "_gen;");
    }
  }
  std::string Cli(const std::string& sql) {
    auto run = pg_ ? vantel::testing::RunPsql(url_, sql, scratch_.path())
                   : vantel::testing::RunMariaDB(url_, sql, scratch_.path());
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
  }
  std::string Count() { return Cli("SELECT count(*) FROM " + items_ + ";"); }
  std::string Csv(const std::string& name, const std::string& text) {
    const auto file = dir_ / name;
    WriteFile(file, text);
    return file.string();
  }
  ImportPlan Plan(const std::string& path, int batch, bool keep) {
    ImportPlan p;
    p.Table = identity_;
    p.Path = path;
    p.Fields = 3;
    p.Source = {0, 1, 2};
    p.Columns = {"id", "name", "price"};
    p.Batch = batch;
    p.KeepBatches = keep;
    return p;
  }

  // The round trip's tables "src", "back" and "loaded" (id, v): as SQL names them, and as the
  // catalog does.
  std::string Trip(const std::string& t) const { return pg_ ? table_ + "." + t : table_ + "_" + t; }
  std::string TripIdentity(const std::string& t) const {
    return pg_ ? "\"" + table_ + "\".\"" + t + "\"" : "`vantel_test`.`" + table_ + "_" + t + "`";
  }
  void DropTrip() {
    if (!pg_)
      Cli("DROP TABLE IF EXISTS " + Trip("src") + ", " + Trip("back") + ", " + Trip("loaded") +
          ";");
  }
  // The ids of the rows of `a` that `b` does not hold with the same value, NULL-safe and byte
  // for byte: EXCEPT on PostgreSQL, a NULL-safe join on MariaDB.
  std::string Missing(const std::string& a, const std::string& b) {
    std::string out =
        pg_ ? Cli("SELECT coalesce(string_agg(id::text, ' ' ORDER BY id), '') FROM (TABLE " +
                  Trip(a) + " EXCEPT TABLE " + Trip(b) + ") d;")
            : Cli("SELECT COALESCE(GROUP_CONCAT(a.id ORDER BY a.id SEPARATOR ' '), '') FROM " +
                  Trip(a) + " a WHERE NOT EXISTS (SELECT 1 FROM " + Trip(b) +
                  " b WHERE b.id = a.id AND BINARY b.v <=> BINARY a.v);");
    if (out.ends_with('\n')) out.pop_back();
    return out;
  }
  // The engine's own loader reads `file` into the table "loaded"; for MariaDB with its
  // backslash escapes, or without them and \N turned into NULL by the SET clause.
  void Load(const std::filesystem::path& file, bool escapes = true) {
    if (pg_) {
      Cli("\\copy " + Trip("loaded") + " FROM '" + file.string() + "' csv header null '\\N'");
      return;
    }
    const auto u = vantel::testing::ParseMariaURL(url_);
    const std::string fields =
        escapes ? "ESCAPED BY '\\\\' LINES TERMINATED BY '\\n' IGNORE 1 LINES;"
                : "ESCAPED BY '' LINES TERMINATED BY '\\n' IGNORE 1 LINES (id, @v) SET v = "
                  "NULLIF(@v, '\\\\N');";
    auto run = vantel::testing::RunCli(
        {"mariadb", "--no-defaults", "--batch", "--local-infile=1", "--host=" + u.host,
         "--port=" + std::to_string(u.port), "--user=" + u.user, u.database},
        "TRUNCATE " + Trip("loaded") + "; LOAD DATA LOCAL INFILE '" + file.string() +
            "' INTO TABLE " + Trip("loaded") +
            " CHARACTER SET utf8mb4 FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"' " + fields,
        {"MYSQL_PWD=" + u.password}, scratch_.path());
    EXPECT_EQ(run.status, 0) << run.output;
  }

  std::string url_, table_, items_, identity_, gen_;
  bool pg_ = false;
  vantel::testing::TempDir dir_;
  vantel::testing::TempDir scratch_;
  Workspace w_;
};

TEST_P(ImportServerTest, GeneratedColumnsAreNeverOffered) {
  auto cols = importColumns(Context::Background(), w_, gen_);
  ASSERT_TRUE(cols.has_value()) << cols.error().message();
  ASSERT_EQ(cols->size(), 2u);
  EXPECT_EQ((*cols)[0].Name, "a");
  EXPECT_TRUE((*cols)[0].NotNull);
  EXPECT_EQ((*cols)[1].Name, "d");
  EXPECT_FALSE((*cols)[1].NotNull);
  const std::string gone = pg_ ? "\"" + table_ + "\".\"gone\"" : "`vantel_test`.`gone`";
  auto none = importColumns(Context::Background(), w_, gone);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(),
            "this table has no columns that can be inserted, or it no longer exists");
}

TEST_P(ImportServerTest, HundredThousandRowsArriveWithNulls) {
  std::string text = "id,name,price\n";
  for (int i = 1; i <= 100'000; ++i)
    text +=
        std::to_string(i) + ",n" + std::to_string(i) + "," + (i % 10 == 0 ? "\\N" : "2.50") + "\n";
  ImportProgress progress;
  auto r =
      ImportCSV(Context::Background(), w_, &progress, Plan(Csv("many.csv", text), 5'000, false));
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(progress.Rows.load(), 100'000);
  EXPECT_EQ(progress.Committed.load(), 100'000);
  EXPECT_EQ(progress.Bytes.load(), static_cast<int64_t>(text.size()));
  EXPECT_EQ(
      Cli("SELECT count(*), count(price), sum(id), sum(price), min(name) FROM " + items_ + ";"),
      pg_ ? "100000|90000|5000050000|225000.00|n1\n"
          : "100000\t90000\t5000050000\t225000.00\tn1\n");
}

TEST_P(ImportServerTest, FailuresLeaveTheTableAsBeforeUnlessBatchesAreKept) {
  std::string notNull = "id,name,price\n";
  for (int i = 1; i <= 3'500; ++i)
    notNull += std::to_string(i) + "," + (i == 2'500 ? "\\N" : "x") + ",1\n";
  std::string ragged = "id,name,price\n";
  for (int i = 1; i <= 100'000; ++i)
    ragged += i + 1 == 90'000 ? "1,2\n" : std::to_string(i) + ",x,1\n";
  const struct {
    const char* name;
    std::string text;
    std::string want;
    int kept;
  } cases[] = {
      {"notnull", notNull,
       "rows on file lines 2002–3001: NOT NULL violation: a required column has no value and no "
       "default; enter a value. ",
       2'000},
      {"ragged", ragged,
       "line 90000 has a different number of fields than the first row; nothing is shifted, fix "
       "the file",
       89'000},
  };
  for (const auto& c : cases) {
    const std::string path = Csv(std::string(c.name) + ".csv", c.text);
    for (bool keep : {false, true}) {
      Cli("DELETE FROM " + items_ + ";");
      ImportProgress progress;
      auto r = ImportCSV(Context::Background(), w_, &progress, Plan(path, 1'000, keep));
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_TRUE(r.error().message().starts_with(c.want)) << c.name << ": " << r.error().message();
      EXPECT_EQ(Count(), std::to_string(keep ? c.kept : 0) + "\n") << c.name << keep;
      EXPECT_EQ(progress.Committed.load(), keep ? c.kept : 0) << c.name;
    }
  }
  Cli("DELETE FROM " + items_ + ";");
  auto ok = ImportCSV(Context::Background(), w_, nullptr,
                      Plan(Csv("ok.csv", "id,name,price\n1,a,1\n2,b,2\n"), 10, false));
  ASSERT_TRUE(ok.has_value()) << ok.error().message();
  EXPECT_EQ(Count(), "2\n");
}

TEST_P(ImportServerTest, LargeFieldsGoInSmallerBatches) {
  const std::string big(3 << 20, 'v');
  std::string text = "id,name,price\n";
  for (int i = 1; i <= 6; ++i) text += std::to_string(i) + "," + big + ",1\n";
  auto r = ImportCSV(Context::Background(), w_, nullptr, Plan(Csv("big.csv", text), 5'000, false));
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_EQ(Cli("SELECT count(*), sum(length(name)) FROM " + items_ + ";"),
            std::string("6") + (pg_ ? "|" : "\t") + std::to_string(6 * (3 << 20)) + "\n");
}

TEST_P(ImportServerTest, CancellingARunningBatchLeavesTheTableUnchanged) {
  if (pg_) {
    Cli("CREATE FUNCTION " + table_ +
        ".slow() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN PERFORM pg_sleep(30); RETURN NEW; "
        "END $$; CREATE TRIGGER slow BEFORE INSERT ON " +
        items_ + " FOR EACH ROW EXECUTE FUNCTION " + table_ + ".slow();");
  } else {
    Cli("CREATE TRIGGER " + table_ + "_slow BEFORE INSERT ON " + items_ +
        " FOR EACH ROW SET @vantel_slept = SLEEP(30);");
  }
  const std::string path = Csv("slow.csv", "id,name,price\n1,a,1\n2,b,2\n");
  auto [ctx, cancel] = WithCancel(Context::Background());
  std::optional<Error> meanwhile;
  std::string secondError;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The import holds the write session to its end: another write is refused meanwhile.
    auto other = w_.writer()->Exec(Context::Background(), "DELETE FROM " + items_, {});
    if (!other) meanwhile = std::move(other).error();
    auto second = ImportCSV(Context::Background(), w_, nullptr, Plan(path, 10, false));
    if (!second) secondError = second.error().message();
    cancel();
  });
  auto r = ImportCSV(ctx, w_, nullptr, Plan(path, 10, false));
  stopper.join();
  ASSERT_FALSE(r.has_value());
  ASSERT_TRUE(meanwhile.has_value());
  EXPECT_TRUE(meanwhile->Is(errSessionBusy)) << meanwhile->message();
  EXPECT_EQ(secondError, "write session is unavailable; turn write mode off and on again");
  EXPECT_EQ(Count(), "0\n");
  const std::string running =
      pg_ ? "SELECT count(*) FROM pg_stat_activity WHERE query LIKE 'INSERT INTO%' AND state = "
            "'active';"
          : "SELECT count(*) FROM information_schema.processlist WHERE info LIKE 'INSERT INTO%';";
  EXPECT_EQ(Cli(running), "0\n");
  // The writer serves the next request.
  Cli(pg_ ? "DROP TRIGGER slow ON " + items_ + ";" : "DROP TRIGGER " + table_ + "_slow;");
  auto ok = ImportCSV(Context::Background(), w_, nullptr, Plan(path, 10, false));
  ASSERT_TRUE(ok.has_value()) << ok.error().message();
  EXPECT_EQ(Count(), "2\n");
}

// A table with '', NULL, the text \N and texts the CSV quotes, exported to CSV and imported into a
// copy with the import's defaults, is the same row for row. The engines' own loaders read the
// same file: psql's \copy ... csv null '\N' gives the same rows. MariaDB's LOAD DATA cannot: with
// OPTIONALLY ENCLOSED BY '"' and its backslash escapes it takes a backslash for an escape inside
// quotes too ("\N" reads as NULL, "\." as a full stop); without escapes and with
// SET v = NULLIF(@v, '\N') only the text \N differs (read as NULL).
TEST_P(ImportServerTest, CsvExportReadsBackAsTheSameRows) {
  DropTrip();
  for (const char* t : {"src", "back", "loaded"})
    Cli("CREATE TABLE " + Trip(t) + " (id int PRIMARY KEY, v " +
        (pg_ ? "text" : "longtext CHARACTER SET utf8mb4 COLLATE utf8mb4_bin") + ");");
  Cli(testing::RoundTripInsert(Trip("src"), GetParam().name));
  Request reread;  // the catalog names the new tables
  reread.Action = "catalog";
  ASSERT_EQ(w_.Execute(Context::Background(), nullptr, reread).Error, "");

  StringSink csv;
  auto r = ExportTable(w_, Context::Background(), csv, TripIdentity("src"), "", "", false, "csv",
                       nullptr);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_TRUE(csv.text.starts_with(testing::kRoundTripHead)) << csv.text;
  const auto file = dir_ / "src.csv";
  WriteFile(file, csv.text);

  auto in = ImportCSV(Context::Background(), w_, nullptr,
                      testing::RoundTripPlan(TripIdentity("back"), file.string()));
  ASSERT_TRUE(in.has_value()) << in.error().message();
  const std::string rows = std::to_string(testing::RoundTripValues().size()) + "\n";
  EXPECT_EQ(Cli("SELECT count(*) FROM " + Trip("back") + ";"), rows);
  EXPECT_EQ(Missing("src", "back"), "");
  EXPECT_EQ(Missing("back", "src"), "");

  Load(file);
  EXPECT_EQ(Cli("SELECT count(*) FROM " + Trip("loaded") + ";"), rows);
  // MariaDB: row 3 is the text \N, row 10 the text \. (see above).
  EXPECT_EQ(Missing("src", "loaded"), pg_ ? "" : "3 10");
  EXPECT_EQ(Missing("loaded", "src"), pg_ ? "" : "3 10");
  if (pg_) return;
  Load(file, false);
  EXPECT_EQ(Cli("SELECT count(*) FROM " + Trip("loaded") + ";"), rows);
  EXPECT_EQ(Missing("src", "loaded"), "3");
  EXPECT_EQ(Cli("SELECT v IS NULL FROM " + Trip("loaded") + " WHERE id = 3;"), "1\n");
  DropTrip();
}

INSTANTIATE_TEST_SUITE_P(Engines, ImportServerTest,
                         ::testing::Values(Engine{"postgres", "VANTEL_TEST_PG_URL"},
                                           Engine{"mysql", "VANTEL_TEST_MARIADB_URL"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantel::db
