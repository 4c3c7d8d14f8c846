// A CSV export from PostgreSQL and MariaDB imported into a copy with the import's defaults gives
// the same rows (an empty text, NULL and the text \N stay apart), and the engines' own loaders
// read the same file: psql's \copy ... csv null '\N' gives the same rows. MariaDB's LOAD DATA
// cannot: with OPTIONALLY ENCLOSED BY '"' and its backslash escapes it takes a backslash for an
// escape inside quotes too ("\N" reads as NULL, "\." as a full stop); without escapes and with
// SET v = NULLIF(@v, '\N') only the text \N differs (read as NULL).
#include <gtest/gtest.h>

#include <string>

#include "csv_round_trip.h"
#include "dbclient/core/workspace.h"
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

class CsvRoundTripServer : public ::testing::TestWithParam<Engine> {
 protected:
  void SetUp() override {
    VANTEL_REQUIRE_SERVER(url, GetParam().env);
    url_ = url;
    pg_ = std::string(GetParam().name) == "postgres";
    base_ = Unique("vantel_trip");
    if (pg_) {
      Cli("DROP SCHEMA IF EXISTS " + base_ + " CASCADE; CREATE SCHEMA " + base_ + ";");
      for (const char* t : {"src", "back", "loaded"})
        Cli("CREATE TABLE " + Table(t) + " (id int PRIMARY KEY, v text);");
    } else {
      Drop();
      for (const char* t : {"src", "back", "loaded"})
        Cli("CREATE TABLE " + Table(t) +
            " (id int PRIMARY KEY, v longtext CHARACTER SET utf8mb4 COLLATE utf8mb4_bin);");
    }
    Cli(testing::RoundTripInsert(Table("src"), GetParam().name));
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
      Cli("DROP SCHEMA IF EXISTS " + base_ + " CASCADE;");
    } else {
      Drop();
    }
  }
  void Drop() {
    Cli("DROP TABLE IF EXISTS " + Table("src") + ", " + Table("back") + ", " + Table("loaded") +
        ";");
  }
  // The table as SQL names it, and as the catalog does.
  std::string Table(const std::string& t) const { return pg_ ? base_ + "." + t : base_ + "_" + t; }
  std::string Identity(const std::string& t) const {
    return pg_ ? "\"" + base_ + "\".\"" + t + "\"" : "`vantel_test`.`" + base_ + "_" + t + "`";
  }
  std::string Cli(const std::string& sql) {
    auto run = pg_ ? vantel::testing::RunPsql(url_, sql, scratch_.path())
                   : vantel::testing::RunMariaDB(url_, sql, scratch_.path());
    EXPECT_EQ(run.status, 0) << run.output;
    return run.output;
  }
  // The ids of the rows of `a` that `b` does not hold with the same value, NULL-safe and byte
  // for byte: EXCEPT on PostgreSQL, a NULL-safe join on MariaDB.
  std::string Missing(const std::string& a, const std::string& b) {
    std::string out =
        pg_ ? Cli("SELECT coalesce(string_agg(id::text, ' ' ORDER BY id), '') FROM (TABLE " +
                  Table(a) + " EXCEPT TABLE " + Table(b) + ") d;")
            : Cli("SELECT COALESCE(GROUP_CONCAT(a.id ORDER BY a.id SEPARATOR ' '), '') FROM " +
                  Table(a) + " a WHERE NOT EXISTS (SELECT 1 FROM " + Table(b) +
                  " b WHERE b.id = a.id AND BINARY b.v <=> BINARY a.v);");
    if (out.ends_with('\n')) out.pop_back();
    return out;
  }
  std::string Count(const std::string& t) { return Cli("SELECT count(*) FROM " + Table(t) + ";"); }
  // The engine's own loader reads `file` into the table "loaded"; for MariaDB with its
  // backslash escapes, or without them and \N turned into NULL by the SET clause.
  void Load(const std::filesystem::path& file, bool escapes = true) {
    if (pg_) {
      Cli("\\copy " + Table("loaded") + " FROM '" + file.string() + "' csv header null '\\N'");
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
        "TRUNCATE " + Table("loaded") + "; LOAD DATA LOCAL INFILE '" + file.string() +
            "' INTO TABLE " + Table("loaded") +
            " CHARACTER SET utf8mb4 FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"' " + fields,
        {"MYSQL_PWD=" + u.password}, scratch_.path());
    EXPECT_EQ(run.status, 0) << run.output;
  }

  std::string url_, base_;
  bool pg_ = false;
  vantel::testing::TempDir dir_;
  vantel::testing::TempDir scratch_;
  Workspace w_;
};

TEST_P(CsvRoundTripServer, ExportedFileReadsBackAsTheSameRows) {
  StringSink csv;
  auto r =
      ExportTable(w_, Context::Background(), csv, Identity("src"), "", "", false, "csv", nullptr);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_TRUE(csv.text.starts_with(testing::kRoundTripHead)) << csv.text;
  const auto file = dir_ / "src.csv";
  WriteFile(file, csv.text);

  auto in = ImportCSV(Context::Background(), w_, nullptr,
                      testing::RoundTripPlan(Identity("back"), file.string()));
  ASSERT_TRUE(in.has_value()) << in.error().message();
  const std::string rows = std::to_string(testing::RoundTripValues().size()) + "\n";
  EXPECT_EQ(Count("back"), rows);
  EXPECT_EQ(Missing("src", "back"), "");
  EXPECT_EQ(Missing("back", "src"), "");

  Load(file);
  EXPECT_EQ(Count("loaded"), rows);
  // MariaDB: row 3 is the text \N, row 10 the text \. (see above).
  EXPECT_EQ(Missing("src", "loaded"), pg_ ? "" : "3 10");
  EXPECT_EQ(Missing("loaded", "src"), pg_ ? "" : "3 10");
  if (pg_) return;
  Load(file, false);
  EXPECT_EQ(Count("loaded"), rows);
  EXPECT_EQ(Missing("src", "loaded"), "3");
  EXPECT_EQ(Cli("SELECT v IS NULL FROM " + Table("loaded") + " WHERE id = 3;"), "1\n");
}

INSTANTIATE_TEST_SUITE_P(Engines, CsvRoundTripServer,
                         ::testing::Values(Engine{"postgres", "VANTEL_TEST_PG_URL"},
                                           Engine{"mysql", "VANTEL_TEST_MARIADB_URL"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantel::db
